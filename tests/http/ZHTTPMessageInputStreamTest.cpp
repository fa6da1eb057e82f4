// The message input stream over a scripted source on a run loop turned by
// hand: what the head listeners hear, which bytes the stream keeps and hands
// out, the body phase, and cancel.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "http/ZHTTPMessageInputStream.h"
#include "tests/foundation/StreamTestSupport.h"
#include "tests/http/HTTPTestSupport.h"

namespace {

using http_test::text;

const std::string kProxyHead = "HTTP/1.0 200 Connection established\r\nProxy-agent: test\r\n\r\n";
const std::string kTunnel = std::string("\x00\x01tunnel\r\n\r\nGET", 15);

class Listener : public ZObject {
 public:
  static constexpr char kClassName[] = "MessageStreamListener";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Listener, ZObject>(this, name); }

  void head(ZHTTPMessageInputStream* stream, int32_t result) {
    heads.push_back(result);
    if (result == 0) {
      ZSmartPtr<ZHTTPResponse> response = stream->response();
      headStatuses.push_back(response ? response->statusCode() : -1);
    }
  }
  void message(ZHTTPMessageInputStream*, int32_t result) { messages.push_back(result); }

  std::vector<int32_t> heads;
  std::vector<int32_t> headStatuses;
  std::vector<int32_t> messages;
};

class MessageInputStreamTest : public ::testing::Test {
 protected:
  void open(std::vector<ScriptedRead> reads, bool requests = false) {
    m_source = ScriptedInputStream::create(std::move(reads));
    m_stream = ZHTTPMessageInputStream::create(m_source.get(), requests);
    m_stream->headListeners().addMethod(m_listener.get(), &Listener::head);
    m_stream->messageListeners().addMethod(m_listener.get(), &Listener::message);
  }
  void startAndTurn(int turns = 4) {
    m_stream->start(m_loop.get());
    m_loop->turns(turns);
  }
  void TearDown() override {
    if (m_stream) m_stream->stop();
  }

  // Everything the stream hands out now, in reads of at most `piece` bytes.
  std::string available(uint64_t piece = 4096) {
    std::string bytes;
    std::vector<char> buffer(piece);
    for (;;) {
      uint64_t count = 0;
      if (m_stream->read(buffer.data(), buffer.size(), &count) != 0 || count == 0) return bytes;
      bytes.append(buffer.data(), count);
    }
  }

  ZSmartPtr<ScriptedRunLoop> m_loop = ScriptedRunLoop::create();
  ZSmartPtr<Listener> m_listener = zNew<Listener>();
  ZSmartPtr<ScriptedInputStream> m_source;
  ZSmartPtr<ZHTTPMessageInputStream> m_stream;
};

TEST_F(MessageInputStreamTest, HeadAndTunnelBytesInOneReadKeepTheTunnelBytesForTheFirstRead) {
  open({{0, kProxyHead + kTunnel}});
  startAndTurn();
  EXPECT_EQ(m_listener->heads, (std::vector<int32_t>{0}));
  EXPECT_EQ(m_listener->headStatuses, (std::vector<int32_t>{200}));
  EXPECT_EQ(available(), kTunnel);
  // Nothing was read past the one read that carried the head.
  m_source->arrive({0, "more"});
  EXPECT_EQ(available(), "more");
}

TEST_F(MessageInputStreamTest, ResponseOfTheHeadIsTheSameObjectOnEveryCall) {
  open({{0, kProxyHead + kTunnel}});
  EXPECT_FALSE(m_stream->response());
  startAndTurn();
  ZSmartPtr<ZHTTPResponse> response = m_stream->response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->statusCode(), 200);
  EXPECT_EQ(text(response->reasonPhrase().get()), "Connection established");
  EXPECT_EQ(text(response->version().get()), "HTTP/1.0");
  EXPECT_EQ(text(response->header()->valueForField("proxy-agent").get()), "test");
  EXPECT_EQ(m_stream->response().get(), response.get());
}

TEST_F(MessageInputStreamTest, HeadSplitAnywhereLosesAndDoublesNothing) {
  const std::string wire = kProxyHead + kTunnel;
  for (size_t split = 1; split < wire.size(); ++split) {
    SCOPED_TRACE(split);
    m_listener = zNew<Listener>();
    open({{0, wire.substr(0, split)}, {0, wire.substr(split)}});
    startAndTurn(6);
    EXPECT_EQ(m_listener->heads, (std::vector<int32_t>{0}));
    // Kept bytes first, then the source's rest.
    EXPECT_EQ(available(), kTunnel);
    m_stream->stop();
  }
}

TEST_F(MessageInputStreamTest, KeptBytesAreReadableAtOnceAndHandedOutInOrder) {
  open({{0, kProxyHead + "abcdefgh"}});
  startAndTurn();
  ASSERT_EQ(m_listener->heads, (std::vector<int32_t>{0}));
  // The source has nothing, yet the kept bytes are ready.
  EXPECT_EQ(m_stream->waitForDataWithTimeout(0), 0);
  char buffer[3];
  uint64_t count = 0;
  ASSERT_EQ(m_stream->read(buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "abc");
  EXPECT_EQ(available(2), "defgh");
  EXPECT_EQ(m_stream->waitForDataWithTimeout(0), -102);
}

struct HeadFailure {
  const char* name;
  std::vector<ScriptedRead> reads;
  int32_t expected;
};

std::string headOfLines(size_t lines, size_t lineLength) {
  std::string head = "HTTP/1.1 200 OK\r\n";
  for (size_t i = 0; i < lines; ++i)
    head += "X-Fill-" + std::to_string(i) + ": " + std::string(lineLength, 'a') + "\r\n";
  return head;
}

class HeadFailureTest : public MessageInputStreamTest, public ::testing::WithParamInterface<HeadFailure> {};

TEST_P(HeadFailureTest, ReachesTheHeadListenersOnceAndReadingStops) {
  open(GetParam().reads);
  startAndTurn(40);
  EXPECT_EQ(m_listener->heads, (std::vector<int32_t>{GetParam().expected}));
  EXPECT_TRUE(m_listener->messages.empty());
  EXPECT_EQ(m_loop->sourceCount(), 0);
  EXPECT_EQ(m_loop->queuedCalls(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeadFailureTest,
    ::testing::Values(HeadFailure{"EndBeforeAnyByte", {{-103, ""}}, -103},
                      HeadFailure{"EndInsideTheHead", {{0, "HTTP/1.1 200 OK\r\nX-A: b"}, {-103, ""}}, -103},
                      HeadFailure{"EndWithTheLastBytes", {{-103, "HTTP/1.1 200 OK\r\n"}}, -103},
                      HeadFailure{"SourceFailure", {{0, "HTTP/1.1 2"}, {-106, ""}}, -106},
                      HeadFailure{"StatusLineWithoutBlanks", {{0, "garbage\r\n"}}, -1},
                      HeadFailure{"FieldWithoutColon", {{0, "HTTP/1.1 200 OK\r\nnocolon\r\n\r\n"}}, -1},
                      HeadFailure{"LineOverItsCap", {{0, "HTTP/1.1 200 OK\r\nX: " + std::string(17000, 'a')}}, -602},
                      HeadFailure{"HeadOverItsCap", {{0, headOfLines(80, 1000) + "\r\n"}}, -602},
                      HeadFailure{
                          "LengthOutOfRange", {{0, "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n"}}, -603}),
    [](const ::testing::TestParamInfo<HeadFailure>& info) { return std::string(info.param.name); });

TEST_F(MessageInputStreamTest, HeadJustUnderItsCapIsRead) {
  open({{0, headOfLines(60, 1000) + "\r\n" + kTunnel}});
  startAndTurn(20);
  EXPECT_EQ(m_listener->heads, (std::vector<int32_t>{0}));
  EXPECT_EQ(available(), kTunnel);
}

TEST_F(MessageInputStreamTest, StartAgainReadsTheBodyAndKeepsWhatFollows) {
  open({{0, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel"}, {0, "loNEXT"}});
  startAndTurn();
  ASSERT_EQ(m_listener->heads, (std::vector<int32_t>{0}));
  startAndTurn();
  EXPECT_EQ(m_listener->messages, (std::vector<int32_t>{0}));
  ZSmartPtr<ZHTTPResponse> response = m_stream->response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->statusCode(), 200);
  EXPECT_EQ(available(), "NEXT");
}

TEST_F(MessageInputStreamTest, EmptyBodyCompletesWithoutWaitingForMoreBytes) {
  open({{0, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
  startAndTurn();
  ASSERT_EQ(m_listener->heads, (std::vector<int32_t>{0}));
  // The source stays open and silent.
  startAndTurn();
  EXPECT_EQ(m_listener->messages, (std::vector<int32_t>{0}));
}

TEST_F(MessageInputStreamTest, BodyEndedByTheCloseCompletesTheMessage) {
  open({{0, "HTTP/1.0 407 Proxy Authentication Required\r\n\r\n<html>"}, {0, "</html>"}, {-103, ""}});
  startAndTurn();
  ASSERT_EQ(m_listener->heads, (std::vector<int32_t>{0}));
  startAndTurn();
  EXPECT_EQ(m_listener->messages, (std::vector<int32_t>{0}));
  EXPECT_EQ(m_listener->heads, (std::vector<int32_t>{0}));
  EXPECT_EQ(m_stream->response()->statusCode(), 407);
}

TEST_F(MessageInputStreamTest, BodyCutShortIsAFailureNotAMessage) {
  open({{0, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"}, {-103, ""}});
  startAndTurn();
  startAndTurn();
  EXPECT_EQ(m_listener->heads, (std::vector<int32_t>{0, -103}));
  EXPECT_TRUE(m_listener->messages.empty());
}

TEST_F(MessageInputStreamTest, SecondStartParsesTheFollowingMessageFromTheKeptBytesFirst) {
  open({{0, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nAHTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nB"},
        {0, "C"}});
  startAndTurn();
  startAndTurn();
  ASSERT_EQ(m_listener->messages, (std::vector<int32_t>{0}));
  EXPECT_EQ(m_stream->response()->statusCode(), 200);
  startAndTurn();
  // The head listener of the second message sees the second response.
  EXPECT_EQ(m_listener->headStatuses, (std::vector<int32_t>{200, 404}));
  startAndTurn();
  EXPECT_EQ(m_listener->messages, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(m_stream->response()->statusCode(), 404);
}

TEST_F(MessageInputStreamTest, StartAfterTheHeadOfABodilessMessageReportsTheMessage) {
  open({{0, "HTTP/1.1 204 No Content\r\n\r\nXYZ"}});
  startAndTurn();
  ASSERT_EQ(m_listener->heads, (std::vector<int32_t>{0}));
  startAndTurn();
  EXPECT_EQ(m_listener->heads, (std::vector<int32_t>{0}));
  EXPECT_EQ(m_listener->messages, (std::vector<int32_t>{0}));
  EXPECT_EQ(m_stream->response()->statusCode(), 204);
  EXPECT_EQ(available(), "XYZ");
}

struct RequestCase {
  const char* name;
  std::string wire;
  int32_t expected;
  const char* url;
};

class RequestTest : public MessageInputStreamTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestTest, CompleteRequestReachesTheMessageListeners) {
  open({{0, GetParam().wire}}, true);
  startAndTurn();
  ASSERT_EQ(m_listener->heads, (std::vector<int32_t>{0}));
  EXPECT_FALSE(m_stream->response());
  startAndTurn();
  EXPECT_EQ(m_listener->messages, (std::vector<int32_t>{GetParam().expected}));
  ZSmartPtr<ZHTTPRequest> request = m_stream->request();
  if (GetParam().url) {
    ASSERT_TRUE(request);
    EXPECT_EQ(text(request->url()->absoluteString().get()), GetParam().url);
  } else {
    EXPECT_FALSE(request);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestTest,
    ::testing::Values(
        RequestCase{"WithHost", "GET /a?b=1 HTTP/1.1\r\nHost: example.com\r\n\r\n", 0, "http://example.com/a?b=1"},
        RequestCase{"WithBody", "POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\nok", 0, "http://h/p"},
        RequestCase{"WithoutHost", "GET /a HTTP/1.1\r\n\r\n", -1, nullptr}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

TEST_F(MessageInputStreamTest, CancelEndsAWaitingHeadReadWithMinus3) {
  open({});
  startAndTurn();
  ASSERT_TRUE(m_listener->heads.empty());
  m_stream->cancel();
  m_loop->turns(2);
  EXPECT_EQ(m_listener->heads, (std::vector<int32_t>{-3}));
  EXPECT_EQ(m_loop->sourceCount(), 0);
  uint64_t count = 0;
  char byte;
  EXPECT_EQ(m_stream->read(&byte, 1, &count), -3);
  EXPECT_EQ(m_stream->waitForDataWithTimeout(0), -3);
  // A later start reports the cancel at once.
  m_stream->start(m_loop.get());
  EXPECT_EQ(m_listener->heads, (std::vector<int32_t>{-3, -3}));
}

TEST_F(MessageInputStreamTest, CancelAfterTheHeadFailsLaterReadsAndTellsNoListener) {
  open({{0, kProxyHead + kTunnel}});
  startAndTurn();
  m_stream->cancel();
  m_loop->turns(2);
  EXPECT_EQ(m_listener->heads, (std::vector<int32_t>{0}));
  char byte;
  uint64_t count = 0;
  EXPECT_EQ(m_stream->read(&byte, 1, &count), -3);
}

TEST_F(MessageInputStreamTest, StopEndsTheReadWithoutAListenerCall) {
  open({});
  startAndTurn();
  m_stream->stop();
  m_source->arrive({0, kProxyHead});
  m_loop->turns(3);
  EXPECT_TRUE(m_listener->heads.empty());
  EXPECT_EQ(m_loop->sourceCount(), 0);
}

TEST_F(MessageInputStreamTest, StartWithoutARunLoopFails) {
  open({{0, kProxyHead}});
  m_stream->start(nullptr);
  EXPECT_EQ(m_listener->heads, (std::vector<int32_t>{-5}));
}

}  // namespace
