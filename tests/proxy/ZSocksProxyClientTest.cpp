// The SOCKS client against microsocks and dante, and against a scripted
// proxy for replies in pieces, every bound-address type, refusals and the
// SOCKS 4 reject codes; each case in the blocking form and on an I/O loop.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <thread>
#include <tuple>

#include "foundation/ZStringUTF8.h"
#include "network/ZSocksProxyClient.h"
#include "tests/foundation/StreamTestSupport.h"
#include "tests/http/ProxyTestSupport.h"
#include "tests/proxy/ProxyClientTestSupport.h"

namespace {

using namespace proxy_client_test;

ZSmartPtr<ZProxyClient> socksClient() {
  ZSmartPtr<ZProxyInfo> info =
      ZProxyInfo::create(zString("socks").get(), zString("127.0.0.1").get(), 1080, nullptr, nullptr);
  return ZProxyClient::createForProxy(info.get());
}

ZSmartPtr<ZHostEndpoint> targetAt(const char* host, int64_t port) {
  return ZHostEndpoint::create(zString(host).get(), port);
}

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out.push_back(static_cast<char>(value));
  return out;
}

// The SOCKS 5 request for a host name and port.
std::string request5(const std::string& host, int port) {
  return bytes({5, 1, 0, 3, static_cast<int>(host.size())}) + host + bytes({port >> 8, port & 0xFF});
}

// The SOCKS 4 request for 127.0.0.1 and a port.
std::string request4(int port) { return bytes({4, 1, port >> 8, port & 0xFF, 127, 0, 0, 1, 0}); }

const std::string kGreetingNone = bytes({5, 1, 0});
const std::string kGreetingBoth = bytes({5, 2, 0, 2});
const std::string kPickNone = bytes({5, 0});
const std::string kPickPassword = bytes({5, 2});
const std::string kSucceededIPv4 = bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x04, 0x38});
const std::string kTunnel = "RFB 003.008\n";

std::string caseName(const char* name, Form form) {
  return std::string(name) + (form == Form::kBlocking ? "Blocking" : "Async");
}

// --- Which client speaks which kind.

TEST(ProxyClientChoice, EachKindGetsItsClient) {
  const struct {
    const char* type;
    const char* client;
  } cases[] = {{"socks", "ZSocksProxyClient"},
               {"socks5", "ZSocksProxyClient"},
               {"socks4", "ZSocksProxyClient"},
               {"http", "ZHTTPProxyClient"},
               {"https", "ZHTTPProxyClient"},
               {"SOCKS", nullptr},
               {"socks4a", nullptr},
               {"ftp", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ZSmartPtr<ZProxyInfo> info =
        ZProxyInfo::create(zString(c.type).get(), zString("127.0.0.1").get(), 1080, nullptr, nullptr);
    ZSmartPtr<ZProxyClient> client = ZProxyClient::createForProxy(info.get());
    if (!c.client) {
      EXPECT_FALSE(client);
    } else {
      ASSERT_TRUE(client);
      EXPECT_STREQ(client->className(), c.client);
    }
  }
}

// --- A scripted SOCKS 5 proxy.

struct Socks5Case {
  const char* name;
  const char* user;
  const char* password;
  std::vector<ProxyStep> steps;
  // What the proxy must have received.
  std::string sent;
  int32_t result;
  bool hangUp = false;
};

class Socks5ScriptTest : public ::testing::TestWithParam<std::tuple<Socks5Case, Form>> {};

TEST_P(Socks5ScriptTest, Handshake) {
  const Socks5Case& c = std::get<0>(GetParam());
  ScriptedProxy proxy(c.steps, c.hangUp);
  ProxyConnection connection(proxy.port());
  ZSmartPtr<ZProxyClient> client = socksClient();
  Handshake handshake(std::get<1>(GetParam()));
  const int32_t result = handshake.run(client.get(), "socks5", connection.input.get(), connection.output.get(),
                                       targetAt("vnc.example", 5900).get(), c.user, c.password);
  EXPECT_EQ(result, c.result);
  // The tunnel starts right behind the reply, whatever came with it.
  if (result == 0) {
    EXPECT_EQ(readExactly(client->inputStream().get(), kTunnel.size()), kTunnel);
  }
  connection.socket->cancel();
  EXPECT_EQ(proxy.received(), c.sent);
}

const std::string kRequest = request5("vnc.example", 5900);
const std::string kCredentials = bytes({1, 6}) + "calyra" + bytes({8}) + "secret12";

std::vector<std::string> eachByte(const std::string& text) {
  std::vector<std::string> pieces;
  for (char c : text) pieces.emplace_back(1, c);
  return pieces;
}

std::vector<Socks5Case> socks5Cases() {
  const std::string ipv6Bound = bytes({5, 0, 0, 4, 0x20, 1, 0xd, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x17, 0x70});
  const std::string nameBound = bytes({5, 0, 0, 3, 13}) + "proxy.example" + bytes({0x04, 0x38});
  std::vector<std::string> splitReply = eachByte(nameBound + kTunnel);
  return {
      {"NoAuthentication",
       nullptr,
       nullptr,
       {{3, {kPickNone}}, {kRequest.size(), {kSucceededIPv4 + kTunnel}}},
       kGreetingNone + kRequest,
       0},
      {"RepliesInPieces",
       nullptr,
       nullptr,
       {{3, eachByte(kPickNone)}, {kRequest.size(), splitReply}},
       kGreetingNone + kRequest,
       0},
      {"BoundName",
       nullptr,
       nullptr,
       {{3, {kPickNone}}, {kRequest.size(), {nameBound + kTunnel}}},
       kGreetingNone + kRequest,
       0},
      {"BoundNameEmpty",
       nullptr,
       nullptr,
       {{3, {kPickNone}}, {kRequest.size(), {bytes({5, 0, 0, 3, 0, 0, 80}) + kTunnel}}},
       kGreetingNone + kRequest,
       0},
      {"BoundIPv6",
       nullptr,
       nullptr,
       {{3, {kPickNone}}, {kRequest.size(), {ipv6Bound, kTunnel}}},
       kGreetingNone + kRequest,
       0},
      {"UnknownBoundType",
       nullptr,
       nullptr,
       {{3, {kPickNone}}, {kRequest.size(), {bytes({5, 0, 0, 2, 127, 0, 0, 1, 0, 80})}}},
       kGreetingNone + kRequest,
       -700},
      {"GeneralFailure",
       nullptr,
       nullptr,
       {{3, {kPickNone}}, {kRequest.size(), {bytes({5, 1, 0, 1, 0, 0, 0, 0, 0, 0})}}},
       kGreetingNone + kRequest,
       -700},
      {"ConnectionRefused",
       nullptr,
       nullptr,
       {{3, {kPickNone}}, {kRequest.size(), {bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})}}},
       kGreetingNone + kRequest,
       -700},
      {"ReplyVersion4",
       nullptr,
       nullptr,
       {{3, {kPickNone}}, {kRequest.size(), {bytes({4, 0, 0, 1, 0, 0, 0, 0, 0, 0})}}},
       kGreetingNone + kRequest,
       -700},
      {"MethodVersion4", nullptr, nullptr, {{3, {bytes({4, 0})}}}, kGreetingNone, -700},
      {"NoAcceptableMethod", nullptr, nullptr, {{3, {bytes({5, 0xFF})}}}, kGreetingNone, -702},
      {"OtherMethod", nullptr, nullptr, {{3, {bytes({5, 1})}}}, kGreetingNone, -701},
      {"Credentials",
       "calyra",
       "secret12",
       {{4, {kPickPassword}}, {kCredentials.size(), {bytes({1, 0})}}, {kRequest.size(), {kSucceededIPv4 + kTunnel}}},
       kGreetingBoth + kCredentials + kRequest,
       0},
      {"CredentialsReplyVersionIgnored",
       "calyra",
       "secret12",
       {{4, {kPickPassword}}, {kCredentials.size(), {bytes({5, 0})}}, {kRequest.size(), {kSucceededIPv4 + kTunnel}}},
       kGreetingBoth + kCredentials + kRequest,
       0},
      {"CredentialsRefused",
       "calyra",
       "wrong",
       {{4, {kPickPassword}}, {9 + 5, {bytes({1, 1})}}},
       kGreetingBoth + bytes({1, 6}) + "calyra" + bytes({5}) + "wrong",
       -701},
      {"CredentialsOfferedButNotAsked",
       "calyra",
       "secret12",
       {{4, {kPickNone}}, {kRequest.size(), {kSucceededIPv4 + kTunnel}}},
       kGreetingBoth + kRequest,
       0},
      // Without a password only "none" is offered; a proxy that asks anyway
      // gets the user name and an empty password.
      {"UserWithoutPassword",
       "calyra",
       nullptr,
       {{3, {kPickPassword}}, {9, {bytes({1, 0})}}, {kRequest.size(), {kSucceededIPv4 + kTunnel}}},
       kGreetingNone + bytes({1, 6}) + "calyra" + bytes({0}) + kRequest,
       0},
      {"HangUpAfterGreeting", nullptr, nullptr, {{3, {}}}, kGreetingNone, -103, true},
      {"HangUpInsideTheBoundName",
       nullptr,
       nullptr,
       {{3, {kPickNone}}, {kRequest.size(), {bytes({5, 0, 0, 3, 13}) + "proxy"}}},
       kGreetingNone + kRequest,
       -103,
       true},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, Socks5ScriptTest,
                         ::testing::Combine(::testing::ValuesIn(socks5Cases()),
                                            ::testing::Values(Form::kBlocking, Form::kAsync)),
                         [](const auto& info) {
                           return caseName(std::get<0>(info.param).name, std::get<1>(info.param));
                         });

// --- A scripted SOCKS 4 proxy.

struct Socks4Case {
  const char* name;
  std::vector<std::string> reply;
  int32_t blocking;
  int32_t async;
};

class Socks4ScriptTest : public ::testing::TestWithParam<std::tuple<Socks4Case, Form>> {};

// One address, so a refusal leaves nothing else to ask for.
TEST_P(Socks4ScriptTest, Handshake) {
  const Socks4Case& c = std::get<0>(GetParam());
  const Form form = std::get<1>(GetParam());
  ScriptedProxy proxy({{9, c.reply}});
  ProxyConnection connection(proxy.port());
  ZSmartPtr<ZProxyClient> client = socksClient();
  Handshake handshake(form);
  const int32_t result = handshake.run(client.get(), "socks4", connection.input.get(), connection.output.get(),
                                       targetAt("127.0.0.1", 5900).get());
  EXPECT_EQ(result, form == Form::kBlocking ? c.blocking : c.async);
  if (result == 0) {
    EXPECT_EQ(readExactly(client->inputStream().get(), kTunnel.size()), kTunnel);
  }
  connection.socket->cancel();
  EXPECT_EQ(proxy.received(), request4(5900));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Socks4ScriptTest,
    ::testing::Combine(::testing::Values(Socks4Case{"Granted", {bytes({0, 90, 0, 0, 0, 0, 0, 0}) + kTunnel}, 0, 0},
                                         Socks4Case{"GrantedInPieces",
                                                    eachByte(bytes({0, 90, 0, 0, 0, 0, 0, 0}) + kTunnel), 0, 0},
                                         Socks4Case{"Rejected91", {bytes({0, 91, 0, 0, 0, 0, 0, 0})}, -1, -700},
                                         Socks4Case{"NoIdentd92", {bytes({0, 92, 0, 0, 0, 0, 0, 0})}, -1, -700},
                                         Socks4Case{"UserIdMismatch93", {bytes({0, 93, 0, 0, 0, 0, 0, 0})}, -1, -700},
                                         Socks4Case{"ReplyVersion4", {bytes({4, 90, 0, 0, 0, 0, 0, 0})}, -700, -700}),
                       ::testing::Values(Form::kBlocking, Form::kAsync)),
    [](const auto& info) { return caseName(std::get<0>(info.param).name, std::get<1>(info.param)); });

// --- What is refused before anything is sent.

class SocksClientTest : public ::testing::TestWithParam<Form> {};

INSTANTIATE_TEST_SUITE_P(Forms, SocksClientTest, ::testing::Values(Form::kBlocking, Form::kAsync), formName);

TEST_P(SocksClientTest, WhatCannotBeSentIsRefusedAtOnce) {
  const std::string longest(255, 'h');
  const std::string tooLong(256, 'h');
  const struct {
    const char* name;
    const char* type;
    std::string host;
    int64_t port;
    std::string user;
    std::string password;
    int32_t blocking;
    int32_t async;
  } cases[] = {
      {"host name of 256 bytes", "socks5", tooLong, 5900, "", "", -1, -1},
      {"user name of 256 bytes", "socks5", "vnc.example", 5900, tooLong, "secret12", -1, -1},
      {"password of 256 bytes", "socks5", "vnc.example", 5900, "calyra", tooLong, -1, -1},
      {"port beyond 16 bits", "socks5", "vnc.example", 65536 + 5900, "", "", -1, -1},
      {"negative port", "socks5", "vnc.example", -1, "", "", -1, -1},
      // Resolved here: no IPv4 address to ask for.
      {"SOCKS 4 to an IPv6 literal", "socks4", "::1", 5900, "", "", -1, -700},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectedPair pair = connectedPair(kZSocketFamilyIPv4);
    ZSmartPtr<ZSocketInputStream> input = ZSocketInputStream::create(pair.client.get());
    ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(pair.client.get());
    ZSmartPtr<ZProxyClient> client = socksClient();
    Handshake handshake(GetParam());
    EXPECT_EQ(handshake.run(client.get(), c.type, input.get(), output.get(), targetAt(c.host.c_str(), c.port).get(),
                            c.user.c_str(), c.password.c_str()),
              GetParam() == Form::kBlocking ? c.blocking : c.async);
    // Nothing reached the proxy.
    pair.client->cancel();
    ZSmartPtr<ZSocketInputStream> server = ZSocketInputStream::create(pair.server.get());
    server->setTimeout(kStreamTimeout);
    char byte = 0;
    uint64_t count = 0;
    EXPECT_EQ(server->readFully(&byte, 1, &count), -103);
    EXPECT_EQ(count, 0u);
  }

  // The longest name that fits goes out whole.
  const std::string request = request5(longest, 5900);
  ScriptedProxy proxy({{3, {kPickNone}}, {request.size(), {kSucceededIPv4}}});
  ProxyConnection connection(proxy.port());
  ZSmartPtr<ZProxyClient> client = socksClient();
  Handshake handshake(GetParam());
  EXPECT_EQ(handshake.run(client.get(), "socks", connection.input.get(), connection.output.get(),
                          targetAt(longest.c_str(), 5900).get()),
            0);
  connection.socket->cancel();
  EXPECT_EQ(proxy.received(), kGreetingNone + request);
}

// A cancel from another thread ends a handshake waiting for a reply.
TEST_P(SocksClientTest, CancelEndsTheWait) {
  ZSmartPtr<ZProxyClient> client = socksClient();
  expectCancelEndsTheWait(GetParam(), client.get(), "socks5", targetAt("vnc.example", 5900).get(), 3);
}

TEST(SocksProxyClient, StopConnectReportsNothing) {
  ZSmartPtr<ZProxyClient> client = socksClient();
  expectStopConnectReportsNothing(client.get(), "socks", targetAt("vnc.example", 5900).get(), {{3, {kPickNone}}});
}

// --- Real proxies.

struct PeerCase {
  const char* name;
  const char* type;
  const char* user;
  const char* password;
  int32_t result;
};

std::string peerCaseName(const ::testing::TestParamInfo<std::tuple<PeerCase, Form>>& info) {
  return caseName(std::get<0>(info.param).name, std::get<1>(info.param));
}

// Runs the case through a proxy on this port to a greeting and echoing
// target, or to a closed port when the case expects a failure from there.
void runPeerCase(int64_t proxyPort, const PeerCase& c, Form form, bool toClosedPort = false) {
  Target target;
  ASSERT_TRUE(target.listening());
  const int64_t port = toClosedPort ? closedPort(kZSocketFamilyIPv4) : target.port();
  ProxyConnection connection(proxyPort);
  ZSmartPtr<ZProxyClient> client = socksClient();
  Handshake handshake(form);
  const int32_t result = handshake.run(client.get(), c.type, connection.input.get(), connection.output.get(),
                                       targetAt("127.0.0.1", port).get(), c.user, c.password);
  EXPECT_EQ(result, c.result);
  if (result == 0) {
    expectTunnel(client.get());
  } else {
    EXPECT_FALSE(target.accepted());
  }
}

class MicrosocksTest : public ::testing::TestWithParam<std::tuple<PeerCase, Form>> {};

// microsocks asks for calyra:secret12.
TEST_P(MicrosocksTest, Handshake) {
  if (proxy_test::Microsocks::program().empty()) GTEST_SKIP() << "microsocks is not installed";
  proxy_test::Microsocks proxy("calyra", "secret12");
  ASSERT_TRUE(proxy.start()) << proxy.output();
  runPeerCase(proxy.port(), std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MicrosocksTest,
    ::testing::Combine(::testing::Values(PeerCase{"Socks5", "socks5", "calyra", "secret12", 0},
                                         PeerCase{"Socks", "socks", "calyra", "secret12", 0},
                                         PeerCase{"WrongPassword", "socks5", "calyra", "wrong", -701},
                                         PeerCase{"NoCredentials", "socks5", nullptr, nullptr, -702}),
                       ::testing::Values(Form::kBlocking, Form::kAsync)),
    peerCaseName);

class DanteTest : public ::testing::TestWithParam<std::tuple<PeerCase, Form>> {};

// dante without authentication speaks both versions.
TEST_P(DanteTest, NoAuthentication) {
  if (proxy_test::Dante::program().empty()) GTEST_SKIP() << "dante-server (danted) is not installed";
  proxy_test::Dante proxy;
  ASSERT_TRUE(proxy.start()) << proxy.output();
  runPeerCase(proxy.port(), std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Cases, DanteTest,
                         ::testing::Combine(::testing::Values(PeerCase{"Socks5", "socks5", nullptr, nullptr, 0},
                                                              PeerCase{"Socks4", "socks4", nullptr, nullptr, 0},
                                                              // Offered, not asked for.
                                                              PeerCase{"Socks5WithCredentials", "socks5", "calyra",
                                                                       "secret12", 0}),
                                            ::testing::Values(Form::kBlocking, Form::kAsync)),
                         peerCaseName);

class DanteUsernameTest : public ::testing::TestWithParam<std::tuple<PeerCase, Form>> {};

// dante with the username method and an account calyra:secret12.
TEST_P(DanteUsernameTest, Handshake) {
  if (proxy_test::Dante::program().empty()) GTEST_SKIP() << "dante-server (danted) is not installed";
  if (!proxy_test::Dante::canAddAccount())
    GTEST_SKIP() << "giving dante a test account needs root and unshare (util-linux)";
  proxy_test::Dante proxy("calyra", "secret12");
  ASSERT_TRUE(proxy.start()) << proxy.output();
  runPeerCase(proxy.port(), std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DanteUsernameTest,
    ::testing::Combine(::testing::Values(PeerCase{"Right", "socks5", "calyra", "secret12", 0},
                                         PeerCase{"WrongPassword", "socks5", "calyra", "wrong", -701},
                                         PeerCase{"NoCredentials", "socks5", nullptr, nullptr, -702}),
                       ::testing::Values(Form::kBlocking, Form::kAsync)),
    peerCaseName);

class DanteRefusalTest : public ::testing::TestWithParam<std::tuple<PeerCase, Form>> {};

// A target that refuses: dante answers SOCKS 5 with code 5 and SOCKS 4 with
// 91.
TEST_P(DanteRefusalTest, TargetRefuses) {
  if (proxy_test::Dante::program().empty()) GTEST_SKIP() << "dante-server (danted) is not installed";
  proxy_test::Dante proxy;
  ASSERT_TRUE(proxy.start()) << proxy.output();
  runPeerCase(proxy.port(), std::get<0>(GetParam()), std::get<1>(GetParam()), true);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DanteRefusalTest,
    ::testing::Values(std::make_tuple(PeerCase{"Socks5", "socks5", nullptr, nullptr, -700}, Form::kBlocking),
                      std::make_tuple(PeerCase{"Socks5", "socks5", nullptr, nullptr, -700}, Form::kAsync),
                      std::make_tuple(PeerCase{"Socks4", "socks4", nullptr, nullptr, -1}, Form::kBlocking),
                      std::make_tuple(PeerCase{"Socks4", "socks4", nullptr, nullptr, -700}, Form::kAsync)),
    peerCaseName);

}  // namespace
