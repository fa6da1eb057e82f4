#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "StreamTestSupport.h"
#include "foundation/ZData.h"
#include "foundation/ZStream.h"

namespace {

using namespace std::chrono_literals;

std::string textOf(const ZData* data) {
  return data->length() ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string();
}

TEST(ZStreamTest, InputStreamCastsAnswerItsSubObjects) {
  auto stream = ScriptedInputStream::create();
  MObject* object = static_cast<ZObject*>(stream.get());
  EXPECT_EQ(zCastBorrowed<ZInputStream>(object), stream.get());
  EXPECT_EQ(zCastBorrowed<ZStream>(object), stream.get());
  EXPECT_EQ(zCastBorrowed<ZObject>(object), stream.get());
  EXPECT_EQ(zCastBorrowed<MCancellable>(object), static_cast<MCancellable*>(stream.get()));
  EXPECT_EQ(zCastBorrowed<MRunLoopSourcePoll>(object), static_cast<MRunLoopSourcePoll*>(stream.get()));
  EXPECT_EQ(zCastBorrowed<MRunLoopSource>(object), static_cast<MRunLoopSource*>(stream.get()));
  EXPECT_EQ(zCastBorrowed<ZOutputStream>(object), nullptr);
  EXPECT_EQ(stream->runLoopSource(), nullptr);
}

TEST(ZStreamTest, CancelThroughTheInterfaceIsTheStreamsCancel) {
  auto stream = ScriptedInputStream::create();
  EXPECT_DOUBLE_EQ(stream->storedTimeout(), 60.0);
  stream->setTimeout(2.5);
  EXPECT_DOUBLE_EQ(stream->storedTimeout(), 2.5);
  zCastBorrowed<MCancellable>(static_cast<ZObject*>(stream.get()))->cancel();
  uint64_t count = 7;
  char byte;
  EXPECT_EQ(stream->read(&byte, 1, &count), -3);
  EXPECT_EQ(stream->waitForDataWithTimeout(0), -3);
}

TEST(ZStreamTest, ReadFullyOfNothingDoesNotRead) {
  auto stream = ScriptedInputStream::create({{0, "abc"}});
  uint64_t total = 99;
  EXPECT_EQ(stream->readFully(nullptr, 0, &total), 0);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(stream->readCalls(), 0);
}

TEST(ZStreamTest, ReadFullyWaitsAcrossShortReads) {
  // Ten bytes, then nothing until the wait sees the rest arrive.
  auto stream = ScriptedInputStream::create({{0, "0123456789"}}, {{0, "abcdef"}});
  char buffer[16] = {};
  uint64_t total = 0;
  EXPECT_EQ(stream->readFully(buffer, 16, &total), 0);
  EXPECT_EQ(total, 16u);
  EXPECT_EQ(std::string(buffer, 16), "0123456789abcdef");
  EXPECT_EQ(stream->waits(), 1);
  EXPECT_EQ(stream->totalBytesRead(), 16u);
}

TEST(ZStreamTest, ReadFullyTimesOutAfterOneFullTimeout) {
  auto stream = ScriptedInputStream::create({{0, "ab"}});
  stream->setTimeout(0.05);
  char buffer[8];
  uint64_t total = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(stream->readFully(buffer, 8, &total), -2);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(total, 2u);
  // Each wait uses the whole time-out, and the first one that times out after
  // the limit ends the read.
  EXPECT_EQ(stream->waits(), 1);
  EXPECT_GE(elapsed, 50ms);
}

TEST(ZStreamTest, ReadFullyReportsCancelWithoutTouchingTheTotal) {
  auto stream = ScriptedInputStream::create({{0, "abc"}});
  stream->setTimeout(30);
  std::thread canceller([&] {
    std::this_thread::sleep_for(20ms);
    stream->cancel();
  });
  char buffer[8];
  uint64_t total = 12345;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(stream->readFully(buffer, 8, &total), -3);
  canceller.join();
  EXPECT_EQ(total, 12345u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(ZStreamTest, ReadFullyOnAStreamCancelledBeforeItsFirstReadLeavesTheTotal) {
  auto stream = ScriptedInputStream::create({{0, "abc"}});
  stream->cancel();
  char buffer[8];
  uint64_t total = 12345;
  EXPECT_EQ(stream->readFully(buffer, 8, &total), -3);
  EXPECT_EQ(total, 12345u);
}

TEST(ZStreamTest, ReadFullyEndsOnTheFirstFailure) {
  struct Case {
    const char* name;
    std::vector<ScriptedRead> reads;
    std::vector<ScriptedRead> arrivals;
    int32_t result;
    uint64_t total;
  };
  const Case cases[] = {
      // Bytes delivered with the end are counted.
      {"bytes with the end", {{-103, "abcde"}}, {}, -103, 5},
      {"end after bytes", {{0, "ab"}, {-103, ""}}, {}, -103, 2},
      {"read failure", {{0, "abc"}, {-106, ""}}, {}, -106, 3},
      {"end seen by the wait", {{0, "abc"}}, {{-103, ""}}, -103, 3},
      {"failure after a wait", {}, {{-109, ""}}, -109, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = ScriptedInputStream::create(c.reads, c.arrivals);
    char buffer[16];
    uint64_t total = 99;
    EXPECT_EQ(stream->readFully(buffer, sizeof buffer, &total), c.result);
    EXPECT_EQ(total, c.total);
  }
}

TEST(ZStreamTest, ReadFullyEndsOnAFailedWait) {
  auto stream = ScriptedInputStream::create({{0, "abc"}});
  stream->failWaitsWith(-106);
  char buffer[8];
  uint64_t total = 0;
  EXPECT_EQ(stream->readFully(buffer, 8, &total), -106);
  EXPECT_EQ(total, 3u);
  auto failing = ScriptedInputStream::create({{0, "abc"}});
  failing->failWaitsWith(-106);
  EXPECT_EQ(failing->readToEnd(), nullptr);
}

TEST(ZStreamTest, ReadFullyWithoutTotal) {
  auto stream = ScriptedInputStream::create({{0, "abcd"}});
  char buffer[4];
  EXPECT_EQ(stream->readFully(buffer, 4, nullptr), 0);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
}

TEST(ZStreamTest, ReadToEnd) {
  const std::string big(5000, 'x');
  struct Case {
    const char* name;
    std::vector<ScriptedRead> reads;
    std::vector<ScriptedRead> arrivals;
    bool succeeds;
    std::string text;
  };
  const Case cases[] = {
      {"empty stream", {{-103, ""}}, {}, true, ""},
      {"pieces", {{0, "abc"}, {0, "def"}}, {{-103, ""}}, true, "abcdef"},
      {"more than one step", {{0, big}, {-103, ""}}, {}, true, big},
      // Nothing is lost when a stream hands over its last bytes with the end.
      {"bytes with the end", {{0, "abc"}, {-103, "de"}}, {}, true, "abcde"},
      {"failure drops what was read", {{0, "abc"}, {-106, ""}}, {}, false, ""},
      {"failure after a wait", {{0, "abc"}}, {{-109, ""}}, false, ""},
      // Nothing to read after a wait is no failure: the next wait decides.
      {"nothing after a wait", {{0, "abc"}, {-102, ""}}, {{0, "def"}, {-103, ""}}, true, "abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = ScriptedInputStream::create(c.reads, c.arrivals);
    ZSmartPtr<ZMutableData> data = stream->readToEnd();
    ASSERT_EQ(data != nullptr, c.succeeds);
    if (data) {
      EXPECT_EQ(textOf(data.get()), c.text);
    }
  }
}

TEST(ZStreamTest, ReadToEndTimesOut) {
  auto stream = ScriptedInputStream::create({{0, "abc"}});
  stream->setTimeout(0.01);
  EXPECT_EQ(stream->readToEnd(), nullptr);
}

TEST(ZStreamTest, PollEvents) {
  struct Case {
    const char* name;
    std::vector<ScriptedRead> reads;
    int32_t mode;
    int32_t events;
  };
  const Case cases[] = {
      {"write mode", {{0, "a"}}, kZRunLoopModeWrite, kZRunLoopEventError},
      {"readable", {{0, "a"}}, kZRunLoopModeRead, kZRunLoopEventReadable},
      {"nothing yet", {}, kZRunLoopModeRead, 0},
      {"at the end", {{-103, ""}}, kZRunLoopModeRead, kZRunLoopEventEndOfStream},
      {"both modes", {{0, "a"}}, kZRunLoopModeRead | kZRunLoopModeWrite, kZRunLoopEventReadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = ScriptedInputStream::create(c.reads);
    EXPECT_EQ(stream->pollEvents(c.mode), c.events);
  }
  auto cancelled = ScriptedInputStream::create();
  cancelled->cancel();
  EXPECT_EQ(cancelled->pollEvents(kZRunLoopModeRead), kZRunLoopEventError);
}

TEST(ZStreamTest, OutputStreamBase) {
  auto stream = RecordingOutputStream::create();
  MObject* object = static_cast<ZObject*>(stream.get());
  EXPECT_EQ(zCastBorrowed<ZOutputStream>(object), stream.get());
  EXPECT_EQ(zCastBorrowed<ZStream>(object), stream.get());
  EXPECT_EQ(zCastBorrowed<ZInputStream>(object), nullptr);
  EXPECT_EQ(zCastBorrowed<MRunLoopSource>(object), nullptr);
  EXPECT_DOUBLE_EQ(stream->storedTimeout(), 60.0);
  stream->setTimeout(4);
  EXPECT_DOUBLE_EQ(stream->storedTimeout(), 4.0);

  EXPECT_EQ(stream->write("abc", 3), 0);
  EXPECT_EQ(stream->totalBytesWritten(), 3u);
  EXPECT_FALSE(stream->cancelled());
  zCastBorrowed<MCancellable>(object)->cancel();
  EXPECT_TRUE(stream->cancelled());
}

TEST(ZStreamTest, DataOutputStreamAppends) {
  ZSmartPtr<ZMutableData> data = ZMutableData::createWithBytes("ab", 2);
  ZSmartPtr<ZDataOutputStream> stream = ZDataOutputStream::create(data.get());
  EXPECT_STREQ(stream->className(), "ZDataOutputStream");
  EXPECT_EQ(zCastBorrowed<ZOutputStream>(static_cast<ZObject*>(stream.get())), stream.get());
  EXPECT_EQ(stream->write("cde", 3), 0);
  EXPECT_EQ(stream->write("f", 0), 0);
  // Neither counted nor stopped by a cancel.
  stream->cancel();
  EXPECT_EQ(stream->write("g", 1), 0);
  EXPECT_EQ(textOf(data.get()), "abcdeg");
  EXPECT_EQ(stream->totalBytesWritten(), 0u);
  // A length without bytes is refused rather than read from nowhere.
  EXPECT_EQ(stream->write(nullptr, 4), -5);
  EXPECT_EQ(textOf(data.get()), "abcdeg");
  EXPECT_EQ(ZDataOutputStream::create(nullptr), nullptr);
}

TEST(ZStreamTest, DataOutputStreamHoldsItsData) {
  ZSmartPtr<ZDataOutputStream> stream;
  ZMutableData* raw = nullptr;
  {
    ZSmartPtr<ZMutableData> data = ZMutableData::create();
    raw = data.get();
    stream = ZDataOutputStream::create(data.get());
  }
  EXPECT_EQ(raw->retainCount(), 1);
  EXPECT_EQ(stream->write("xyz", 3), 0);
  EXPECT_EQ(textOf(raw), "xyz");
}

}  // namespace
