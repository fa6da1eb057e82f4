// The same answers through both HTTP connections: the one on libcurl (no
// proxy) and the generic one, which reads bodies itself. How a body is framed
// and how its content is decoded must not depend on which one runs.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "http/ZHTTPConnectionGeneric.h"
#include "network/ZProxySettings.h"
#include "platform/CFNetwork/ZHTTPConnectionCurl.h"
#include "tests/httpclient/HTTPClientTestSupport.h"

using namespace http_test;

namespace {

const std::string kText = "hello world";

std::string chunkedBody(const std::string& data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx", data.size());
  return std::string(size) + "\r\n" + data + "\r\n0\r\n\r\n";
}

struct Answer {
  const char* name;
  const char* method;
  std::string reply;
  int32_t status;
  std::string body;
};

void PrintTo(const Answer& answer, std::ostream* out) { *out << answer.name; }

std::vector<Answer> answers() {
  const std::string gzip = compressed(kText, 31);
  const std::string zlib = compressed(kText, 15);
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string length = "Content-Length: " + std::to_string(gzip.size()) + "\r\n";
  // A gzip body may hold several members; the body is all of them.
  const std::string members = compressed("hello", 31) + compressed(" ", 31) + compressed("world", 31);
  return {
      {"ChunkedInAnyLetterCase", "GET", ok + "Transfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
       200, kText},
      {"ChunkedLastOfTwoCodings", "GET", ok + "Transfer-Encoding: identity, CHUNKED\r\n\r\n" + chunkedBody(kText), 200,
       kText},
      // Only chunked is taken off; a transfer coding before it was never asked
      // for, and its bytes are passed on as they came.
      {"ChunkedAfterAnotherCoding", "GET", ok + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunkedBody(kText), 200,
       kText},
      {"GzipInCapitals", "GET", ok + "Content-Encoding: GZIP\r\n" + length + "\r\n" + gzip, 200, kText},
      {"XGzip", "GET", ok + "Content-Encoding: x-gzip\r\n" + length + "\r\n" + gzip, 200, kText},
      {"DeflateChunked", "GET",
       ok + "Transfer-Encoding: chunked\r\nContent-Encoding: Deflate\r\n\r\n" + chunkedBody(zlib), 200, kText},
      {"GzipChunkedInMixedCase", "GET",
       ok + "Transfer-Encoding: Chunked\r\nContent-Encoding: Gzip\r\n\r\n" + chunkedBody(gzip), 200, kText},
      {"GzipOfThreeMembers", "GET",
       ok + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(members.size()) + "\r\n\r\n" + members, 200,
       kText},
      {"GzipOfThreeMembersChunked", "GET",
       ok + "Transfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n\r\n" + chunkedBody(members), 200, kText},
      {"GzipOfThreeMembersUntilClose", "GET", ok + "Content-Encoding: gzip\r\nConnection: close\r\n\r\n" + members, 200,
       kText},
      {"GzipBesideIdentity", "GET", ok + "Content-Encoding: identity, gzip\r\n" + length + "\r\n" + gzip, 200, kText},
      {"ChunkLinesEndedByLF", "GET", ok + "Transfer-Encoding: chunked\r\n\r\n5\nhello\n6\n world\n0\n\n", 200, kText},
      {"HeadAnnouncingABody", "HEAD", ok + "Content-Length: 11\r\nContent-Encoding: gzip\r\n\r\n", 200, ""},
      {"NoContentAnnouncingChunks", "GET", "HTTP/1.1 204 No Content\r\nTransfer-Encoding: Chunked\r\n\r\n", 204, ""},
      {"NotModifiedAnnouncingALength", "GET", "HTTP/1.1 304 Not Modified\r\nContent-Length: 11\r\n\r\n", 304, ""},
  };
}

ZSmartPtr<ZHTTPConnection> curlConnection() { return ZSmartPtr<ZHTTPConnection>(new ZHTTPConnectionCurl()); }

ZSmartPtr<ZHTTPConnection> genericConnection() {
  ZSmartPtr<ZHTTPConnection> connection(new ZHTTPConnectionGeneric());
  connection->setKeepAlive(false);
  return connection;
}

class BodyFramingTest : public ::testing::TestWithParam<Answer> {
 protected:
  void SetUp() override { ZProxySettings::setCurrent(nullptr); }
  void TearDown() override { ZProxySettings::setCurrent(nullptr); }
};

TEST_P(BodyFramingTest, BothConnectionsDeliverTheSameBody) {
  const Answer& answer = GetParam();
  for (auto make : {&curlConnection, &genericConnection}) {
    ScriptedServer server({answer.reply});
    ZSmartPtr<ZHTTPConnection> connection = make();
    SCOPED_TRACE(connection->className());
    connection->setRequest(request(server.url("/answer"), answer.method).get());
    EventLog log;
    log.listenTo(connection.get());
    connection->start();
    ASSERT_TRUE(runMainLoopUntil([&] { return log.done(); }));
    ASSERT_EQ(log.events.back(), "finish") << log.error;
    ASSERT_EQ(log.responses.size(), 1u);
    EXPECT_EQ(log.responses[0]->statusCode(), answer.status);
    EXPECT_EQ(log.body, answer.body);
  }
}

// A head line without a field name's colon is no HTTP: the libcurl
// connection, which reads heads through the same parser, fails the exchange
// as the generic one does instead of skipping the line.
TEST_F(BodyFramingTest, BothConnectionsRefuseAMalformedHead) {
  for (auto make : {&curlConnection, &genericConnection}) {
    ScriptedServer server({"HTTP/1.1 200 OK\r\nNoColonHere\r\nContent-Length: 2\r\n\r\nok"});
    ZSmartPtr<ZHTTPConnection> connection = make();
    SCOPED_TRACE(connection->className());
    connection->setRequest(request(server.url("/answer"), "GET").get());
    EventLog log;
    log.listenTo(connection.get());
    connection->start();
    ASSERT_TRUE(runMainLoopUntil([&] { return log.done(); }));
    EXPECT_EQ(log.events.back(), "error");
    EXPECT_LT(log.error, 0);
    EXPECT_TRUE(log.responses.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, BodyFramingTest, ::testing::ValuesIn(answers()),
                         [](const ::testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

}  // namespace
