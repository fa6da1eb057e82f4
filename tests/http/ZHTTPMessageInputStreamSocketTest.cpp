// The message input stream over loopback sockets, reading on an I/O loop of a
// worker thread and on the main loop: a server of the test's own, a peer that
// hangs up or sends too much, cancel, and tinyproxy's CONNECT replies.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/ZHTTPMessageInputStream.h"
#include "network/ZIOLoop.h"
#include "network/ZSocketStream.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/http/HTTPTestSupport.h"
#include "tests/http/ProxyTestSupport.h"
#include "tests/network/IOLoopTestSupport.h"
#include "tests/network/SocketTestSupport.h"

namespace {

using http_test::text;

const std::string kProxyHead = "HTTP/1.0 200 Connection established\r\nProxy-agent: test\r\n\r\n";
const std::string kTunnel = std::string("\x16\x03\x01\x00\x05tunnel bytes\r\n\r\n", 22);

class Recorder : public ZObject {
 public:
  static constexpr char kClassName[] = "MessageStreamRecorder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Recorder, ZObject>(this, name); }

  void head(ZHTTPMessageInputStream* stream, int32_t result) {
    ZSmartPtr<ZHTTPResponse> response = result == 0 ? stream->response() : nullptr;
    std::lock_guard lock(m_mutex);
    m_heads.push_back(result);
    if (response) {
      m_status = response->statusCode();
      m_version = text(response->version().get());
    }
  }
  void message(ZHTTPMessageInputStream*, int32_t result) {
    std::lock_guard lock(m_mutex);
    m_messages.push_back(result);
  }

  std::vector<int32_t> heads() {
    std::lock_guard lock(m_mutex);
    return m_heads;
  }
  std::vector<int32_t> messages() {
    std::lock_guard lock(m_mutex);
    return m_messages;
  }
  int32_t status() {
    std::lock_guard lock(m_mutex);
    return m_status;
  }
  std::string version() {
    std::lock_guard lock(m_mutex);
    return m_version;
  }

 private:
  std::mutex m_mutex;
  std::vector<int32_t> m_heads;
  std::vector<int32_t> m_messages;
  int32_t m_status = 0;
  std::string m_version;
};

enum class LoopKind { kIOLoop, kMainLoop };

// The loop the stream reads on: an I/O loop on a thread of its own, or the
// main loop pumped by the test's thread while it waits.
class Loop {
 public:
  explicit Loop(LoopKind kind) {
    if (kind == LoopKind::kIOLoop) {
      m_io = createIOLoop();
      m_thread = std::make_unique<LoopThread>(m_io.get());
    }
  }

  // start runs on the loop's thread, as the stream asks.
  void start(ZHTTPMessageInputStream* stream) {
    if (!m_io) {
      stream->start(ZMainLoop::main());
      return;
    }
    ZSmartPtr<ZHTTPMessageInputStream> held(stream);
    ZSmartPtr<ZRunLoop> loop(m_io.get());
    m_io->perform(ZSelectorMethod<void()>::createPlatform(nullptr, [held, loop] { held->start(loop.get()); }).get());
  }
  bool waitFor(const std::function<bool()>& predicate, double seconds = 10) {
    if (!m_io) return ZMainLoop::main()->runUntil(predicate, seconds);
    return eventually(predicate, seconds);
  }
  // Lets the loop take up a wait.
  void settle() {
    if (!m_io) {
      ZMainLoop::main()->runFor(0.05);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  ZSmartPtr<ZIOLoop> m_io;
  std::unique_ptr<LoopThread> m_thread;
};

std::string headOfLines(size_t lines, size_t lineLength) {
  std::string head = "HTTP/1.1 200 OK\r\n";
  for (size_t i = 0; i < lines; ++i)
    head += "X-Fill-" + std::to_string(i) + ": " + std::string(lineLength, 'a') + "\r\n";
  return head;
}

int32_t sendAll(ZSocket* socket, const std::string& bytes) {
  return ZSocketOutputStream::create(socket)->write(bytes.data(), bytes.size());
}

std::string readExactly(ZInputStream* stream, size_t length) {
  std::string bytes(length, '\0');
  uint64_t total = 0;
  stream->setTimeout(10);
  const int32_t result = stream->readFully(bytes.data(), length, &total);
  bytes.resize(total);
  return result == 0 ? bytes : "<failed " + std::to_string(result) + ">" + bytes;
}

class SocketMessageStreamTest : public ::testing::TestWithParam<LoopKind> {
 protected:
  void SetUp() override {
    m_pair = connectedPair(kZSocketFamilyIPv4);
    ASSERT_TRUE(m_pair.client && m_pair.server);
    m_stream = ZHTTPMessageInputStream::create(ZSocketInputStream::create(m_pair.client.get()).get(), false);
    m_stream->headListeners().addMethod(m_recorder.get(), &Recorder::head);
    m_stream->messageListeners().addMethod(m_recorder.get(), &Recorder::message);
  }
  void TearDown() override {
    if (m_stream) m_stream->stop();
    m_pair.server->cancel();
    m_pair.client->cancel();
  }
  bool waitForHead() {
    return m_loop.waitFor([this] { return !m_recorder->heads().empty(); });
  }

  Loop m_loop{GetParam()};
  ConnectedPair m_pair;
  ZSmartPtr<Recorder> m_recorder = zNew<Recorder>();
  ZSmartPtr<ZHTTPMessageInputStream> m_stream;
};

TEST_P(SocketMessageStreamTest, HeadAndTunnelInOneSegmentLeaveTheTunnelForTheReader) {
  EXPECT_EQ(m_stream->socket().get(), m_pair.client.get());
  m_loop.start(m_stream.get());
  ASSERT_EQ(sendAll(m_pair.server.get(), kProxyHead + kTunnel), 0);
  ASSERT_TRUE(waitForHead());
  EXPECT_EQ(m_recorder->heads(), (std::vector<int32_t>{0}));
  EXPECT_EQ(m_recorder->status(), 200);
  EXPECT_EQ(m_recorder->version(), "HTTP/1.0");
  EXPECT_EQ(readExactly(m_stream.get(), kTunnel.size()), kTunnel);
  ASSERT_EQ(sendAll(m_pair.server.get(), "later"), 0);
  EXPECT_EQ(readExactly(m_stream.get(), 5), "later");
}

TEST_P(SocketMessageStreamTest, PeerHangingUpInsideTheHeadGivesMinus103) {
  m_loop.start(m_stream.get());
  ASSERT_EQ(sendAll(m_pair.server.get(), "HTTP/1.1 200 OK\r\nX-Partial: ab"), 0);
  m_loop.settle();
  m_pair.server->cancel();
  ASSERT_TRUE(waitForHead());
  EXPECT_EQ(m_recorder->heads(), (std::vector<int32_t>{-103}));
}

TEST_P(SocketMessageStreamTest, HeadOverItsCapGivesMinus602) {
  m_loop.start(m_stream.get());
  const ZSmartPtr<ZSocket> server = m_pair.server;
  std::thread writer([server] { sendAll(server.get(), headOfLines(80, 1000) + "\r\n"); });
  const bool heard = waitForHead();
  server->cancel();
  writer.join();
  ASSERT_TRUE(heard);
  EXPECT_EQ(m_recorder->heads(), (std::vector<int32_t>{-602}));
}

TEST_P(SocketMessageStreamTest, CancelWhileWaitingForTheHeadGivesMinus3) {
  m_loop.start(m_stream.get());
  m_loop.settle();
  m_stream->cancel();
  ASSERT_TRUE(waitForHead());
  EXPECT_EQ(m_recorder->heads(), (std::vector<int32_t>{-3}));
  char byte;
  uint64_t count = 0;
  EXPECT_EQ(m_stream->read(&byte, 1, &count), -3);
}

TEST_P(SocketMessageStreamTest, AStreamItsOwnerLetsGoOfDuringAReadLivesUntilTheReadEnds) {
  m_loop.start(m_stream.get());
  m_loop.settle();
  ZHTTPMessageInputStream* borrowed = m_stream.get();
  m_stream = nullptr;
  ASSERT_EQ(sendAll(m_pair.server.get(), kProxyHead), 0);
  ASSERT_TRUE(waitForHead());
  EXPECT_EQ(m_recorder->heads(), (std::vector<int32_t>{0}));
  (void)borrowed;
}

INSTANTIATE_TEST_SUITE_P(Loops, SocketMessageStreamTest, ::testing::Values(LoopKind::kIOLoop, LoopKind::kMainLoop),
                         [](const ::testing::TestParamInfo<LoopKind>& info) {
                           return std::string(info.param == LoopKind::kIOLoop ? "IOLoop" : "MainLoop");
                         });

struct ProxyCase {
  const char* name;
  // The Proxy-Authorization value sent, or none.
  const char* authorization;
  int32_t status;
};

class TinyproxyConnectTest : public ::testing::TestWithParam<ProxyCase> {};

// The credentials of the proxy started below.
constexpr char kProxyUser[] = "calyra";
constexpr char kProxyPassword[] = "secret12";

TEST_P(TinyproxyConnectTest, ReplyHeadIsReadAndTheTunnelFollowsThroughTheStream) {
  if (proxy_test::Tinyproxy::program().empty()) GTEST_SKIP() << "tinyproxy is not installed";
  proxy_test::Tinyproxy proxy(kProxyUser, kProxyPassword);
  ASSERT_TRUE(proxy.start()) << proxy.output();

  // The target behind the tunnel greets, then echoes four bytes.
  ZSmartPtr<ZSocketEndpoint> targetEndpoint;
  ZSmartPtr<ZServerSocket> target = listenOnLoopback(kZSocketFamilyIPv4, &targetEndpoint);
  ASSERT_TRUE(target);
  const bool tunnels = GetParam().status == 200;
  std::thread targetThread([target, tunnels] {
    if (!tunnels) return;
    ZSmartPtr<ZSocket> accepted;
    if (target->acceptWithTimeout(10, &accepted) != 0) return;
    sendAll(accepted.get(), "hello from the target");
    const ZSmartPtr<ZSocketInputStream> input = ZSocketInputStream::create(accepted.get());
    sendAll(accepted.get(), readExactly(input.get(), 4));
    input->waitForDataWithTimeout(10);
    accepted->cancel();
  });

  ZSmartPtr<ZSocket> client = ZSocket::createTCP(kZSocketFamilyIPv4);
  ASSERT_EQ(client->connectWithTimeout(loopbackEndpoint(kZSocketFamilyIPv4, proxy.port()).get(), 5), 0);
  const std::string authority = "127.0.0.1:" + std::to_string(targetEndpoint->port());
  std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
  if (GetParam().authorization) request += std::string("Proxy-Authorization: ") + GetParam().authorization + "\r\n";
  ASSERT_EQ(sendAll(client.get(), request + "\r\n"), 0);

  Loop loop(LoopKind::kIOLoop);
  ZSmartPtr<Recorder> recorder = zNew<Recorder>();
  ZSmartPtr<ZHTTPMessageInputStream> stream =
      ZHTTPMessageInputStream::create(ZSocketInputStream::create(client.get()).get(), false);
  stream->headListeners().addMethod(recorder.get(), &Recorder::head);
  stream->messageListeners().addMethod(recorder.get(), &Recorder::message);
  loop.start(stream.get());
  ASSERT_TRUE(loop.waitFor([&] { return !recorder->heads().empty(); }));
  EXPECT_EQ(recorder->heads(), (std::vector<int32_t>{0}));
  EXPECT_EQ(recorder->status(), GetParam().status);
  EXPECT_EQ(recorder->version(), "HTTP/1.0");

  if (tunnels) {
    EXPECT_EQ(readExactly(stream.get(), 21), "hello from the target");
    ASSERT_EQ(sendAll(client.get(), "ping"), 0);
    EXPECT_EQ(readExactly(stream.get(), 4), "ping");
  } else {
    // The refusal's page runs to the close.
    loop.start(stream.get());
    EXPECT_TRUE(loop.waitFor([&] { return !recorder->messages().empty() || recorder->heads().size() > 1; }));
    EXPECT_EQ(recorder->messages(), (std::vector<int32_t>{0}));
  }
  stream->stop();
  client->cancel();
  target->cancel();
  targetThread.join();
}

// Basic credentials: calyra:secret12 and calyra:wrong.
INSTANTIATE_TEST_SUITE_P(Credentials, TinyproxyConnectTest,
                         ::testing::Values(ProxyCase{"Right", "Basic Y2FseXJhOnNlY3JldDEy", 200},
                                           ProxyCase{"Missing", nullptr, 407},
                                           ProxyCase{"Wrong", "Basic Y2FseXJhOndyb25n", 401}),
                         [](const ::testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

}  // namespace
