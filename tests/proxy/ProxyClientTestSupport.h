#pragma once
// What the proxy-client tests share: a target that greets and echoes, a
// scripted proxy that answers each request with bytes of the test's choice
// (in pieces when asked), a connection to a proxy, and both forms of the
// handshake run the same way, so every case runs blocking and on a loop.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZStringUTF8.h"
#include "network/ZIOLoop.h"
#include "network/ZProxyClient.h"
#include "network/ZSocketStream.h"
#include "tests/network/IOLoopTestSupport.h"
#include "tests/network/SocketTestSupport.h"

namespace proxy_client_test {

// Stream time-out of the tests: long enough for a loaded machine, short
// enough that a broken case ends.
constexpr double kStreamTimeout = 30;

// What the target sends as soon as it accepts.
inline const std::string kGreeting = "hello from the target";

// Sends everything; false on failure.
inline bool sendAll(ZSocket* socket, const std::string& bytes) {
  ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(socket);
  output->setTimeout(kStreamTimeout);
  return output->write(bytes.data(), bytes.size()) == 0;
}

// Exactly length bytes, or what came before a failure.
inline std::string readExactly(ZInputStream* stream, size_t length) {
  std::string bytes(length, '\0');
  uint64_t total = 0;
  stream->readFully(bytes.data(), length, &total);
  bytes.resize(total);
  return bytes;
}

// Hands each piece the stream delivers to the callback, until the peer hangs
// up, the stream fails or the callback answers false.
template <class Callback>
void forEachPiece(ZInputStream* input, Callback callback) {
  char buffer[4096];
  for (;;) {
    if (input->waitForData() != 0) return;
    uint64_t count = 0;
    if (input->read(buffer, sizeof buffer, &count) != 0 || count == 0) return;
    if (!callback(std::string(buffer, count))) return;
  }
}

// The connection a test server accepted, closed from the test's thread when
// the server goes, so its thread never outlives the test.
class AcceptedSocket {
 public:
  void keep(ZSocket* socket) {
    std::lock_guard lock(m_mutex);
    m_socket.reset(socket);
    if (m_closed) m_socket->cancel();
  }
  void close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    if (m_socket) m_socket->cancel();
  }

 private:
  std::mutex m_mutex;
  ZSmartPtr<ZSocket> m_socket;
  bool m_closed = false;
};

// Accepts one connection, greets, then echoes until the peer hangs up.
class Target {
 public:
  explicit Target(int32_t family = kZSocketFamilyIPv4) : m_listener(listenOnLoopback(family, &m_endpoint)) {
    if (!m_listener) return;
    m_thread = std::thread([this] {
      ZSmartPtr<ZSocket> accepted;
      if (m_listener->acceptWithTimeout(kStreamTimeout, &accepted) != 0) return;
      m_connection.keep(accepted.get());
      m_accepted = true;
      if (!sendAll(accepted.get(), kGreeting)) return;
      ZSmartPtr<ZSocketInputStream> input = ZSocketInputStream::create(accepted.get());
      input->setTimeout(kStreamTimeout);
      forEachPiece(input.get(), [&](const std::string& piece) { return sendAll(accepted.get(), piece); });
      accepted->cancel();
    });
  }
  ~Target() {
    if (m_listener) m_listener->cancel();
    m_connection.close();
    if (m_thread.joinable()) m_thread.join();
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  bool listening() const { return m_listener != nullptr; }
  int64_t port() const { return m_endpoint->port(); }
  bool accepted() const { return m_accepted; }

 private:
  ZSmartPtr<ZSocketEndpoint> m_endpoint;
  ZSmartPtr<ZServerSocket> m_listener;
  AcceptedSocket m_connection;
  std::atomic<bool> m_accepted{false};
  std::thread m_thread;
};

// One step of a scripted proxy: read this many bytes of request, then send
// the pieces in order, each its own write with a pause between them.
struct ProxyStep {
  size_t read = 0;
  std::vector<std::string> pieces;
};

// Accepts one connection and plays the steps; after the last step it hangs
// up when told to, else keeps the connection open until the client hangs up,
// recording what it sent. Reads stop early when the client hangs up.
class ScriptedProxy {
 public:
  explicit ScriptedProxy(std::vector<ProxyStep> steps, bool hangUp = false)
      : m_listener(listenOnLoopback(kZSocketFamilyIPv4, &m_endpoint)) {
    if (!m_listener) return;
    m_thread = std::thread([this, hangUp, steps = std::move(steps)] {
      ZSmartPtr<ZSocket> accepted;
      if (m_listener->acceptWithTimeout(kStreamTimeout, &accepted) != 0) return;
      m_connection.keep(accepted.get());
      ZSmartPtr<ZSocketInputStream> input = ZSocketInputStream::create(accepted.get());
      input->setTimeout(kStreamTimeout);
      for (const ProxyStep& step : steps) {
        const std::string request = readExactly(input.get(), step.read);
        record(request);
        if (request.size() < step.read) break;
        for (size_t index = 0; index < step.pieces.size(); ++index) {
          if (index > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
          if (!sendAll(accepted.get(), step.pieces[index])) break;
        }
      }
      // Whatever else the client sends, until it hangs up.
      if (!hangUp)
        forEachPiece(input.get(), [&](const std::string& piece) {
          record(piece);
          return true;
        });
      accepted->cancel();
    });
  }
  ~ScriptedProxy() {
    if (m_listener) m_listener->cancel();
    m_connection.close();
    if (m_thread.joinable()) m_thread.join();
  }
  ScriptedProxy(const ScriptedProxy&) = delete;
  ScriptedProxy& operator=(const ScriptedProxy&) = delete;

  int64_t port() const { return m_endpoint->port(); }
  std::string received() {
    std::lock_guard lock(m_mutex);
    return m_received;
  }

 private:
  void record(const std::string& bytes) {
    std::lock_guard lock(m_mutex);
    m_received += bytes;
  }

  ZSmartPtr<ZSocketEndpoint> m_endpoint;
  ZSmartPtr<ZServerSocket> m_listener;
  AcceptedSocket m_connection;
  std::mutex m_mutex;
  std::string m_received;
  std::thread m_thread;
};

// A connection to a proxy on the IPv4 loopback, with both streams.
struct ProxyConnection {
  ZSmartPtr<ZSocket> socket;
  ZSmartPtr<ZSocketInputStream> input;
  ZSmartPtr<ZSocketOutputStream> output;

  explicit ProxyConnection(int64_t port) : socket(ZSocket::createTCP(kZSocketFamilyIPv4)) {
    EXPECT_EQ(socket->connectWithTimeout(loopbackEndpoint(kZSocketFamilyIPv4, port).get(), kStreamTimeout), 0);
    input = ZSocketInputStream::create(socket.get());
    output = ZSocketOutputStream::create(socket.get());
    input->setTimeout(kStreamTimeout);
    output->setTimeout(kStreamTimeout);
  }
  ~ProxyConnection() { socket->cancel(); }
  ProxyConnection(const ProxyConnection&) = delete;
  ProxyConnection& operator=(const ProxyConnection&) = delete;
};

// Receives the completion of the asynchronous form.
class Completion : public ZObject {
 public:
  static constexpr char kClassName[] = "ProxyClientTestCompletion";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Completion, ZObject>(this, name); }

  void done(ZProxyClient*, int32_t result) {
    std::lock_guard lock(m_mutex);
    m_results.push_back(result);
    m_thread = std::this_thread::get_id();
  }
  std::vector<int32_t> results() {
    std::lock_guard lock(m_mutex);
    return m_results;
  }
  std::thread::id thread() {
    std::lock_guard lock(m_mutex);
    return m_thread;
  }

 private:
  std::mutex m_mutex;
  std::vector<int32_t> m_results;
  std::thread::id m_thread;
};

enum class Form { kBlocking, kAsync };

inline std::string formName(const ::testing::TestParamInfo<Form>& info) {
  return info.param == Form::kBlocking ? "Blocking" : "Async";
}

// A handshake of the given form; the asynchronous one runs on a loop thread
// of its own and is waited for.
class Handshake {
 public:
  explicit Handshake(Form form) : m_form(form) {}
  ~Handshake() { m_loopThread.reset(); }

  int32_t run(ZProxyClient* client, const char* type, ZInputStream* input, ZOutputStream* output,
              const ZHostEndpoint* target, const char* user = nullptr, const char* password = nullptr) {
    const ZSmartPtr<ZString> kind = zString(type);
    const ZSmartPtr<ZString> name = zString(user);
    const ZSmartPtr<ZString> secret = zString(password);
    if (m_form == Form::kBlocking) return client->connect(kind.get(), input, output, target, name.get(), secret.get());

    const ZSmartPtr<ZProxyClientCompletion> call =
        ZProxyClientCompletion::create(m_completion.get(), &Completion::done);
    const int32_t started =
        client->connectAsync(m_loop.get(), kind.get(), input, output, target, name.get(), secret.get(), call.get());
    if (started < 0) return started;
    if (!eventually([&] { return !m_completion->results().empty(); }, 2 * kStreamTimeout)) return 1;
    // The loop has nothing more to say: a second completion would show here.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_completion->results().size(), 1u) << "one completion per handshake";
    EXPECT_EQ(m_completion->thread(), m_loopThread->id()) << "the completion runs on the loop's thread";
    return m_completion->results().front();
  }

  ZIOLoop* loop() const { return m_loop.get(); }
  Completion* completion() const { return m_completion.get(); }

 private:
  Form m_form;
  ZSmartPtr<ZIOLoop> m_loop = createIOLoop();
  std::unique_ptr<LoopThread> m_loopThread = std::make_unique<LoopThread>(m_loop.get());
  ZSmartPtr<Completion> m_completion = zNew<Completion>();
};

// The tunnel works both ways: the target's greeting comes first, then what
// is sent comes back.
inline void expectTunnel(ZProxyClient* client) {
  ZSmartPtr<ZInputStream> input = client->inputStream();
  ZSmartPtr<ZOutputStream> output = client->outputStream();
  ASSERT_TRUE(input && output);
  EXPECT_EQ(readExactly(input.get(), kGreeting.size()), kGreeting);
  ASSERT_EQ(output->write("ping", 4), 0);
  EXPECT_EQ(readExactly(input.get(), 4), "ping");
}

// A handshake waiting for the reply of a proxy that never answers ends with
// -3, long before any time-out, when another thread cancels the client.
inline void expectCancelEndsTheWait(Form form, ZProxyClient* client, const char* type, const ZHostEndpoint* target,
                                    size_t requestSize) {
  ScriptedProxy silent({ProxyStep{requestSize, {}}});
  ProxyConnection connection(silent.port());
  Handshake handshake(form);
  std::thread canceller([&] {
    // The request is in when the proxy has it.
    eventually([&] { return !silent.received().empty(); }, kStreamTimeout);
    client->cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(handshake.run(client, type, connection.input.get(), connection.output.get(), target), -3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  canceller.join();
}

// An asynchronous handshake stopped before its loop ran reports nothing,
// even when the proxy answers.
inline void expectStopConnectReportsNothing(ZProxyClient* client, const char* type, const ZHostEndpoint* target,
                                            std::vector<ProxyStep> steps) {
  ScriptedProxy proxy(std::move(steps));
  ProxyConnection connection(proxy.port());
  ZSmartPtr<ZIOLoop> loop = createIOLoop();
  ZSmartPtr<Completion> completion = zNew<Completion>();
  ASSERT_EQ(
      client->connectAsync(loop.get(), zString(type).get(), connection.input.get(), connection.output.get(), target,
                           nullptr, nullptr, ZProxyClientCompletion::create(completion.get(), &Completion::done).get()),
      0);
  client->stopConnect();
  {
    LoopThread running(loop.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_TRUE(completion->results().empty());
}

}  // namespace proxy_client_test
