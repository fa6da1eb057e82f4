// The asynchronous reader on the main loop, over a pipe watched by descriptor
// and over a stream the loop polls.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "StreamTestSupport.h"
#include "foundation/ZInputStreamAsyncReader.h"
#include "foundation/ZResult.h"
#include "platform/Foundation/ZMainLoop.h"

namespace {

using namespace std::chrono_literals;

class PipeSource : public ZObject, public MRunLoopSourceNative {
 public:
  static constexpr char kClassName[] = "PipeSource";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<PipeSource, ZObject, MRunLoopSourceNative>(this, name); }

  explicit PipeSource(int descriptor) : m_descriptor(descriptor) {}
  int32_t nativeDescriptor() override { return m_descriptor; }

 private:
  int m_descriptor;
};

// The read end of a non-blocking pipe as an input stream.
class PipeInputStream : public ZInputStream {
 public:
  static constexpr char kClassName[] = "PipeInputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<PipeInputStream, ZInputStream>(this, name); }

  explicit PipeInputStream(int descriptor) : m_descriptor(descriptor), m_source(zNew<PipeSource>(descriptor)) {}
  ~PipeInputStream() override { ::close(m_descriptor); }

  int32_t waitForDataWithTimeout(double seconds) override {
    pollfd entry{m_descriptor, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(seconds * 1000));
    if (ready < 0) return zResultFromErrno();
    return ready ? 0 : -102;
  }
  int32_t read(void* buffer, uint64_t size, uint64_t* count) override {
    *count = 0;
    const ssize_t got = ::read(m_descriptor, buffer, size);
    if (got > 0) {
      *count = static_cast<uint64_t>(got);
      addBytesRead(*count);
      return 0;
    }
    if (got == 0) return -103;
    return errno == EAGAIN ? -102 : zResultFromErrno();
  }
  ZSmartPtr<MRunLoopSource> runLoopSource() override { return ZSmartPtr<MRunLoopSource>(m_source.get()); }

 private:
  int m_descriptor;
  ZSmartPtr<PipeSource> m_source;
};

class Results : public ZObject {
 public:
  static constexpr char kClassName[] = "Results";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Results, ZObject>(this, name); }

  void done(int32_t result) {
    results.push_back(result);
    threads.push_back(std::this_thread::get_id());
  }

  std::vector<int32_t> results;
  std::vector<std::thread::id> threads;
};

class AsyncReaderOnTheMainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    int descriptors[2];
    ASSERT_EQ(::pipe2(descriptors, O_NONBLOCK | O_CLOEXEC), 0);
    pipe = zNew<PipeInputStream>(descriptors[0]);
    writeEnd = descriptors[1];
  }
  void TearDown() override {
    reader->stop();
    if (writeEnd >= 0) ::close(writeEnd);
  }

  void start(ZInputStream* stream) {
    ASSERT_EQ(reader->start(stream, loop, buffer, sizeof buffer, &count,
                            ZInputStreamReadCompletion::create(results.get(), &Results::done).get()),
              0);
  }
  bool runUntilResults(size_t wanted) {
    return loop->runUntil([&] { return results->results.size() >= wanted; }, 10.0);
  }
  std::string bytesRead() const { return std::string(buffer, count); }

  ZMainLoop* loop = ZMainLoop::main();
  ZSmartPtr<ZInputStreamAsyncReader> reader = ZInputStreamAsyncReader::create();
  ZSmartPtr<Results> results = zNew<Results>();
  ZSmartPtr<PipeInputStream> pipe;
  int writeEnd = -1;
  char buffer[64] = {};
  uint64_t count = 0;
};

TEST_F(AsyncReaderOnTheMainLoop, ReadsWhenTheWriterWrites) {
  start(pipe.get());
  EXPECT_EQ(loop->sourceCount(), 1);
  std::thread writer([&] {
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(::write(writeEnd, "hello", 5), 5);
  });
  EXPECT_TRUE(runUntilResults(1));
  writer.join();
  EXPECT_EQ(results->results, std::vector<int32_t>{0});
  EXPECT_EQ(bytesRead(), "hello");
  EXPECT_EQ(results->threads[0], std::this_thread::get_id());
  EXPECT_EQ(loop->sourceCount(), 0);
}

TEST_F(AsyncReaderOnTheMainLoop, TheLastBytesComeBeforeTheEnd) {
  start(pipe.get());
  // The loop sees the bytes and the closed writer in the same wake-up.
  ASSERT_EQ(::write(writeEnd, "bye", 3), 3);
  ::close(writeEnd);
  writeEnd = -1;
  EXPECT_TRUE(runUntilResults(1));
  EXPECT_EQ(results->results, std::vector<int32_t>{0});
  EXPECT_EQ(bytesRead(), "bye");

  start(pipe.get());
  EXPECT_TRUE(runUntilResults(2));
  EXPECT_EQ(results->results, (std::vector<int32_t>{0, -103}));
  EXPECT_EQ(loop->sourceCount(), 0);
}

TEST_F(AsyncReaderOnTheMainLoop, APolledStreamCompletesWhenBytesArrive) {
  auto stream = ScriptedInputStream::create();
  start(stream.get());
  std::thread sender([&] {
    std::this_thread::sleep_for(20ms);
    stream->arrive({0, "polled"});
  });
  EXPECT_TRUE(runUntilResults(1));
  sender.join();
  EXPECT_EQ(results->results, std::vector<int32_t>{0});
  EXPECT_EQ(bytesRead(), "polled");
  EXPECT_EQ(loop->sourceCount(), 0);
}

TEST_F(AsyncReaderOnTheMainLoop, StopLeavesNothingBehind) {
  start(pipe.get());
  reader->stop();
  EXPECT_EQ(loop->sourceCount(), 0);
  ASSERT_EQ(::write(writeEnd, "x", 1), 1);
  loop->runFor(0.05);
  EXPECT_TRUE(results->results.empty());
}

}  // namespace
