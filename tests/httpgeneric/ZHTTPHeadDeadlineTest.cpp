// The time-out bounds the whole head of an answer, not each byte of it: a
// server that sends its head a byte at a time fails as a silent one does.

#include <gtest/gtest.h>

#include <string>

#include "foundation/ZClock.h"
#include "tests/httpgeneric/GenericTestSupport.h"
#include "tests/network/DrippingPeerTestSupport.h"

using namespace http_test;
using generic_test::connectionFor;

namespace {

using namespace dripping_peer;
using namespace std::chrono_literals;

constexpr double kTimeout = 0.5;

struct DeadlineCase {
  const char* name;
  Drip drip;
};

void PrintTo(const DeadlineCase& c, std::ostream* out) { *out << c.name; }

class HeadDeadlineTest : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(HeadDeadlineTest, EndsByTheTimeOut) {
  DrippingPeer server(GetParam().drip);
  ZSmartPtr<ZHTTPConnection> connection =
      connectionFor(request("http://127.0.0.1:" + std::to_string(server.port()) + "/slow").get());
  connection->setTimeout(kTimeout);
  EventLog log;
  log.listenTo(connection.get());
  const double start = ZClock::monotonic()->now();
  connection->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return log.done(); }, 30));
  const double elapsed = secondsSince(start);
  EXPECT_EQ(log.events, (std::vector<std::string>{"error"}));
  EXPECT_EQ(log.error, -2);
  EXPECT_GE(elapsed, kTimeout - 0.05);
  EXPECT_LT(elapsed, kTimeout + kDeadlineSlack);
}

// A complete answer, only too slow: its head takes seconds to drip.
INSTANTIATE_TEST_SUITE_P(
    Servers, HeadDeadlineTest,
    ::testing::Values(DeadlineCase{"silent", Drip{}},
                      DeadlineCase{"dripping", Drip{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nX-Pad: " +
                                                        std::string(40, 'a') + "\r\n\r\n",
                                                    50ms}}),
    [](const ::testing::TestParamInfo<DeadlineCase>& info) { return std::string(info.param.name); });

}  // namespace
