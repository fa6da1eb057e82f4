// Computers found on the local network matched with stored ones, through the
// scanner doubles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/serverlist/CYServerList.h"
#include "app/settings/CYServerInfo.h"
#include "network/ZSocketAddress.h"
#include "tests/serverlist/AppHarness.h"
#include "tests/serverlist/ServerListTestSupport.h"
#include "tests/support/FakeScanners.h"

namespace serverlist_test {
namespace {

using test_doubles::FakeLocalScanner;
using test_doubles::ScanScript;

ZSmartPtr<CYServerInfo> found(const std::string& host, const std::string& address, int64_t vncPort) {
  ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(str(host).get(), str(host).get());
  if (!address.empty()) info->setAddress(ZSocketAddress::createWithString(str(address).get()).get());
  info->addConnection(str(RFBServerSettings::kConnectionTypeVNC).get(), vncPort);
  return info;
}

class ServerListMatching : public testing::Test {
 protected:
  void SetUp() override {
    FakeLocalScanner::install();
    FakeLocalScanner::reset();
    m_list = m_app.start();
    m_local = zCastBorrowed<FakeLocalScanner>(m_list->localScanner().get());
    ASSERT_NE(m_local, nullptr);
  }

  void scan(std::vector<ZSmartPtr<CYServerInfo>> infos) {
    ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
    for (const ZSmartPtr<CYServerInfo>& info : infos) list->addObject(info.get());
    ScanScript::playScan(m_local, {list});
  }

  ZSmartPtr<RFBServerSettings> stored(const std::string& uid) {
    return zCast<RFBServerSettings>(m_list->serverWithUID(str(uid).get()));
  }

  AppHarness m_app;
  CYServerList* m_list = nullptr;
  FakeLocalScanner* m_local = nullptr;
};

TEST_F(ServerListMatching, AComputerOnAnotherPortMatchesOnlyWhereThatPortIsOffered) {
  ZSmartPtr<RFBServerSettings> record = vnc(m_list, "P1", "Lab", "lab.local");
  record->setPort(5901);
  m_list->saveServerSettings(record.get());
  ZSmartPtr<CYServerInfo> on5900 = found("lab.local", "", 5900);
  scan({on5900});
  EXPECT_FALSE(stored("P1")->scannedServerInfo());
  EXPECT_FALSE(on5900->connections()->objectAtIndexAs<CYServerInfoConnection>(0)->storedServerUid());
  ZSmartPtr<CYServerInfo> on5901 = found("lab.local", "", 5901);
  scan({on5901});
  EXPECT_EQ(stored("P1")->scannedServerInfo().get(), on5901.get());
  EXPECT_EQ(text(on5901->connections()->objectAtIndexAs<CYServerInfoConnection>(0)->storedServerUid().get()), "P1");
}

TEST_F(ServerListMatching, TheResolvedAddressMatchesAndBecomesAnAliasOnlyWhenItDiffers) {
  m_list->saveServerSettings(vnc(m_list, "A1", "Mac", "192.0.2.9").get());
  m_list->saveServerSettings(vnc(m_list, "A2", "Plain", "plain.local").get());
  m_list->saveServerSettings(vnc(m_list, "A3", "Nowhere", "").get());
  ZSmartPtr<RFBServerSettings> noAddress = stored("A3");
  noAddress->setAddress(nullptr);
  scan({found("mac.local", "192.0.2.9", 5900), found("plain.local", "", 5900)});
  EXPECT_TRUE(stored("A1")->scannedServerInfo());
  EXPECT_TRUE(stored("A2")->scannedServerInfo());
  EXPECT_FALSE(noAddress->scannedServerInfo());
  ZSmartPtr<ZMutableDictionary> aliases = m_list->addressAliases();
  EXPECT_EQ(aliases->count(), 1u);
  ZSmartPtr<ZArray> alias = aliases->objectForKeyAs<ZArray>(str("mac.local").get());
  ASSERT_TRUE(alias);
  EXPECT_EQ(text(alias->objectAtIndexAs<ZString>(0).get()), "192.0.2.9");
}

TEST_F(ServerListMatching, AScanStartDropsTheOldResultsAndTheEventsComeInOrder) {
  m_list->saveServerSettings(vnc(m_list, "S1", "Lab", "lab.local").get());
  std::vector<std::string> events;
  m_list->m_scannerResultsChanged.addSelector(&events,
                                              [&events](CYServerList*, CYNetScanner*) { events.push_back("results"); });
  m_list->m_scannerChanged.addSelector(&events, [&events](CYServerList*, CYNetScanner* scanner) {
    if (scanner->isDiscoveryScanner()) events.push_back("changed");
  });
  m_list->m_scannerStateChanged.addSelector(&events,
                                            [&events](CYServerList*, CYNetScanner*) { events.push_back("state"); });
  scan({found("lab.local", "", 5900)});
  EXPECT_EQ(m_local->scanResults()->count(), 1u);
  EXPECT_EQ(events, (std::vector<std::string>{"results", "changed", "changed", "changed", "state"}));
  ScanScript::playStarted(m_local);
  EXPECT_EQ(m_local->scanResults()->count(), 0u);
  m_list->m_scannerResultsChanged.removeTarget(&events);
  m_list->m_scannerChanged.removeTarget(&events);
  m_list->m_scannerStateChanged.removeTarget(&events);
}

TEST_F(ServerListMatching, AnEmptyCloudListClearsOnlyAgentComputers) {
  ZSmartPtr<RFBServerSettings> agent = vnc(m_list, "G1", "Agent", "agent.local");
  m_list->saveServerSettings(agent.get());
  m_list->saveServerSettings(vnc(m_list, "G2", "Plain", "plain.local").get());
  scan({found("agent.local", "", 5900), found("plain.local", "", 5900)});
  ZSmartPtr<RFBServerSettings> held = stored("G1");
  held->setAgentMachineUID(str("M1").get());
  ASSERT_TRUE(held->scannedServerInfo());
  bool reported = true;
  m_list->m_cloudListChanged.addSelector(&reported, [&reported](CYServerList*, bool loaded) { reported = loaded; });
  m_list->cloudComputersReceived(false, ZArray::create().get());
  EXPECT_FALSE(reported);
  EXPECT_FALSE(held->scannedServerInfo());
  EXPECT_TRUE(stored("G2")->scannedServerInfo());
  m_list->m_cloudListChanged.removeTarget(&reported);
}

}  // namespace
}  // namespace serverlist_test
