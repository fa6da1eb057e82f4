#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "foundation/ZDictionary.h"
#include "foundation/ZStringUTF8.h"
#include "security/ZSSLStream.h"
#include "tests/network/IOLoopTestSupport.h"
#include "tests/tls/OpenSSLPeer.h"
#include "tests/tls/TestCertificates.h"
#include "tests/tls/TrustedTestCA.h"
#include "tests/websocket/WebSocketTestSupport.h"
#include "websocket/ZWebSocketClient.h"
#include "websocket/ZWebSocketClientGeneric.h"

using namespace websocket_test;

namespace {

// Payload bytes read until that many binary bytes arrived, a read failed or
// the time ran out; text and control bytes are kept apart.
struct Received {
  std::string binary;
  std::string text;
  std::string control;
  int32_t failure = 0;
};

template <class Done>
Received receiveUntil(ZInputStream* stream, Done done, double seconds = 30) {
  Received received;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  char buffer[8192];
  while (!done(received) && std::chrono::steady_clock::now() < end) {
    const int32_t waited = stream->waitForDataWithTimeout(1);
    if (waited == -102) continue;
    uint64_t count = 0;
    const int32_t result = stream->read(buffer, sizeof buffer, &count);
    if (result == 0 || result == -102) {
      received.binary.append(buffer, count);
    } else if (result == kZWebSocketReadText) {
      received.text.append(buffer, count);
    } else if (result == kZWebSocketReadControl) {
      received.control.append(buffer, count);
    } else {
      received.failure = result;
      break;
    }
  }
  return received;
}

Received receiveBinary(ZInputStream* stream, size_t size) {
  return receiveUntil(stream, [size](const Received& r) { return r.binary.size() >= size; });
}

ZSmartPtr<ZWebSocketClient> client() {
  ZSmartPtr<ZWebSocketClient> made = ZWebSocketClient::create();
  EXPECT_TRUE(made);
  EXPECT_STREQ(made->className(), "ZWebSocketClientGeneric");
  return made;
}

// The outcome of an asynchronous connect.
class Outcome : public ZObject {
 public:
  static constexpr char kClassName[] = "Outcome";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Outcome, ZObject>(this, name); }

  static ZSmartPtr<Outcome> create() { return ZSmartPtr<Outcome>(new Outcome()); }
  ZSmartPtr<ZWebSocketClientCompletion> completion() {
    return ZWebSocketClientCompletion::create(this, &Outcome::done);
  }
  void done(ZWebSocketClient*, int32_t result) {
    m_result = result;
    ++m_calls;
  }
  int calls() const { return m_calls; }
  int32_t result() const { return m_result; }

 private:
  std::atomic<int> m_calls{0};
  std::atomic<int32_t> m_result{1};
};

}  // namespace

// --- The blocking connect against a scripted server.

TEST(ZWebSocketClient, SendsTheUpgradeRequestAndFramesEachWrite) {
  ScriptedServer server;
  const auto ws = client();
  const ZSmartPtr<ZMutableDictionary> extra = ZMutableDictionary::create();
  extra->setObjectForKey(zString("calyra-test").get(), zString("Origin").get());
  ws->setHeaders(extra.get());
  ASSERT_EQ(ws->connect(url(server.urlText("/path?q=1")).get(), 10), 0);
  const std::string head = server.head();
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /path?q=1 HTTP/1.1");
  EXPECT_EQ(fieldOf(head, "Host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(fieldOf(head, "Upgrade"), "websocket");
  EXPECT_EQ(fieldOf(head, "Connection"), "Upgrade");
  EXPECT_EQ(fieldOf(head, "Sec-WebSocket-Version"), "13");
  EXPECT_EQ(fieldOf(head, "Origin"), "calyra-test");
  const ZSmartPtr<ZData> key = decodeBase64(zString(fieldOf(head, "Sec-WebSocket-Key")).get());
  ASSERT_TRUE(key);
  EXPECT_EQ(key->length(), 16u);

  const ZSmartPtr<ZWebSocketOutputStream> output = ws->outputStream();
  ASSERT_TRUE(output);
  std::string expected;
  size_t total = 0;
  for (const auto& [length, frameSize] :
       std::vector<std::pair<size_t, size_t>>{{125, 131}, {126, 134}, {70000, 70014}}) {
    const std::string payload(length, static_cast<char>('0' + length % 10));
    ASSERT_EQ(output->write(payload.data(), payload.size()), 0);
    total += frameSize;
    expected += payload;
  }
  std::string arrived = server.received(total);
  ASSERT_EQ(arrived.size(), total) << "131, 134 and 70,014 bytes";
  std::string payloads;
  for (size_t frameSize : {131u, 134u, 70014u}) {
    const ParsedFrame parsed = parseFrame(arrived);
    EXPECT_EQ(parsed.size, frameSize);
    EXPECT_EQ(parsed.first, 0x82);
    EXPECT_TRUE(parsed.masked);
    payloads += parsed.payload;
    arrived.erase(0, parsed.size);
  }
  EXPECT_EQ(payloads, expected);
}

TEST(ZWebSocketClient, ReadsFramesThatFollowTheAnswerAndArriveSplit) {
  const uint8_t key[4] = {1, 2, 3, 4};
  const std::string masked = frame(0x82, "masked by the server", key);
  ScriptedServer server({frame(0x02, "first ") + frame(0x89, "ping") + frame(0x00, "middle "), masked.substr(0, 3),
                         masked.substr(3, 9), masked.substr(12) + frame(0x80, "last") + frame(0x81, "hi")},
                        [](const std::string& key) { return switchingAnswer(key) + frame(0x82, "early "); });
  const auto ws = client();
  ASSERT_EQ(ws->connect(url(server.urlText()).get(), 10), 0);
  const std::string want = "early first middle masked by the serverlast";
  const Received received = receiveUntil(
      ws->inputStream().get(), [&](const Received& r) { return r.binary.size() >= want.size() && r.text.size() >= 2; });
  EXPECT_EQ(received.binary, want);
  EXPECT_EQ(received.control, "ping");
  EXPECT_EQ(received.text, "hi");
}

struct AnswerCase {
  const char* name;
  ScriptedServer::Answer answer;
};

class BadAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(BadAnswers, FailWithMinusOne) {
  ScriptedServer server({}, GetParam().answer);
  const auto ws = client();
  EXPECT_EQ(ws->connect(url(server.urlText()).get(), 10), -1);
  EXPECT_FALSE(ws->inputStream());
  EXPECT_FALSE(ws->outputStream());
}

INSTANTIATE_TEST_SUITE_P(
    ZWebSocketClient, BadAnswers,
    ::testing::Values(
        AnswerCase{"Status200",
                   [](const std::string& key) {
                     return "HTTP/1.1 200 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                            acceptFor(key) + "\r\nContent-Length: 0\r\n\r\n";
                   }},
        AnswerCase{"WrongAccept", [](const std::string&) { return switchingAnswer("AAAAAAAAAAAAAAAAAAAAAA=="); }},
        AnswerCase{"AcceptNotBase64",
                   [](const std::string&) {
                     return std::string(
                         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                         "Connection: Upgrade\r\nSec-WebSocket-Accept: not base64!\r\n\r\n");
                   }},
        AnswerCase{"NoAccept",
                   [](const std::string&) {
                     return std::string(
                         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n");
                   }},
        AnswerCase{"ConnectionKeepAlive",
                   [](const std::string& key) {
                     return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: keep-alive, "
                            "Upgrade\r\nSec-WebSocket-Accept: " +
                            acceptFor(key) + "\r\n\r\n";
                   }},
        AnswerCase{"OtherProtocol",
                   [](const std::string& key) {
                     return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Accept: " +
                            acceptFor(key) + "\r\n\r\n";
                   }}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST(ZWebSocketClient, AnswerFieldsAreComparedWithoutCase) {
  ScriptedServer server({}, [](const std::string& key) {
    return "HTTP/1.1 101 Switching Protocols\r\nupgrade: WebSocket\r\nCONNECTION: upgrade\r\n"
           "sec-websocket-accept: " +
           acceptFor(key) + "\r\n\r\n";
  });
  EXPECT_EQ(client()->connect(url(server.urlText()).get(), 10), 0);
}

TEST(ZWebSocketClient, ACancelWhileTheAnswerIsAwaitedGivesMinusThree) {
  ScriptedServer server({}, [](const std::string&) { return std::string("HTTP/1.1 101 Swi"); });
  const auto ws = client();
  // The answer never completes, so the read waits until the cancel.
  auto pending = std::async(std::launch::async, [&] { return ws->connect(url(server.urlText()).get(), 10); });
  ASSERT_TRUE(eventually([&] { return server.accepted(); }, 20));
  ws->cancel();
  EXPECT_EQ(pending.get(), -3);
}

TEST(ZWebSocketClient, AURLWithoutAPortFailsBeforeConnecting) {
  const ZSmartPtr<ZURL> noPort = ZURL::create(zString("ws").get(), zString("127.0.0.1").get(), nullptr,
                                              zString("/").get(), nullptr, nullptr, nullptr);
  const auto ws = client();
  EXPECT_EQ(ws->connect(noPort.get(), 10), -1);
  const ZSmartPtr<ZIOLoop> loop = createIOLoop();
  const auto outcome = Outcome::create();
  EXPECT_EQ(ws->connectAsync(loop.get(), noPort.get(), outcome->completion().get()), -1);
}

TEST(ZWebSocketClient, ARefusedConnectionGivesTheConnectorsCode) {
  int port;
  {
    ScriptedServer gone;
    port = gone.port();
  }
  EXPECT_EQ(client()->connect(url("ws://127.0.0.1:" + std::to_string(port) + "/").get(), 10), -104);
}

TEST(ZWebSocketClient, ACancelBeforeConnectStopsIt) {
  ScriptedServer server;
  const auto ws = client();
  ws->cancel();
  EXPECT_EQ(ws->connect(url(server.urlText()).get(), 10), -3);
}

// --- The asynchronous connect.

// A loop on a thread of its own, a client and the outcome of its
// asynchronous connect.
class AsyncConnect : public ::testing::Test {
 protected:
  int32_t start(const std::string& address) {
    return ws->connectAsync(loop.get(), url(address).get(), outcome->completion().get());
  }
  bool reported() {
    return eventually([&] { return outcome->calls() > 0; }, 30);
  }

  const ZSmartPtr<ZIOLoop> loop = createIOLoop();
  LoopThread running{loop.get()};
  ZSmartPtr<ZWebSocketClient> ws = client();
  const ZSmartPtr<Outcome> outcome = Outcome::create();
};

TEST_F(AsyncConnect, KeepsBytesThatArriveWithTheAnswer) {
  ScriptedServer server({frame(0x82, "later")},
                        [](const std::string& key) { return switchingAnswer(key) + frame(0x82, "with the answer "); });
  ASSERT_EQ(start(server.urlText()), 0);
  ASSERT_TRUE(reported());
  EXPECT_EQ(outcome->result(), 0);
  ASSERT_TRUE(ws->inputStream());
  EXPECT_EQ(receiveBinary(ws->inputStream().get(), 21).binary, "with the answer later");
  ASSERT_EQ(ws->outputStream()->write("up", 2), 0);
  EXPECT_EQ(parseFrame(server.received(8)).payload, "up");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(outcome->calls(), 1);
  ws->close();
}

TEST_F(AsyncConnect, FailuresReachTheCompletion) {
  ScriptedServer server({}, [](const std::string&) { return switchingAnswer("AAAAAAAAAAAAAAAAAAAAAA=="); });
  ASSERT_EQ(start(server.urlText()), 0);
  ASSERT_TRUE(reported());
  EXPECT_EQ(outcome->result(), -1);
  EXPECT_FALSE(ws->inputStream());
}

TEST_F(AsyncConnect, ARefusedConnectionReachesTheCompletion) {
  int port;
  {
    ScriptedServer gone;
    port = gone.port();
  }
  ASSERT_EQ(start("ws://127.0.0.1:" + std::to_string(port) + "/"), 0);
  ASSERT_TRUE(reported());
  EXPECT_LT(outcome->result(), 0);
}

TEST_F(AsyncConnect, CloseWithdrawsIt) {
  ScriptedServer server({}, [](const std::string&) { return std::string(); });
  ASSERT_EQ(start(server.urlText()), 0);
  ASSERT_TRUE(eventually([&] { return !server.head().empty(); }, 30));
  ws->close();
  ws = nullptr;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(outcome->calls(), 0);
}

// --- wss against `openssl s_server`, answered by the test.

namespace {

// Serves the upgrade through s_server: reads the request it relays, answers
// it with the accept value and a first frame.
bool answerThroughServer(tls_test::OpenSSLServer& server, std::string* head) {
  for (size_t want = 1; want < 65536; ++want) {
    const std::string seen = server.output(want, 20);
    if (seen.size() < want) return false;
    if (const size_t end = seen.find("\r\n\r\n"); end != std::string::npos) {
      *head = seen.substr(0, end + 4);
      return server.send(switchingAnswer(fieldOf(*head, "Sec-WebSocket-Key")) + frame(0x82, "over TLS"));
    }
  }
  return false;
}

}  // namespace

TEST(ZWebSocketClient, ConnectsOverTLSToAServerTheTestCAVouchesFor) {
  const tls_test::TrustTestCA trust;
  const auto& certificates = tls_test::TestCertificates::shared();
  ASSERT_TRUE(certificates.valid());
  tls_test::OpenSSLServer server;
  ASSERT_TRUE(server.startWith(certificates.localhost.certificate, certificates.localhost.key));
  server.drainOutput();
  const auto ws = client();
  auto pending = std::async(std::launch::async, [&] {
    return ws->connect(url("wss://localhost:" + std::to_string(server.port()) + "/tls").get(), 10);
  });
  std::string head;
  ASSERT_TRUE(answerThroughServer(server, &head)) << server.errors();
  ASSERT_EQ(pending.get(), 0);
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /tls HTTP/1.1");
  EXPECT_EQ(receiveBinary(ws->inputStream().get(), 8).binary, "over TLS");
  ASSERT_EQ(ws->outputStream()->write("back", 4), 0);
  const std::string arrived = server.output(head.size() + 10, 20).substr(head.size());
  EXPECT_EQ(parseFrame(arrived).payload, "back");
}

TEST_F(AsyncConnect, ConnectsOverTLS) {
  const tls_test::TrustTestCA trust;
  const auto& certificates = tls_test::TestCertificates::shared();
  tls_test::OpenSSLServer server;
  ASSERT_TRUE(server.startWith(certificates.localhost.certificate, certificates.localhost.key));
  server.drainOutput();
  ASSERT_EQ(start("wss://localhost:" + std::to_string(server.port()) + "/"), 0);
  std::string head;
  ASSERT_TRUE(answerThroughServer(server, &head)) << server.errors();
  ASSERT_TRUE(reported());
  ASSERT_EQ(outcome->result(), 0);
  EXPECT_EQ(receiveBinary(ws->inputStream().get(), 8).binary, "over TLS");
  ws->close();
}

TEST(ZWebSocketClient, RefusesAnUntrustedCertificate) {
  const auto& certificates = tls_test::TestCertificates::shared();
  tls_test::OpenSSLServer server;
  ASSERT_TRUE(server.startWith(certificates.localhost.certificate, certificates.localhost.key));
  server.drainOutput();
  const int32_t result = client()->connect(url("wss://localhost:" + std::to_string(server.port()) + "/").get(), 10);
  EXPECT_LT(result, 0);
  EXPECT_NE(result, -2);
  EXPECT_EQ(server.output(0, 0).find("GET"), std::string::npos) << "no request reaches an untrusted server";
}

// --- A real peer: Debian's python3-websockets.

namespace {

class PythonPeer {
 public:
  PythonPeer() {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Debian's interpreter, which finds Debian's python3-websockets.
    const char* argv[] = {"/usr/bin/python3", CALYRA_WEBSOCKET_PEER, nullptr};
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c;
    while (m_pid > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    m_port = line.empty() ? 0 : std::stoi(line);
  }
  ~PythonPeer() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  int port() const { return m_port; }

 private:
  pid_t m_pid = -1;
  int m_port = 0;
};

}  // namespace

TEST(ZWebSocketClient, TalksToPythonWebsockets) {
  PythonPeer peer;
  ASSERT_GT(peer.port(), 0) << "python3-websockets is needed";
  const auto ws = client();
  ASSERT_EQ(ws->connect(url("ws://127.0.0.1:" + std::to_string(peer.port()) + "/").get(), 10), 0);
  const ZSmartPtr<ZWebSocketInputStream> input = ws->inputStream();
  const ZSmartPtr<ZWebSocketOutputStream> output = ws->outputStream();
  for (size_t length : {125u, 126u, 70000u}) {
    std::string payload(length, '\0');
    for (size_t index = 0; index < length; ++index) payload[index] = static_cast<char>(index * 13 + length);
    ASSERT_EQ(output->write(payload.data(), payload.size()), 0);
    EXPECT_EQ(receiveBinary(input.get(), length).binary, payload) << length;
  }
  ASSERT_EQ(output->write("fragments", 9), 0);
  EXPECT_EQ(receiveBinary(input.get(), 14).binary, "one two three");
  ASSERT_EQ(output->write("text", 4), 0);
  EXPECT_EQ(receiveUntil(input.get(), [](const Received& r) { return !r.text.empty(); }).text, "some text");
  ASSERT_EQ(output->write("ping", 4), 0);
  const Received ping = receiveUntil(input.get(), [](const Received& r) { return r.control.size() >= 13; });
  EXPECT_EQ(ping.control, "are you there");
}
