// The NetBIOS scanner: its query, its reading of replies from the scripted
// responder in the test's namespace, its pass time-outs on a manual clock,
// and stop during a wait.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "app/discovery/ZNetScannerNetBIOS.h"
#include "foundation/ZArray.h"
#include "foundation/ZStringUTF8.h"
#include "tests/stagescanners/StageScannerTestSupport.h"

namespace {

using stage_test::fromHex;
using stage_test::ProbePeer;
using stage_test::record;
using stage_test::waitFor;

struct Reports {
  Reports(ZNetScannerNetBIOS* scanner, const ZClock* clock) : m_clock(clock) {
    scanner->m_serverFoundCallback.addSelector(this, [this](ZNetScannerIPRange*, ZNetScannerServer* server) {
      std::lock_guard lock(m_mutex);
      m_found.push_back(ZSmartPtr<ZNetScannerServer>(server));
    });
    scanner->m_scanFinishedCallback.addSelector(this, [this](ZNetScannerIPRange*) {
      m_finishedAt = m_clock->now();
      m_finished = true;
    });
  }

  size_t foundCount() {
    std::lock_guard lock(m_mutex);
    return m_found.size();
  }

  const ZClock* m_clock;
  std::mutex m_mutex;
  std::vector<ZSmartPtr<ZNetScannerServer>> m_found;
  std::atomic<bool> m_finished{false};
  std::atomic<double> m_finishedAt{0};
};

class NetBIOSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    m_scanner = ZNetScannerNetBIOS::create();
    ASSERT_TRUE(m_scanner->isAvailable());
  }
  void TearDown() override {
    if (m_scanner) m_scanner->stop();
  }

  void sweep(const std::vector<ZSmartPtr<ZNetScannerServer>>& records, ZClock* clock) {
    ZSmartPtr<ZMutableArray> targets = ZMutableArray::create();
    for (const auto& each : records) targets->addObject(each.get());
    m_scanner->setTargets(targets.get());
    m_scanner->setClock(clock);
    m_reports = std::make_unique<Reports>(m_scanner.get(), clock);
    m_scanner->start();
  }

  ZSmartPtr<ZNetScannerNetBIOS> m_scanner;
  std::unique_ptr<Reports> m_reports;
  const ZSmartPtr<ZManualClock> m_clock = ZManualClock::create();
};

// The encoded wildcard name: length 32, "CK", thirty "A", the empty scope.
std::vector<uint8_t> wildcard() {
  std::vector<uint8_t> name = {0x20, 'C', 'K'};
  name.resize(33, 'A');
  name.push_back(0);
  return name;
}
const std::vector<uint8_t> kWildcard = wildcard();

TEST(NetBIOSQuery, IsTheFiftyBytesOfANodeStatusQueryForTheWildcard) {
  ZSmartPtr<ZNetScannerNetBIOS> scanner = ZNetScannerNetBIOS::create();
  const ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  scanner->setClock(clock.get());
  const double startSecond = clock->now();
  clock->advance(1.5);
  std::vector<uint8_t> expected = {0x05, 0xdc, 0x00, 0x10, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
  expected.insert(expected.end(), kWildcard.begin(), kWildcard.end());
  expected.insert(expected.end(), {0x00, 0x21, 0x00, 0x01});
  EXPECT_EQ(scanner->nodeStatusQuery(startSecond), expected);
  EXPECT_EQ(expected.size(), ZNetScannerNetBIOS::kQueryLength);
}

TEST(NetBIOSQuery, TransactionIDSeventySecondsInIs4464) {
  ZSmartPtr<ZNetScannerNetBIOS> scanner = ZNetScannerNetBIOS::create();
  const ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  scanner->setClock(clock.get());
  const double startSecond = clock->now();
  clock->advance(70);
  const std::vector<uint8_t> query = scanner->nodeStatusQuery(startSecond);
  EXPECT_EQ(query[0] << 8 | query[1], 4464);
}

TEST(NetBIOSQuery, NamesAreCutOrPaddedAndUpperCased) {
  EXPECT_EQ(ZNetScannerNetBIOS::encodeNetbiosName("*", 0x20), kWildcard);
  // "ab" padded with blanks, suffix 0x20: "A" = 0x41 -> "EB", " " -> "CA".
  const std::vector<uint8_t> short_ = ZNetScannerNetBIOS::encodeNetbiosName("ab", 0x20);
  const std::string letters(short_.begin() + 1, short_.end() - 1);
  std::string expected = "EBEC";
  for (int blank = 0; blank < 14; ++blank) expected += "CA";
  EXPECT_EQ(letters, expected);
  const std::vector<uint8_t> longName = ZNetScannerNetBIOS::encodeNetbiosName("abcdefghijklmnopq", 0x03);
  EXPECT_EQ(longName.size(), 34u);
  // The fifteenth letter is "o"; the sixteenth raw byte is the suffix.
  EXPECT_EQ(std::string(longName.begin() + 29, longName.begin() + 33), "EPAD");
}

// A reply as the responder builds it, for the parser's own cases.
std::vector<uint8_t> reply(const std::vector<std::tuple<std::string, uint8_t, bool>>& names) {
  std::vector<uint8_t> bytes = {0x12, 0x34, 0x84, 0x00, 0, 0, 0, 1, 0, 0, 0, 0};
  bytes.insert(bytes.end(), kWildcard.begin(), kWildcard.end());
  bytes.insert(bytes.end(), {0x00, 0x21, 0x00, 0x01, 0, 0, 0, 0, 0, 0});
  bytes.push_back(static_cast<uint8_t>(names.size()));
  for (const auto& [name, suffix, group] : names) {
    std::string padded = name;
    padded.resize(15, ' ');
    bytes.insert(bytes.end(), padded.begin(), padded.end());
    bytes.push_back(suffix);
    bytes.push_back(group ? 0x84 : 0x04);
    bytes.push_back(0);
  }
  bytes.insert(bytes.end(), {0x02, 0x11, 0x22, 0x33, 0x44, 0x55});
  bytes.resize(bytes.size() + 46, 0);
  return bytes;
}

TEST(NetBIOSReply, PartsArePresentOnlyWithAByteBeyondTheirEnd) {
  const std::vector<uint8_t> full = reply({{"HOST", 0x00, false}, {"WORKGROUP", 0x00, true}});
  const uint64_t tableEnd = 57 + 18 * 2;
  struct Case {
    uint64_t length;
    bool id, header, count, names, unit;
  };
  for (const Case& each :
       {Case{2, false, false, false, false, false}, Case{3, true, false, false, false, false},
        Case{13, true, true, false, false, false}, Case{57, true, true, false, false, false},
        Case{58, true, true, true, false, false}, Case{tableEnd, true, true, true, false, false},
        Case{tableEnd + 1, true, true, true, true, false}, Case{tableEnd + 6, true, true, true, true, false},
        Case{tableEnd + 7, true, true, true, true, true}, Case{full.size(), true, true, true, true, true}}) {
    SCOPED_TRACE(each.length);
    const ZNetBIOSNodeStatus parsed = ZNetScannerNetBIOS::parseNodeStatusReply(full.data(), each.length);
    EXPECT_EQ(parsed.transactionID.has_value(), each.id);
    EXPECT_EQ(parsed.header.has_value(), each.header);
    EXPECT_EQ(parsed.nameCount.has_value(), each.count);
    EXPECT_EQ(parsed.names.has_value(), each.names);
    EXPECT_EQ(parsed.unitID.has_value(), each.unit);
    EXPECT_LE(parsed.stop, each.length);
  }
  const ZNetBIOSNodeStatus parsed = ZNetScannerNetBIOS::parseNodeStatusReply(full.data(), full.size());
  ASSERT_EQ(parsed.names->size(), 2u);
  EXPECT_EQ((*parsed.names)[0].name, "HOST           ");
  EXPECT_FALSE((*parsed.names)[0].group);
  EXPECT_TRUE((*parsed.names)[1].group);
  EXPECT_EQ(*parsed.unitID, (std::vector<uint8_t>{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_EQ(*parsed.transactionID, 0x1234);
}

TEST_F(NetBIOSTest, RepliesNameTheirRecords) {
  ProbePeer plain, grouped, cut, twice;
  ASSERT_TRUE(plain.start(
      "netbios", "127.0.0.2",
      {"--name", "  DESK-7  /00", "--name", "ALICE/03", "--name", "ALICE2/03", "--mac", "02:11:22:33:44:55"}));
  ASSERT_TRUE(grouped.start("netbios", "127.0.0.3", {"--name", "WORKGROUP/00/group", "--name", " LAPTOP/00"}));
  // Cut inside the unit id: 57 + 18 + 3 bytes.
  ASSERT_TRUE(cut.start("netbios", "127.0.0.4", {"--name", "SHORT/00", "--mac", "02:aa:bb:cc:dd:ee", "--cut", "78"}));
  ASSERT_TRUE(twice.start("netbios", "127.0.0.5", {"--name", "TWICE/00", "--repeat", "2"}));
  const auto first = record("127.0.0.2", {});
  const auto second = record("127.0.0.3", {});
  const auto third = record("127.0.0.4", {});
  const auto fourth = record("127.0.0.5", {});
  const auto silent = record("127.0.0.9", {});
  sweep({first, second, third, fourth, silent}, m_clock.get());
  ASSERT_TRUE(waitFor([&] { return m_reports->m_finished.load(); }));

  EXPECT_EQ(zUTF8(first->netbiosName().get()), "DESK-7");
  // A later messenger name replaces an earlier one, untrimmed.
  EXPECT_EQ(zUTF8(first->netbiosUserName().get()), "ALICE2         ");
  ASSERT_TRUE(first->macAddress());
  EXPECT_EQ(std::vector<uint8_t>(first->macAddress()->bytes(), first->macAddress()->bytes() + 6),
            (std::vector<uint8_t>{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
  // The group name is passed over for the unique one.
  EXPECT_EQ(zUTF8(second->netbiosName().get()), "LAPTOP");
  EXPECT_EQ(zUTF8(third->netbiosName().get()), "SHORT");
  EXPECT_FALSE(third->macAddress());
  EXPECT_TRUE(third->netbiosReplied());
  EXPECT_TRUE(fourth->netbiosReplied());
  EXPECT_FALSE(silent->netbiosReplied());
  // Each answering record once: the duplicate reply and the stranger's
  // change nothing.
  std::vector<ZNetScannerServer*> found;
  for (const auto& each : m_reports->m_found) found.push_back(each.get());
  std::sort(found.begin(), found.end());
  std::vector<ZNetScannerServer*> expected = {first.get(), second.get(), third.get(), fourth.get()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
}

TEST_F(NetBIOSTest, WithoutRepliesPassesWaitThreeSixAndNineSeconds) {
  ProbePeer silent;
  ASSERT_TRUE(silent.start("netbios", "127.0.0.7", {"--silent"}));
  const auto target = record("127.0.0.7", {});
  const double start = m_clock->now();
  sweep({target}, m_clock.get());
  ASSERT_TRUE(waitFor([&] { return m_reports->m_finished.load(); }));
  // The queries' transaction ids are their send times in milliseconds on
  // the sweep's clock: one per pass, each pass the previous one's time-out
  // after its start.
  const std::vector<std::string> queries = silent.logged("query");
  ASSERT_EQ(queries.size(), 3u);
  std::vector<int> sent;
  for (const std::string& hex : queries) {
    const std::vector<uint8_t> bytes = fromHex(hex);
    ASSERT_EQ(bytes.size(), 50u);
    sent.push_back(bytes[0] << 8 | bytes[1]);
  }
  EXPECT_NEAR(sent[0], 0, 50);
  EXPECT_NEAR(sent[1] - sent[0], 3000, 50);
  EXPECT_NEAR(sent[2] - sent[1], 6000, 50);
  EXPECT_NEAR(m_reports->m_finishedAt - start, 18.0, 0.1);
  EXPECT_TRUE(m_reports->m_found.empty());
}

TEST_F(NetBIOSTest, StopDuringAWaitReturnsAtOnceWithoutAFinishedReport) {
  ProbePeer silent;
  ASSERT_TRUE(silent.start("netbios", "127.0.0.7", {"--silent"}));
  sweep({record("127.0.0.7", {})}, ZClock::monotonic());
  ASSERT_TRUE(waitFor([&] { return !silent.logged("query").empty(); }));
  const double before = ZClock::monotonic()->now();
  m_scanner->stop();
  // Far less than the first pass's three seconds.
  EXPECT_LT(ZClock::monotonic()->now() - before, 1.0);
  EXPECT_FALSE(m_reports->m_finished);
}

// A listener of the test's own on a target's NetBIOS port, which answers
// nothing: each query it receives shows where the worker is.
class QueryCatcher {
 public:
  explicit QueryCatcher(const char* host, int seconds = 20) {
    m_descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(137);
    inet_pton(AF_INET, host, &address.sin_addr);
    timeval limit{seconds, 0};
    setsockopt(m_descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    m_bound = bind(m_descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~QueryCatcher() { close(m_descriptor); }
  bool bound() const { return m_bound; }
  // Waits for the next query; whether one came.
  bool next() {
    uint8_t buffer[1024];
    return recv(m_descriptor, buffer, sizeof buffer, 0) > 0;
  }

 private:
  int m_descriptor = -1;
  bool m_bound = false;
};

TEST_F(NetBIOSTest, TargetsWithoutAnIPv4AddressAreNotAsked) {
  // Whatever reaches port 137 of this host's any-address, the query a
  // target's missing IPv4 value would send included.
  QueryCatcher catcher("0.0.0.0", 1);
  ASSERT_TRUE(catcher.bound());
  sweep({record("::1", {}), record("fd00::9", {})}, m_clock.get());
  ASSERT_TRUE(waitFor([&] { return m_reports->m_finished.load(); }));
  EXPECT_FALSE(catcher.next());
}

TEST_F(NetBIOSTest, StopWhileSleepingThroughAPassTimeoutAThousandTimes) {
  QueryCatcher catcher("127.0.0.8");
  ASSERT_TRUE(catcher.bound());
  m_scanner.reset();
  for (int run = 0; run < 1000; ++run) {
    ZSmartPtr<ZNetScannerNetBIOS> scanner = ZNetScannerNetBIOS::create();
    ZSmartPtr<ZMutableArray> targets = ZMutableArray::create();
    targets->addObject(record("127.0.0.8", {}).get());
    scanner->setTargets(targets.get());
    std::atomic<int> calls{0};
    scanner->m_scanFinishedCallback.addSelector(&calls, [&calls](ZNetScannerIPRange*) { ++calls; });
    scanner->start();
    // The only target has had its query: the worker sleeps out the pass.
    ASSERT_TRUE(catcher.next()) << "run " << run;
    scanner->stop();
    ASSERT_EQ(calls.load(), 0) << "run " << run;
    scanner->m_scanFinishedCallback.removeTarget(&calls);
  }
}

}  // namespace
