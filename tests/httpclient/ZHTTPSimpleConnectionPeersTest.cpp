// The one-exchange connection against real servers on loopback: nginx over
// HTTP and HTTPS with the test CA (keep-alive judged by nginx's own log of
// connection numbers), tinyproxy, microsocks and dante as the process's
// proxies, and cancels while connecting and while waiting for the answer.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "http/ZHTTPSimpleConnection.h"
#include "network/ZProxyInfo.h"
#include "network/ZProxySettings.h"
#include "network/ZProxySettingsCustom.h"
#include "security/ZSSLStream.h"
#include "tests/foundation/TemporaryFolder.h"
#include "tests/http/ProxyTestSupport.h"
#include "tests/httpclient/HTTPClientTestSupport.h"
#include "tests/httpclient/SimpleConnectionTestSupport.h"
#include "tests/tls/TrustedTestCA.h"

namespace {

using http_test::Recorder;
using http_test::request;

struct Options {
  bool keepAlive = true;
  bool validates = true;
  bool useProxy = true;
};

// Waits up to a minute until the condition holds; false when it never did.
template <class Condition>
bool eventually(Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class SimpleConnectionPeers : public http_test::NginxSuite {
 protected:
  ZSmartPtr<ZHTTPSimpleConnection> connection(const std::string& url, Options options = {}) {
    auto made = ZHTTPSimpleConnection::create(request(url).get(), options.keepAlive, m_pool.get());
    made->setValidatesCertificate(options.validates);
    made->setUseProxy(options.useProxy);
    return made;
  }
  // Runs one exchange on the test's pool to its end.
  void exchange(Recorder& recorder, const std::string& url, Options options = {}) {
    auto made = connection(url, options);
    recorder.listenTo(made.get());
    made->start();
    ASSERT_TRUE(recorder.waitDone()) << url << ": " << recorder.trace();
  }
  bool pooled(const char* scheme, const char* host, int64_t port, bool validates = true) {
    auto key = ZHTTPConnectionKey::create(zString(scheme).get(), ZHostEndpoint::create(zString(host).get(), port).get(),
                                          nullptr, validates);
    return static_cast<bool>(m_pool->takeConnection(key.get()));
  }
  // A path to nginx's small text file that no other request of the run uses,
  // so that its line in nginx's log is found again.
  static std::string uniquePath(const std::string& tag) {
    static std::atomic<int> counter{0};
    return "/hello.txt?" + tag + "-" + std::to_string(++counter);
  }

  ZSmartPtr<ZHTTPConnectionManager> m_pool = ZHTTPConnectionManager::create();
};

// nginx compresses the text and sends it chunked; the pooled connection is
// left at the start of the next answer.
TEST_F(SimpleConnectionPeers, CompressedChunkedAnswersKeepTheConnectionUsable) {
  for (const char* path : {"/big.txt", "/chunked.txt", "/hello.txt", "/missing"}) {
    Recorder recorder;
    exchange(recorder, s_nginx->url(path));
    EXPECT_EQ(recorder.events.back(), "finish") << path << ": " << recorder.trace();
    EXPECT_EQ(recorder.status, std::string(path) == "/missing" ? 404 : 200) << path << s_nginx->errorLog();
  }
  Recorder big;
  exchange(big, s_nginx->url("/big.txt"));
  EXPECT_EQ(big.status, 200);
  EXPECT_TRUE(big.body == s_nginx->bigText()) << "a body of " << big.body.size() << " bytes";
}

struct KeepAliveCase {
  const char* name;
  bool tls;
  bool keepAlive;
};

class SimpleConnectionKeepAlive : public SimpleConnectionPeers, public ::testing::WithParamInterface<KeepAliveCase> {};

// Judged from nginx's side: the number of the TCP connection that served
// each request, and the how-manieth request on it that was.
TEST_P(SimpleConnectionKeepAlive, SequentialRequestsShareOneConnectionOnlyWithKeepAlive) {
  tls_test::TrustTestCA trust;
  const KeepAliveCase& c = GetParam();
  const std::string first = uniquePath(c.name), second = uniquePath(c.name);
  Recorder one, two;
  exchange(one, c.tls ? s_nginx->tlsURL(first) : s_nginx->url(first), {.keepAlive = c.keepAlive});
  exchange(two, c.tls ? s_nginx->tlsURL(second) : s_nginx->url(second), {.keepAlive = c.keepAlive});
  EXPECT_EQ(one.body, "hello world\n") << one.trace();
  EXPECT_EQ(two.body, "hello world\n") << two.trace();
  const http_test::LoggedRequest a = s_nginx->logged(first), b = s_nginx->logged(second);
  ASSERT_NE(a.connection, -1);
  ASSERT_NE(b.connection, -1);
  EXPECT_EQ(a.number, 1);
  if (c.keepAlive) {
    EXPECT_EQ(b.connection, a.connection);
    EXPECT_EQ(b.number, 2);
  } else {
    EXPECT_NE(b.connection, a.connection);
    EXPECT_EQ(b.number, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    KeepAlive, SimpleConnectionKeepAlive,
    ::testing::Values(KeepAliveCase{"PlainKept", false, true}, KeepAliveCase{"PlainNotKept", false, false},
                      KeepAliveCase{"TLSKept", true, true}, KeepAliveCase{"TLSNotKept", true, false}),
    [](const ::testing::TestParamInfo<KeepAliveCase>& info) { return std::string(info.param.name); });

struct TLSCase {
  const char* name;
  bool wrongName;
  bool trustCA;
  bool validates;
  int32_t error;
};

class SimpleConnectionTLS : public SimpleConnectionPeers, public ::testing::WithParamInterface<TLSCase> {};

TEST_P(SimpleConnectionTLS, ChecksTheServerCertificateUnlessToldNotTo) {
  const TLSCase& c = GetParam();
  std::unique_ptr<tls_test::TrustTestCA> trust;
  if (c.trustCA) trust = std::make_unique<tls_test::TrustTestCA>();
  const std::string url = c.wrongName ? s_nginx->wrongNameURL("/hello.txt") : s_nginx->tlsURL("/hello.txt");
  Recorder recorder;
  exchange(recorder, url, {.validates = c.validates});
  if (c.error == 0) {
    EXPECT_EQ(recorder.trace(), "socket response data finish");
    EXPECT_EQ(recorder.body, "hello world\n");
    // Kept under its own kind of checking.
    EXPECT_FALSE(pooled("https", "localhost", s_nginx->tlsPort(), !c.validates));
  } else {
    // Nothing of the server's answer is passed on.
    EXPECT_EQ(recorder.trace(), "fail");
    EXPECT_EQ(recorder.error, c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Certificates, SimpleConnectionTLS,
                         ::testing::Values(TLSCase{"TrustedCA", false, true, true, 0},
                                           TLSCase{"UntrustedCA", false, false, true, kZSSLErrorChainNotVerified},
                                           TLSCase{"WrongHostName", true, true, true, kZSSLErrorNoAltNameMatch},
                                           TLSCase{"UntrustedCANotChecked", false, false, false, 0},
                                           TLSCase{"WrongHostNameNotChecked", true, false, false, 0}),
                         [](const ::testing::TestParamInfo<TLSCase>& info) { return std::string(info.param.name); });

TEST_F(SimpleConnectionPeers, PoolNeverGivesAnUncheckedConnectionToACheckingRequest) {
  const std::string unchecked = uniquePath("unchecked");
  Recorder loose;
  exchange(loose, s_nginx->tlsURL(unchecked), {.validates = false});
  ASSERT_EQ(loose.trace(), "socket response data finish");

  // The test CA is not trusted: had the checking request taken the pooled
  // connection, it would have got through.
  Recorder refused;
  exchange(refused, s_nginx->tlsURL(uniquePath("refused")));
  EXPECT_EQ(refused.trace(), "fail");
  EXPECT_EQ(refused.error, kZSSLErrorChainNotVerified);

  tls_test::TrustTestCA trust;
  const std::string checked = uniquePath("checked"), checkedAgain = uniquePath("checked"),
                    uncheckedAgain = uniquePath("unchecked");
  Recorder strict, strictAgain, looseAgain;
  exchange(strict, s_nginx->tlsURL(checked));
  exchange(strictAgain, s_nginx->tlsURL(checkedAgain));
  exchange(looseAgain, s_nginx->tlsURL(uncheckedAgain), {.validates = false});
  EXPECT_EQ(strictAgain.body, "hello world\n");
  EXPECT_EQ(looseAgain.body, "hello world\n");
  const long looseConnection = s_nginx->logged(unchecked).connection;
  const long strictConnection = s_nginx->logged(checked).connection;
  ASSERT_NE(looseConnection, -1);
  ASSERT_NE(strictConnection, -1);
  EXPECT_NE(strictConnection, looseConnection);
  EXPECT_EQ(s_nginx->logged(checkedAgain).connection, strictConnection);
  EXPECT_EQ(s_nginx->logged(uncheckedAgain).connection, looseConnection);
}

// A listener that cancels on the response must not leave its half-read
// connection in the pool.
TEST_F(SimpleConnectionPeers, CancelFromTheResponseListenerKeepsNothing) {
  auto made = connection(s_nginx->url("/big.txt"));
  Recorder recorder;
  recorder.listenTo(made.get());
  made->m_responseListeners.addSelector(
      &recorder, [](ZHTTPSimpleConnection* connection, ZHTTPResponse*) { connection->cancel(); });
  made->start();
  ASSERT_TRUE(eventually([&] { return made->retainCount() == 1; })) << "the worker did not end";
  EXPECT_EQ(recorder.trace(), "socket response");
  EXPECT_FALSE(pooled("http", "127.0.0.1", s_nginx->port()));
}

// Proxies of the process's settings.

enum class ProxyKind { tinyproxy, microsocks, dante };

// tinyproxy logs each request line it is sent.
class LoggingTinyproxy : public proxy_test::Tinyproxy {
 public:
  std::string log() const { return file_test::readFile(folder().path("tinyproxy.log")); }
};

struct ProxyCase {
  const char* name;
  ProxyKind kind;
  bool tls;
};

class SimpleConnectionProxies : public SimpleConnectionPeers, public ::testing::WithParamInterface<ProxyCase> {
 protected:
  void SetUp() override {
    SimpleConnectionPeers::SetUp();
    switch (GetParam().kind) {
      case ProxyKind::tinyproxy:
        if (proxy_test::Tinyproxy::program().empty()) GTEST_SKIP() << "tinyproxy is not installed";
        m_proxy = std::make_unique<LoggingTinyproxy>();
        break;
      case ProxyKind::microsocks:
        if (proxy_test::Microsocks::program().empty()) GTEST_SKIP() << "microsocks is not installed";
        m_proxy = std::make_unique<proxy_test::Microsocks>("calyra", "secret12");
        break;
      case ProxyKind::dante:
        if (proxy_test::Dante::program().empty()) GTEST_SKIP() << "danted is not installed";
        m_proxy = std::make_unique<proxy_test::Dante>();
        break;
    }
    ASSERT_TRUE(m_proxy->start()) << m_proxy->output();
    const ZSmartPtr<ZString> host = zString("127.0.0.1");
    ZSmartPtr<ZProxySettingsCustom> settings = ZProxySettingsCustom::create();
    if (GetParam().kind == ProxyKind::tinyproxy) {
      // Plain requests go to the proxy in absolute form, TLS through a tunnel.
      settings->addProxy(
          ZProxyInfo::create(zString("http").get(), host.get(), m_proxy->port(), nullptr, nullptr).get());
      settings->addProxy(
          ZProxyInfo::create(zString("https").get(), host.get(), m_proxy->port(), nullptr, nullptr).get());
    } else if (GetParam().kind == ProxyKind::microsocks) {
      settings->addProxy(ZProxyInfo::create(zString("socks5").get(), host.get(), m_proxy->port(),
                                            zString("calyra").get(), zString("secret12").get())
                             .get());
    } else {
      settings->addProxy(
          ZProxyInfo::create(zString("socks").get(), host.get(), m_proxy->port(), nullptr, nullptr).get());
    }
    ZProxySettings::setCurrent(settings.get());
  }

  std::string url(const std::string& path) const { return GetParam().tls ? s_nginx->tlsURL(path) : s_nginx->url(path); }
  std::unique_ptr<proxy_test::LoopbackDaemon> m_proxy;
};

TEST_P(SimpleConnectionProxies, RequestsTakeTheProxyUnlessToldNotTo) {
  tls_test::TrustTestCA trust;
  const ProxyCase& c = GetParam();
  const std::string first = uniquePath(c.name), second = uniquePath(c.name), direct = uniquePath(c.name);
  Recorder one, two;
  exchange(one, url(first));
  EXPECT_EQ(one.trace(), "socket response data finish");
  EXPECT_EQ(one.body, "hello world\n");
  exchange(two, url(second));
  EXPECT_EQ(two.body, "hello world\n") << two.trace();

  if (c.kind == ProxyKind::tinyproxy) {
    const std::string log = static_cast<LoggingTinyproxy*>(m_proxy.get())->log();
    if (c.tls) {
      EXPECT_NE(log.find("CONNECT localhost:" + std::to_string(s_nginx->tlsPort()) + " HTTP/1.1"), std::string::npos)
          << log;
    } else {
      EXPECT_NE(log.find("GET http://127.0.0.1:" + std::to_string(s_nginx->port()) + first + " HTTP/1.1"),
                std::string::npos)
          << log;
    }
  }
  // A tunnel carries the second request on the first one's connection.
  const http_test::LoggedRequest a = s_nginx->logged(first), b = s_nginx->logged(second);
  ASSERT_NE(a.connection, -1);
  if (c.tls || c.kind != ProxyKind::tinyproxy) {
    EXPECT_EQ(b.connection, a.connection);
  }

  // With the proxy gone, only a request told to go direct gets through.
  m_proxy->stop();
  Recorder proxied, straight;
  exchange(proxied, url(uniquePath(c.name)), {.keepAlive = false});
  EXPECT_EQ(proxied.trace(), "fail");
  EXPECT_EQ(proxied.error, -700);
  exchange(straight, url(direct), {.useProxy = false});
  EXPECT_EQ(straight.trace(), "socket response data finish");
  EXPECT_NE(s_nginx->logged(direct).connection, a.connection);
}

INSTANTIATE_TEST_SUITE_P(Proxies, SimpleConnectionProxies,
                         ::testing::Values(ProxyCase{"TinyproxyPlain", ProxyKind::tinyproxy, false},
                                           ProxyCase{"TinyproxyTLS", ProxyKind::tinyproxy, true},
                                           ProxyCase{"MicrosocksPlain", ProxyKind::microsocks, false},
                                           ProxyCase{"MicrosocksTLS", ProxyKind::microsocks, true},
                                           ProxyCase{"DantePlain", ProxyKind::dante, false},
                                           ProxyCase{"DanteTLS", ProxyKind::dante, true}),
                         [](const ::testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

// Cancels while the worker blocks.

// Accepts one connection and never answers; tells what arrived and whether
// the client has let go.
class SilentServer {
 public:
  SilentServer() {
    m_listener = http_test::listenOnLoopbackPort(&m_port);
    m_thread = std::thread([this] { serve(); });
  }
  ~SilentServer() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
      if (m_connection >= 0) shutdown(m_connection, SHUT_RDWR);
    }
    shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    close(m_listener);
    if (m_connection >= 0) close(m_connection);
  }

  int64_t port() const { return m_port; }
  // Waits up to a minute until the condition holds for the bytes received so
  // far and whether the client closed.
  template <class Condition>
  bool waitFor(Condition condition) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return condition(m_received, m_closed); });
  }

 private:
  void serve() {
    const int connection = accept(m_listener, nullptr, nullptr);
    if (connection < 0) return;
    {
      std::lock_guard lock(m_mutex);
      m_connection = connection;
      if (m_stopping) shutdown(connection, SHUT_RDWR);
    }
    char buffer[4096];
    for (;;) {
      const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
      std::lock_guard lock(m_mutex);
      if (count <= 0) {
        m_closed = true;
        m_changed.notify_all();
        return;
      }
      m_received.append(buffer, count);
      m_changed.notify_all();
    }
  }

  int m_listener = -1;
  int64_t m_port = 0;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_connection = -1;
  bool m_stopping = false;
  std::string m_received;
  bool m_closed = false;
  std::thread m_thread;
};

enum class Phase { connect, handshake, head };

struct CancelCase {
  const char* name;
  Phase phase;
};

// A peer that keeps the exchange waiting in the phase: a connect nobody
// answers, a TLS handshake nobody answers, or a request nobody answers.
struct BlockingPeer {
  std::unique_ptr<http_test::FullBacklog> backlog;
  std::unique_ptr<SilentServer> silent;
  std::string url;

  explicit BlockingPeer(Phase phase) {
    if (phase == Phase::connect) {
      backlog = std::make_unique<http_test::FullBacklog>();
      url = "http://127.0.0.1:" + std::to_string(backlog->port()) + "/";
    } else {
      silent = std::make_unique<SilentServer>();
      url = std::string(phase == Phase::handshake ? "https" : "http") +
            "://127.0.0.1:" + std::to_string(silent->port()) + "/";
    }
  }
};

class SimpleConnectionCancel : public SimpleConnectionPeers, public ::testing::WithParamInterface<CancelCase> {};

// The connection's own time-out is an hour: only the cancel can end the
// worker within the wait.
TEST_P(SimpleConnectionCancel, EndsTheWorkerWithoutAnotherEvent) {
  const Phase phase = GetParam().phase;
  BlockingPeer peer(phase);
  auto made = connection(peer.url);
  made->setTimeout(3600);
  Recorder recorder;
  recorder.listenTo(made.get());
  made->start();

  switch (phase) {
    case Phase::connect: ASSERT_TRUE(eventually([&] { return peer.backlog->clientWaiting(); })); break;
    case Phase::handshake:
      ASSERT_TRUE(peer.silent->waitFor([](const std::string& received, bool) { return !received.empty(); }));
      break;
    case Phase::head:
      ASSERT_TRUE(peer.silent->waitFor(
          [](const std::string& received, bool) { return received.find("\r\n\r\n") != std::string::npos; }));
      break;
  }
  made->cancel();
  ASSERT_TRUE(eventually([&] { return made->retainCount() == 1; })) << "the worker did not end";
  EXPECT_EQ(recorder.trace(), "");
  if (peer.silent) {
    EXPECT_TRUE(peer.silent->waitFor([](const std::string&, bool closed) { return closed; }));
  }
  if (peer.backlog) {
    EXPECT_FALSE(peer.backlog->clientWaiting());
  }
}

class SimpleConnectionTimeout : public SimpleConnectionPeers, public ::testing::WithParamInterface<CancelCase> {};

// Without a cancel, the connection's time-out ends every wait with the
// failed event.
TEST_P(SimpleConnectionTimeout, EndsTheWaitWithTheFailedEvent) {
  BlockingPeer peer(GetParam().phase);
  auto made = connection(peer.url);
  made->setTimeout(1);
  Recorder recorder;
  recorder.listenTo(made.get());
  made->start();
  const bool ended = recorder.waitDone(30);
  // The worker goes before the test's recorder and peers do.
  made->cancel();
  ASSERT_TRUE(eventually([&] { return made->retainCount() == 1; })) << "the worker did not end";
  EXPECT_TRUE(ended) << "still waiting after 30 seconds";
  EXPECT_EQ(recorder.trace(), "fail");
  EXPECT_LT(recorder.error, 0);
}

INSTANTIATE_TEST_SUITE_P(Phases, SimpleConnectionTimeout,
                         ::testing::Values(CancelCase{"Connect", Phase::connect},
                                           CancelCase{"TLSHandshake", Phase::handshake},
                                           CancelCase{"Head", Phase::head}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Phases, SimpleConnectionCancel,
                         ::testing::Values(CancelCase{"Connect", Phase::connect},
                                           CancelCase{"TLSHandshake", Phase::handshake},
                                           CancelCase{"Head", Phase::head}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

}  // namespace
