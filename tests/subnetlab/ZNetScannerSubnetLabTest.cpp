// The subnet scanner sweeping a netlab LAN: hosts that answer ping, a VNC
// server, a NetBIOS responder (the probe peer, written apart from the client
// code), hosts that answer nothing, and addresses where no host is. Names
// come from the lab's hosts file; the scanner runs inside the "scan" host.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/discovery/ZNetScannerSubnet.h"
#include "foundation/ZClock.h"
#include "foundation/ZDictionary.h"
#include "tests/foundation/TemporaryFolder.h"
#include "tests/subnetscanner/SubnetTestSupport.h"
#include "tests/support/NetLab.h"

namespace {

using subnet_test::Recorder;
using subnet_test::resultAt;
using subnet_test::servicesOf;
using subnet_test::text;

constexpr int kVNCPort = 5900;
const std::string kVNC38 = "0:5900:valid:3.8";

ZSmartPtr<ZString> z(const std::string& value) { return zString(value); }

// What a result record says, for comparing whole records.
struct Seen {
  std::string name;
  bool foundByPing = false;
  std::string netbiosName;
  std::vector<std::string> services;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* out) {
  *out << "{name '" << seen.name << "', ping " << seen.foundByPing << ", netbios '" << seen.netbiosName
       << "', services";
  for (const std::string& service : seen.services) *out << " " << service;
  *out << "}";
}

std::map<std::string, Seen> seenIn(const ZArray* list) {
  std::map<std::string, Seen> seen;
  for (uint64_t index = 0; list && index < list->count(); ++index) {
    const ZSmartPtr<ZNetScannerServer> record = list->objectAtIndexAs<ZNetScannerServer>(index);
    const std::string address = text(record->firstAddress()->stringValue().get());
    EXPECT_EQ(seen.count(address), 0u) << address << " is listed twice";
    seen[address] = {text(record->name().get()), record->foundByPing(), text(record->netbiosName().get()),
                     servicesOf(record.get())};
  }
  return seen;
}

class SubnetLab : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_NETLAB();
    ASSERT_EQ(m_lab.error(), "");
    ASSERT_TRUE(m_lab.addHost("scan", 1));
  }

  std::string at(const std::string& host) const { return m_lab.address(host); }
  // The address with that last byte on the lab's LAN, where there may be no
  // host.
  std::string lanAddress(int lastByte) const {
    const std::string scan = at("scan");
    return scan.substr(0, scan.rfind('.') + 1) + std::to_string(lastByte);
  }

  // The probe peer inside the host, with its own arguments; true once it
  // listens.
  bool startPeer(const std::string& host, const std::vector<std::string>& arguments) {
    const std::string ready = m_folder.path(host + "-" + arguments[0] + "-ready");
    std::vector<std::string> command{CALYRA_PYTHON, CALYRA_PROBE_PEER,           arguments[0], arguments[1],
                                     ready,         m_folder.path(host + "-log")};
    command.insert(command.end(), arguments.begin() + 2, arguments.end());
    if (m_lab.spawn(host, command, m_folder.path(host + "-output")) <= 0) return false;
    for (int wait = 0; wait < 2000 && !std::filesystem::exists(ready); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::filesystem::exists(ready);
  }

  // A host that answers ping, with a VNC server on port 5900.
  void addVNCHost(const std::string& host, int lastByte) {
    ASSERT_TRUE(m_lab.addHost(host, lastByte));
    ASSERT_TRUE(startPeer(host, {"tcp", "rfb", "--port", std::to_string(kVNCPort)}));
  }
  // A host that ignores ping and answers NetBIOS node-status queries with
  // its computer name, after ignoring the first queries when asked to.
  void addNetBIOSHost(const std::string& host, int lastByte, const std::string& name, int ignored = 0) {
    ASSERT_TRUE(m_lab.addHost(host, lastByte, {.silent = true}));
    std::vector<std::string> arguments{"netbios", at(host), "--name", name + "/00", "--mac", "02:00:00:00:00:07"};
    if (ignored > 0) arguments.insert(arguments.end(), {"--ignore", std::to_string(ignored)});
    ASSERT_TRUE(startPeer(host, arguments));
  }

  // Runs the body in the scan host; whether it passed.
  bool inScanHost(const std::function<void()>& body) {
    EXPECT_EQ(m_lab.guardError(), "");
    return m_lab.run("scan", body, 150) == 0;
  }

  file_test::TemporaryFolder m_folder;
  netlab::Lab m_lab{"subnet"};
};

// Every stage over a range of the LAN: each computer that answered is
// listed once with what it answered, and the sweep ends only once the
// host-name lookups have come back.
TEST_F(SubnetLab, SweepReportsEachComputerOnceWithItsServicesAndNames) {
  addVNCHost("vnc", 2);
  addNetBIOSHost("windows", 3, "WORKSTATION");
  ASSERT_TRUE(m_lab.addHost("printer", 4));
  ASSERT_TRUE(m_lab.addHost("quiet", 5, {.silent = true}));
  m_lab.addHostsEntry(at("vnc"), "vnc.lab");
  m_lab.addHostsEntry(at("printer"), "printer.lab");
  EXPECT_TRUE(inScanHost([&] {
    ZSmartPtr<ZNetScannerSubnet> scanner =
        ZNetScannerSubnet::createWithRange(z(at("vnc")).get(), z(lanAddress(6)).get());
    scanner->setNetbiosEnabled(true);
    scanner->setScanRFB(true, kVNCPort);
    Recorder recorder(scanner.get());
    // What the list says when the finish comes, taken on the thread that
    // fires it.
    std::map<std::string, Seen> atFinish;
    std::atomic<bool> taken{false};
    scanner->m_finishedCallback.addSelector(&atFinish, [&](ZNetScanner*) {
      atFinish = seenIn(recorder.last().get());
      taken = true;
    });
    scanner->start();
    ASSERT_TRUE(subnet_test::runUntil([&] { return taken.load(); }, 60));
    scanner->m_finishedCallback.removeTarget(&atFinish);
    const std::map<std::string, Seen> expected{
        {at("vnc"), {"vnc.lab", true, "", {kVNC38}}},
        {at("windows"), {"", false, "WORKSTATION", {}}},
        {at("printer"), {"printer.lab", true, "", {}}},
    };
    EXPECT_EQ(atFinish, expected);
    // One report per fact a stage found: two pings, one name, one service.
    const std::vector<std::string> events = recorder.events();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events.front(), "started");
    EXPECT_EQ(events.back(), "finished");
    EXPECT_EQ(recorder.count("updated"), 4);
    // The VNC computer is one record, reported by the ping and the port
    // stage.
    const std::vector<ZSmartPtr<ZArray>> lists = recorder.lists();
    std::set<ZNetScannerServer*> records;
    for (const ZSmartPtr<ZArray>& list : lists)
      if (const ZSmartPtr<ZNetScannerServer> record = resultAt(list.get(), at("vnc"))) records.insert(record.get());
    EXPECT_EQ(records.size(), 1u);
    EXPECT_FALSE(scanner->isScanning());
    scanner->stop();
  }));
}

// No host anywhere in the range: every stage gives every address its whole
// time and the sweep ends on the stages' clock when their budgets say, with
// nothing reported. The NetBIOS passes take 3 + 6 + 9 seconds without a
// reply; the port stage gives ten addresses at a time five seconds each.
TEST_F(SubnetLab, SilentSubnetEndsOnTime) {
  EXPECT_TRUE(inScanHost([&] {
    ZSmartPtr<ZNetScannerSubnet> scanner =
        ZNetScannerSubnet::createWithRange(z(lanAddress(2)).get(), z(lanAddress(101)).get());
    const ZSmartPtr<ZManualClock> clock = ZManualClock::create();
    scanner->setClock(clock.get());
    scanner->setNetbiosEnabled(true);
    scanner->setScanRFB(true, kVNCPort);
    Recorder recorder(scanner.get());
    const double begin = clock->now();
    scanner->start();
    ASSERT_EQ(scanner->candidates()->count(), 100u);
    ASSERT_TRUE(subnet_test::runUntil([&] { return recorder.finished(); }, 120));
    const double elapsed = clock->now() - begin;
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"started", "finished"}));
    EXPECT_GE(elapsed, 18.0);
    EXPECT_LE(elapsed, 5.0 * std::ceil(100 / 10.0) + 10);
    scanner->stop();
  }));
}

// A list of computers by name: the hosts file answers for one, the host
// table for another, and one is nowhere; the sweep goes on without it.
TEST_F(SubnetLab, ListOfNamedComputersIsSweptAtTheirAddresses) {
  addVNCHost("vnc", 2);
  ASSERT_TRUE(m_lab.addHost("printer", 4));
  m_lab.addHostsEntry(at("vnc"), "vnc.lab");
  EXPECT_TRUE(inScanHost([&] {
    ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
    ZSmartPtr<ZNetScannerServer> byName = subnet_test::vncRecord("vnc.lab", {kVNCPort});
    ZSmartPtr<ZNetScannerServer> nowhere = subnet_test::vncRecord("nowhere.lab", {kVNCPort});
    ZSmartPtr<ZNetScannerServer> tabled = subnet_test::vncRecord("printer-office", {});
    for (const auto& record : {byName, nowhere, tabled}) list->addObject(record.get());
    const ZSmartPtr<ZDictionary> hostTable = ZDictionary::createWithObjectForKey(
        ZArray::createWithObject(z(at("printer")).get()).get(), z("printer-office").get());
    ZSmartPtr<ZNetScannerSubnet> scanner = ZNetScannerSubnet::createWithServers(list.get(), hostTable.get());
    Recorder recorder(scanner.get());
    scanner->start();
    ASSERT_TRUE(subnet_test::runUntil([&] { return recorder.finished(); }, 60));
    const std::map<std::string, Seen> expected{
        {at("vnc"), {"vnc.lab", true, "", {kVNC38}}},
        {at("printer"), {"printer-office", true, "", {}}},
    };
    EXPECT_EQ(seenIn(recorder.last().get()), expected);
    EXPECT_FALSE(nowhere->isResolvable());
    EXPECT_FALSE(nowhere->firstAddress());
    scanner->stop();
  }));
}

// An address text that names no host ends the sweep with no report.
TEST_F(SubnetLab, UnresolvableAddressTextEndsTheSweep) {
  ASSERT_TRUE(m_lab.addHost("vnc", 2));
  m_lab.addHostsEntry(at("vnc"), "vnc.lab");
  EXPECT_TRUE(inScanHost([&] {
    struct Case {
      const char* name;
      ZSmartPtr<ZNetScannerSubnet> scanner;
    };
    const Case cases[] = {
        {"SingleAddress", ZNetScannerSubnet::createWithAddress(z("nowhere.lab").get())},
        {"Netmask", ZNetScannerSubnet::createWithNetmask(z("nowhere.lab").get(), 24)},
        {"RangeEnd", ZNetScannerSubnet::createWithRange(z("vnc.lab").get(), z("nowhere.lab").get())},
        {"RangeStart", ZNetScannerSubnet::createWithRange(z("nowhere.lab").get(), z(at("vnc")).get())},
    };
    for (const Case& c : cases) {
      Recorder recorder(c.scanner.get());
      c.scanner->start();
      EXPECT_TRUE(c.scanner->isScanning()) << c.name;
      ASSERT_TRUE(subnet_test::runUntil([&] { return recorder.finished(); }, 30)) << c.name;
      EXPECT_EQ(recorder.events(), (std::vector<std::string>{"started", "finished"})) << c.name;
      EXPECT_FALSE(c.scanner->isScanning()) << c.name;
    }
  }));
}

// Stopped while each stage is under way (at its first report), while the
// address is looked up, and after the sweep has ended: isScanning is false
// at once, and nothing is reported once stop has returned, also not the
// host-name lookups that were under way. A stopped scanner sweeps again.
TEST_F(SubnetLab, StopDuringEachStageAndAfterTheLast) {
  addVNCHost("vnc", 2);
  addNetBIOSHost("windows", 3, "WORKSTATION");
  ASSERT_TRUE(m_lab.addHost("quiet", 5, {.silent = true}));
  // Its answers to the scanner are dropped, so a connection to it stays
  // under way for the port stage's whole time-out.
  ASSERT_TRUE(m_lab.ip("quiet", {"route", "add", "blackhole", at("scan") + "/32"}));
  m_lab.addHostsEntry(at("vnc"), "vnc.lab");
  EXPECT_TRUE(inScanHost([&] {
    struct Case {
      const char* name;
      bool ping;
      bool netbios;
      bool port;
    };
    const Case cases[] = {
        {"DuringPing", true, false, false},
        {"DuringNetBIOS", false, true, false},
        {"DuringPortScan", false, false, true},
    };
    for (const Case& c : cases) {
      ZSmartPtr<ZNetScannerSubnet> scanner =
          ZNetScannerSubnet::createWithRange(z(at("vnc")).get(), z(lanAddress(6)).get());
      scanner->setPingEnabled(c.ping);
      scanner->setNetbiosEnabled(c.netbios);
      scanner->setPortScan(c.port, false);
      scanner->setScanRFB(true, kVNCPort);
      Recorder recorder(scanner.get());
      scanner->start();
      ASSERT_TRUE(subnet_test::runUntil([&] { return recorder.count("updated") > 0; }, 30)) << c.name;
      scanner->stop();
      recorder.markStopped();
      EXPECT_FALSE(scanner->isScanning()) << c.name;
      // Longer than the lookups and the stage's next pass take.
      subnet_test::runUntil([] { return false; }, 1.5);
      EXPECT_EQ(recorder.afterStop(), 0) << c.name;
      EXPECT_FALSE(recorder.finished()) << c.name;
    }

    // While the address is being looked up.
    ZSmartPtr<ZNetScannerSubnet> resolving = ZNetScannerSubnet::createWithAddress(z("vnc.lab").get());
    Recorder resolvingRecorder(resolving.get());
    resolving->start();
    resolving->stop();
    resolvingRecorder.markStopped();
    subnet_test::runUntil([] { return false; }, 1);
    EXPECT_EQ(resolvingRecorder.events(), std::vector<std::string>{"started"});

    // After the last report, and again.
    ZSmartPtr<ZNetScannerSubnet> scanner = ZNetScannerSubnet::createWithAddress(z(at("vnc")).get());
    scanner->setScanRFB(true, kVNCPort);
    Recorder recorder(scanner.get());
    scanner->start();
    ASSERT_TRUE(subnet_test::runUntil([&] { return recorder.finished(); }, 30));
    scanner->stop();
    const std::vector<std::string> firstSweep = recorder.events();
    subnet_test::settle();
    EXPECT_EQ(recorder.events(), firstSweep);
    scanner->refresh();
    ASSERT_TRUE(subnet_test::runUntil([&] { return recorder.count("finished") == 2; }, 30));
    EXPECT_EQ(recorder.count("started"), 2);
    EXPECT_EQ(seenIn(recorder.last().get()),
              (std::map<std::string, Seen>{{at("vnc"), {"vnc.lab", true, "", {kVNC38}}}}));
    scanner->stop();
  }));
}

// With only responding computers to probe, one that answers NetBIOS only
// after the ping stage has given up is still probed: the port stage waits
// for both discovery stages. The ping stage sends its third and last
// request two seconds after its first; the NetBIOS host ignores the first
// query and answers the second, three seconds after the first, which the
// stage reads at once as it goes on to the next address (where no host is).
TEST_F(SubnetLab, LateNetBIOSAnswerStillGetsItsPortsProbed) {
  addNetBIOSHost("windows", 2, "WORKSTATION", 1);
  ASSERT_TRUE(startPeer("windows", {"tcp", "rfb", "--port", std::to_string(kVNCPort)}));
  EXPECT_TRUE(inScanHost([&] {
    ZSmartPtr<ZNetScannerSubnet> scanner =
        ZNetScannerSubnet::createWithRange(z(at("windows")).get(), z(lanAddress(3)).get());
    scanner->setNetbiosEnabled(true);
    scanner->setPortScan(true, true);
    scanner->setResolveNames(false);
    scanner->setScanRFB(true, kVNCPort);
    Recorder recorder(scanner.get());
    scanner->start();
    ASSERT_TRUE(subnet_test::runUntil([&] { return recorder.finished(); }, 60));
    EXPECT_EQ(seenIn(recorder.last().get()),
              (std::map<std::string, Seen>{{at("windows"), {"", false, "WORKSTATION", {kVNC38}}}}));
    scanner->stop();
  }));
}

}  // namespace
