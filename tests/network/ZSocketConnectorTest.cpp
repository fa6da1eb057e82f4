#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZIOLoop.h"
#include "network/ZProxyClient.h"
#include "network/ZSocketAddressResolverPosix.h"
#include "network/ZSocketConnector.h"
#include "network/ZSocketStream.h"
#include "tests/network/IOLoopTestSupport.h"
#include "tests/network/NamespaceTestSupport.h"
#include "tests/network/SocketTestSupport.h"

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A proxy client for the kind "fake", registered like the real ones. Its
// handshake is one line, "CONNECT host port user", answered by one byte: "Y"
// opens the tunnel, "A" is an authentication failure, anything else a refusal.
class FakeProxyClient final : public ZProxyClient {
 public:
  static constexpr char kClassName[] = "FakeProxyClient";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FakeProxyClient, ZProxyClient>(this, name); }

  bool accepts(const ZProxyInfo* proxy) override { return zUTF8(proxy->type()) == "fake"; }

  int32_t connect(const ZString* type, ZInputStream* input, ZOutputStream* output, const ZHostEndpoint* target,
                  const ZString* user, const ZString* password) override {
    {
      std::lock_guard lock(m_mutex);
      m_input.reset(input);
      m_output.reset(output);
    }
    const std::string request = "CONNECT " + zUTF8(target->host()) + " " + std::to_string(target->port()) + " " +
                                (user ? zUTF8(user) : "-") + "\n";
    if (const int32_t written = output->write(request.data(), request.size()); written < 0) return written;
    char reply = 0;
    if (const int32_t read = input->readFully(&reply, 1, nullptr); read < 0) return read;
    return reply == 'Y' ? 0 : reply == 'A' ? -701 : -700;
  }

  // Runs the same handshake as a call on the loop.
  int32_t connectAsync(ZIOLoop* runLoop, const ZString* type, ZInputStream* input, ZOutputStream* output,
                       const ZHostEndpoint* target, const ZString* user, const ZString* password,
                       ZProxyClientCompletion* completion) override {
    ZSmartPtr<ZProxyClient> self(this);
    ZSmartPtr<ZProxyClientCompletion> done(completion);
    ZSmartPtr<ZInputStream> in(input);
    ZSmartPtr<ZOutputStream> out(output);
    ZSmartPtr<ZHostEndpoint> to(const_cast<ZHostEndpoint*>(target));
    ZSmartPtr<ZString> name(const_cast<ZString*>(user));
    runLoop->perform(ZSelectorMethod<void()>::createPlatform(nullptr, [=, this] {
                       const int32_t result = connect(nullptr, in.get(), out.get(), to.get(), name.get(), nullptr);
                       if (!m_stopped) done->invoke(self.get(), result);
                     }).get());
    return 0;
  }
  void stopConnect() override { m_stopped = true; }
  ZSmartPtr<ZInputStream> inputStream() override {
    std::lock_guard lock(m_mutex);
    return m_input;
  }
  ZSmartPtr<ZOutputStream> outputStream() override {
    std::lock_guard lock(m_mutex);
    return m_output;
  }
  void cancel() override {
    std::lock_guard lock(m_mutex);
    if (m_input) m_input->cancel();
    if (m_output) m_output->cancel();
  }

 private:
  friend class ZClassRegistration<FakeProxyClient>;
  FakeProxyClient() = default;

  ZSmartPtr<ZInputStream> m_input;
  ZSmartPtr<ZOutputStream> m_output;
  std::atomic<bool> m_stopped{false};
};

ZClassRegistration<FakeProxyClient> s_fakeProxyClient(ZProxyClient::kClassName);

ZSmartPtr<ZProxyInfo> proxyInfo(const char* type, const char* host, int64_t port, const char* user = nullptr) {
  return ZProxyInfo::create(zString(type).get(), zString(host).get(), port, user ? zString(user).get() : nullptr,
                            nullptr);
}

ZSmartPtr<ZHostEndpoint> hostEndpoint(const char* host, int64_t port) {
  return ZHostEndpoint::create(zString(host).get(), port);
}

std::string readLine(ZInputStream* input) {
  std::string line;
  char c = 0;
  while (input->readFully(&c, 1, nullptr) == 0 && c != '\n') line += c;
  return line;
}

std::string readBytes(ZInputStream* input, size_t count) {
  std::string bytes(count, '\0');
  if (input->readFully(bytes.data(), count, nullptr) != 0) return "(read failed)";
  return bytes;
}

void writeText(ZOutputStream* output, const std::string& bytes) {
  ASSERT_EQ(output->write(bytes.data(), bytes.size()), 0);
}

// A loopback proxy for the fake client: takes one connection, records the
// request line, answers with the reply byte and, when it opened the tunnel,
// greets as the target would and echoes one line back.
class FakeProxyServer {
 public:
  explicit FakeProxyServer(char reply) : m_listener(listenOnLoopback(kZSocketFamilyIPv4, &m_endpoint)) {
    m_thread = std::thread([this, reply] {
      ZSmartPtr<ZSocket> accepted;
      if (m_listener->acceptWithTimeout(20, &accepted) != 0) return;
      const ZSmartPtr<ZSocketInputStream> input = ZSocketInputStream::create(accepted.get());
      const ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(accepted.get());
      const std::string request = readLine(input.get());
      {
        std::lock_guard lock(m_mutex);
        m_request = request;
      }
      if (output->write(&reply, 1) != 0 || reply != 'Y') return;
      const std::string greeting = "target here\n";
      output->write(greeting.data(), greeting.size());
      const std::string echo = readLine(input.get()) + "\n";
      output->write(echo.data(), echo.size());
    });
  }
  ~FakeProxyServer() {
    m_listener->cancel();
    m_thread.join();
  }

  int64_t port() const { return m_endpoint->port(); }
  std::string request() {
    std::lock_guard lock(m_mutex);
    return m_request;
  }

 private:
  ZSmartPtr<ZSocketEndpoint> m_endpoint;
  ZSmartPtr<ZServerSocket> m_listener;
  std::mutex m_mutex;
  std::string m_request;
  std::thread m_thread;
};

// Collects what an asynchronous connect reports.
struct Outcome {
  std::mutex mutex;
  std::vector<int32_t> results;
  std::thread::id thread;

  ZSmartPtr<ZSocketConnectorCompletion> completion() {
    return ZSocketConnectorCompletion::createPlatform(this, [this](ZSocketConnector*, int32_t result) {
      std::lock_guard lock(mutex);
      results.push_back(result);
      thread = std::this_thread::get_id();
    });
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return results.size();
  }
  int32_t first() {
    std::lock_guard lock(mutex);
    return results.empty() ? 1 : results.front();
  }
};

// Over a connected pair of connector streams and the accepted socket: bytes
// go both ways.
void expectBytesFlow(ZSocketConnector* connector, ZServerSocket* listener) {
  ZSmartPtr<ZSocket> accepted;
  ASSERT_EQ(listener->acceptWithTimeout(10, &accepted), 0);
  const ZSmartPtr<ZSocketInputStream> serverInput = ZSocketInputStream::create(accepted.get());
  const ZSmartPtr<ZSocketOutputStream> serverOutput = ZSocketOutputStream::create(accepted.get());
  ASSERT_TRUE(connector->inputStream());
  ASSERT_TRUE(connector->outputStream());
  writeText(connector->outputStream().get(), "ping");
  EXPECT_EQ(readBytes(serverInput.get(), 4), "ping");
  writeText(serverOutput.get(), "pong");
  EXPECT_EQ(readBytes(connector->inputStream().get(), 4), "pong");
}

}  // namespace

TEST(ZSocketConnector, ConnectsToEachFamilyAndHandsOverTheStreams) {
  for (const auto& [family, host] :
       {std::pair{kZSocketFamilyIPv4, "127.0.0.1"}, std::pair{kZSocketFamilyIPv6, "[::1]"}}) {
    SCOPED_TRACE(host);
    ZSmartPtr<ZSocketEndpoint> endpoint;
    const ZSmartPtr<ZServerSocket> listener = listenOnLoopback(family, &endpoint);
    ASSERT_TRUE(listener);
    const ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
    EXPECT_FALSE(connector->inputStream());
    ASSERT_EQ(connector->connect(hostEndpoint(host, endpoint->port()).get(), nullptr, 10), 0);
    ASSERT_TRUE(connector->socket());
    EXPECT_TRUE(connector->socket()->remoteEndpoint()->isEqual(endpoint.get()));
    expectBytesFlow(connector.get(), listener.get());
  }
}

TEST(ZSocketConnector, ARefusedAddressGivesItsOwnCode) {
  const ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
  EXPECT_EQ(connector->connect(hostEndpoint("127.0.0.1", closedPort(kZSocketFamilyIPv4)).get(), nullptr, 10), -104);
  EXPECT_TRUE(connector->socket()) << "the last attempt's socket stays available";
  EXPECT_FALSE(connector->inputStream());
}

TEST(ZSocketConnector, SocketsComeFromTheCallersFactory) {
  class CountingFactory final : public ZSocketFactory {
   public:
    ZSmartPtr<ZSocket> createSocket(int32_t family) override {
      ++made;
      return withSockets ? ZSocket::createTCP(family) : nullptr;
    }
    bool withSockets = true;
    int made = 0;
  };
  ZSmartPtr<ZSocketEndpoint> endpoint;
  const ZSmartPtr<ZServerSocket> listener = listenOnLoopback(kZSocketFamilyIPv4, &endpoint);
  const ZSmartPtr<CountingFactory> factory(new CountingFactory());
  EXPECT_EQ(ZSocketConnector::create()->connect(hostEndpoint("127.0.0.1", endpoint->port()).get(), factory.get(), 10),
            0);
  EXPECT_EQ(factory->made, 1);

  factory->withSockets = false;
  EXPECT_EQ(ZSocketConnector::create()->connect(hostEndpoint("127.0.0.1", endpoint->port()).get(), factory.get(), 10),
            -1)
      << "a factory that gives no socket fails the attempt";
}

TEST(ZSocketConnector, CancelledOnceIsCancelledForGood) {
  ZSmartPtr<ZSocketEndpoint> endpoint;
  const ZSmartPtr<ZServerSocket> listener = listenOnLoopback(kZSocketFamilyIPv4, &endpoint);
  const ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
  connector->cancel();
  EXPECT_EQ(connector->connect(hostEndpoint("127.0.0.1", endpoint->port()).get(), nullptr, 10), -3);
  EXPECT_EQ(connector->connect(hostEndpoint("127.0.0.1", endpoint->port()).get(), nullptr, 10), -3);
  const ZSmartPtr<ZIOLoop> loop = createIOLoop();
  Outcome outcome;
  EXPECT_EQ(connector->connectAsync(loop.get(), zString("127.0.0.1").get(), endpoint->port(),
                                    outcome.completion().get(), nullptr),
            -3);
}

// --- Through a proxy.

TEST(ZSocketConnector, TunnelsThroughTheProxyClientThatAcceptsTheProxy) {
  FakeProxyServer proxy('Y');
  const ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
  connector->setProxy(proxyInfo("fake", "127.0.0.1", proxy.port(), "alice").get());
  ASSERT_EQ(connector->connect(hostEndpoint("vnc.example", 5900).get(), nullptr, 10), 0);
  EXPECT_EQ(proxy.request(), "CONNECT vnc.example 5900 alice") << "the target is the proxy's to resolve";
  EXPECT_EQ(readLine(connector->inputStream().get()), "target here");
  writeText(connector->outputStream().get(), "hello\n");
  EXPECT_EQ(readLine(connector->inputStream().get()), "hello");
}

TEST(ZSocketConnector, AProxyThatCannotBeUsedFailsWithoutGoingDirect) {
  // The target listens, so a connection that went direct would succeed.
  ZSmartPtr<ZSocketEndpoint> target;
  const ZSmartPtr<ZServerSocket> listener = listenOnLoopback(kZSocketFamilyIPv4, &target);
  FakeProxyServer refusing('N');
  FakeProxyServer failingAuthentication('A');
  struct Case {
    const char* name;
    ZSmartPtr<ZProxyInfo> proxy;
    int32_t expected;
  };
  const Case cases[] = {
      {"a kind no client speaks", proxyInfo("gopher", "127.0.0.1", 1080), -700},
      {"nothing listens at the proxy", proxyInfo("fake", "127.0.0.1", closedPort(kZSocketFamilyIPv4)), -700},
      {"the proxy refuses the target", proxyInfo("fake", "127.0.0.1", refusing.port()), -700},
      {"the proxy's own code passes through", proxyInfo("fake", "127.0.0.1", failingAuthentication.port()), -701},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
    connector->setProxy(c.proxy.get());
    EXPECT_EQ(connector->connect(hostEndpoint("127.0.0.1", target->port()).get(), nullptr, 10), c.expected);
  }
  ZSmartPtr<ZSocket> accepted;
  EXPECT_EQ(listener->acceptWithTimeout(0.2, &accepted), -2) << "no connection reached the target directly";
}

TEST(ZSocketConnector, ACancelDuringTheHandshakeGivesCancelled) {
  // A proxy that accepts and never answers.
  ZSmartPtr<ZSocketEndpoint> endpoint;
  const ZSmartPtr<ZServerSocket> silent = listenOnLoopback(kZSocketFamilyIPv4, &endpoint);
  const ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
  connector->setProxy(proxyInfo("fake", "127.0.0.1", endpoint->port()).get());
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    connector->cancel();
  });
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(connector->connect(hostEndpoint("vnc.example", 5900).get(), nullptr, 10), -3);
  EXPECT_LT(secondsSince(start), 8);
  canceller.join();
}

// --- Asynchronous.

TEST(ZSocketConnector, ConnectsAsynchronouslyOnceForItsLife) {
  ZSmartPtr<ZSocketEndpoint> endpoint;
  const ZSmartPtr<ZServerSocket> listener = listenOnLoopback(kZSocketFamilyIPv4, &endpoint);
  const ZSmartPtr<ZIOLoop> loop = createIOLoop();
  LoopThread running(loop.get());
  const ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
  Outcome outcome;
  ASSERT_EQ(connector->connectAsync(loop.get(), zString("127.0.0.1").get(), endpoint->port(),
                                    outcome.completion().get(), nullptr),
            0);
  ASSERT_TRUE(eventually([&] { return outcome.count() > 0; }, 20));
  EXPECT_EQ(outcome.first(), 0);
  EXPECT_EQ(outcome.thread, running.id());
  ASSERT_TRUE(connector->socket());
  EXPECT_TRUE(connector->socket()->remoteEndpoint()->isEqual(endpoint.get()));
  expectBytesFlow(connector.get(), listener.get());

  Outcome second;
  EXPECT_EQ(connector->connectAsync(loop.get(), zString("127.0.0.1").get(), endpoint->port(), second.completion().get(),
                                    nullptr),
            -1);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(outcome.count(), 1u);
  EXPECT_EQ(second.count(), 0u);
}

TEST(ZSocketConnector, AsynchronousFailuresAreReportedOnce) {
  const ZSmartPtr<ZIOLoop> loop = createIOLoop();
  LoopThread running(loop.get());
  ZSmartPtr<ZSocketEndpoint> target;
  const ZSmartPtr<ZServerSocket> listener = listenOnLoopback(kZSocketFamilyIPv4, &target);
  struct Case {
    const char* name;
    ZSmartPtr<ZProxyInfo> proxy;
    int64_t port;
  };
  const Case cases[] = {
      {"refused, direct", nullptr, closedPort(kZSocketFamilyIPv4)},
      {"nothing listens at the proxy", proxyInfo("fake", "127.0.0.1", closedPort(kZSocketFamilyIPv4)), target->port()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
    connector->setProxy(c.proxy.get());
    Outcome outcome;
    ASSERT_EQ(
        connector->connectAsync(loop.get(), zString("127.0.0.1").get(), c.port, outcome.completion().get(), nullptr),
        0);
    ASSERT_TRUE(eventually([&] { return outcome.count() > 0; }, 20));
    if (c.proxy) {
      EXPECT_EQ(outcome.first(), -700);
    } else {
      EXPECT_LT(outcome.first(), 0);
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(outcome.count(), 1u);
  }

  const ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
  connector->setProxy(proxyInfo("gopher", "127.0.0.1", 1080).get());
  Outcome outcome;
  EXPECT_EQ(connector->connectAsync(loop.get(), zString("127.0.0.1").get(), target->port(), outcome.completion().get(),
                                    nullptr),
            -700)
      << "a proxy no client speaks is not bypassed";
  ZSmartPtr<ZSocket> accepted;
  EXPECT_EQ(listener->acceptWithTimeout(0.2, &accepted), -2) << "nothing reached the target directly";
}

TEST(ZSocketConnector, TunnelsAsynchronously) {
  FakeProxyServer proxy('Y');
  const ZSmartPtr<ZIOLoop> loop = createIOLoop();
  LoopThread running(loop.get());
  const ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
  connector->setProxy(proxyInfo("fake", "127.0.0.1", proxy.port(), "bob").get());
  Outcome outcome;
  ASSERT_EQ(
      connector->connectAsync(loop.get(), zString("rdp.example").get(), 3389, outcome.completion().get(), nullptr), 0);
  ASSERT_TRUE(eventually([&] { return outcome.count() > 0; }, 20));
  EXPECT_EQ(outcome.first(), 0);
  EXPECT_EQ(proxy.request(), "CONNECT rdp.example 3389 bob");
  EXPECT_EQ(readLine(connector->inputStream().get()), "target here");
}

TEST(ZSocketConnector, AWithdrawnAsynchronousConnectReportsNothing) {
  // Withdrawn before the loop has run, so the resolution is still pending.
  ZSmartPtr<ZSocketEndpoint> endpoint;
  const ZSmartPtr<ZServerSocket> listener = listenOnLoopback(kZSocketFamilyIPv4, &endpoint);
  const ZSmartPtr<ZIOLoop> loop = createIOLoop();
  Outcome outcome;
  {
    const ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
    ASSERT_EQ(connector->connectAsync(loop.get(), zString("127.0.0.1").get(), endpoint->port(),
                                      outcome.completion().get(), nullptr),
              0);
    connector->cancelConnectAsync();
  }
  loop->run(0.5);
  EXPECT_EQ(outcome.count(), 0u);
}

// --- Inside a network namespace of the test's own, with its own hosts file
// and resolver configuration (NamespaceTestSupport.h).

// Runs the body in a child inside the namespace; its exit code is the
// number of failures, which it describes on standard error.
void runInNamespace(const std::string& hosts, const std::string& resolvConf, const std::function<int()>& body) {
  namespace_test::runInChild(
      [&] {
        const int setup = namespace_test::enterNamespaceWithNames(hosts, resolvConf);
        return setup != 0 ? setup : body();
      },
      60);
}

int fail(const char* what, int32_t result, double seconds) {
  std::fprintf(stderr, "%s: result %d after %.3f s\n", what, result, seconds);
  return 1;
}

// The order the system gives the name's addresses in, as texts.
std::vector<std::string> addressesOf(const char* host) {
  std::vector<std::string> texts;
  const ZSmartPtr<ZArray> addresses = ZSocketAddressResolverPosix::create()->resolveNow(zString(host).get());
  for (uint64_t index = 0; addresses && index < addresses->count(); ++index)
    texts.push_back(zUTF8(addresses->objectAtIndexAs<ZSocketAddress>(index)->stringValue().get()));
  return texts;
}

using namespace_test::kNoNameServer;

TEST(ZSocketConnectorNamespace, TriesTheNextAddressWhenOneRefuses) {
  runInNamespace("127.0.0.2 two.test\n127.0.0.3 two.test\n", kNoNameServer, [] {
    const std::vector<std::string> order = addressesOf("two.test");
    if (order.size() != 2) return fail("two.test does not resolve to two addresses", 0, 0);
    // Whatever order the system sorts them in, the second one answers.
    const ZSmartPtr<ZSocketEndpoint> answering = ZSocketEndpoint::createWithString(zString(order[1].c_str()).get(), 0);
    const ZSmartPtr<ZServerSocket> listener = answering->createServerSocket(true);
    if (!listener || listener->listen(4) != 0) return fail("no listener", 0, 0);
    const int64_t port = listener->localEndpoint()->port();
    int failures = 0;

    const ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
    Clock::time_point start = Clock::now();
    int32_t result = connector->connect(hostEndpoint("two.test", port).get(), nullptr, 30);
    if (result != 0 || secondsSince(start) > 10 ||
        zUTF8(connector->socket()->remoteEndpoint()->address()->stringValue().get()) != order[1])
      failures += fail("blocking connect past a refusing address", result, secondsSince(start));

    const ZSmartPtr<ZIOLoop> loop = createIOLoop();
    Outcome outcome;
    const ZSmartPtr<ZSocketConnector> asynchronous = ZSocketConnector::create();
    asynchronous->connectAsync(loop.get(), zString("two.test").get(), port, outcome.completion().get(), nullptr);
    start = Clock::now();
    while (outcome.count() == 0 && secondsSince(start) < 20) loop->run(0.05);
    loop->run(0.1);
    if (outcome.count() != 1 || outcome.first() != 0 ||
        zUTF8(asynchronous->socket()->remoteEndpoint()->address()->stringValue().get()) != order[1])
      failures += fail("asynchronous connect past a refusing address", outcome.first(), secondsSince(start));
    return failures;
  });
}

TEST(ZSocketConnectorNamespace, TwoSilentAddressesTimeOutOnceEach) {
  runInNamespace("10.9.0.5 silent.test\n10.9.0.6 silent.test\n", kNoNameServer, [] {
    const ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
    const Clock::time_point start = Clock::now();
    const int32_t result = connector->connect(hostEndpoint("silent.test", 5900).get(), nullptr, 1.0);
    const double elapsed = secondsSince(start);
    return result == -2 && elapsed >= 1.95 && elapsed < 15 ? 0 : fail("two silent addresses", result, elapsed);
  });
}

TEST(ZSocketConnectorNamespace, AsynchronouslyTheFirstAddressToAnswerWins) {
  runInNamespace("10.9.0.5 three.test\n127.0.0.1 three.test\n10.9.0.6 three.test\n", kNoNameServer, [] {
    ZSmartPtr<ZSocketEndpoint> endpoint;
    const ZSmartPtr<ZServerSocket> listener = listenOnLoopback(kZSocketFamilyIPv4, &endpoint);
    if (!listener) return fail("no listener", 0, 0);
    if (addressesOf("three.test").size() != 3) return fail("three.test does not resolve to three addresses", 0, 0);
    const ZSmartPtr<ZIOLoop> loop = createIOLoop();
    Outcome outcome;
    const ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
    connector->connectAsync(loop.get(), zString("three.test").get(), endpoint->port(), outcome.completion().get(),
                            nullptr);
    const Clock::time_point start = Clock::now();
    while (outcome.count() == 0 && secondsSince(start) < 20) loop->run(0.05);
    // The silent attempts were abandoned: nothing more is reported.
    loop->run(0.5);
    if (outcome.count() != 1 || outcome.first() != 0 || !connector->socket()->remoteEndpoint()->isEqual(endpoint.get()))
      return fail("the answering address among silent ones", outcome.first(), secondsSince(start));
    return 0;
  });
}

TEST(ZSocketConnectorNamespace, ANameWithoutAddressesFailsAndThroughAProxyIsAProxyFailure) {
  runInNamespace("", kNoNameServer, [] {
    ZSmartPtr<ZSocketEndpoint> endpoint;
    const ZSmartPtr<ZServerSocket> listener = listenOnLoopback(kZSocketFamilyIPv4, &endpoint);
    int failures = 0;
    int32_t result = ZSocketConnector::create()->connect(hostEndpoint("nowhere.test", 5900).get(), nullptr, 5);
    if (result != -1500) failures += fail("a direct name without addresses", result, 0);

    const ZSmartPtr<ZSocketConnector> proxied = ZSocketConnector::create();
    proxied->setProxy(proxyInfo("fake", "proxy.nowhere.test", 1080).get());
    result = proxied->connect(hostEndpoint("127.0.0.1", endpoint->port()).get(), nullptr, 5);
    if (result != -700) failures += fail("a proxy name without addresses", result, 0);

    const ZSmartPtr<ZIOLoop> loop = createIOLoop();
    for (const bool viaProxy : {false, true}) {
      Outcome outcome;
      const ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
      if (viaProxy) connector->setProxy(proxyInfo("fake", "proxy.nowhere.test", 1080).get());
      connector->connectAsync(loop.get(), zString("nowhere.test").get(), 5900, outcome.completion().get(), nullptr);
      const Clock::time_point start = Clock::now();
      while (outcome.count() == 0 && secondsSince(start) < 20) loop->run(0.05);
      if (outcome.first() != (viaProxy ? -700 : -1500))
        failures += fail(viaProxy ? "asynchronous, proxy name without addresses" : "asynchronous, no addresses",
                         outcome.first(), secondsSince(start));
    }
    return failures;
  });
}

TEST(ZSocketConnectorNamespace, ACancelDuringResolutionEndsItAndEveryLaterConnect) {
  // The name server sits behind the silent end of the veth pair: the lookup
  // waits for an answer that never comes.
  runInNamespace("", "nameserver 10.9.0.5\noptions timeout:20 attempts:1\n", [] {
    const ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
    std::thread canceller([&] {
      std::this_thread::sleep_for(300ms);
      connector->cancel();
    });
    Clock::time_point start = Clock::now();
    int32_t result = connector->connect(hostEndpoint("slow.test", 5900).get(), nullptr, 30);
    double elapsed = secondsSince(start);
    canceller.join();
    int failures = 0;
    if (result != -3 || elapsed > 5) failures += fail("cancel during resolution", result, elapsed);
    start = Clock::now();
    result = connector->connect(hostEndpoint("127.0.0.1", 5900).get(), nullptr, 30);
    elapsed = secondsSince(start);
    if (result != -3 || elapsed > 5) failures += fail("a connect after the cancel", result, elapsed);
    return failures;
  });
}
