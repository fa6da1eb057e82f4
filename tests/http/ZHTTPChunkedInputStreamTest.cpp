#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ZData.h"
#include "http/ZHTTPChunkedInputStream.h"
#include "tests/foundation/StreamTestSupport.h"

namespace {

struct Decoded {
  std::string data;
  int32_t result = 0;  // the code that ended the reading: -103 or a failure
};

ZSmartPtr<ZHTTPChunkedInputStream> over(ZInputStream* source) {
  ZSmartPtr<ZHTTPChunkedInputStream> stream = ZHTTPChunkedInputStream::create();
  EXPECT_EQ(stream->setSourceStream(source), 0);
  return stream;
}

// The source delivers the pieces one per read, then its end.
ZSmartPtr<ScriptedInputStream> source(const std::vector<std::string>& pieces) {
  std::vector<ScriptedRead> reads;
  for (const std::string& piece : pieces) reads.push_back({0, piece});
  reads.push_back({-103, ""});
  return ScriptedInputStream::create(reads);
}

Decoded readAll(ZInputStream* stream, uint64_t bufferSize) {
  Decoded decoded;
  std::vector<char> buffer(bufferSize);
  for (int guard = 0; guard < 100000; ++guard) {
    uint64_t count = 12345;
    const int32_t result = stream->read(buffer.data(), bufferSize, &count);
    if (result == 0) {
      EXPECT_GT(count, 0u);
      EXPECT_LE(count, bufferSize);
      decoded.data.append(buffer.data(), count);
      continue;
    }
    EXPECT_EQ(count, 0u);
    if (result == -102) continue;
    decoded.result = result;
    return decoded;
  }
  ADD_FAILURE() << "never ended";
  return decoded;
}

// The same bytes arriving whole, one byte per source read, or read one byte
// at a time must decode alike.
std::vector<Decoded> decodeEveryWay(const std::string& body) {
  std::vector<std::string> bytes;
  for (char c : body) bytes.emplace_back(1, c);
  return {readAll(over(source({body}).get()).get(), 4096), readAll(over(source(bytes).get()).get(), 3),
          readAll(over(source({body}).get()).get(), 1)};
}

struct Case {
  std::string body;
  std::string data;
  int32_t result;
};

TEST(ZHTTPChunkedInputStreamTest, DecodesBodies) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  const Case cases[] = {
      {"5\r\nhello\r\n0\r\n\r\n", "hello", -103},
      {"1A\r\n" + alphabet + "\r\n0\r\n\r\n", alphabet, -103},
      {"1a\r\n" + alphabet + "\r\n0\r\n\r\n", alphabet, -103},
      {"3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n", "abcdefg", -103},
      {"0005\r\nhello\r\n0000\r\n\r\n", "hello", -103},
      {"0\r\n\r\n", "", -103},
      // Chunk data is opaque: line ends inside it are data.
      {"4\r\n\r\n\r\n\r\n0\r\n\r\n", "\r\n\r\n", -103},
      // Extensions end the size wherever they start, and are skipped whole.
      {"5;name=value\r\nhello\r\n0\r\n\r\n", "hello", -103},
      {"5 ; name=\"quoted\"\r\nhello\r\n0\r\n\r\n", "hello", -103},
      {"a;bcd=ef\r\n0123456789\r\n0;last\r\n\r\n", "0123456789", -103},
      // Trailer fields are read and dropped.
      {"5\r\nhello\r\n0\r\nExpires: never\r\nX-Checksum: abc\r\n\r\n", "hello", -103},
      // A body cut off anywhere is an error, not a shorter body.
      {"", "", -6},
      {"5", "", -6},
      {"5\r\n", "", -6},
      {"5\r\nhel", "hel", -6},
      {"5\r\nhello", "hello", -6},
      {"5\r\nhello\r\n", "hello", -6},
      {"5\r\nhello\r\n0\r\n", "hello", -6},
      {"5\r\nhello\r\n0\r\nExpires: never\r\n", "hello", -6},
      {"5\r\nhello\r\n0\r\n\r", "hello", -6},
      // Lines may end in LF alone, as head lines may.
      {"5\nhello\n0\n\n", "hello", -103},
      {"5\nhello\r\n0\r\n\r\n", "hello", -103},
      {"5;ext\nhello\r\n0\r\n\r\n", "hello", -103},
      {"5\r\nhello\r\n0\r\nExpires: never\n\r\n", "hello", -103},
      {"3\nabc\n0\nExpires: never\n\n", "abc", -103},
      // Framing that is no line end where one must be, or a CR without its LF.
      {"5\r\nhelloX\r\n0\r\n\r\n", "hello", -1},
      {"5\r\nhello\rX0\r\n\r\n", "hello", -1},
      {"5\rXhello\r\n0\r\n\r\n", "", -1},
      {"5;ext\rXhello\r\n0\r\n\r\n", "", -1},
      {"5\r\nhello\r\n0\r\n\rX", "hello", -1},
      {"5\r\nhello\r\n0\r\nExpires: never\rX\r\n", "hello", -1},
      // A size line or trailer a peer never ends.
      {"5;" + std::string(16384, 'x') + "\r\nhello\r\n0\r\n\r\n", "", -602},
      {"5;" + std::string(16380, 'x') + "\r\nhello\r\n0\r\n\r\n", "hello", -103},
      {"0\r\n" + std::string(65536, 'x') + "\r\n\r\n", "", -602},
      {"0\r\n" + std::string(65000, 'x') + "\r\n\r\n", "", -103},
      // A size line without digits.
      {"\r\nhello\r\n0\r\n\r\n", "", -1},
      {";ext\r\nhello\r\n0\r\n\r\n", "", -1},
      {" 5\r\nhello\r\n0\r\n\r\n", "", -1},
      {"g\r\n", "", -1},
      // Sizes beyond 31 bits, including ones that would wrap a 64-bit value to
      // 0 and so pass for the last chunk.
      {"80000000\r\n", "", -4},
      {"10000000000000000\r\n\r\n", "", -4},
      {"100000000000000000000\r\n\r\n", "", -4},
      {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\r\n", "", -4},
      {"7FFFFFFF\r\nabc", "abc", -6},
      {"000000000000000000000000000000000000000000003\r\nabc\r\n0\r\n\r\n", "abc", -103},
  };
  for (const Case& c : cases) {
    for (const Decoded& decoded : decodeEveryWay(c.body)) {
      EXPECT_EQ(decoded.data, c.data) << c.body;
      EXPECT_EQ(decoded.result, c.result) << c.body;
    }
  }
}

TEST(ZHTTPChunkedInputStreamTest, NeverReadsPastTheBody) {
  ZSmartPtr<ScriptedInputStream> connection = source({"5\r\nhello\r\n0\r\nTrailer: x\r\n\r\nHTTP/1.1 200 OK\r\n"});
  ZSmartPtr<ZHTTPChunkedInputStream> body = over(connection.get());
  char buffer[256];
  uint64_t count = 0;
  ASSERT_EQ(body->read(buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "hello");
  EXPECT_EQ(body->read(buffer, sizeof buffer, &count), -103);
  EXPECT_EQ(body->read(buffer, sizeof buffer, &count), -103);
  EXPECT_EQ(body->waitForDataWithTimeout(0), -103);

  // The next response is still in the connection.
  ASSERT_EQ(connection->read(buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "HTTP/1.1 200 OK\r\n");
  EXPECT_EQ(body->totalBytesRead(), 5u);
}

TEST(ZHTTPChunkedInputStreamTest, OneReadSpansChunksAndOneChunkSpansReads) {
  ZSmartPtr<ZHTTPChunkedInputStream> body = over(source({"3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n"}).get());
  char buffer[64];
  uint64_t count = 0;
  ASSERT_EQ(body->read(buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "abcdefg");
  EXPECT_EQ(body->read(buffer, sizeof buffer, &count), -103);

  body = over(source({"7\r\nabcdefg\r\n0\r\n\r\n"}).get());
  std::string got;
  for (int32_t result = 0; (result = body->read(buffer, 2, &count)) == 0;) got.append(buffer, count);
  EXPECT_EQ(got, "abcdefg");
}

TEST(ZHTTPChunkedInputStreamTest, NothingAvailableIsReportedOnlyWithoutData) {
  ZSmartPtr<ScriptedInputStream> connection = ScriptedInputStream::create(
      {{0, "5\r\n"}, {-102, ""}, {0, "he"}, {-102, ""}, {0, "llo\r\n0\r\n\r\n"}, {-103, ""}});
  ZSmartPtr<ZHTTPChunkedInputStream> body = over(connection.get());
  char buffer[64];
  uint64_t count = 99;
  // Only framing came before the source ran dry: nothing to deliver yet.
  EXPECT_EQ(body->read(buffer, sizeof buffer, &count), -102);
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(body->read(buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "he");
  ASSERT_EQ(body->read(buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "llo");
  EXPECT_EQ(body->read(buffer, sizeof buffer, &count), -103);
  EXPECT_EQ(body->read(buffer, 0, &count), -103);
}

TEST(ZHTTPChunkedInputStreamTest, DataBeforeAFailureIsDeliveredAndTheFailureStays) {
  ZSmartPtr<ScriptedInputStream> connection =
      ScriptedInputStream::create({{0, "5\r\nhello\r\n3\r\nab"}, {-106, ""}, {0, "c\r\n0\r\n\r\n"}});
  ZSmartPtr<ZHTTPChunkedInputStream> body = over(connection.get());
  char buffer[64];
  uint64_t count = 0;
  ASSERT_EQ(body->read(buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "helloab");
  EXPECT_EQ(body->read(buffer, sizeof buffer, &count), -106);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(body->waitForDataWithTimeout(0), 0);
  EXPECT_EQ(body->read(buffer, sizeof buffer, &count), -106);
  EXPECT_EQ(body->read(buffer, 0, &count), -106);
}

TEST(ZHTTPChunkedInputStreamTest, TheFirstReadReportsASourceFailureAsItIs) {
  ZSmartPtr<ZHTTPChunkedInputStream> body = over(ScriptedInputStream::create({{-3, ""}}).get());
  char buffer[8];
  uint64_t count = 0;
  EXPECT_EQ(body->read(buffer, sizeof buffer, &count), -3);
}

TEST(ZHTTPChunkedInputStreamTest, WholeBodyReadsStopAtACutOff) {
  // readToEnd and readFully are the base's; a cut-off body must fail them.
  EXPECT_EQ(over(source({"5\r\nhello\r\n"}).get())->readToEnd(), nullptr);
  ZSmartPtr<ZMutableData> whole = over(source({"5\r\nhel", "lo\r\n0\r\n\r\n"}).get())->readToEnd();
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole->bytes()), whole->length()), "hello");

  char buffer[16];
  uint64_t total = 0;
  EXPECT_EQ(over(source({"5\r\nhel"}).get())->readFully(buffer, 5, &total), -6);
  EXPECT_EQ(total, 3u);
  EXPECT_EQ(over(source({"5\r\nhello\r\n0\r\n\r\n"}).get())->readFully(buffer, 10, &total), -103);
  EXPECT_EQ(total, 5u);
}

TEST(ZHTTPChunkedInputStreamTest, WaitsFollowTheSourceAndTheDecoder) {
  // Bytes pending at the source.
  ZSmartPtr<ScriptedInputStream> connection = ScriptedInputStream::create({}, {{0, "5\r\nhello\r\n0\r\n\r\n"}});
  ZSmartPtr<ZHTTPChunkedInputStream> body = over(connection.get());
  EXPECT_EQ(body->waitForDataWithTimeout(1), 0);
  EXPECT_GE(connection->waits(), 1);

  // Nothing arrives in time.
  EXPECT_EQ(over(ScriptedInputStream::create().get())->waitForDataWithTimeout(0.01), -102);

  // The source ended before the body: the wait lets the read report it.
  ZSmartPtr<ZHTTPChunkedInputStream> cut = over(source({"5\r\nhe"}).get());
  char buffer[16];
  uint64_t count = 0;
  ASSERT_EQ(cut->read(buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(cut->waitForDataWithTimeout(1), 0);
  EXPECT_EQ(cut->read(buffer, sizeof buffer, &count), -6);
  EXPECT_EQ(cut->waitForDataWithTimeout(1), 0);
}

TEST(ZHTTPChunkedInputStreamTest, CancelReachesTheSource) {
  ZSmartPtr<ScriptedInputStream> connection = ScriptedInputStream::create();
  ZSmartPtr<ZHTTPChunkedInputStream> body = over(connection.get());
  body->cancel();
  EXPECT_EQ(connection->waitForDataWithTimeout(5), -3);
  EXPECT_EQ(body->waitForDataWithTimeout(5), -3);
  char buffer[4];
  uint64_t count = 0;
  EXPECT_EQ(body->read(buffer, sizeof buffer, &count), -3);
}

TEST(ZHTTPChunkedInputStreamTest, WithoutASourceNothingWorks) {
  ZSmartPtr<ZHTTPChunkedInputStream> body = ZHTTPChunkedInputStream::create();
  char buffer[4];
  uint64_t count = 0;
  EXPECT_EQ(body->read(buffer, sizeof buffer, &count), -120);
  EXPECT_EQ(body->waitForDataWithTimeout(0), -120);
  EXPECT_EQ(body->runLoopSource(), nullptr);
}

TEST(ZHTTPChunkedInputStreamTest, ANewSourceStartsANewBody) {
  ZSmartPtr<ZHTTPChunkedInputStream> body = over(source({"5\r\nhelloX"}).get());
  EXPECT_EQ(readAll(body.get(), 64).result, -1);
  body->setSourceStream(source({"2\r\nok\r\n0\r\n\r\n"}).get());
  const Decoded decoded = readAll(body.get(), 64);
  EXPECT_EQ(decoded.data, "ok");
  EXPECT_EQ(decoded.result, -103);
}

TEST(ZHTTPChunkedInputStreamTest, AnswersItsNamesAndForwardsTheRunLoopSource) {
  ZSmartPtr<ScriptedInputStream> connection = ScriptedInputStream::create();
  ZSmartPtr<ZHTTPChunkedInputStream> body = over(connection.get());
  EXPECT_STREQ(body->className(), "ZHTTPChunkedInputStream");
  for (ZClassName name : {ZHTTPChunkedInputStream::kClassName, ZInputStream::kClassName, ZStream::kClassName,
                          MRunLoopSourcePoll::kClassName})
    EXPECT_NE(body->castTo(name), nullptr) << name;
  EXPECT_NE(zCast<ZHTTPChunkedInputStream>(zCast<ZInputStream>(body)), nullptr);
  EXPECT_EQ(body->runLoopSource(), nullptr);
  ZSmartPtr<ScriptedInputStream> socketStandIn = ScriptedInputStream::create();
  connection->setRunLoopSource(socketStandIn.get());
  EXPECT_EQ(body->runLoopSource().get(), static_cast<MRunLoopSource*>(socketStandIn.get()));
}

}  // namespace
