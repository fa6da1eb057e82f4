#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "network/ZDestStreamingBuffer.h"
#include "network/ZSocketStream.h"
#include "tests/network/SocketTestSupport.h"

namespace {

using namespace std::chrono_literals;

// A destination the test controls from its own thread: it records what it
// was given and where, can be held shut, and can fail the next write.
class TestDestination : public ZOutputStream {
 public:
  static constexpr char kClassName[] = "TestDestination";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<TestDestination, ZOutputStream>(this, name); }

  static ZSmartPtr<TestDestination> create() { return zNew<TestDestination>(); }

  int32_t write(const void* bytes, uint64_t length) override {
    std::unique_lock lock(m_mutex);
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    m_threads.emplace_back(name);
    ++m_writesStarted;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_open || m_cancelled || m_failWith != 0; });
    if (m_cancelled) return -3;
    if (m_failWith != 0) return m_failWith;
    m_received.append(static_cast<const char*>(bytes), length);
    ++m_pieces;
    return 0;
  }
  void cancel() override {
    ZOutputStream::cancel();
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_changed.notify_all();
  }

  void hold() {
    std::lock_guard lock(m_mutex);
    m_open = false;
  }
  void open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }
  void failWith(int32_t result) {
    std::lock_guard lock(m_mutex);
    m_failWith = result;
    m_changed.notify_all();
  }
  bool waitForWrites(int count) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 10s, [&] { return m_writesStarted >= count; });
  }
  std::string received() {
    std::lock_guard lock(m_mutex);
    return m_received;
  }
  int pieces() {
    std::lock_guard lock(m_mutex);
    return m_pieces;
  }
  std::vector<std::string> threads() {
    std::lock_guard lock(m_mutex);
    return m_threads;
  }
  bool wasCancelled() {
    std::lock_guard lock(m_mutex);
    return m_cancelled;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = true;
  bool m_cancelled = false;
  int32_t m_failWith = 0;
  int m_writesStarted = 0;
  int m_pieces = 0;
  std::string m_received;
  std::vector<std::string> m_threads;
};

class FailureRecorder : public ZObject {
 public:
  static constexpr char kClassName[] = "FailureRecorder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FailureRecorder, ZObject>(this, name); }

  static ZSmartPtr<FailureRecorder> create() { return zNew<FailureRecorder>(); }

  void failed(ZDestStreamingBuffer* buffer, int32_t result) {
    std::lock_guard lock(m_mutex);
    m_results.push_back(result);
    m_changed.notify_all();
  }
  bool waitForCalls(size_t count) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 10s, [&] { return m_results.size() >= count; });
  }
  std::vector<int32_t> results() {
    std::lock_guard lock(m_mutex);
    return m_results;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<int32_t> m_results;
};

std::string pattern(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

// Threads of this process whose system name is the writer's.
int writerThreads() {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == "ZDestStreamingB") ++count;
  }
  closedir(tasks);
  return count;
}

// A joined thread can still be listed for a moment while the system reaps
// it; a thread that was not joined would go on running its loop.
bool writerThreadsGone() {
  for (int i = 0; i < 100; ++i) {
    if (writerThreads() == 0) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(ZDestStreamingBuffer, AHundredThousandBytesPassThroughA32KiBRing) {
  const ZSmartPtr<TestDestination> destination = TestDestination::create();
  const ZSmartPtr<ZDestStreamingBuffer> buffer = ZDestStreamingBuffer::create(destination.get(), 32768);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->bufferSize(), 32768u);
  const std::string sent = pattern(100000);
  EXPECT_EQ(buffer->write(sent.data(), sent.size()), 0);
  EXPECT_EQ(buffer->flush(), 0);
  EXPECT_TRUE(destination->received() == sent);
  EXPECT_GE(destination->pieces(), 4) << "the ring never grows";
  for (const std::string& thread : destination->threads()) EXPECT_EQ(thread, "ZDestStreamingB");
  EXPECT_EQ(buffer->freeSpace(), 32768u);
}

TEST(ZDestStreamingBuffer, ProducersNeverInterleaveTheirWrites) {
  const ZSmartPtr<TestDestination> destination = TestDestination::create();
  const ZSmartPtr<ZDestStreamingBuffer> buffer = ZDestStreamingBuffer::create(destination.get(), 64);
  std::vector<std::thread> producers;
  for (const char letter : {'A', 'B', 'C'}) {
    producers.emplace_back([&buffer, letter] {
      const std::string record(16, letter);
      for (int i = 0; i < 500; ++i) EXPECT_EQ(buffer->write(record.data(), record.size()), 0);
    });
  }
  for (std::thread& producer : producers) producer.join();
  EXPECT_EQ(buffer->flush(), 0);
  const std::string received = destination->received();
  ASSERT_EQ(received.size(), 3u * 500 * 16);
  for (size_t at = 0; at < received.size(); at += 16)
    EXPECT_EQ(received.substr(at, 16), std::string(16, received[at])) << "at " << at;
}

TEST(ZDestStreamingBuffer, ADestinationFailureWakesABlockedProducerAndIsReportedOnce) {
  const ZSmartPtr<TestDestination> destination = TestDestination::create();
  destination->hold();
  const ZSmartPtr<ZDestStreamingBuffer> buffer = ZDestStreamingBuffer::create(destination.get(), 32768);
  const ZSmartPtr<FailureRecorder> recorder = FailureRecorder::create();
  buffer->writeErrorListeners().addMethod(recorder.get(), &FailureRecorder::failed);
  const std::string sent = pattern(100000);
  std::atomic<int32_t> produced{1};
  std::thread producer([&] { produced = buffer->write(sent.data(), sent.size()); });
  ASSERT_TRUE(destination->waitForWrites(1));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(produced.load(), 1) << "the producer waits for room";
  destination->failWith(-2);
  producer.join();
  EXPECT_EQ(produced.load(), -2);
  ASSERT_TRUE(recorder->waitForCalls(1));
  const uint64_t free = buffer->freeSpace();
  EXPECT_EQ(buffer->write("x", 1), -2);
  EXPECT_EQ(buffer->freeSpace(), free) << "nothing is copied after a failure";
  EXPECT_EQ(buffer->flush(), -2) << "flush reports the stored failure";
  EXPECT_EQ(buffer->waitForSpace(1, 0), -2);
  buffer->cancel();
  EXPECT_FALSE(destination->wasCancelled()) << "a cancel after a failure leaves the destination to its owner";
  EXPECT_EQ(buffer->write("x", 1), -2);
  EXPECT_EQ(recorder->results(), std::vector<int32_t>{-2});
}

TEST(ZDestStreamingBuffer, FlushWaitsForTheDestination) {
  const ZSmartPtr<TestDestination> destination = TestDestination::create();
  const ZSmartPtr<ZDestStreamingBuffer> buffer = ZDestStreamingBuffer::create(destination.get(), 1024);
  EXPECT_EQ(buffer->flush(), 0) << "an empty ring flushes at once";
  destination->hold();
  EXPECT_EQ(buffer->write("abc", 3), 0);
  std::thread opener([&] {
    std::this_thread::sleep_for(50ms);
    destination->open();
  });
  EXPECT_EQ(buffer->flush(), 0);
  opener.join();
  EXPECT_EQ(destination->received(), "abc");
}

TEST(ZDestStreamingBuffer, FlushReturnsTheFailureThatEndedIt) {
  const ZSmartPtr<TestDestination> destination = TestDestination::create();
  destination->hold();
  const ZSmartPtr<ZDestStreamingBuffer> buffer = ZDestStreamingBuffer::create(destination.get(), 1024);
  EXPECT_EQ(buffer->write("abc", 3), 0);
  std::thread failer([&] {
    destination->waitForWrites(1);
    std::this_thread::sleep_for(20ms);
    destination->failWith(-106);
  });
  EXPECT_EQ(buffer->flush(), -106);
  failer.join();
}

TEST(ZDestStreamingBuffer, BytesWaitWhileThereIsNoDestination) {
  const ZSmartPtr<ZDestStreamingBuffer> buffer = ZDestStreamingBuffer::create(nullptr, 256);
  EXPECT_EQ(buffer->write("kept", 4), 0);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(buffer->freeSpace(), 252u);
  const ZSmartPtr<TestDestination> destination = TestDestination::create();
  buffer->setDestination(destination.get());
  EXPECT_EQ(buffer->flush(), 0);
  EXPECT_EQ(destination->received(), "kept");
}

TEST(ZDestStreamingBuffer, WaitForSpaceAnswersAtOnceWithoutATime) {
  const ZSmartPtr<TestDestination> destination = TestDestination::create();
  destination->hold();
  const ZSmartPtr<ZDestStreamingBuffer> buffer = ZDestStreamingBuffer::create(destination.get(), 4096);
  const std::string filler(3996, 'f');
  EXPECT_EQ(buffer->write(filler.data(), filler.size()), 0);
  ASSERT_TRUE(destination->waitForWrites(1));
  EXPECT_EQ(buffer->freeSpace(), 100u);
  EXPECT_EQ(buffer->waitForSpace(4096, 0), -101);
  EXPECT_EQ(buffer->waitForSpace(100, 0), 0);
  EXPECT_EQ(buffer->waitForSpace(4096, 0.02), -101);
  destination->open();
  EXPECT_EQ(buffer->flush(), 0);
  EXPECT_EQ(buffer->waitForSpace(4096, 0), 0);
}

TEST(ZDestStreamingBuffer, CapacitiesAreRoundedUpToAPowerOfTwo) {
  for (const auto& [asked, kept] : std::vector<std::pair<uint64_t, uint64_t>>{{100, 128}, {0, 8}, {131072, 131072}}) {
    const ZSmartPtr<ZDestStreamingBuffer> buffer = ZDestStreamingBuffer::create(TestDestination::create().get(), asked);
    EXPECT_EQ(buffer->bufferSize(), kept) << asked;
    EXPECT_EQ(zCast<MDestStreamBuffer>(buffer)->bufferSize(), kept);
    EXPECT_TRUE(zCast<MOutputStreamFlush>(buffer));
  }
}

TEST(ZDestStreamingBuffer, ACancelEndsAWriterBlockedInASocketWrite) {
  const ConnectedPair pair = connectedPair(kZSocketFamilyIPv4);
  ASSERT_TRUE(pair.server);
  const ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(pair.client.get());
  const ZSmartPtr<ZDestStreamingBuffer> buffer = ZDestStreamingBuffer::create(output.get(), 32768);
  // The peer reads nothing: the socket's buffers fill and the writer blocks.
  const std::string chunk(32768, 'c');
  while (pair.client->bytesUnsent() < 1) ASSERT_EQ(buffer->write(chunk.data(), chunk.size()), 0);
  for (int i = 0; i < 200 && buffer->waitForSpace(32768, 0.01) == 0; ++i) buffer->write(chunk.data(), chunk.size());
  EXPECT_EQ(writerThreads(), 1);
  buffer->cancel();
  EXPECT_TRUE(writerThreadsGone()) << "cancel ends the writer";
  EXPECT_EQ(pair.client->nativeDescriptor(), -1) << "the destination's socket is closed";
  EXPECT_EQ(buffer->write("x", 1), -3);
  EXPECT_EQ(buffer->flush(), -3);
}

TEST(ZDestStreamingBuffer, DestructionWaitsForTheWriterAfterAFailureToo) {
  const ZSmartPtr<TestDestination> destination = TestDestination::create();
  destination->failWith(-109);
  ZSmartPtr<ZDestStreamingBuffer> buffer = ZDestStreamingBuffer::create(destination.get(), 64);
  const ZSmartPtr<FailureRecorder> recorder = FailureRecorder::create();
  buffer->writeErrorListeners().addMethod(recorder.get(), &FailureRecorder::failed);
  EXPECT_EQ(buffer->write("x", 1), 0);
  ASSERT_TRUE(recorder->waitForCalls(1));
  buffer = nullptr;
  EXPECT_TRUE(writerThreadsGone());
}

// A listener that owns the buffer and lets it go when told of the failure:
// the buffer is freed on the writer thread once the writer is done with it.
class OwningListener : public ZObject {
 public:
  static constexpr char kClassName[] = "OwningListener";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<OwningListener, ZObject>(this, name); }

  void failed(ZDestStreamingBuffer*, int32_t) {
    std::lock_guard lock(m_mutex);
    m_buffer = nullptr;
    m_released = true;
  }

  std::mutex m_mutex;
  ZSmartPtr<ZDestStreamingBuffer> m_buffer;
  bool m_released = false;
};

TEST(ZDestStreamingBuffer, AListenerMayDropTheLastReference) {
  const ZSmartPtr<TestDestination> destination = TestDestination::create();
  destination->hold();
  const ZSmartPtr<OwningListener> owner = zNew<OwningListener>();
  {
    ZSmartPtr<ZDestStreamingBuffer> buffer = ZDestStreamingBuffer::create(destination.get(), 64);
    buffer->writeErrorListeners().addMethod(owner.get(), &OwningListener::failed);
    std::lock_guard lock(owner->m_mutex);
    owner->m_buffer = buffer;
    EXPECT_EQ(buffer->write("x", 1), 0);
  }
  ASSERT_TRUE(destination->waitForWrites(1));
  destination->failWith(-103);
  EXPECT_TRUE(writerThreadsGone());
  std::lock_guard lock(owner->m_mutex);
  EXPECT_TRUE(owner->m_released);
}

}  // namespace
