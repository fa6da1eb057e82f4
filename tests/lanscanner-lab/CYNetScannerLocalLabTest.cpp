// The LAN scanner in netlab hosts: which interfaces the unified scanner
// sweeps (private ones, never the cellular one), the texts of a scanner of
// one interface, and, end to end, a computer that answers NetBIOS and
// speaks VNC on the LAN turning into a record with a VNC connection.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/discovery/CYNetScannerLocal.h"
#include "app/discovery/MCYNetScannerOwner.h"
#include "app/discovery/ZNetIfaceList.h"
#include "app/discovery/ZNetScannerSubnet.h"
#include "app/discovery/ZNetScannerUnion.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/foundation/TemporaryFolder.h"
#include "tests/support/NetLab.h"
#include "tests/support/PrivateXDGFolders.h"
#include "tests/support/ScannerOwnerDouble.h"

namespace {

using file_test::readFile;
using file_test::TemporaryFolder;

// The LAN switch is kept in the application settings: never the user's.
PrivateXDGFolders s_folders;

using Owner = test_doubles::ScannerOwnerDouble;

ZSmartPtr<CYNetScannerLocal> scannerOf(const char* type, Owner* owner) {
  return zCast<CYNetScannerLocal>(CYNetScanner::createWithType(zString(type).get(), owner));
}

// What the union sweeps beside Bonjour: one word per member.
std::vector<std::string> membersOf(CYNetScannerLocal* scanner) {
  std::vector<std::string> words;
  auto* union_ = zCastBorrowed<ZNetScannerUnion>(scanner->netScanner().get());
  if (!union_) return {"no union"};
  const ZSmartPtr<ZArray> members = union_->scanners();
  for (uint64_t index = 0; index < members->count(); ++index) {
    auto* member = zCastBorrowed<ZNetScanner>(members->objectAtIndexNoRetain(index));
    if (ZNetScanner::isBonjour(member)) {
      words.push_back("bonjour");
    } else if (auto* subnet = zCastBorrowed<ZNetScannerSubnet>(member)) {
      const ZNetScannerSubnet::Settings settings = subnet->settings();
      std::string word = subnet->mode() == ZNetScannerSubnet::Mode::kList
                             ? "list of " + std::to_string(subnet->candidates() ? subnet->candidates()->count() : 0)
                             : zUTF8(subnet->firstText().get()) + "/" + std::to_string(subnet->prefixLength());
      if (settings.netbios) word += " netbios";
      if (settings.ping) word += " ping";
      words.push_back(word);
    }
  }
  return words;
}

class LANLab : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_NETLAB();
    m_lab = std::make_unique<netlab::Lab>("lanscan");
    ASSERT_EQ(m_lab->error(), "");
  }

  // A host with only links that lead nowhere, each up with its address.
  void phone(const std::vector<std::pair<std::string, std::string>>& links) {
    ASSERT_TRUE(m_lab->addIsolatedHost("phone"));
    for (const auto& [name, address] : links) {
      ASSERT_TRUE(m_lab->addStubLink("phone", name)) << name;
      ASSERT_TRUE(m_lab->ip("phone", {"addr", "add", address, "dev", name}));
      ASSERT_TRUE(m_lab->ip("phone", {"link", "set", name, "up"}));
    }
  }

  bool inHost(const std::string& host, const std::function<void()>& body) {
    return m_lab->run(host, [&] {
      ZNetIfaceList::setInterfaceNamesOverride("en0", "pdp_ip0");
      body();
    }) == 0;
  }

  std::unique_ptr<netlab::Lab> m_lab;
  TemporaryFolder m_folder;
};

TEST_F(LANLab, TheUnifiedScannerSweepsEachPrivateInterfaceButTheCellularOne) {
  phone({{"en0", "10.201.0.1/24"}, {"pdp_ip0", "10.202.0.1/24"}, {"dummy7", "198.18.0.1/24"}});
  EXPECT_TRUE(inHost("phone", [] {
    ZSmartPtr<Owner> owner = zNew<Owner>();
    ZSmartPtr<CYNetScannerLocal> unified = scannerOf(CYNetScanner::kTypeUnified, owner.get());
    unified->rebuildNetScanner();
    EXPECT_EQ(membersOf(unified.get()), (std::vector<std::string>{"bonjour", "10.201.0.1/24 netbios"}));
    unified->setBoolForKey(false, zString(CYNetScannerLocal::kUnifiedUseLANKey).get());
    EXPECT_FALSE(unified->canRefresh());
    unified->rebuildNetScanner();
    EXPECT_EQ(membersOf(unified.get()), (std::vector<std::string>{"bonjour"}));
    unified->stop();
  }));
}

TEST_F(LANLab, WithOnlyTheCellularInterfaceTheSweepIsEmptyButStillStartsAndFinishes) {
  phone({{"pdp_ip0", "10.202.0.1/24"}});
  EXPECT_TRUE(inHost("phone", [] {
    ZSmartPtr<Owner> owner = zNew<Owner>();
    ZSmartPtr<CYNetScannerLocal> unified = scannerOf(CYNetScanner::kTypeUnified, owner.get());
    std::vector<std::string> events;
    test_doubles::recordScanEvents(unified.get(), &events);
    unified->startScanning();
    EXPECT_EQ(membersOf(unified.get()), (std::vector<std::string>{"bonjour", "list of 0 ping"}));
    ZMainLoop::main()->runUntil([&] { return events.size() >= 2; }, 20);
    EXPECT_EQ(events, (std::vector<std::string>{"started", "finished"}));
    unified->stop();
  }));
}

TEST_F(LANLab, TurningTheLANSweepOffEndsTheRunningScanWithItsFinish) {
  phone({{"en0", "10.201.0.1/24"}});
  EXPECT_TRUE(inHost("phone", [] {
    ZSmartPtr<Owner> owner = zNew<Owner>();
    ZSmartPtr<CYNetScannerLocal> unified = scannerOf(CYNetScanner::kTypeUnified, owner.get());
    std::vector<std::string> events;
    test_doubles::recordScanEvents(unified.get(), &events);
    unified->startScanning();
    ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return !events.empty(); }, 20));
    ASSERT_TRUE(unified->isScanning());
    // The NetBIOS sweep of the /24 takes seconds; the switch ends it now.
    unified->setBoolForKey(false, zString(CYNetScannerLocal::kUnifiedUseLANKey).get());
    EXPECT_EQ(events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_FALSE(unified->isScanning());
    unified->stop();
  }));
}

TEST_F(LANLab, AnInterfaceScannerNamesItsInterfaceAndItsSubnet) {
  phone({{"en0", "10.201.0.1/24"}});
  EXPECT_TRUE(inHost("phone", [] {
    ZSmartPtr<Owner> owner = zNew<Owner>();
    ZSmartPtr<CYNetScannerLocal> local = scannerOf(CYNetScanner::kTypeLocalNetwork, owner.get());
    local->setObjectForKey(zString("en0").get(), zString(CYNetScannerLocal::kSubnetIfaceKey).get());
    EXPECT_EQ(zUTF8(local->stringForKey(zString(CYNetScannerLocal::kSubnetIfaceFriendlyNameKey).get()).get()), "Wi-Fi");
    EXPECT_EQ(zUTF8(local->displayTitle().get()), "Local Network - Wi-Fi");
    EXPECT_EQ(zUTF8(local->detailText().get()), "Wi-Fi 10.201.0.1/24");
    EXPECT_TRUE(local->isAvailable());
    auto* subnet = zCastBorrowed<ZNetScannerSubnet>(local->netScanner().get());
    ASSERT_TRUE(subnet);
    const ZNetScannerSubnet::Settings settings = subnet->settings();
    EXPECT_TRUE(settings.ping);
    EXPECT_FALSE(settings.netbios);
    EXPECT_FALSE(settings.portScanOnlyResponding);
    EXPECT_TRUE(settings.resolveNames);
    // The probe switches reach the sweep, SSH never.
    EXPECT_TRUE(settings.services.rfb);
    EXPECT_EQ(settings.services.rfbPort, 5900);
    EXPECT_TRUE(settings.services.rdp);
    EXPECT_FALSE(settings.services.ssh);
    EXPECT_FALSE(settings.amt);
    local->stop();
  }));
}

TEST_F(LANLab, AComputerAnsweringNetBIOSAndVNCBecomesARecordWithAVNCConnection) {
  ASSERT_TRUE(m_lab->addHost("me", 1));
  ASSERT_TRUE(m_lab->addHost("peer", 7));
  const std::string peer = m_lab->address("peer");
  ASSERT_GT(m_lab->spawn("peer",
                         {CALYRA_PYTHON, CALYRA_PROBE_PEER, "netbios", peer, m_folder.path("nb.ready"),
                          m_folder.path("nb.log"), "--name", "PEERBOX/0"},
                         m_folder.path("nb.out")),
            0);
  ASSERT_GT(m_lab->spawn(
                "peer",
                {CALYRA_PYTHON, CALYRA_PROBE_PEER, "tcp", "rfb", m_folder.path("tcp.ready"), m_folder.path("tcp.log")},
                m_folder.path("tcp.out")),
            0);
  ASSERT_TRUE(test_doubles::waitUntil([&] { return !readFile(m_folder.path("nb.ready")).empty(); }, 20))
      << readFile(m_folder.path("nb.out"));
  ASSERT_TRUE(test_doubles::waitUntil([&] { return !readFile(m_folder.path("tcp.ready")).empty(); }, 20))
      << readFile(m_folder.path("tcp.out"));
  const int port = std::stoi(readFile(m_folder.path("tcp.ready")));
  EXPECT_TRUE(inHost("me", [&] {
    ZSmartPtr<Owner> owner = zNew<Owner>();
    ZSmartPtr<CYNetScannerLocal> unified = scannerOf(CYNetScanner::kTypeUnified, owner.get());
    unified->setObjectForKey(ZNumber::numberWithInt(port).get(), zString(CYNetScannerLocal::kRFBPortKey).get());
    bool finished = false;
    // What the server list does with the lists the scanner hands on.
    unified->m_serversUpdatedCallback.addSelector(&finished, [&](CYNetScanner*, ZArray* list) {
      unified->scanResults()->removeAllObjects();
      unified->scanResults()->addObjectsFromArray(list);
    });
    unified->m_scanFinishedCallback.addSelector(&finished, [&](CYNetScanner*) { finished = true; });
    unified->startScanning();
    EXPECT_EQ(membersOf(unified.get()), (std::vector<std::string>{"bonjour", "10.201.1.1/24 netbios"}));
    ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return finished; }, 90));
    const ZSmartPtr<ZArray> records = unified->servers();
    ASSERT_EQ(records->count(), 1u);
    auto* record = records->objectAtIndexAs<RFBServerSettings>(0).get();
    EXPECT_EQ(zUTF8(record->name().get()), "PEERBOX");
    const ZSmartPtr<CYServerInfoConnection> connection = record->scannedServerInfoConnection();
    ASSERT_TRUE(connection);
    EXPECT_EQ(zUTF8(connection->type().get()), "connectionTypeVNC");
    EXPECT_EQ(connection->port(), port);
    EXPECT_EQ(zUTF8(record->address().get()), peer);
    // Found again by a refresh, the computer keeps its record's uid.
    const ZSmartPtr<ZString> uid = record->serverUid();
    finished = false;
    unified->refresh();
    ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return finished; }, 90));
    const ZSmartPtr<ZArray> again = unified->servers();
    ASSERT_EQ(again->count(), 1u);
    EXPECT_EQ(zUTF8(again->objectAtIndexAs<RFBServerSettings>(0)->serverUid().get()), zUTF8(uid.get()));
    unified->stop();
  }));
}

}  // namespace
