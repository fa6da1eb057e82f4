#include "network/ZBufferedInputStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/foundation/StreamTestSupport.h"

namespace {

// Reads size bytes at a time until a failure or the end: the bytes in order
// and the code that ended it.
struct Drained {
  std::string bytes;
  int32_t result = 0;
};

Drained drain(ZInputStream* stream, uint64_t size) {
  Drained drained;
  std::string buffer(size, '\0');
  for (;;) {
    uint64_t count = 0;
    const int32_t result = stream->read(buffer.data(), size, &count);
    drained.bytes.append(buffer.data(), count);
    if (result < 0) {
      drained.result = result;
      return drained;
    }
  }
}

std::string lent(ZBufferedInputStream* stream) {
  uint64_t length = 0;
  const uint8_t* bytes = stream->bufferedBytes(&length);
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

struct DrainCase {
  const char* name;
  std::vector<ScriptedRead> reads;
  std::string bytes;
  int32_t result;
  // What a wait answers once everything is read.
  int32_t waitAfter;
};

class ZBufferedInputStreamDrain : public ::testing::TestWithParam<DrainCase> {};

// Small reads are served from what one read of the source brought; the end
// or failure behind the bytes comes after them and stays.
TEST_P(ZBufferedInputStreamDrain, SmallReadsTakeTheSourceOnePieceAtATime) {
  const DrainCase& c = GetParam();
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create(c.reads);
  ZSmartPtr<ZBufferedInputStream> stream = ZBufferedInputStream::create(source.get());
  const Drained drained = drain(stream.get(), 1);
  EXPECT_EQ(drained.bytes, c.bytes);
  EXPECT_EQ(drained.result, c.result);
  EXPECT_EQ(source->readCalls(), static_cast<int>(c.reads.size()));
  EXPECT_EQ(stream->totalBytesRead(), c.bytes.size());

  char byte = 0;
  uint64_t count = 0;
  EXPECT_EQ(stream->read(&byte, 1, &count), c.result);
  EXPECT_EQ(source->readCalls(), static_cast<int>(c.reads.size()));
  EXPECT_EQ(stream->waitForDataWithTimeout(0), c.waitAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZBufferedInputStreamDrain,
                         ::testing::Values(DrainCase{"End",
                                                     {{0, "HTTP/1.1 2"}, {0, "00 OK\r\n\r\nbody"}, {-103, ""}},
                                                     "HTTP/1.1 200 OK\r\n\r\nbody",
                                                     -103,
                                                     -103},
                                           DrainCase{
                                               "EndWithTheLastBytes", {{0, "ab"}, {-103, "cd"}}, "abcd", -103, -103},
                                           // A failure is final and a read must come to report it.
                                           DrainCase{"Failure", {{0, "ab"}, {-104, ""}}, "ab", -104, 0}),
                         [](const ::testing::TestParamInfo<DrainCase>& info) { return std::string(info.param.name); });

TEST(ZBufferedInputStream, NothingThereYetIsNotAnEnd) {
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create();
  ZSmartPtr<ZBufferedInputStream> stream = ZBufferedInputStream::create(source.get());
  char byte = 0;
  uint64_t count = 0;
  EXPECT_EQ(stream->read(&byte, 1, &count), -102);
  EXPECT_EQ(stream->waitForDataWithTimeout(0), -102);
  source->arrive({0, "x"});
  EXPECT_EQ(stream->waitForDataWithTimeout(0), 0);
  EXPECT_EQ(stream->read(&byte, 1, &count), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(byte, 'x');
}

// A parser looks at the bytes in place and takes only what it used; the rest
// is read as usual.
TEST(ZBufferedInputStream, ConsumeTakesOnlyWhatWasUsed) {
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create({{0, "abcdef"}});
  ZSmartPtr<ZBufferedInputStream> stream = ZBufferedInputStream::create(source.get());
  EXPECT_EQ(lent(stream.get()), "");
  ASSERT_EQ(stream->fill(), 0);
  EXPECT_EQ(lent(stream.get()), "abcdef");
  stream->consume(2);
  EXPECT_EQ(stream->totalBytesRead(), 2u);
  EXPECT_EQ(stream->bufferedLength(), 4u);
  EXPECT_EQ(stream->fill(), 0);
  EXPECT_EQ(lent(stream.get()), "cdef");
  char rest[16] = {};
  uint64_t count = 0;
  EXPECT_EQ(stream->read(rest, sizeof rest, &count), 0);
  EXPECT_EQ(std::string(rest, count), "cdef");
  EXPECT_EQ(stream->totalBytesRead(), 6u);
}

// fill waits for the first bytes and takes what came with them in the same
// arrival.
TEST(ZBufferedInputStream, FillWaitsForBytesThenTakesTheWholeArrival) {
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create({}, {{0, "HTTP/1.1 200 OK\r\n"}});
  ZSmartPtr<ZBufferedInputStream> stream = ZBufferedInputStream::create(source.get());
  ASSERT_EQ(stream->fill(), 0);
  EXPECT_EQ(lent(stream.get()), "HTTP/1.1 200 OK\r\n");
}

struct FillFailureCase {
  const char* name;
  std::vector<ScriptedRead> reads;
  int32_t result;
};

class ZBufferedInputStreamFill : public ::testing::TestWithParam<FillFailureCase> {};

TEST_P(ZBufferedInputStreamFill, FailsLikeABlockingRead) {
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create(GetParam().reads);
  ZSmartPtr<ZBufferedInputStream> stream = ZBufferedInputStream::create(source.get());
  stream->setTimeout(0.2);
  EXPECT_EQ(source->storedTimeout(), 0.2);
  EXPECT_EQ(stream->fill(), GetParam().result);
  EXPECT_EQ(stream->bufferedLength(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZBufferedInputStreamFill,
                         ::testing::Values(FillFailureCase{"TimeOut", {}, -2},
                                           FillFailureCase{"End", {{-103, ""}}, -103},
                                           FillFailureCase{"Failure", {{-104, ""}}, -104}),
                         [](const ::testing::TestParamInfo<FillFailureCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ZBufferedInputStream, CancelEndsAFillInProgressAndReachesTheSource) {
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create();
  ZSmartPtr<ZBufferedInputStream> stream = ZBufferedInputStream::create(source.get());
  stream->setTimeout(600);
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stream->cancel();
  });
  EXPECT_EQ(stream->fill(), -3);
  canceller.join();
  char byte = 0;
  uint64_t count = 0;
  EXPECT_EQ(source->read(&byte, 1, &count), -3);
  EXPECT_EQ(stream->read(&byte, 1, &count), -3);
  EXPECT_EQ(stream->waitForDataWithTimeout(0), -3);
}

TEST(ZBufferedInputStream, NeedsASource) { EXPECT_FALSE(ZBufferedInputStream::create(nullptr)); }

}  // namespace
