// A group of stored computers: which of them its check probes (directly
// reached VNC and RDP computers only, each on its own port), the check
// itself against a VNC banner on loopback, and the form an empty group shows
// for each state of the list and the cloud account.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include <functional>
#include <string>
#include <vector>

#include "app/discovery/CYNetScannerForm.h"
#include "app/discovery/CYNetScannerStored.h"
#include "app/discovery/MCYNetScannerOwner.h"
#include "app/discovery/ZNetScannerServer.h"
#include "app/discovery/ZNetScannerService.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/support/ScannerOwnerDouble.h"

namespace {

using Owner = test_doubles::ScannerOwnerDouble;

struct EligibilityCase {
  const char* label;
  const char* type;
  const char* address;
  std::function<void(RFBServerSettings*)> change;
  bool probed;
  uint32_t service;
};

class Eligibility : public testing::TestWithParam<EligibilityCase> {};

TEST_P(Eligibility, OnlyDirectVNCAndRDPComputersAreProbedOnTheirOwnPorts) {
  const EligibilityCase& test = GetParam();
  ZSmartPtr<Owner> owner = zNew<Owner>();
  RFBServerSettings* record = owner->add(test.type, test.address);
  if (test.change) test.change(record);
  ZSmartPtr<CYNetScannerStored> group = CYNetScannerStored::create(owner.get(), zString("G").get(), zString("G").get());
  const ZSmartPtr<ZMutableArray> candidates = group->probeCandidates();
  ASSERT_EQ(candidates->count(), test.probed ? 1u : 0u);
  if (!test.probed) return;
  auto* candidate = candidates->objectAtIndexAs<ZNetScannerServer>(0).get();
  EXPECT_EQ(zUTF8(candidate->name().get()), test.address);
  const ZSmartPtr<ZArray> services = candidate->services();
  ASSERT_EQ(services->count(), 1u);
  auto* service = services->objectAtIndexAs<ZNetScannerService>(0).get();
  EXPECT_EQ(service->type(), test.service);
  EXPECT_EQ(service->port(), record->port());
  EXPECT_FALSE(service->isValid());
}

void setKey(RFBServerSettings* record, const char* key, ZObject* value) {
  record->setObjectForKey(value, zString(key).get());
}

INSTANTIATE_TEST_SUITE_P(
    Computers, Eligibility,
    testing::Values(
        EligibilityCase{"directVNC", "connectionTypeVNC", "127.0.0.1", nullptr, true, ZNetScannerService::kTypeVNC},
        EligibilityCase{"vncOwnPort", "connectionTypeVNC", "10.0.0.4", [](RFBServerSettings* r) { r->setPort(5905); },
                        true, ZNetScannerService::kTypeVNC},
        EligibilityCase{"directRDPByName", "connectionTypeRDP", "desk.local", nullptr, true,
                        ZNetScannerService::kTypeRDP},
        EligibilityCase{"vela", "connectionTypeCYP", "10.0.0.5", nullptr, false, 0},
        EligibilityCase{"noAddress", "connectionTypeVNC", "", nullptr, false, 0},
        EligibilityCase{"sshTunnel", "connectionTypeVNC", "10.0.0.6",
                        [](RFBServerSettings* r) { setKey(r, "ssh.tunnelUID", zString("T1").get()); }, false, 0},
        EligibilityCase{"gateway", "connectionTypeRDP", "10.0.0.7",
                        [](RFBServerSettings* r) { setKey(r, "rdpTsg.UID", zString("G1").get()); }, false, 0},
        EligibilityCase{"agent", "connectionTypeVNC", "10.0.0.8",
                        [](RFBServerSettings* r) { r->setAgentKind(zString("agent.useLocal").get()); }, false, 0}),
    [](const testing::TestParamInfo<EligibilityCase>& info) { return std::string(info.param.label); });

TEST(StoredGroups, AGroupOfVELAComputersRefreshesButProbesNothing) {
  ZSmartPtr<Owner> owner = zNew<Owner>();
  owner->add("connectionTypeCYP", "10.0.0.5");
  ZSmartPtr<CYNetScannerStored> group = CYNetScannerStored::create(owner.get(), zString("G").get(), zString("G").get());
  EXPECT_TRUE(group->canRefresh());
  EXPECT_EQ(group->probeCandidates()->count(), 0u);
}

std::string formOf(CYNetScannerStored* group, const char* search, uint64_t listed) {
  const ZSmartPtr<CYNetScannerForm> form = group->emptyListForm(search ? zString(search).get() : nullptr, listed);
  if (!form) return "none";
  return zUTF8(form->key().get()) + (form->text() ? " " + zUTF8(form->text().get()) : std::string());
}

TEST(StoredGroups, TheFormsOfAnEmptyGroup) {
  ZSmartPtr<Owner> owner = zNew<Owner>();
  ZSmartPtr<CYNetScannerStored> all =
      CYNetScannerStored::create(owner.get(), zString(MCYNetScannerOwner::kAllServersGroupUID).get(), nullptr);
  ZSmartPtr<CYNetScannerStored> office =
      CYNetScannerStored::create(owner.get(), zString("office").get(), zString("Office").get());
  // Nothing stored, one group: the welcome form, logged in or not.
  EXPECT_EQ(formOf(office.get(), nullptr, 0), "kNetScannerFormStoredMainNoComputers");
  owner->m_loggedIn = true;
  EXPECT_EQ(formOf(office.get(), nullptr, 0), "kNetScannerFormStoredMainLoggedNoComputers");
  EXPECT_EQ(formOf(all.get(), nullptr, 0), "kNetScannerFormStoredMainLoggedNoComputers");
  owner->m_loggedIn = false;
  // Computers stored elsewhere, several groups: the empty group's message;
  // "All Computers" still welcomes.
  owner->add("connectionTypeVNC", "10.0.0.1");
  owner->m_groups = 2;
  EXPECT_EQ(formOf(office.get(), nullptr, 0), "kNetScannerFormMessage No computers in this group yet");
  EXPECT_EQ(formOf(all.get(), nullptr, 0), "kNetScannerFormStoredMainNoComputers");
  // Nothing stored but several groups: the empty group's message.
  owner->m_records.clear();
  EXPECT_EQ(formOf(office.get(), nullptr, 0), "kNetScannerFormMessage No computers in this group yet");
  // A search always answers with its own message; a listed computer shows
  // the list.
  EXPECT_EQ(formOf(office.get(), "mac", 3), "kNetScannerFormMessage No computers matching 'mac' have been found");
  EXPECT_EQ(formOf(office.get(), nullptr, 3), "none");
  EXPECT_EQ(formOf(all.get(), "", 1), "none");
}

}  // namespace

namespace {

// A VNC server's first words on a loopback port of its own, to every
// connection, until it goes.
class BannerPeer {
 public:
  BannerPeer() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_listener, 8) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
      while (true) {
        const int connection = accept(m_listener, nullptr, nullptr);
        if (connection < 0) return;
        static constexpr char kBanner[] = "RFB 003.008\n";
        (void)!write(connection, kBanner, sizeof(kBanner) - 1);
        m_connections.push_back(connection);
      }
    });
  }
  ~BannerPeer() {
    shutdown(m_listener, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    close(m_listener);
    for (int connection : m_connections) close(connection);
  }
  int port() const { return m_port; }

 private:
  int m_listener = -1;
  int m_port = 0;
  std::thread m_thread;
  std::vector<int> m_connections;
};

// The VNC connections, as "address port", of every computer a group's check
// found answering.
std::vector<std::string> sweep(CYNetScannerStored* group) {
  std::vector<std::string> answered;
  bool finished = false;
  group->m_serversUpdatedCallback.addSelector(&answered, [&answered](CYNetScanner*, ZArray* list) {
    answered.clear();
    for (uint64_t index = 0; index < list->count(); ++index) {
      auto* info = list->objectAtIndexAs<CYServerInfo>(index).get();
      const ZSmartPtr<ZMutableArray> connections = info->connectionTypes();
      for (uint64_t at = 0; at < connections->count(); ++at) {
        auto* connection = connections->objectAtIndexAs<CYServerInfoConnection>(at).get();
        answered.push_back(zUTF8(info->host().get()) + " " + zUTF8(connection->type().get()) + " " +
                           std::to_string(connection->port()));
      }
    }
  });
  group->m_scanFinishedCallback.addSelector(&answered, [&finished](CYNetScanner*) { finished = true; });
  group->startScanning();
  EXPECT_TRUE(ZMainLoop::main()->runUntil([&] { return finished; }, 60));
  group->stopScanning();
  group->m_serversUpdatedCallback.removeTarget(&answered);
  group->m_scanFinishedCallback.removeTarget(&answered);
  return answered;
}

TEST(StoredGroupSweeps, ADirectVNCComputerIsProbedOnItsOwnPortAndAnswers) {
  BannerPeer peer;
  ASSERT_GT(peer.port(), 0);
  ZSmartPtr<Owner> owner = zNew<Owner>();
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithType(
      zString("connectionTypeVNC").get(), zString("Desk").get(), zString("127.0.0.1").get(), owner->m_keychain.get());
  record->setPort(peer.port());
  owner->m_records.push_back(record);
  ZSmartPtr<CYNetScannerStored> group = CYNetScannerStored::create(owner.get(), zString("G").get(), zString("G").get());
  EXPECT_EQ(sweep(group.get()), std::vector<std::string>{"127.0.0.1 connectionTypeVNC " + std::to_string(peer.port())});
}

TEST(StoredGroupSweeps, ANameInTheHostTableIsReachedAtItsAddressWithoutALookup) {
  BannerPeer peer;
  ASSERT_GT(peer.port(), 0);
  ZSmartPtr<Owner> owner = zNew<Owner>();
  // A name under .invalid never resolves: only the host table can place it.
  ZSmartPtr<RFBServerSettings> record =
      RFBServerSettings::createWithType(zString("connectionTypeVNC").get(), zString("Desk").get(),
                                        zString("desk.invalid").get(), owner->m_keychain.get());
  record->setPort(peer.port());
  owner->m_records.push_back(record);
  ZSmartPtr<CYNetScannerStored> group = CYNetScannerStored::create(owner.get(), zString("G").get(), zString("G").get());
  EXPECT_TRUE(sweep(group.get()).empty());
  owner->m_hosts->setObjectForKey(ZArray::createWithObject(zString("127.0.0.1").get()), zString("desk.invalid"));
  EXPECT_EQ(sweep(group.get()),
            std::vector<std::string>{"desk.invalid connectionTypeVNC " + std::to_string(peer.port())});
}

}  // namespace
