// The subnet scanner in this process: the candidates each address mode
// builds (with every stage off, so nothing is sent), the sweeps that end
// before any stage, and sweeps of loopback peers. Ping sockets may be off
// outside the test namespaces, so the ping stage is off here; the NetBIOS
// stage only asks 127.0.0.1.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/discovery/ZNetScannerSubnet.h"
#include "foundation/ZDictionary.h"
#include "tests/subnetscanner/SubnetTestSupport.h"

namespace {

using subnet_test::BannerServer;
using subnet_test::Recorder;
using subnet_test::resultAt;
using subnet_test::vncRecord;

ZSmartPtr<ZString> z(const char* text) { return zString(text); }

void disableStages(ZNetScannerSubnet* scanner) {
  scanner->setPingEnabled(false);
  scanner->setNetbiosEnabled(false);
  scanner->setPortScan(false, false);
}

std::string addressAt(const ZArray* candidates, uint64_t index) {
  const ZSmartPtr<ZNetScannerServer> record = candidates->objectAtIndexAs<ZNetScannerServer>(index);
  return subnet_test::text(record->firstAddress()->stringValue().get());
}

ZSmartPtr<ZArray> listOf(const std::vector<ZSmartPtr<ZNetScannerServer>>& records) {
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  for (const auto& record : records) list->addObject(record.get());
  return list;
}

// With no stage on the sweep stays under way until stop, so the candidates
// can be read without a packet being sent.
TEST(ZNetScannerSubnet, CandidatesOfTheAddressModes) {
  struct Case {
    const char* name;
    ZSmartPtr<ZNetScannerSubnet> scanner;
    uint64_t count;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      {"Slash24", ZNetScannerSubnet::createWithNetmask(z("10.0.0.77").get(), 24), 254, "10.0.0.1", "10.0.0.254"},
      {"Slash16IsCut", ZNetScannerSubnet::createWithNetmask(z("172.16.5.5").get(), 16), 2001, "172.16.0.1",
       "172.16.7.209"},
      {"RangeToTheTop", ZNetScannerSubnet::createWithRange(z("255.255.248.47").get(), z("255.255.255.255").get()), 2001,
       "255.255.248.47", "255.255.255.255"},
      {"RangeIsCut", ZNetScannerSubnet::createWithRange(z("10.1.0.0").get(), z("10.2.0.0").get()), 2001, "10.1.0.0",
       "10.1.7.208"},
      {"Single", ZNetScannerSubnet::createWithAddress(z("10.0.0.9").get()), 1, "10.0.0.9", "10.0.0.9"},
  };
  for (const Case& c : cases) {
    disableStages(c.scanner.get());
    c.scanner->setScanRFB(true, 5901);
    c.scanner->setScanRDP(true, 3390);
    c.scanner->setScanAMT(true, 16993);
    Recorder recorder(c.scanner.get());
    c.scanner->start();
    EXPECT_TRUE(c.scanner->isScanning()) << c.name;
    const ZSmartPtr<ZArray> candidates = c.scanner->candidates();
    ASSERT_TRUE(candidates) << c.name;
    ASSERT_EQ(candidates->count(), c.count) << c.name;
    EXPECT_EQ(addressAt(candidates.get(), 0), c.first) << c.name;
    EXPECT_EQ(addressAt(candidates.get(), c.count - 1), c.last) << c.name;
    // The services asked for, unconfirmed; no AMT service.
    const ZSmartPtr<ZNetScannerServer> last = candidates->objectAtIndexAs<ZNetScannerServer>(c.count - 1);
    EXPECT_EQ(subnet_test::servicesOf(last.get()),
              (std::vector<std::string>{"0:5901:unconfirmed:0.0", "2:3390:unconfirmed"}))
        << c.name;
    c.scanner->stop();
    EXPECT_FALSE(c.scanner->isScanning()) << c.name;
    EXPECT_EQ(recorder.events(), std::vector<std::string>{"started"}) << c.name;
  }
}

// What the owners read back: the constructor's input, and the defaults a
// stored group's sweep keeps (ping and ports on, NetBIOS off, names looked
// up, no service asked for).
TEST(ZNetScannerSubnet, KeepsItsInputAndStartsFromTheDefaults) {
  const ZSmartPtr<ZNetScannerSubnet> netmask = ZNetScannerSubnet::createWithNetmask(z("10.0.0.77").get(), 24);
  EXPECT_EQ(netmask->mode(), ZNetScannerSubnet::Mode::kNetmask);
  EXPECT_EQ(subnet_test::text(netmask->firstText().get()), "10.0.0.77");
  EXPECT_EQ(netmask->prefixLength(), 24);
  const ZSmartPtr<ZNetScannerSubnet> range = ZNetScannerSubnet::createWithRange(z("a.lab").get(), z("b.lab").get());
  EXPECT_EQ(range->mode(), ZNetScannerSubnet::Mode::kRange);
  EXPECT_EQ(subnet_test::text(range->secondText().get()), "b.lab");
  EXPECT_EQ(ZNetScannerSubnet::createWithServers(nullptr, nullptr)->mode(), ZNetScannerSubnet::Mode::kList);
  EXPECT_TRUE(range->castTo(ZNetScanner::kClassName));
  const ZNetScannerSubnet::Settings defaults = range->settings();
  EXPECT_TRUE(defaults.ping);
  EXPECT_FALSE(defaults.netbios);
  EXPECT_TRUE(defaults.portScan);
  EXPECT_FALSE(defaults.portScanOnlyResponding);
  EXPECT_TRUE(defaults.resolveNames);
  EXPECT_FALSE(defaults.services.rfb || defaults.services.ssh || defaults.services.rdp || defaults.amt);
  EXPECT_EQ(defaults.services.rfbPort, 5900);
  EXPECT_EQ(defaults.services.sshPort, 22);
  EXPECT_EQ(defaults.services.rdpPort, 3389);
  EXPECT_EQ(defaults.amtPort, 16992);
}

// Nothing to sweep: the finish follows the start within start itself.
TEST(ZNetScannerSubnet, SweepsWithNothingToSweepEndAtOnce) {
  struct Case {
    const char* name;
    ZSmartPtr<ZNetScannerSubnet> scanner;
  };
  const Case cases[] = {
      {"ReversedRange", ZNetScannerSubnet::createWithRange(z("192.168.0.10").get(), z("192.168.0.5").get())},
      {"Prefix32", ZNetScannerSubnet::createWithNetmask(z("192.168.1.22").get(), 32)},
      {"Prefix0", ZNetScannerSubnet::createWithNetmask(z("192.168.1.22").get(), 0)},
      // A range is IPv4 only.
      {"IPv6Address", ZNetScannerSubnet::createWithAddress(z("::1").get())},
      {"IPv6Netmask", ZNetScannerSubnet::createWithNetmask(z("fe80::1").get(), 120)},
      {"EmptyList", ZNetScannerSubnet::createWithServers(ZArray::create().get(), nullptr)},
  };
  for (const Case& c : cases) {
    Recorder recorder(c.scanner.get());
    c.scanner->start();
    EXPECT_FALSE(c.scanner->isScanning()) << c.name;
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"started", "finished"})) << c.name;
    EXPECT_EQ(c.scanner->candidates()->count(), 0u) << c.name;
  }
}

// A computer of the list found in the host table is swept at that address
// with no lookup; its result record keeps the record's name.
TEST(ZNetScannerSubnet, ListRecordFoundInTheHostTableIsSweptAtItsAddress) {
  BannerServer vnc(subnet_test::kRFBBanner);
  ASSERT_GT(vnc.port(), 0);
  const ZSmartPtr<ZNetScannerServer> stored = vncRecord("office-mac", {vnc.port()});
  const ZSmartPtr<ZDictionary> hostTable =
      ZDictionary::createWithObjectForKey(ZArray::createWithObject(z("127.0.0.1").get()).get(), z("office-mac").get());
  ZSmartPtr<ZNetScannerSubnet> scanner = ZNetScannerSubnet::createWithServers(listOf({stored}).get(), hostTable.get());
  scanner->setPingEnabled(false);
  scanner->setResolveNames(false);
  Recorder recorder(scanner.get());
  scanner->start();
  ASSERT_TRUE(subnet_test::runUntil([&] { return recorder.finished(); }));
  EXPECT_EQ(recorder.events(), (std::vector<std::string>{"started", "updated 1", "finished"}));
  const ZSmartPtr<ZNetScannerServer> result = resultAt(recorder.last().get(), "127.0.0.1");
  ASSERT_TRUE(result);
  EXPECT_NE(result, stored);
  EXPECT_EQ(subnet_test::text(result->name().get()), "office-mac");
  EXPECT_FALSE(result->foundByPing());
  EXPECT_EQ(subnet_test::servicesOf(result.get()),
            std::vector<std::string>{"0:" + std::to_string(vnc.port()) + ":valid:3.8"});
  EXPECT_EQ(subnet_test::text(stored->firstAddress()->stringValue().get()), "127.0.0.1");
  scanner->stop();
}

// With only responding computers to probe and no stage that could find
// any, the port stage has nothing to wait for: the sweep ends and connects
// to no one.
TEST(ZNetScannerSubnet, OnlyRespondingWithoutDiscoveryStagesEnds) {
  BannerServer vnc(subnet_test::kRFBBanner);
  ZSmartPtr<ZNetScannerSubnet> scanner = ZNetScannerSubnet::createWithAddress(z("127.0.0.1").get());
  scanner->setPingEnabled(false);
  scanner->setNetbiosEnabled(false);
  scanner->setPortScan(true, true);
  scanner->setScanRFB(true, vnc.port());
  Recorder recorder(scanner.get());
  scanner->start();
  ASSERT_TRUE(subnet_test::runUntil([&] { return recorder.finished(); }, 20));
  EXPECT_EQ(recorder.events(), (std::vector<std::string>{"started", "finished"}));
  EXPECT_EQ(vnc.accepted(), 0);
  scanner->stop();
}

// A computer with two VNC services on loopback is reported once per
// confirmed service. The owner stops (or refreshes) the sweep while the
// worker holds the scanner's lock in a report, so that the next report of
// the worker waits for the lock the stop takes; nothing may deadlock and
// nothing may be reported once stop has returned.
TEST(ZNetScannerSubnetThreads, StopWhileAStageWorkerWaitsForTheScanner) {
  BannerServer first(subnet_test::kRFBBanner);
  BannerServer second(subnet_test::kRFBBanner);
  ASSERT_GT(first.port(), 0);
  ASSERT_GT(second.port(), 0);
  for (int run = 0; run < 1000; ++run) {
    const ZSmartPtr<ZNetScannerServer> stored = vncRecord("127.0.0.1", {first.port(), second.port()});
    ZSmartPtr<ZNetScannerSubnet> scanner = ZNetScannerSubnet::createWithServers(listOf({stored}).get(), nullptr);
    // The NetBIOS worker waits on its socket the while.
    scanner->setNetbiosEnabled(run % 2 == 0);
    scanner->setPingEnabled(false);
    scanner->setResolveNames(false);
    Recorder recorder(scanner.get());
    std::atomic<bool> inReport{false};
    std::atomic<bool> stopping{false};
    scanner->m_updatedCallback.addSelector(&inReport, [&](ZNetScanner*, ZArray*) {
      inReport = true;
      while (!stopping) std::this_thread::yield();
    });
    scanner->start();
    if (run % 4 != 3) {
      ASSERT_TRUE(subnet_test::runUntil([&] { return inReport || recorder.finished(); }, 20)) << run;
    }
    stopping = true;
    if (run % 5 == 0) scanner->refresh();
    scanner->stop();
    recorder.markStopped();
    EXPECT_FALSE(scanner->isScanning()) << run;
    subnet_test::settle();
    ASSERT_EQ(recorder.afterStop(), 0) << run;
    scanner->m_updatedCallback.removeTarget(&inReport);
  }
}

// The owner may let go of a scanner in the middle of its sweep, also of one
// started again while it swept: its stages, the earlier sweep's too, are
// stopped, and the scanner goes when the last report under way has reached
// its listeners (which therefore hold what they use), on whichever thread.
TEST(ZNetScannerSubnetThreads, ReleasedDuringItsSweep) {
  BannerServer vnc(subnet_test::kRFBBanner);
  for (int run = 0; run < 200; ++run) {
    ZSmartPtr<ZNetScannerSubnet> scanner = ZNetScannerSubnet::createWithAddress(z("127.0.0.1").get());
    scanner->setScanRFB(true, vnc.port());
    scanner->setNetbiosEnabled(true);
    scanner->setPingEnabled(false);
    scanner->setResolveNames(false);
    const auto updates = std::make_shared<std::atomic<int>>(0);
    scanner->m_updatedCallback.addSelector(updates.get(), [updates](ZNetScanner*, ZArray*) { ++*updates; });
    scanner->start();
    if (run % 2) subnet_test::runUntil([&] { return *updates > 0; }, 20);
    if (run % 3 == 0) scanner->start();
    scanner.reset();
    subnet_test::settle();
  }
}

}  // namespace
