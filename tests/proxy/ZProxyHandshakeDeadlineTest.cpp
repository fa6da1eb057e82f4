// The proxy handshake is part of connecting: it ends by the caller's connect
// time-out, whether the proxy never answers or answers a byte at a time.

#include <gtest/gtest.h>

#include <string>

#include "foundation/ZClock.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZProxyInfo.h"
#include "network/ZSocketConnector.h"
#include "network/ZSocketEndpoint.h"
#include "tests/network/DrippingPeerTestSupport.h"

namespace {

using namespace dripping_peer;
using namespace std::chrono_literals;

constexpr double kConnectTimeout = 0.5;

struct DeadlineCase {
  const char* name;
  const char* type;
  Drip drip;
};

void PrintTo(const DeadlineCase& c, std::ostream* out) { *out << c.name; }

class ProxyHandshakeDeadlineTest : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(ProxyHandshakeDeadlineTest, EndsByTheConnectTimeOut) {
  const DeadlineCase& c = GetParam();
  DrippingPeer proxy(c.drip);
  ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
  connector->setProxy(
      ZProxyInfo::create(zString(c.type).get(), zString("127.0.0.1").get(), proxy.port(), nullptr, nullptr).get());
  const double start = ZClock::monotonic()->now();
  const int32_t result =
      connector->connect(ZHostEndpoint::create(zString("127.0.0.1").get(), 9).get(), nullptr, kConnectTimeout);
  const double elapsed = secondsSince(start);
  EXPECT_EQ(result, -2);
  EXPECT_GE(elapsed, kConnectTimeout - 0.05);
  EXPECT_LT(elapsed, kConnectTimeout + kDeadlineSlack);
}

// The dripped answers are complete and correct: only their pace is at fault,
// and each takes well beyond the time-out.
INSTANTIATE_TEST_SUITE_P(
    Proxies, ProxyHandshakeDeadlineTest,
    ::testing::Values(DeadlineCase{"socks5_silent", "socks5", Drip{}},
                      DeadlineCase{"socks5_dripping", "socks5",
                                   Drip{std::string("\x05\x00\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x09", 12), 150ms}},
                      DeadlineCase{"connect_silent", "https", Drip{}},
                      DeadlineCase{"connect_dripping", "https",
                                   Drip{"HTTP/1.1 200 Connection established\r\n\r\n", 60ms}}),
    [](const ::testing::TestParamInfo<DeadlineCase>& info) { return std::string(info.param.name); });

}  // namespace
