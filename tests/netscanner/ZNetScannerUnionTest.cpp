// The union of network scanners: the edge cases of its merge, its Bonjour
// refresh rule, one start and one finish per sweep however the members'
// reports interleave, and reports that were already on their way when it
// stopped.

#include <gtest/gtest.h>

#include "app/discovery/ZNetScannerUnion.h"
#include "tests/netscanner/NetScannerTestSupport.h"
#include "tests/support/ScriptedNetScanner.h"

using namespace netscanner_test;
using test_doubles::ScriptedNetScanner;

namespace {

constexpr uint32_t kVNC = ZNetScannerService::kTypeVNC;
constexpr uint32_t kRDP = ZNetScannerService::kTypeRDP;
constexpr uint32_t kVELA = ZNetScannerService::kTypeVELATCP;

ZSmartPtr<ZNetScannerServer> mergedAt(ZArray* servers, uint64_t index) {
  return servers->objectAtIndexAs<ZNetScannerServer>(index);
}

TEST(ZNetScannerUnion, AOneBonjourUnionRefreshRestartsItAndReportsAtOnce) {
  ZSmartPtr<ScriptedNetScanner> bonjour = ScriptedNetScanner::create(true);
  ZSmartPtr<ZNetScannerUnion> scanners = ZNetScannerUnion::create(list(bonjour).get());
  Recorder recorder(scanners.get());
  bonjour->fireUpdated(list(server("mac.local", {"10.0.0.5"}, {service({kVNC, 5900})})).get());
  settle();
  ASSERT_EQ(recorder.events, (std::vector<std::string>{"updated 1"}));

  scanners->refresh();
  // Reported inside refresh, without a turn of the main loop.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"updated 1", "updated 1"}));
  EXPECT_EQ(bonjour->starts(), 1);
  EXPECT_EQ(bonjour->refreshes(), 0);
  EXPECT_FALSE(scanners->isScanning());

  // A union with no members at all reports its empty list the same way.
  ZSmartPtr<ZNetScannerUnion> none = ZNetScannerUnion::create(ZArray::create().get());
  Recorder empty(none.get());
  none->refresh();
  EXPECT_EQ(empty.events, (std::vector<std::string>{"updated 0"}));
  EXPECT_FALSE(none->isAvailable());
}

TEST(ZNetScannerUnion, ASubnetAndABonjourRecordOfOneAddressAreOneComputerNamedByBonjour) {
  ZSmartPtr<ScriptedNetScanner> subnet = ScriptedNetScanner::create();
  ZSmartPtr<ScriptedNetScanner> bonjour = ScriptedNetScanner::create(true);
  ZSmartPtr<ZNetScannerUnion> scanners = ZNetScannerUnion::create(list(subnet, bonjour).get());
  Recorder recorder(scanners.get());
  ZSmartPtr<ZNetScannerService> probed = service({kVNC, 5900, 3, 8});
  ZSmartPtr<ZNetScannerService> rdp = service({kRDP, 3389});
  ZSmartPtr<ZNetScannerServer> bySubnet = server(nullptr, {"192.168.1.20"}, {probed, rdp});
  bySubnet->setNetbiosName(zString("NAS").get());
  subnet->fireUpdated(list(bySubnet).get());
  ZSmartPtr<ZNetScannerService> announced = service({kVNC, 5900});
  ZSmartPtr<ZNetScannerService> vela = service({kVELA, 5999});
  bonjour->fireUpdated(list(server("nas.local", {"fe80::1", "192.168.1.20"}, {announced, vela})).get());
  settle();

  ASSERT_EQ(recorder.events, (std::vector<std::string>{"updated 1", "updated 1"}));
  ZSmartPtr<ZNetScannerServer> merged = mergedAt(recorder.last.get(), 0);
  EXPECT_EQ(text(merged->name().get()), "nas.local");
  EXPECT_EQ(text(merged->netbiosName().get()), "NAS");
  // The Bonjour record's addresses do not join the merged record.
  EXPECT_EQ(merged->addresses()->count(), 1u);
  ZSmartPtr<ZArray> services = merged->services();
  ASSERT_EQ(services->count(), 3u);
  EXPECT_EQ(services->objectAtIndexNoRetain(0), rdp.get());
  // Bonjour's VNC service replaces the probed one of the same port.
  EXPECT_EQ(services->objectAtIndexNoRetain(1), announced.get());
  EXPECT_EQ(services->objectAtIndexNoRetain(2), vela.get());
  // The members' records are not changed by the merge.
  EXPECT_EQ(bySubnet->services()->count(), 2u);
  EXPECT_EQ(bySubnet->name(), nullptr);
}

// Bonjour names a computer, but a Bonjour record that has no name takes
// none away.
TEST(ZNetScannerUnion, ABonjourRecordWithoutANameKeepsTheName) {
  ZSmartPtr<ScriptedNetScanner> subnet = ScriptedNetScanner::create();
  ZSmartPtr<ScriptedNetScanner> bonjour = ScriptedNetScanner::create(true);
  ZSmartPtr<ZNetScannerUnion> scanners = ZNetScannerUnion::create(list(subnet, bonjour).get());
  Recorder recorder(scanners.get());
  subnet->fireUpdated(list(server("nas", {"192.168.1.20"}, {service({kRDP, 3389})})).get());
  bonjour->fireUpdated(list(server(nullptr, {"192.168.1.20"}, {service({kVNC, 5900})})).get());
  settle();
  ASSERT_EQ(recorder.last->count(), 1u);
  EXPECT_EQ(text(mergedAt(recorder.last.get(), 0)->name().get()), "nas");
  EXPECT_EQ(mergedAt(recorder.last.get(), 0)->services()->count(), 2u);
}

TEST(ZNetScannerUnion, AProbedVNCServiceStaysUnlessBonjourReportsTheSamePort) {
  for (const bool secondIsBonjour : {false, true}) {
    ZSmartPtr<ScriptedNetScanner> first = ScriptedNetScanner::create();
    ZSmartPtr<ScriptedNetScanner> second = ScriptedNetScanner::create(secondIsBonjour);
    ZSmartPtr<ZNetScannerUnion> scanners = ZNetScannerUnion::create(list(first, second).get());
    Recorder recorder(scanners.get());
    ZSmartPtr<ZNetScannerService> probed = service({kVNC, 5900, 3, 8});
    ZSmartPtr<ZNetScannerService> unprobed = service({kVNC, 5900});
    first->fireUpdated(list(server("pc", {"10.0.0.3"}, {probed})).get());
    second->fireUpdated(list(server("pc", {"10.0.0.3"}, {unprobed})).get());
    settle();
    ZSmartPtr<ZArray> services = mergedAt(recorder.last.get(), 0)->services();
    ASSERT_EQ(services->count(), 1u);
    EXPECT_EQ(services->objectAtIndexNoRetain(0), secondIsBonjour ? unprobed.get() : probed.get()) << secondIsBonjour;
  }
}

TEST(ZNetScannerUnion, RecordsMatchByAddressElseByNameAndThoseWithoutServicesAreDropped) {
  ZSmartPtr<ScriptedNetScanner> first = ScriptedNetScanner::create();
  ZSmartPtr<ScriptedNetScanner> second = ScriptedNetScanner::create();
  ZSmartPtr<ZNetScannerUnion> scanners = ZNetScannerUnion::create(list(first, second).get());
  Recorder recorder(scanners.get());
  first->fireUpdated(list(server("printer", {"10.0.0.4"}, {}), server("alpha", {"10.0.0.1"}, {service({kVNC, 5900})}),
                          server("beta", {}, {service({kVNC, 5900})}))
                         .get());
  // "alpha" again under another address: a name match; "beta" by an address
  // is a name match too, since the first "beta" has none; "printer" stays
  // out even when a second member knows it, without services as well.
  second->fireUpdated(list(server("alpha", {"10.0.0.2"}, {service({kRDP, 3389})}),
                           server("beta", {"10.0.0.6"}, {service({kRDP, 3389})}), server("printer", {"10.0.0.4"}, {}),
                           server("10.0.0.9", {}, {service({kRDP, 3389})}))
                          .get());
  settle();
  ZSmartPtr<ZArray> merged = recorder.last;
  ASSERT_EQ(merged->count(), 3u);
  EXPECT_EQ(text(mergedAt(merged.get(), 0)->name().get()), "alpha");
  EXPECT_EQ(mergedAt(merged.get(), 0)->services()->count(), 2u);
  EXPECT_EQ(text(mergedAt(merged.get(), 0)->firstAddress()->stringValue().get()), "10.0.0.1");
  EXPECT_EQ(text(mergedAt(merged.get(), 1)->name().get()), "beta");
  EXPECT_EQ(mergedAt(merged.get(), 1)->services()->count(), 2u);
  EXPECT_EQ(mergedAt(merged.get(), 1)->addresses(), nullptr);
  // A record known only by a dotted name becomes a record of that address.
  EXPECT_EQ(mergedAt(merged.get(), 2)->name(), nullptr);
  EXPECT_EQ(text(mergedAt(merged.get(), 2)->firstAddress()->stringValue().get()), "10.0.0.9");
}

TEST(ZNetScannerUnion, StartEmptiesTheMergedListButKeepsEveryMembersLastList) {
  ZSmartPtr<ScriptedNetScanner> first = ScriptedNetScanner::create();
  ZSmartPtr<ScriptedNetScanner> second = ScriptedNetScanner::create();
  ZSmartPtr<ZNetScannerUnion> scanners = ZNetScannerUnion::create(list(first, second).get());
  Recorder recorder(scanners.get());
  first->fireUpdated(list(server("alpha", {"10.0.0.1"}, {service({kVNC, 5900})})).get());
  second->fireUpdated(list(server("beta", {"10.0.0.2"}, {service({kVNC, 5900})})).get());
  settle();
  ASSERT_EQ(scanners->servers()->count(), 2u);

  scanners->start();
  EXPECT_EQ(scanners->servers()->count(), 0u);
  EXPECT_EQ(first->starts(), 1);
  EXPECT_EQ(second->starts(), 1);
  first->fireUpdated(ZArray::create().get());
  settle();
  // The second member has not reported since: its old list is merged again.
  ASSERT_EQ(recorder.last->count(), 1u);
  EXPECT_EQ(text(mergedAt(recorder.last.get(), 0)->name().get()), "beta");
}

TEST(ZNetScannerUnion, ReportsPostedBeforeStopStillMergeAfterIt) {
  ZSmartPtr<ScriptedNetScanner> member = ScriptedNetScanner::create();
  ZSmartPtr<ZNetScannerUnion> scanners = ZNetScannerUnion::create(list(member).get());
  Recorder recorder(scanners.get());
  scanners->start();
  member->fireStarted();
  member->fireUpdated(list(server("alpha", {"10.0.0.1"}, {service({kVNC, 5900})})).get());
  member->fireFinished();
  scanners->stop();
  EXPECT_EQ(member->stops(), 1);
  EXPECT_FALSE(scanners->isScanning());
  settle();
  // The late start and finish belong to a sweep the stop ended: they start
  // and end nothing; the late list is merged and reported.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"updated 1"}));
  EXPECT_FALSE(scanners->isScanning());
}

TEST(ZNetScannerUnion, OneStartAndOneFinishPerSweep) {
  struct Case {
    const char* name;
    std::vector<std::string> script;  // member index and event
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"in turn", {"0s", "1s", "0f", "1f"}, {"started", "finished"}},
      // An empty member's sweep may end before the other's begins.
      {"empty first", {"0s", "0f", "1s", "1f"}, {"started", "finished"}},
      // A finish too many ends the sweep early; what comes after it starts and
      // ends nothing.
      {"finish too many", {"0s", "0f", "0f", "1s", "1f", "1f"}, {"started", "finished"}},
      {"unfinished", {"0s", "1s", "1f"}, {"started"}},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ScriptedNetScanner> first = ScriptedNetScanner::create();
    ZSmartPtr<ScriptedNetScanner> second = ScriptedNetScanner::create();
    ZSmartPtr<ScriptedNetScanner> bonjour = ScriptedNetScanner::create(true);
    ZSmartPtr<ZNetScannerUnion> scanners = ZNetScannerUnion::create(list(first, bonjour, second).get());
    Recorder recorder(scanners.get());
    scanners->start();
    EXPECT_TRUE(scanners->isScanning()) << c.name;
    EXPECT_EQ(bonjour->starts(), 1);
    for (const std::string& step : c.script) {
      ScriptedNetScanner* member = step[0] == '0' ? first.get() : second.get();
      if (step[1] == 's') member->fireStarted();
      if (step[1] == 'f') member->fireFinished();
      settle();
    }
    EXPECT_EQ(recorder.events, c.expected) << c.name;
    EXPECT_EQ(scanners->isScanning(), c.expected.size() == 1) << c.name;
  }
}

TEST(ZNetScannerUnion, RefreshRestartsBonjourAndRefreshesTheOthers) {
  ZSmartPtr<ScriptedNetScanner> subnet = ScriptedNetScanner::create();
  ZSmartPtr<ScriptedNetScanner> bonjour = ScriptedNetScanner::create(true);
  ZSmartPtr<ZNetScannerUnion> scanners = ZNetScannerUnion::create(list(subnet, bonjour).get());
  Recorder recorder(scanners.get());
  scanners->refresh();
  EXPECT_EQ(subnet->refreshes(), 1);
  EXPECT_EQ(bonjour->starts(), 1);
  EXPECT_EQ(bonjour->refreshes(), 0);
  // A sweeping member is there: the union waits for its report.
  EXPECT_TRUE(recorder.events.empty());
  subnet->fireStarted();
  subnet->fireFinished();
  settle();
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"started", "finished"}));
}

TEST(ZNetScannerUnion, IsAvailableWhenAnyMemberIs) {
  ZSmartPtr<ScriptedNetScanner> first = ScriptedNetScanner::create();
  ZSmartPtr<ScriptedNetScanner> second = ScriptedNetScanner::create();
  ZSmartPtr<ZNetScannerUnion> scanners = ZNetScannerUnion::create(list(first, second).get());
  first->setAvailable(false);
  second->setAvailable(false);
  EXPECT_FALSE(scanners->isAvailable());
  second->setAvailable(true);
  EXPECT_TRUE(scanners->isAvailable());
}

// The union owns its members, so neither their entries nor the reports they
// posted keep it alive: once it goes, its entries go with it, and a report
// on its way does nothing.
TEST(ZNetScannerUnion, GoingAwayTakesItsEntriesAlong) {
  ZSmartPtr<ScriptedNetScanner> member = ScriptedNetScanner::create();
  ZSmartPtr<ZNetScannerUnion> scanners = ZNetScannerUnion::create(list(member).get());
  EXPECT_EQ(member->m_updatedCallback.count(), 1u);
  member->fireUpdated(ZArray::create().get());
  scanners = nullptr;
  EXPECT_EQ(member->m_startedCallback.count(), 0u);
  EXPECT_EQ(member->m_updatedCallback.count(), 0u);
  EXPECT_EQ(member->m_finishedCallback.count(), 0u);
  settle();
  member->fireUpdated(ZArray::create().get());
  settle();
}

}  // namespace
