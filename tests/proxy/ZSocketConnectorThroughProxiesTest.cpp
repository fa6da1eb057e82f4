// The whole way a connection takes when the user has a proxy: the connector
// reaches a real proxy on loopback, the registered client for its kind does
// the handshake, and the caller gets a tunnel to the target.

#include <gtest/gtest.h>

#include <string>

#include "foundation/ZStringUTF8.h"
#include "network/ZProxyInfo.h"
#include "network/ZSocketConnector.h"
#include "network/ZSocketEndpoint.h"
#include "tests/http/ProxyTestSupport.h"
#include "tests/proxy/ProxyClientTestSupport.h"

namespace {

using namespace proxy_client_test;

struct ThroughProxyCase {
  const char* name;
  const char* type;
  const char* user;
  const char* password;
  int32_t result;
};

void PrintTo(const ThroughProxyCase& c, std::ostream* out) { *out << c.name; }

class ConnectorThroughProxyTest : public ::testing::TestWithParam<ThroughProxyCase> {};

// An HTTP proxy tunnels with CONNECT ("https"), a SOCKS proxy with its own
// handshake; a wrong password ends the connection with the proxy's code.
TEST_P(ConnectorThroughProxyTest, OpensATunnelOrFailsWithTheProxysCode) {
  const ThroughProxyCase& c = GetParam();
  const bool socks = std::string(c.type) == "socks";
  std::unique_ptr<proxy_test::LoopbackDaemon> proxy;
  if (socks) {
    if (proxy_test::Microsocks::program().empty()) GTEST_SKIP() << "microsocks is not installed";
    proxy = std::make_unique<proxy_test::Microsocks>("calyra", "secret12");
  } else {
    if (proxy_test::Tinyproxy::program().empty()) GTEST_SKIP() << "tinyproxy is not installed";
    proxy = std::make_unique<proxy_test::Tinyproxy>("calyra", "secret12");
  }
  ASSERT_TRUE(proxy->start()) << proxy->output();
  Target target;
  ASSERT_TRUE(target.listening());

  ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
  connector->setProxy(ZProxyInfo::create(zString(c.type).get(), zString("127.0.0.1").get(), proxy->port(),
                                         zString(c.user).get(), zString(c.password).get())
                          .get());
  const int32_t result =
      connector->connect(ZHostEndpoint::create(zString("127.0.0.1").get(), target.port()).get(), nullptr, 10);
  if (c.result == 0) {
    ASSERT_GE(result, 0);
    ZSmartPtr<ZInputStream> input = connector->inputStream();
    ZSmartPtr<ZOutputStream> output = connector->outputStream();
    ASSERT_TRUE(input && output);
    EXPECT_EQ(readExactly(input.get(), kGreeting.size()), kGreeting);
    ASSERT_EQ(output->write("ping", 4), 0);
    EXPECT_EQ(readExactly(input.get(), 4), "ping");
  } else {
    EXPECT_EQ(result, c.result);
    EXPECT_FALSE(target.accepted()) << "nothing may reach the target when the proxy refuses";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Proxies, ConnectorThroughProxyTest,
    ::testing::Values(ThroughProxyCase{"HttpConnect", "https", "calyra", "secret12", 0},
                      ThroughProxyCase{"HttpConnectWrongPassword", "https", "calyra", "wrong", -700},
                      ThroughProxyCase{"Socks5", "socks", "calyra", "secret12", 0},
                      ThroughProxyCase{"Socks5WrongPassword", "socks", "calyra", "wrong", -701}),
    [](const ::testing::TestParamInfo<ThroughProxyCase>& info) { return std::string(info.param.name); });

}  // namespace
