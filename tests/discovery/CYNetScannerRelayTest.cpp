// The computer-list scanner's relays of its network scanner, on the main
// loop's replaceable clock: at most one list a second and always the newest,
// the last list of a scan before its finish, a stop that drops the held
// list, an empty scan for settings without a network scanner, and events of
// a replaced network scanner left out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/discovery/CYNetScanner.h"
#include "app/discovery/ZNetScannerServer.h"
#include "foundation/ZClock.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/support/ScriptedNetScanner.h"

using test_doubles::ScriptedNetScanner;

namespace {

// A computer list whose network scanner is a scripted one, built when its
// settings allow it.
class RelayScanner : public CYNetScanner {
 public:
  static constexpr char kClassName[] = "RelayScanner";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RelayScanner, CYNetScanner>(this, name); }

  static ZSmartPtr<RelayScanner> create(const char* type = kTypeUnified) {
    ZSmartPtr<RelayScanner> scanner(new RelayScanner());
    scanner->m_type = zString(type);
    return scanner;
  }

  void rebuildNetScanner() override {
    ++rebuilds;
    dropNetScanner();
    if (!buildable) return;
    built.push_back(ScriptedNetScanner::create());
    attachNetScanner(built.back().get());
  }
  ZSmartPtr<ZString> type() const override { return m_type; }
  int32_t isDiscoveryScanner() const override { return 1; }
  ZSmartPtr<ZDictionary> settingsDictionary() const override { return ZDictionary::create(); }
  bool isAvailable() override { return true; }
  bool canRefresh() override { return true; }
  ZSmartPtr<CYNetScannerForm> emptyListForm(const ZString*, uint64_t) override { return nullptr; }
  bool hasServers() override { return false; }
  ZSmartPtr<ZArray> servers() override { return ZArray::create(); }
  ZSmartPtr<ZMutableArray> buildItems(const ZString*, const ZDictionary*) override { return ZMutableArray::create(); }

  ScriptedNetScanner* current() const { return built.empty() ? nullptr : built.back().get(); }

  bool buildable = true;
  int rebuilds = 0;
  std::vector<ZSmartPtr<ScriptedNetScanner>> built;

 private:
  RelayScanner() { m_uid = zString("relay"); }

  ZSmartPtr<ZString> m_type;
};

// A list of that many found computers.
ZSmartPtr<ZArray> found(int count) {
  ZSmartPtr<ZMutableArray> servers = ZMutableArray::create();
  for (int index = 0; index < count; ++index) {
    servers->addObject(ZNetScannerServer::createWithString(zString("10.0.0." + std::to_string(index + 1)).get()));
  }
  return servers;
}

class CYNetScannerRelays : public testing::Test {
 protected:
  void SetUp() override {
    ZMainLoop::main()->setClock(m_clock.get());
    m_scanner->m_scanStartedCallback.addSelector(this, [this](CYNetScanner*) { record("started"); });
    m_scanner->m_serversUpdatedCallback.addSelector(
        this, [this](CYNetScanner*, ZArray* list) { record("list " + std::to_string(list->count())); });
    m_scanner->m_scanFinishedCallback.addSelector(this, [this](CYNetScanner*) { record("finished"); });
  }
  void TearDown() override {
    m_scanner->stop();
    settle();
    ZMainLoop::main()->setClock(nullptr);
  }

  void record(const std::string& event) {
    const double at = m_clock->now() - m_start;
    m_events.push_back(event + " @" + std::to_string(static_cast<int>(at * 100 + 0.5)));
  }
  static void settle() {
    for (int turn = 0; turn < 3; ++turn) ZMainLoop::main()->runFor(0);
  }
  // Lets that many seconds pass on the clock, in quarters, which add up
  // exactly.
  void pass(double seconds) {
    for (int step = 0; step < static_cast<int>(seconds * 4 + 0.5); ++step) {
      m_clock->advance(0.25);
      settle();
    }
  }
  void startScan() {
    m_scanner->startScanning();
    m_scanner->current()->fireStarted();
    settle();
  }

  const ZSmartPtr<ZManualClock> m_clock = ZManualClock::create();
  const double m_start = m_clock->now();
  const ZSmartPtr<RelayScanner> m_scanner = RelayScanner::create();
  std::vector<std::string> m_events;
};

TEST_F(CYNetScannerRelays, OfTwoListsWithinASecondOnlyTheSecondArrivesASecondAfterIt) {
  startScan();
  pass(1.5);
  m_scanner->current()->fireUpdated(found(1).get());
  settle();
  pass(0.25);
  m_scanner->current()->fireUpdated(found(2).get());
  settle();
  pass(0.25);
  m_scanner->current()->fireUpdated(found(3).get());
  settle();
  pass(0.75);
  EXPECT_EQ(m_events, (std::vector<std::string>{"started @0", "list 1 @150"}));
  pass(0.25);
  EXPECT_EQ(m_events, (std::vector<std::string>{"started @0", "list 1 @150", "list 3 @300"}));
  pass(3);
  EXPECT_EQ(m_events.size(), 3u);
}

TEST_F(CYNetScannerRelays, AListRightAfterAStartArrivesASecondLaterOrAtTheFinish) {
  startScan();
  pass(0.25);
  m_scanner->current()->fireUpdated(found(1).get());
  settle();
  pass(0.75);
  EXPECT_EQ(m_events, (std::vector<std::string>{"started @0"}));
  pass(0.25);
  EXPECT_EQ(m_events, (std::vector<std::string>{"started @0", "list 1 @125"}));

  m_events.clear();
  startScan();
  const double restart = m_clock->now() - m_start;
  m_scanner->current()->fireUpdated(found(2).get());
  settle();
  pass(0.5);
  m_scanner->current()->fireFinished();
  settle();
  const std::string at = "@" + std::to_string(static_cast<int>((restart + 0.5) * 100 + 0.5));
  EXPECT_EQ(m_events, (std::vector<std::string>{"started @" + std::to_string(static_cast<int>(restart * 100 + 0.5)),
                                                "list 2 " + at, "finished " + at}));
  pass(2);
  EXPECT_EQ(m_events.size(), 3u);
}

TEST_F(CYNetScannerRelays, StopScanningDropsTheHeldList) {
  startScan();
  m_scanner->current()->fireUpdated(found(1).get());
  settle();
  m_scanner->stopScanning();
  EXPECT_EQ(m_scanner->current()->stops(), 1);
  pass(2);
  EXPECT_EQ(m_events, (std::vector<std::string>{"started @0"}));
}

TEST_F(CYNetScannerRelays, ARefreshWithoutANetworkScannerReportsAnEmptyScanAtOnce) {
  m_scanner->buildable = false;
  m_scanner->refresh();
  EXPECT_EQ(m_events, (std::vector<std::string>{"started @0", "list 0 @0", "finished @0"}));
  EXPECT_EQ(m_scanner->rebuilds, 1);
  // Without a network scanner a start does nothing at all.
  m_scanner->startScanning();
  settle();
  EXPECT_EQ(m_events.size(), 3u);
  EXPECT_FALSE(m_scanner->isScanning());
}

TEST_F(CYNetScannerRelays, ARefreshRebuildsAndRefreshesExceptForBonjour) {
  m_scanner->refresh();
  ASSERT_EQ(m_scanner->built.size(), 1u);
  EXPECT_EQ(m_scanner->current()->refreshes(), 1);
  ZSmartPtr<RelayScanner> bonjour = RelayScanner::create(CYNetScanner::kTypeBonjour);
  bonjour->refresh();
  EXPECT_EQ(bonjour->rebuilds, 0);
}

TEST_F(CYNetScannerRelays, StartScanningWhileScanningDoesNotRebuild) {
  m_scanner->startScanning();
  EXPECT_EQ(m_scanner->rebuilds, 1);
  EXPECT_EQ(m_scanner->current()->starts(), 1);
  EXPECT_TRUE(m_scanner->isScanning());
  m_scanner->startScanning();
  EXPECT_EQ(m_scanner->rebuilds, 1);
  EXPECT_EQ(m_scanner->current()->starts(), 1);
  // Once the scan has ended, the next start uses a new network scanner.
  m_scanner->current()->setScanning(false);
  m_scanner->startScanning();
  EXPECT_EQ(m_scanner->rebuilds, 2);
  EXPECT_EQ(m_scanner->built.size(), 2u);
}

TEST_F(CYNetScannerRelays, EventsArriveLaterOnTheMainLoopNeverInsideTheFiring) {
  m_scanner->startScanning();
  m_scanner->current()->fireStarted();
  EXPECT_TRUE(m_events.empty());
  settle();
  EXPECT_EQ(m_events, (std::vector<std::string>{"started @0"}));
}

// A network scanner that was replaced may still have reports on their way:
// they belong to a scan that no longer exists and are left out.
TEST_F(CYNetScannerRelays, EventsOfAReplacedNetworkScannerAreLeftOut) {
  m_scanner->startScanning();
  const ZSmartPtr<ScriptedNetScanner> old(m_scanner->current());
  old->fireStarted();
  m_scanner->refresh();
  old->fireUpdated(found(4).get());
  old->fireFinished();
  settle();
  EXPECT_TRUE(m_events.empty());
  // The replaced scanner lost the relays; the new one reports.
  EXPECT_EQ(old->m_updatedCallback.count(), 0u);
  m_scanner->current()->fireStarted();
  settle();
  EXPECT_EQ(m_events, (std::vector<std::string>{"started @0"}));
}

TEST_F(CYNetScannerRelays, WithoutListenersNothingIsHeldBack) {
  startScan();
  m_scanner->m_serversUpdatedCallback.removeTarget(this);
  m_scanner->current()->fireUpdated(found(1).get());
  settle();
  m_scanner->m_serversUpdatedCallback.addSelector(
      this, [this](CYNetScanner*, ZArray* list) { record("list " + std::to_string(list->count())); });
  pass(2);
  m_scanner->current()->fireFinished();
  settle();
  EXPECT_EQ(m_events, (std::vector<std::string>{"started @0", "finished @200"}));
}

TEST_F(CYNetScannerRelays, StopLetsGoOfTheNetworkScannerAndTheListeners) {
  startScan();
  const ZSmartPtr<ScriptedNetScanner> scanner(m_scanner->current());
  scanner->fireUpdated(found(1).get());
  settle();
  m_scanner->stop();
  EXPECT_EQ(scanner->stops(), 1);
  EXPECT_EQ(m_scanner->netScanner(), nullptr);
  EXPECT_EQ(m_scanner->m_serversUpdatedCallback.count(), 0u);
  scanner->fireFinished();
  // The held list went with the stop: a listener that comes later never
  // gets it.
  m_scanner->m_serversUpdatedCallback.addSelector(
      this, [this](CYNetScanner*, ZArray* list) { record("list " + std::to_string(list->count())); });
  pass(2);
  EXPECT_EQ(m_events, (std::vector<std::string>{"started @0"}));
}

TEST_F(CYNetScannerRelays, AScannerThatGoesStopsItsNetworkScanner) {
  ZSmartPtr<RelayScanner> scanner = RelayScanner::create();
  scanner->startScanning();
  const ZSmartPtr<ScriptedNetScanner> net(scanner->current());
  net->fireUpdated(found(1).get());
  scanner->built.clear();
  // A report on its way does not keep the scanner.
  scanner = nullptr;
  EXPECT_EQ(net->stops(), 1);
  settle();
  EXPECT_EQ(net->m_updatedCallback.count(), 0u);
  // Nothing of it is reached any more.
  net->fireUpdated(found(1).get());
  settle();
}

}  // namespace
