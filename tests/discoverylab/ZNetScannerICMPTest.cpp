// The ICMP echo stage: against hosts of a netlab LAN, whose arrivals a
// capture counts, and, for what needs no packet, in this process.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "app/discovery/ZICMPQueryLinux.h"
#include "app/discovery/ZNetScannerICMP.h"
#include "app/discovery/ZNetScannerICMPLinux.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/NetLab.h"

namespace {

constexpr double kSecondOnTheWire = 0.99;

bool waitFor(const std::function<bool()>& condition, double seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

ZSmartPtr<ZNetScannerServer> target(const std::string& text) {
  return ZNetScannerServer::createWithString(zString(text).get());
}

ZSmartPtr<ZArray> targets(const std::vector<ZSmartPtr<ZNetScannerServer>>& records) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (const auto& record : records) array->addObject(record.get());
  return array;
}

// What a scanner reported, counted on its worker.
struct Reports {
  explicit Reports(ZNetScannerIPRange* scanner, bool listenForFound = true) {
    if (listenForFound)
      scanner->m_serverFoundCallback.addSelector(this, [this](ZNetScannerIPRange*, ZNetScannerServer* server) {
        ++found;
        if (stopped) ++afterStop;
        std::lock_guard lock(mutex);
        foundRecords.push_back(ZSmartPtr<ZNetScannerServer>(server));
      });
    scanner->m_scanFinishedCallback.addSelector(this, [this](ZNetScannerIPRange*) {
      ++finished;
      if (stopped) ++afterStop;
    });
  }
  std::atomic<int> found{0};
  std::atomic<int> finished{0};
  std::atomic<int> afterStop{0};
  std::atomic<bool> stopped{false};
  std::mutex mutex;
  std::vector<ZSmartPtr<ZNetScannerServer>> foundRecords;
};

std::vector<double> echoRequestTimes(const std::vector<netlab::Packet>& packets) {
  std::vector<double> times;
  for (const netlab::Packet& packet : packets) {
    if (packet.protocol == IPPROTO_ICMP && packet.icmpType == ICMP_ECHO) times.push_back(packet.time);
  }
  return times;
}

// A scanner started over hosts of the lab, with its reports counted.
struct Sweep {
  Sweep(const netlab::Lab& lab, const std::vector<const char*>& hosts, bool listenForFound = true)
      : scanner(ZNetScannerICMP::create()), reports(scanner.get(), listenForFound) {
    for (const char* host : hosts) records.push_back(target(lab.address(host)));
    scanner->setTargets(targets(records).get());
    scanner->start();
  }
  std::vector<ZSmartPtr<ZNetScannerServer>> records;
  ZSmartPtr<ZNetScannerICMP> scanner;
  Reports reports;
};

TEST(ZNetScannerICMP, IsTheRegisteredImplementation) {
  ZSmartPtr<ZNetScannerICMP> scanner = ZNetScannerICMP::create();
  ASSERT_TRUE(scanner);
  EXPECT_STREQ(scanner->className(), ZNetScannerICMPLinux::kClassName);
  EXPECT_TRUE(scanner->castTo(ZNetScannerIPRange::kClassName));
  EXPECT_TRUE(scanner->isAvailable());
}

TEST(ZICMPQueryLinux, BuildsTheEchoRequestOfTheTable) {
  ZSmartPtr<ZICMPQueryLinux> query = ZICMPQueryLinux::create();
  uint8_t packet[ZICMPQueryLinux::kTimestampedRequestLength];
  ASSERT_EQ(query->buildEchoRequest(packet), 64u);
  EXPECT_EQ(packet[0], 8);
  EXPECT_EQ(packet[1], 0);
  uint16_t identifier = 0;
  std::memcpy(&identifier, packet + 4, 2);
  EXPECT_EQ(identifier, static_cast<uint16_t>(getpid()));
  EXPECT_EQ(packet[6] | packet[7], 0);
  for (int index = 8; index < 64; ++index) EXPECT_EQ(packet[index], 0) << index;
  // A message with its checksum in place sums to zero.
  EXPECT_EQ(ZICMPQueryLinux::internetChecksum(packet, 64), 0);
  query->setTimestamps(true);
  ASSERT_EQ(query->buildEchoRequest(packet), 76u);
  EXPECT_EQ(ZICMPQueryLinux::internetChecksum(packet, 76), 0);
  uint32_t seconds = 0;
  std::memcpy(&seconds, packet + 20, 4);
  EXPECT_NEAR(static_cast<double>(ntohl(seconds)), static_cast<double>(time(nullptr)), 2);
  // RFC 1071's example words 0001 f203 f4f5 f6f7 sum to ddf2.
  const uint8_t example[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
  const uint16_t sum = ZICMPQueryLinux::internetChecksum(example, sizeof example);
  EXPECT_EQ(static_cast<uint16_t>(~ntohs(sum)), 0xddf2);
}

TEST(ZNetScannerICMP, AnEmptyListFinishesInItsFirstPass) {
  ZSmartPtr<ZNetScannerICMP> scanner = ZNetScannerICMP::create();
  Reports reports(scanner.get());
  scanner->setTargets(ZArray::create().get());
  scanner->start();
  EXPECT_TRUE(waitFor([&] { return reports.finished == 1; }));
  scanner->stop();
  EXPECT_EQ(reports.found, 0);
}

// A record that has no address yet but may get one keeps the sweep waiting
// in its short pauses; stop ends it there with no report, every time.
TEST(ZNetScannerICMP, StopWhileTheSweepPausesReportsNothing) {
  for (int run = 0; run < 1000; ++run) {
    ZSmartPtr<ZNetScannerICMP> scanner = ZNetScannerICMP::create();
    Reports reports(scanner.get());
    scanner->setTargets(targets({target("unresolved.invalid")}).get());
    scanner->start();
    if (run % 2) std::this_thread::sleep_for(std::chrono::microseconds(run % 200));
    scanner->stop();
    reports.stopped = true;
    ASSERT_EQ(reports.finished + reports.found, 0) << run;
  }
}

class ICMPLab : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_NETLAB();
    ASSERT_EQ(m_lab.error(), "");
    ASSERT_TRUE(m_lab.addHost("scan", 1));
    ASSERT_TRUE(m_lab.addHost("echo", 2));
    ASSERT_TRUE(m_lab.addHost("silent", 3, {.silent = true}));
  }
  netlab::Lab m_lab{"icmp"};
};

TEST_F(ICMPLab, AnsweringHostIsReportedOnceAndSilentHostGetsThreeRequestsOverASecondApart) {
  netlab::Capture atEcho = m_lab.capture("echo");
  netlab::Capture atSilent = m_lab.capture("silent");
  EXPECT_EQ(m_lab.run("scan",
                      [&] {
                        Sweep sweep(m_lab, {"echo", "silent"});
                        const ZSmartPtr<ZNetScannerServer>& echo = sweep.records[0];
                        const ZSmartPtr<ZNetScannerServer>& silent = sweep.records[1];
                        Reports& reports = sweep.reports;
                        ASSERT_TRUE(waitFor([&] { return reports.finished == 1; }));
                        sweep.scanner->stop();
                        EXPECT_EQ(reports.found, 1);
                        ASSERT_EQ(reports.foundRecords.size(), 1u);
                        EXPECT_EQ(reports.foundRecords[0], echo);
                        EXPECT_TRUE(echo->pingReplied());
                        EXPECT_EQ(echo->pingCount(), 1u);
                        EXPECT_FALSE(silent->pingReplied());
                        EXPECT_EQ(silent->pingCount(), 3u);
                        EXPECT_GT(silent->lastPingTime(), 0);
                      }),
            0);
  EXPECT_EQ(echoRequestTimes(atEcho.finish()).size(), 1u);
  const std::vector<double> times = echoRequestTimes(atSilent.finish());
  ASSERT_EQ(times.size(), 3u);
  // The scanner spaces its sends over a second; on the wire the first may
  // have waited a moment longer for the silent host's address to resolve.
  EXPECT_GT(times[1] - times[0], kSecondOnTheWire);
  EXPECT_GT(times[2] - times[1], kSecondOnTheWire);
}

TEST_F(ICMPLab, WithoutAListenerEveryHostGetsThreeRequests) {
  netlab::Capture atEcho = m_lab.capture("echo");
  EXPECT_EQ(m_lab.run("scan",
                      [&] {
                        Sweep sweep(m_lab, {"echo"}, false);
                        const ZSmartPtr<ZNetScannerServer>& echo = sweep.records[0];
                        ASSERT_TRUE(waitFor([&] { return sweep.reports.finished == 1; }));
                        sweep.scanner->stop();
                        EXPECT_FALSE(echo->pingReplied());
                        EXPECT_EQ(echo->pingCount(), 3u);
                      }),
            0);
  EXPECT_EQ(echoRequestTimes(atEcho.finish()).size(), 3u);
}

TEST_F(ICMPLab, AfterStopNothingIsReportedOrSent) {
  netlab::Capture atSilent = m_lab.capture("silent");
  EXPECT_EQ(m_lab.run("scan",
                      [&] {
                        Sweep sweep(m_lab, {"silent"});
                        const ZSmartPtr<ZNetScannerServer>& silent = sweep.records[0];
                        Reports& reports = sweep.reports;
                        ASSERT_TRUE(waitFor([&] { return silent->pingCount() == 1; }));
                        sweep.scanner->stop();
                        reports.stopped = true;
                        // Longer than the sweep would have taken.
                        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                        EXPECT_EQ(reports.afterStop, 0);
                        EXPECT_EQ(reports.finished, 0);
                        EXPECT_EQ(silent->pingCount(), 1u);
                      }),
            0);
  EXPECT_EQ(echoRequestTimes(atSilent.finish()).size(), 1u);
}

// A listener may stop its scanner from inside the report.
TEST_F(ICMPLab, AListenerThatStopsTheScannerEndsTheSweep) {
  EXPECT_EQ(m_lab.run("scan",
                      [&] {
                        ZSmartPtr<ZNetScannerServer> echo = target(m_lab.address("echo"));
                        ZSmartPtr<ZNetScannerServer> silent = target(m_lab.address("silent"));
                        ZSmartPtr<ZNetScannerICMP> scanner = ZNetScannerICMP::create();
                        Reports reports(scanner.get());
                        std::atomic<bool> stopping{false};
                        std::thread stopper;
                        scanner->m_serverFoundCallback.addSelector(
                            &stopping, [&](ZNetScannerIPRange*, ZNetScannerServer*) {
                              if (stopping) return;
                              stopper = std::thread([&] { scanner->stop(); });
                              // Set once the thread is, which the test then joins.
                              stopping = true;
                              // The owner's stop waits for this listener to return.
                              std::this_thread::sleep_for(std::chrono::milliseconds(50));
                            });
                        scanner->setTargets(targets({echo, silent}).get());
                        scanner->start();
                        ASSERT_TRUE(waitFor([&] { return stopping.load(); }));
                        stopper.join();
                        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                        EXPECT_EQ(reports.finished, 0);
                        // No request after the first reply.
                        EXPECT_LE(silent->pingCount(), 1u);
                      }),
            0);
}

}  // namespace
