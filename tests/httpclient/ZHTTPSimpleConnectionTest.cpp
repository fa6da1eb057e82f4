#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/ZHTTPCookieManager.h"
#include "http/ZHTTPSimpleConnection.h"
#include "tests/httpclient/HTTPClientTestSupport.h"
#include "tests/httpclient/SimpleConnectionTestSupport.h"

namespace {

using http_test::compressed;
using http_test::Recorder;
using http_test::request;

// Where a reply is cut: the server sends what precedes it, waits a moment and
// goes on, so the client sees the bytes arrive in separate pieces.
const std::string kPause = "<pause>";

// Serves each accepted connection its own list of replies, one per request
// head read, then closes it. The last list serves every later connection.
class KeepAliveServer {
 public:
  explicit KeepAliveServer(std::vector<std::vector<std::string>> scripts) : m_scripts(std::move(scripts)) {
    m_listener = http_test::listenOnLoopbackPort(&m_port);
    m_thread = std::thread([this] { serve(); });
  }
  ~KeepAliveServer() {
    shutdown(m_listener, SHUT_RDWR);
    close(m_listener);
    m_thread.join();
    {
      // Connections the client still keeps in its pool end here.
      std::lock_guard lock(m_mutex);
      for (int connection : m_connections) shutdown(connection, SHUT_RDWR);
    }
    for (auto& worker : m_workers) worker.join();
    for (int connection : m_connections) close(connection);
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  int64_t port() const { return m_port; }
  int accepted() const { return m_accepted; }
  int heads() const { return m_heads; }

 private:
  void serve() {
    for (;;) {
      const int connection = accept(m_listener, nullptr, nullptr);
      if (connection < 0) return;
      const int on = 1;
      setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      const size_t index = std::min<size_t>(m_accepted++, m_scripts.size() - 1);
      {
        std::lock_guard lock(m_mutex);
        m_connections.push_back(connection);
      }
      m_workers.emplace_back([this, connection, index] { answer(connection, m_scripts[index]); });
    }
  }
  void answer(int connection, const std::vector<std::string>& replies) {
    for (const std::string& reply : replies) {
      std::string head;
      char byte;
      while (head.find("\r\n\r\n") == std::string::npos && recv(connection, &byte, 1, 0) == 1) head += byte;
      if (head.empty()) break;
      ++m_heads;
      for (size_t at = 0;;) {
        const size_t pause = reply.find(kPause, at);
        const std::string piece = reply.substr(at, pause == std::string::npos ? std::string::npos : pause - at);
        send(connection, piece.data(), piece.size(), MSG_NOSIGNAL);
        if (pause == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        at = pause + kPause.size();
      }
    }
    shutdown(connection, SHUT_WR);
    char byte;
    while (recv(connection, &byte, 1, 0) > 0) {
    }
  }

  std::vector<std::vector<std::string>> m_scripts;
  int m_listener = -1;
  int64_t m_port = 0;
  std::atomic<int> m_accepted{0};
  std::atomic<int> m_heads{0};
  std::thread m_thread;
  std::vector<std::thread> m_workers;
  std::mutex m_mutex;
  std::vector<int> m_connections;
};

class SimpleConnection : public ::testing::Test {
 protected:
  // Runs one exchange to its end and records it.
  void exchange(Recorder& recorder, const std::string& url, bool keepAlive = true, double timeout = 30,
                const char* method = nullptr) {
    auto connection = ZHTTPSimpleConnection::create(request(url, method).get(), keepAlive, m_pool.get());
    connection->setUseProxy(false);
    connection->setTimeout(timeout);
    recorder.listenTo(connection.get());
    connection->start();
    ASSERT_TRUE(recorder.waitDone()) << recorder.trace();
  }
  bool pooled(int64_t port) {
    auto key = ZHTTPConnectionKey::create(zString("http").get(),
                                          ZHostEndpoint::create(zString("127.0.0.1").get(), port).get(), nullptr, true);
    return static_cast<bool>(m_pool->takeConnection(key.get()));
  }

  ZSmartPtr<ZHTTPConnectionManager> m_pool = ZHTTPConnectionManager::create();
};

std::string hex(size_t value) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%zx", value);
  return buffer;
}

struct BodyCase {
  const char* name;
  std::string reply;
  std::string body;
  bool pooled;
};

std::vector<BodyCase> bodyCases() {
  const std::string gzipped = compressed("hello, inflated world", 31);
  const std::string zlibbed = compressed("hello, zlib world", 15);
  return {
      {"ContentLength", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "hello", true},
      {"EmptyBody", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", "", true},
      {"Chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n", "hello",
       true},
      {"ChunkedThenGzip",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n\r\n" + hex(gzipped.size()) +
           "\r\n" + gzipped + "\r\n0\r\n\r\n",
       "hello, inflated world", true},
      {"DeflateIsZLib",
       "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: " + std::to_string(zlibbed.size()) +
           "\r\n\r\n" + zlibbed,
       "hello, zlib world", true},
      // Codings are named in any letter case, and the body's end is the last
      // chunk, not the server's close.
      {"CapitalChunkedIsDecoded", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       "hello", true},
      {"Http10NeverPooled", "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\nhello", "hello",
       false},
      {"ConnectionCloseAnyCase", "HTTP/1.1 200 OK\r\nConnection: ClOsE\r\nContent-Length: 5\r\n\r\nhello", "hello",
       false},
      // The server's close ends the body; that connection is spent.
      {"CloseDelimited", "HTTP/1.1 200 OK\r\n\r\nhello", "hello", false},
  };
}

class SimpleConnectionBodies : public SimpleConnection, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(SimpleConnectionBodies, DeliversBodyAndPoolsOnlyReusableConnections) {
  KeepAliveServer server({{GetParam().reply}});
  Recorder recorder;
  exchange(recorder, server.url("/body"));
  const std::string expected = GetParam().body.empty() ? "socket response finish" : "socket response data finish";
  EXPECT_EQ(recorder.trace(), expected);
  EXPECT_EQ(recorder.body, GetParam().body);
  EXPECT_EQ(pooled(server.port()), GetParam().pooled);
}

INSTANTIATE_TEST_SUITE_P(Bodies, SimpleConnectionBodies, ::testing::ValuesIn(bodyCases()),
                         [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  std::string reply;
  int32_t error;
};

class SimpleConnectionFailures : public SimpleConnection, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SimpleConnectionFailures, CutShortBodyFailsAndIsNotPooled) {
  KeepAliveServer server({{GetParam().reply}});
  Recorder recorder;
  exchange(recorder, server.url("/short"));
  EXPECT_EQ(recorder.events.back(), "fail") << recorder.trace();
  EXPECT_EQ(recorder.error, GetParam().error);
  EXPECT_FALSE(pooled(server.port()));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SimpleConnectionFailures,
    ::testing::Values(FailureCase{"ShortContentLength", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", -103},
                      FailureCase{"HeadCutOff", "HTTP/1.1 200 OK\r\nContent-Le", -103}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(SimpleConnection, TwoRequestsShareOneConnection) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  KeepAliveServer server({{ok, ok}});
  Recorder first, second;
  exchange(first, server.url("/1"));
  exchange(second, server.url("/2"));
  EXPECT_EQ(second.body, "ok");
  EXPECT_EQ(server.accepted(), 1);
}

// Each Set-Cookie field reaches the jar whole, an Expires date's comma and
// all, for the host that answered.
TEST_F(SimpleConnection, EverySetCookieFieldReachesTheJar) {
  KeepAliveServer server(
      {{"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/; Expires=Wed, 09 Jun 2100 10:18:14 GMT\r\n"
        "Set-Cookie: b=2; Path=/\r\nContent-Length: 2\r\n\r\nok"}});
  ZSmartPtr<ZHTTPCookieManager> jar = ZHTTPCookieManager::create();
  auto connection = ZHTTPSimpleConnection::create(request(server.url("/")).get(), true, m_pool.get());
  connection->setUseProxy(false);
  connection->setCookieManager(jar.get());
  Recorder recorder;
  recorder.listenTo(connection.get());
  connection->start();
  ASSERT_TRUE(recorder.waitDone()) << recorder.trace();
  ZSmartPtr<ZHTTPCookie> sent = jar->cookieForHost(zString("127.0.0.1").get(), zString("/").get(), false);
  ASSERT_TRUE(sent);
  EXPECT_EQ(std::string(sent->cookieHeaderValue()->utf8String()), "a=1; b=2");
}

// The request line is complete even for a request made without a method or
// a version; the connection's own fields replace the caller's.
TEST_F(SimpleConnection, SendsACompleteRequestLine) {
  struct Case {
    const char* method;
    const char* version;
    std::string body;
    const char* line;
  };
  for (const Case& c : {Case{nullptr, nullptr, "", "GET /p?q=1 HTTP/1.1\r\n"},
                        Case{"POST", "HTTP/1.1", "12345", "POST /p?q=1 HTTP/1.1\r\n"}}) {
    http_test::ScriptedServer server({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
    ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
    header->setField(zString("Connection").get(), zString("upgrade").get());
    ZSmartPtr<ZData> body = c.body.empty() ? nullptr : ZData::createWithBytes(c.body.data(), c.body.size());
    auto sent = ZHTTPRequest::createWithParts(ZURL::createWithString(zString(server.url("/p?q=1")).get()).get(),
                                              c.method ? zString(c.method).get() : nullptr,
                                              c.version ? zString(c.version).get() : nullptr, header.get(), body.get());
    auto connection = ZHTTPSimpleConnection::create(sent.get(), false, m_pool.get());
    connection->setUseProxy(false);
    Recorder recorder;
    recorder.listenTo(connection.get());
    connection->start();
    ASSERT_TRUE(recorder.waitDone()) << recorder.trace();
    EXPECT_EQ(recorder.body, "ok");
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string head = server.requests()[0];
    EXPECT_EQ(head.substr(0, head.find("\r\n") + 2), c.line);
    EXPECT_NE(head.find("\r\nConnection: Close\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("upgrade"), std::string::npos) << head;
    EXPECT_EQ(server.bodies()[0], c.body);
  }
}

TEST_F(SimpleConnection, WithoutKeepAliveNothingIsPooled) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  KeepAliveServer server({{ok, ok}});
  Recorder recorder;
  exchange(recorder, server.url("/1"), false);
  EXPECT_EQ(recorder.body, "ok");
  EXPECT_FALSE(pooled(server.port()));
}

TEST_F(SimpleConnection, StalePooledConnectionIsReplacedWhenNothingArrived) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  // The server closes the first connection after one answer.
  KeepAliveServer server({{ok}, {ok}});
  Recorder first, second;
  exchange(first, server.url("/1"));
  exchange(second, server.url("/2"));
  EXPECT_EQ(second.trace(), "socket response data finish");
  EXPECT_EQ(server.accepted(), 2);
}

TEST_F(SimpleConnection, PooledConnectionIsNotRetriedOnceAnswerBytesArrived) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  KeepAliveServer server({{ok, "HTTP/1.1 200 O"}, {ok}});
  Recorder first, second;
  exchange(first, server.url("/1"));
  exchange(second, server.url("/2"));
  EXPECT_EQ(second.trace(), "fail");
  EXPECT_EQ(second.error, -103);
  // The server may have acted on the request: it is not sent again.
  EXPECT_EQ(server.accepted(), 1);
  EXPECT_EQ(server.heads(), 2);
}

// Bytes the parser refused came all the same: the server may have acted on
// the request, so it is not sent again.
TEST_F(SimpleConnection, PooledConnectionIsNotRetriedAfterRefusedAnswerBytes) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  KeepAliveServer server({{ok + "bogus\r\n", ""}, {ok}});
  Recorder first, second;
  exchange(first, server.url("/1"));
  exchange(second, server.url("/2"));
  EXPECT_EQ(first.body, "ok");
  EXPECT_EQ(second.trace(), "fail");
  EXPECT_EQ(second.error, -1);
  EXPECT_EQ(server.accepted(), 1);
}

struct SplitCase {
  const char* name;
  // The answer to the first request; it may carry the second answer too.
  std::string first;
  std::string second;
  std::string firstBody;
  std::string secondBody;
  const char* firstMethod = nullptr;
};

std::vector<SplitCase> splitCases() {
  const std::string hello = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
  const std::string world = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nworld";
  const std::string gzipped = compressed("world, inflated", 31);
  const std::string gzipHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n\r\n";
  return {
      {"HeadAndBodyInOneSegment", hello, world, "hello", "world"},
      {"BothAnswersInOneSegment", hello + world, "", "hello", "world"},
      {"HeadCutInsideItsEmptyLine", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r" + kPause + "\nhel" + kPause + "lo",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r" + kPause + "\nwor\r\n2\r\nld\r\n0\r" + kPause +
           "\n\r\n",
       "hello", "world"},
      {"SecondAnswerBeginsWithTheFirstsBody",
       "HTTP/1.1 200 OK\r\nContent-Len" + kPause + "gth: 5\r\n\r\nhelloHTTP/1.1 200 OK\r\nCont",
       "ent-Length: 5\r\n\r" + kPause + "\nworld", "hello", "world"},
      {"ChunkedGzipThenEmptyBody",
       gzipHead + hex(gzipped.size()) + "\r\n" + gzipped.substr(0, 5) + kPause + gzipped.substr(5) + "\r\n0\r\n" +
           kPause + "\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
       "", "world, inflated", ""},
      // Answers that never carry a body, whatever their fields announce: the
      // next answer follows the head at once.
      {"NoContentWithoutLength", "HTTP/1.1 204 No Content\r\n\r\n", world, "", "world"},
      {"NotModifiedWithTheLengthOfTheEntity", "HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n", world, "",
       "world"},
      {"AnswerToHead", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", world, "", "world", "HEAD"},
      // An interim answer is not the answer: the final one follows it.
      {"InterimAnswerFirst", "HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n" + hello, world, "hello", "world"},
  };
}

class SimpleConnectionSplits : public SimpleConnection, public ::testing::WithParamInterface<SplitCase> {};

// Two exchanges on one kept connection, however the server's bytes are cut:
// each gets its own answer whole, bytes that came early wait for the next
// exchange, and the connection is kept.
TEST_P(SimpleConnectionSplits, TwoAnswersOnOneConnectionWhereverTheBytesBreak) {
  const SplitCase& c = GetParam();
  KeepAliveServer server({{c.first, c.second}});
  Recorder first, second;
  exchange(first, server.url("/1"), true, 30, c.firstMethod);
  exchange(second, server.url("/2"));
  EXPECT_EQ(first.trace(), c.firstBody.empty() ? "socket response finish" : "socket response data finish");
  EXPECT_EQ(first.body, c.firstBody);
  EXPECT_EQ(second.trace(), c.secondBody.empty() ? "socket response finish" : "socket response data finish");
  EXPECT_EQ(second.body, c.secondBody);
  // An answer that came early may finish the second exchange before the
  // server has even read its request: only the one connection is checked.
  EXPECT_EQ(server.accepted(), 1);
  EXPECT_TRUE(pooled(server.port()));
}

INSTANTIATE_TEST_SUITE_P(Splits, SimpleConnectionSplits, ::testing::ValuesIn(splitCases()),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// A reply that promises ten bytes of body and sends two. A std::string, not a
// literal: two literals in braces could also be read as an iterator range.
const std::string kTwoOfTenBytes = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhe";

TEST_F(SimpleConnection, SlowBodyTimesOut) {
  KeepAliveServer server({{kTwoOfTenBytes, ""}});
  Recorder recorder;
  exchange(recorder, server.url("/slow"), true, 0.5);
  EXPECT_EQ(recorder.events.back(), "fail");
  EXPECT_EQ(recorder.error, -102);
}

TEST_F(SimpleConnection, CancelWhileWaitingEndsWithoutEvents) {
  // Reads the head, then says nothing until the client goes.
  KeepAliveServer server({{kTwoOfTenBytes, ""}});
  Recorder recorder;
  auto connection = ZHTTPSimpleConnection::create(request(server.url("/hang")).get(), true, m_pool.get());
  connection->setUseProxy(false);
  recorder.listenTo(connection.get());
  connection->start();
  {
    std::unique_lock lock(recorder.mutex);
    ASSERT_TRUE(recorder.changed.wait_for(
        lock, std::chrono::seconds(60), [&] { return !recorder.events.empty() && recorder.events.back() == "data"; }));
  }
  connection->cancel();
  // The worker ends on its own; give it the time it would need to misreport.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(recorder.trace(), "socket response data");
  EXPECT_FALSE(pooled(server.port()));
}

// A scheme's letter case does not matter: an "https" URL written in capitals
// (as a redirect may name it) still goes over TLS, never in the clear.
TEST_F(SimpleConnection, HttpsInAnyLetterCaseIsSentOverTLS) {
  for (const char* scheme : {"HTTPS", "Https"}) {
    SCOPED_TRACE(scheme);
    http_test::ScriptedServer server({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
    ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
    header->setField(zString("Authorization").get(), zString("Basic dXNlcjpzZWNyZXQ=").get());
    // The port is explicit: "http://127.0.0.1:port/secret" with the scheme replaced.
    const std::string url = scheme + server.url("/secret").substr(4);
    auto connection =
        ZHTTPSimpleConnection::create(request(url, "GET", nullptr, header.get()).get(), false, m_pool.get());
    connection->setUseProxy(false);
    // The plain server never answers a TLS handshake.
    connection->setTimeout(1);
    Recorder recorder;
    recorder.listenTo(connection.get());
    connection->start();
    ASSERT_TRUE(recorder.waitDone()) << recorder.trace();
    EXPECT_EQ(recorder.trace(), "fail");
    for (int wait = 0; wait < 500 && server.requests().empty(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string sent = server.requests()[0];
    ASSERT_FALSE(sent.empty());
    // A TLS handshake record, not a request line.
    EXPECT_EQ(static_cast<unsigned char>(sent[0]), 0x16) << sent;
    EXPECT_EQ(sent.find("Authorization"), std::string::npos) << sent;
  }
}

// With a bound set, the body the data event carries stops there, counted
// after inflating; without one every byte is passed on.
TEST_F(SimpleConnection, BoundedBodyFailsPastTheBound) {
  for (const http_test::BoundCase& c : http_test::boundCases()) {
    SCOPED_TRACE(c.name);
    http_test::ScriptedServer server({c.reply});
    auto connection = ZHTTPSimpleConnection::create(request(server.url("/")).get(), false, m_pool.get());
    connection->setUseProxy(false);
    connection->setMaximumBodyLength(http_test::kBodyBound);
    Recorder recorder;
    recorder.listenTo(connection.get());
    http_test::HeapWatch heap;
    connection->m_dataListeners.addSelector(&heap, [&](ZHTTPSimpleConnection*, ZData*) { heap.sample(); });
    connection->start();
    ASSERT_TRUE(recorder.waitDone()) << recorder.trace();
    if (c.result == 0) {
      EXPECT_EQ(recorder.trace(), "socket response data finish");
      EXPECT_EQ(recorder.body, c.body);
    } else {
      EXPECT_EQ(recorder.events.back(), "fail");
      EXPECT_EQ(recorder.error, c.result);
      EXPECT_LE(recorder.body.size(), http_test::kBodyBound);
    }
    EXPECT_LT(heap.peak, http_test::kBoundSlack);
  }
}

TEST_F(SimpleConnection, UnboundedBodyArrivesWhole) {
  constexpr size_t kSize = 32u << 20;
  http_test::ScriptedServer server({http_test::gzipReply(http_test::gzipBomb(kSize))});
  auto connection = ZHTTPSimpleConnection::create(request(server.url("/")).get(), false, m_pool.get());
  connection->setUseProxy(false);
  Recorder recorder;
  recorder.listenTo(connection.get());
  connection->m_dataListeners.removeTarget(&recorder);
  uint64_t received = 0;
  connection->m_dataListeners.addSelector(&received,
                                          [&](ZHTTPSimpleConnection*, ZData* data) { received += data->length(); });
  connection->start();
  ASSERT_TRUE(recorder.waitDone()) << recorder.trace();
  EXPECT_EQ(recorder.trace(), "socket response finish");
  EXPECT_EQ(received, kSize);
}

TEST_F(SimpleConnection, UrlWithoutHostFails) {
  auto connection = ZHTTPSimpleConnection::create(request("file:///tmp/x").get(), true, m_pool.get());
  ASSERT_TRUE(connection);
  Recorder recorder;
  recorder.listenTo(connection.get());
  connection->start();
  ASSERT_TRUE(recorder.waitDone());
  EXPECT_EQ(recorder.trace(), "fail");
  EXPECT_EQ(recorder.error, -1);
}

}  // namespace
