// The HTTP CONNECT client against tinyproxy (open and with Basic
// credentials) and against a scripted proxy for replies tinyproxy does not
// give, each case in the blocking form and on an I/O loop.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPProxyClient.h"
#include "tests/foundation/StreamTestSupport.h"
#include "tests/http/ProxyTestSupport.h"
#include "tests/proxy/ProxyClientTestSupport.h"

namespace {

using namespace proxy_client_test;

ZSmartPtr<ZProxyClient> httpClient() {
  ZSmartPtr<ZProxyInfo> info =
      ZProxyInfo::create(zString("https").get(), zString("127.0.0.1").get(), 3128, nullptr, nullptr);
  return ZProxyClient::createForProxy(info.get());
}

ZSmartPtr<ZHostEndpoint> loopbackTarget(int64_t port, const char* host = "127.0.0.1") {
  return ZHostEndpoint::create(zString(host).get(), port);
}

std::string connectRequest(const std::string& authority, const std::string& extra = {}) {
  return "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n" + extra + "\r\n";
}

class HTTPProxyClientTest : public ::testing::TestWithParam<Form> {};

INSTANTIATE_TEST_SUITE_P(Forms, HTTPProxyClientTest, ::testing::Values(Form::kBlocking, Form::kAsync), formName);

// --- tinyproxy.

TEST_P(HTTPProxyClientTest, TinyproxyOpensTheTunnel) {
  if (proxy_test::Tinyproxy::program().empty()) GTEST_SKIP() << "tinyproxy is not installed";
  proxy_test::Tinyproxy proxy;
  ASSERT_TRUE(proxy.start()) << proxy.output();
  Target target;
  ASSERT_TRUE(target.listening());

  ProxyConnection connection(proxy.port());
  ZSmartPtr<ZProxyClient> client = httpClient();
  Handshake handshake(GetParam());
  EXPECT_GE(handshake.run(client.get(), "https", connection.input.get(), connection.output.get(),
                          loopbackTarget(target.port()).get()),
            0);
  expectTunnel(client.get());
}

struct CredentialCase {
  const char* name;
  const char* user;
  const char* password;
  int32_t result;
};

class TinyproxyCredentialsTest : public ::testing::TestWithParam<std::tuple<CredentialCase, Form>> {};

// tinyproxy asks for calyra:secret12; it answers a missing credential with
// 407 and a wrong one with 401, and neither opens a tunnel.
TEST_P(TinyproxyCredentialsTest, BasicCredentialsDecide) {
  if (proxy_test::Tinyproxy::program().empty()) GTEST_SKIP() << "tinyproxy is not installed";
  const CredentialCase& c = std::get<0>(GetParam());
  proxy_test::Tinyproxy proxy("calyra", "secret12");
  ASSERT_TRUE(proxy.start()) << proxy.output();
  Target target;
  ASSERT_TRUE(target.listening());

  ProxyConnection connection(proxy.port());
  ZSmartPtr<ZProxyClient> client = httpClient();
  Handshake handshake(std::get<1>(GetParam()));
  const int32_t result = handshake.run(client.get(), "https", connection.input.get(), connection.output.get(),
                                       loopbackTarget(target.port()).get(), c.user, c.password);
  if (c.result == 0) {
    EXPECT_GE(result, 0);
    expectTunnel(client.get());
  } else {
    EXPECT_EQ(result, c.result);
    EXPECT_FALSE(target.accepted());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TinyproxyCredentialsTest,
                         ::testing::Combine(::testing::Values(CredentialCase{"Right", "calyra", "secret12", 0},
                                                              CredentialCase{"Missing", nullptr, nullptr, -700},
                                                              CredentialCase{"Wrong", "calyra", "wrong", -700}),
                                            ::testing::Values(Form::kBlocking, Form::kAsync)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Form::kBlocking ? "Blocking" : "Async");
                         });

// --- A scripted proxy.

struct ReplyCase {
  const char* name;
  std::vector<std::string> pieces;
  int32_t result;
  bool hangUp = false;
};

class HTTPProxyReplyTest : public ::testing::TestWithParam<std::tuple<ReplyCase, Form>> {};

// The request is exactly the CONNECT line and "Host"; only status 200 opens
// the tunnel, and the bytes behind the reply's head are the tunnel's.
TEST_P(HTTPProxyReplyTest, ReplyDecides) {
  const ReplyCase& c = std::get<0>(GetParam());
  const std::string request = connectRequest("vnc.example:5900");
  ScriptedProxy proxy({{request.size(), c.pieces}}, c.hangUp);
  ProxyConnection connection(proxy.port());
  ZSmartPtr<ZProxyClient> client = httpClient();
  Handshake handshake(std::get<1>(GetParam()));
  const int32_t result = handshake.run(client.get(), "https", connection.input.get(), connection.output.get(),
                                       loopbackTarget(5900, "vnc.example").get());
  EXPECT_EQ(proxy.received().substr(0, request.size()), request);
  EXPECT_EQ(result, c.result);
  if (result >= 0) {
    EXPECT_EQ(readExactly(client->inputStream().get(), 6), "RFB 00");
  }
}

const std::string kEstablished = "HTTP/1.1 200 Connection established\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, HTTPProxyReplyTest,
    ::testing::Combine(
        ::testing::Values(
            ReplyCase{"TunnelBytesInTheSameWrite", {kEstablished + "RFB 00"}, 0},
            ReplyCase{"TunnelBytesLater", {kEstablished, "RFB 00"}, 0},
            ReplyCase{"ReplyInPieces", {"HTTP/1.0 2", "00 OK\r\nProxy-agent: x\r", "\n\r\nRFB 00"}, 0},
            ReplyCase{"Forbidden", {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"}, -700},
            ReplyCase{"ProxyAuthenticationRequired",
                      {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n\r\n"},
                      -700},
            ReplyCase{"Unauthorized", {"HTTP/1.0 401 Unauthorized\r\n\r\n"}, -700},
            ReplyCase{"BadGateway", {"HTTP/1.1 502 Bad Gateway\r\n\r\n"}, -700},
            ReplyCase{"CutBeforeTheBlankLine", {"HTTP/1.1 200 OK\r\nProxy-agent: x\r\n"}, -103, true},
            ReplyCase{"HangUpWithoutReply", {}, -103, true}, ReplyCase{"NotHTTP", {"SSH-2.0-OpenSSH_9.2\r\n\r\n"}, -1}),
        ::testing::Values(Form::kBlocking, Form::kAsync)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Form::kBlocking ? "Blocking" : "Async");
    });

// The target is named as given, an IPv6 literal in brackets, and with a
// user the request carries Basic credentials.
TEST_P(HTTPProxyClientTest, RequestBytes) {
  struct Case {
    const char* host;
    const char* user;
    const char* password;
    std::string request;
  } cases[] = {
      {"::1", nullptr, nullptr, connectRequest("[::1]:443")},
      {"[::1]", nullptr, nullptr, connectRequest("[::1]:443")},
      {"fe80::1", nullptr, nullptr, connectRequest("[fe80::1]:443")},
      {"host.example", "calyra", "secret12",
       connectRequest("host.example:443", "Proxy-Authorization: Basic Y2FseXJhOnNlY3JldDEy\r\n")},
      {"host.example", "calyra", nullptr,
       connectRequest("host.example:443", "Proxy-Authorization: Basic Y2FseXJhOg==\r\n")},
      {"host.example", "", "secret12", connectRequest("host.example:443")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + (c.user ? c.user : "(no user)"));
    ScriptedProxy proxy({{c.request.size(), {kEstablished}}});
    ProxyConnection connection(proxy.port());
    ZSmartPtr<ZProxyClient> client = httpClient();
    Handshake handshake(GetParam());
    EXPECT_GE(handshake.run(client.get(), "https", connection.input.get(), connection.output.get(),
                            loopbackTarget(443, c.host).get(), c.user, c.password),
              0);
    EXPECT_EQ(proxy.received(), c.request);
  }
}

// A host name that would break the request line (and could smuggle fields
// or a second request in) is refused before anything is sent.
TEST_P(HTTPProxyClientTest, HostThatCannotStandInARequestSendsNothing) {
  for (const char* host : {"", "evil.example:80 HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET", "a b", "tab\there"}) {
    SCOPED_TRACE(host);
    ZSmartPtr<ScriptedInputStream> input = ScriptedInputStream::create();
    ZSmartPtr<RecordingOutputStream> recorded = RecordingOutputStream::create();
    ZSmartPtr<ZProxyClient> client = httpClient();
    if (GetParam() == Form::kBlocking) {
      EXPECT_EQ(client->connect(zString("https").get(), input.get(), recorded.get(), loopbackTarget(443, host).get(),
                                nullptr, nullptr),
                -1);
      EXPECT_EQ(recorded->text(), "");
    } else {
      ConnectedPair pair = connectedPair(kZSocketFamilyIPv4);
      Handshake handshake(Form::kAsync);
      EXPECT_EQ(handshake.run(client.get(), "https", ZSocketInputStream::create(pair.client.get()).get(),
                              ZSocketOutputStream::create(pair.client.get()).get(), loopbackTarget(443, host).get()),
                -1);
      EXPECT_TRUE(handshake.completion()->results().empty()) << "a start that failed reports nothing more";
    }
  }
}

// Kind "http" talks to the proxy itself: nothing is sent or read.
TEST(HTTPProxyClient, KindHTTPSendsNothing) {
  ZSmartPtr<ScriptedInputStream> input = ScriptedInputStream::create();
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<ZProxyClient> client = httpClient();
  EXPECT_EQ(
      client->connect(zString("http").get(), input.get(), output.get(), loopbackTarget(80).get(), nullptr, nullptr), 0);
  EXPECT_EQ(output->text(), "");
  EXPECT_EQ(input->readCalls(), 0);
  EXPECT_EQ(client->inputStream().get(), input.get());
  EXPECT_EQ(client->outputStream().get(), output.get());

  // On a loop the completion comes before connectAsync returns.
  ZSmartPtr<ZIOLoop> loop = createIOLoop();
  ZSmartPtr<Completion> completion = zNew<Completion>();
  ZSmartPtr<ZProxyClient> asyncClient = httpClient();
  EXPECT_EQ(asyncClient->connectAsync(loop.get(), zString("http").get(), input.get(), output.get(),
                                      loopbackTarget(80).get(), nullptr, nullptr,
                                      ZProxyClientCompletion::create(completion.get(), &Completion::done).get()),
            0);
  EXPECT_EQ(completion->results(), std::vector<int32_t>{0});
  EXPECT_EQ(output->text(), "");

  // A kind it does not speak does not start.
  ZSmartPtr<ZProxyClient> other = httpClient();
  EXPECT_EQ(
      other->connectAsync(loop.get(), zString("socks").get(), input.get(), output.get(), loopbackTarget(80).get(),
                          nullptr, nullptr, ZProxyClientCompletion::create(completion.get(), &Completion::done).get()),
      -1);
  EXPECT_EQ(completion->results().size(), 1u);
}

// A cancel from another thread ends a handshake waiting for the reply, in
// either form; stopConnect ends the asynchronous one without a word.
TEST_P(HTTPProxyClientTest, CancelEndsTheWait) {
  ZSmartPtr<ZProxyClient> client = httpClient();
  expectCancelEndsTheWait(GetParam(), client.get(), "https", loopbackTarget(5900).get(),
                          connectRequest("127.0.0.1:5900").size());
}

TEST(HTTPProxyClient, StopConnectReportsNothing) {
  ZSmartPtr<ZProxyClient> client = httpClient();
  expectStopConnectReportsNothing(client.get(), "https", loopbackTarget(5900).get(),
                                  {{connectRequest("127.0.0.1:5900").size(), {kEstablished}}});
}

// Neither the password nor its encoded form shows in a log line or in the
// client's description.
TEST(HTTPProxyClient, CredentialsStayOutOfLogsAndDescriptions) {
  const std::string request = connectRequest("127.0.0.1:5900", "Proxy-Authorization: Basic Y2FseXJhOnNlY3JldDEy\r\n");
  ScriptedProxy proxy({{request.size(), {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"}}});
  ProxyConnection connection(proxy.port());
  ZSmartPtr<ZMutableData> logged = ZMutableData::create();
  ZSmartPtr<ZLoggerOutputStream> everything =
      ZLoggerOutputStream::create(ZDataOutputStream::create(logged.get()).get(), 3, {});
  ZLogger::shared()->addOutput(everything.get());
  ZSmartPtr<ZProxyClient> client = httpClient();
  Handshake handshake(Form::kBlocking);
  EXPECT_EQ(handshake.run(client.get(), "https", connection.input.get(), connection.output.get(),
                          loopbackTarget(5900).get(), "calyra", "secret12"),
            -700);
  ZLogger::shared()->removeOutput(everything.get());
  const std::string lines(reinterpret_cast<const char*>(logged->bytes()), logged->length());
  const std::string description = zUTF8(client->description().get());
  for (const std::string& secret : {std::string("secret12"), std::string("Y2FseXJhOnNlY3JldDEy")}) {
    EXPECT_EQ(lines.find(secret), std::string::npos);
    EXPECT_EQ(description.find(secret), std::string::npos);
  }
}

}  // namespace
