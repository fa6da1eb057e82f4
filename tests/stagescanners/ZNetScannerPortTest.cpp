// The TCP port scanner in the test's own namespace: its limit of ten
// connection attempts, its time-outs on a manual and on the real clock,
// refused ports, the wait for the discovery stages, and its reports.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "app/discovery/ZNetScannerPort.h"
#include "foundation/ZArray.h"
#include "tests/network/SocketTestSupport.h"
#include "tests/stagescanners/StageScannerTestSupport.h"

namespace {

using stage_test::BlackholePort;
using stage_test::ProbePeer;
using stage_test::record;
using stage_test::serviceOf;
using stage_test::waitFor;

constexpr uint32_t kVNC = ZNetScannerService::kTypeVNC;
constexpr uint32_t kSSH = ZNetScannerService::kTypeSSH;

// What a port scanner reported, kept from its worker thread.
struct Reports {
  explicit Reports(ZNetScannerPort* scanner, const ZClock* clock = nullptr) : m_clock(clock) {
    scanner->m_serverFoundCallback.addSelector(this, [this](ZNetScannerIPRange*, ZNetScannerServer* server) {
      std::lock_guard lock(m_mutex);
      m_found.push_back(ZSmartPtr<ZNetScannerServer>(server));
    });
    scanner->m_scanFinishedCallback.addSelector(this, [this](ZNetScannerIPRange*) {
      if (m_clock) m_finishedAt = m_clock->now();
      m_finished = true;
    });
  }

  std::vector<ZSmartPtr<ZNetScannerServer>> found() {
    std::lock_guard lock(m_mutex);
    return m_found;
  }

  const ZClock* m_clock;
  std::mutex m_mutex;
  std::vector<ZSmartPtr<ZNetScannerServer>> m_found;
  std::atomic<bool> m_finished{false};
  std::atomic<double> m_finishedAt{0};
};

ZSmartPtr<ZArray> targets(const std::vector<ZSmartPtr<ZNetScannerServer>>& records) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (const auto& each : records) array->addObject(each.get());
  return array;
}

// How many of the records' first services are connecting, read from the
// last record back: the sweep frees a slot before it fills it with a later
// service, so a later service seen connecting means the earlier one it
// replaced is seen finished.
int connecting(const std::vector<ZSmartPtr<ZNetScannerServer>>& records) {
  int count = 0;
  for (auto each = records.rbegin(); each != records.rend(); ++each)
    count += serviceOf(each->get(), 0)->probeState() == ZNetScannerService::kStateConnecting ? 1 : 0;
  return count;
}

// Twenty records, one unanswered VNC service each, on addresses other
// than 127.0.0.1 (which the blackhole's own filler uses).
std::vector<ZSmartPtr<ZNetScannerServer>> blackholedRecords(int64_t port) {
  std::vector<ZSmartPtr<ZNetScannerServer>> records;
  for (int host = 10; host < 30; ++host)
    records.push_back(record(("127.0.0." + std::to_string(host)).c_str(), {{kVNC, port}}));
  return records;
}

class PortScannerTest : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }
  void TearDown() override {
    if (m_scanner) m_scanner->stop();
  }

  // Listens to the scanner until the test's end, when the scanner is
  // stopped before the listener goes.
  Reports& listen(const ZClock* clock = nullptr) {
    m_reports = std::make_unique<Reports>(m_scanner.get(), clock);
    return *m_reports;
  }

  ZSmartPtr<ZNetScannerPort> m_scanner;
  const ZSmartPtr<ZManualClock> m_clock = ZManualClock::create();
  std::unique_ptr<Reports> m_reports;
};

TEST_F(PortScannerTest, BlackholedSweepOnAManualClockTakesTwoTimeoutsAtOnce) {
  BlackholePort blackhole;
  ASSERT_GT(blackhole.port(), 0);
  const auto records = blackholedRecords(blackhole.port());
  m_scanner = ZNetScannerPort::create(false);
  m_scanner->setClock(m_clock.get());
  m_scanner->setTargets(targets(records).get());
  Reports& reports = listen(m_clock.get());
  const double start = m_clock->now();
  m_scanner->start();
  int most = 0;
  int mostConnecting = 0;
  ASSERT_TRUE(waitFor([&] {
    most = std::max(most, stage_test::synSentTowards(blackhole.port()));
    mostConnecting = std::max(mostConnecting, connecting(records));
    return reports.m_finished.load();
  }));
  EXPECT_LE(most, 10);
  EXPECT_LE(mostConnecting, 10);
  // Ten at a time, five seconds each: two rounds.
  const double elapsed = reports.m_finishedAt - start;
  EXPECT_GE(elapsed, 10.0);
  EXPECT_LT(elapsed, 10.5);
  for (const auto& each : records) {
    EXPECT_EQ(serviceOf(each.get(), 0)->probeState(), ZNetScannerService::kStateFinished);
    EXPECT_FALSE(serviceOf(each.get(), 0)->isValid());
    EXPECT_FALSE(serviceOf(each.get(), 0)->probeSocket());
  }
  EXPECT_TRUE(reports.found().empty());
}

TEST_F(PortScannerTest, BlackholedSweepKeepsTenInSynSentAndEndsOnTime) {
  BlackholePort blackhole;
  ASSERT_GT(blackhole.port(), 0);
  const auto records = blackholedRecords(blackhole.port());
  m_scanner = ZNetScannerPort::create(false);
  m_scanner->setTargets(targets(records).get());
  Reports& reports = listen(ZClock::monotonic());
  const double start = ZClock::monotonic()->now();
  m_scanner->start();
  int most = 0;
  int mostConnecting = 0;
  bool secondRound = false;
  ASSERT_TRUE(waitFor(
      [&] {
        most = std::max(most, stage_test::synSentTowards(blackhole.port()));
        mostConnecting = std::max(mostConnecting, connecting(records));
        // The second ten start once the first ten have timed out.
        secondRound = secondRound || serviceOf(records[10].get(), 0)->probeState() != ZNetScannerService::kStateIdle;
        if (!secondRound) {
          EXPECT_EQ(serviceOf(records[19].get(), 0)->probeState(), ZNetScannerService::kStateIdle);
        }
        return reports.m_finished.load();
      },
      60));
  EXPECT_EQ(most, 10);
  EXPECT_EQ(mostConnecting, 10);
  EXPECT_TRUE(secondRound);
  EXPECT_GE(reports.m_finishedAt - start, 10.0);
  EXPECT_LT(reports.m_finishedAt - start, 30.0);
}

TEST_F(PortScannerTest, RefusedPortFinishesWithinTwoPasses) {
  const int64_t closed = closedPort(kZSocketFamilyIPv4);
  const auto target = record("127.0.0.1", {{kVNC, closed}});
  m_scanner = ZNetScannerPort::create(false);
  m_scanner->setClock(m_clock.get());
  m_scanner->setTargets(targets({target}).get());
  Reports& reports = listen(m_clock.get());
  const double start = m_clock->now();
  m_scanner->start();
  ASSERT_TRUE(waitFor([&] { return reports.m_finished.load(); }));
  EXPECT_EQ(serviceOf(target.get(), 0)->probeState(), ZNetScannerService::kStateFinished);
  EXPECT_FALSE(serviceOf(target.get(), 0)->isValid());
  // The connect pass and the pass that sees the refusal need no pause; a
  // pause more at most, when the refusal was not yet there.
  EXPECT_LE(reports.m_finishedAt - start, ZNetScannerPort::kPassPause * 2 + 1e-9);
}

TEST_F(PortScannerTest, RecordWithTwoConfirmedServicesIsReportedTwice) {
  ProbePeer vnc;
  ProbePeer ssh;
  ASSERT_TRUE(vnc.start("tcp", "rfb"));
  ASSERT_TRUE(ssh.start("tcp", "ssh"));
  const auto target = record("127.0.0.1", {{kVNC, vnc.port()}, {kSSH, ssh.port()}});
  m_scanner = ZNetScannerPort::create(false);
  m_scanner->setClock(m_clock.get());
  m_scanner->setTargets(targets({target}).get());
  Reports& reports = listen();
  m_scanner->start();
  ASSERT_TRUE(waitFor([&] { return reports.m_finished.load(); }));
  const auto found = reports.found();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].get(), target.get());
  EXPECT_EQ(found[1].get(), target.get());
  auto* rfb = zCastBorrowed<ZNetScannerServiceRFB>(serviceOf(target.get(), 0).get());
  ASSERT_NE(rfb, nullptr);
  EXPECT_EQ(rfb->majorVersion(), 3u);
  EXPECT_EQ(rfb->minorVersion(), 8u);
  // Each connection is let go once its verdict is reported.
  EXPECT_FALSE(serviceOf(target.get(), 0)->probeSocket());
  EXPECT_FALSE(serviceOf(target.get(), 1)->probeSocket());
}

TEST_F(PortScannerTest, OnlyRespondingWaitsForDiscoveryAndLeavesSilentHostsAlone) {
  ProbePeer vnc;
  ASSERT_TRUE(vnc.start("tcp", "rfb"));
  const auto answered = record("127.0.0.2", {{kVNC, vnc.port()}});
  answered->setPingReplied();
  const auto named = record("127.0.0.3", {{kVNC, vnc.port()}});
  named->setNetbiosReplied();
  const auto silent = record("127.0.0.4", {{kVNC, vnc.port()}});
  m_scanner = ZNetScannerPort::create(true);
  m_scanner->setClock(m_clock.get());
  m_scanner->setTargets(targets({answered, named, silent}).get());
  Reports& reports = listen();
  const double start = m_clock->now();
  m_scanner->start();
  ASSERT_TRUE(waitFor([&] { return reports.found().size() == 2 && m_clock->now() - start > 30; }));
  EXPECT_FALSE(reports.m_finished);
  m_scanner->setDiscoveryDone();
  ASSERT_TRUE(waitFor([&] { return reports.m_finished.load(); }));
  EXPECT_EQ(serviceOf(silent.get(), 0)->probeState(), ZNetScannerService::kStateIdle);
  // The peer listens on every address of the namespace: the silent host's
  // was never connected to.
  for (const std::string& local : vnc.logged("connect")) EXPECT_NE(local, "127.0.0.4");
  EXPECT_EQ(vnc.logged("connect").size(), 2u);
}

TEST_F(PortScannerTest, StopDuringAProbeEndsWithoutAFinishedReport) {
  ProbePeer peer;
  ASSERT_TRUE(peer.start("tcp", "silent"));
  const auto target = record("127.0.0.1", {{kVNC, peer.port()}});
  m_scanner = ZNetScannerPort::create(false);
  m_scanner->setTargets(targets({target}).get());
  Reports& reports = listen();
  m_scanner->start();
  ASSERT_TRUE(waitFor([&] { return serviceOf(target.get(), 0)->probeState() == ZNetScannerService::kStateReading; }));
  m_scanner->stop();
  EXPECT_FALSE(reports.m_finished);
  // The connection stays with the service record until it is let go.
  EXPECT_TRUE(serviceOf(target.get(), 0)->probeSocket());
}

TEST_F(PortScannerTest, RecordWithoutAddressKeepsTheSweepWhileResolvable) {
  const auto unnamed = ZNetScannerServer::createWithString(zString("pending.invalid").get());
  unnamed->addService(ZNetScannerService::create(kVNC, 5900, false, 0, 0).get());
  m_scanner = ZNetScannerPort::create(false);
  m_scanner->setClock(m_clock.get());
  m_scanner->setTargets(targets({unnamed}).get());
  Reports& reports = listen();
  const double start = m_clock->now();
  m_scanner->start();
  ASSERT_TRUE(waitFor([&] { return m_clock->now() - start > 1; }));
  EXPECT_FALSE(reports.m_finished);
  unnamed->setResolvable(false);
  ASSERT_TRUE(waitFor([&] { return reports.m_finished.load(); }));
}

}  // namespace
