#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZStringUTF8.h"
#include "network/ZSocketStream.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/network/SocketTestSupport.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string pattern(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

// Reads everything the socket delivers until its end, pausing between reads.
std::string drain(ZSocket* socket, std::chrono::microseconds pause, size_t piece) {
  const ZSmartPtr<ZSocketInputStream> input = ZSocketInputStream::create(socket);
  std::string received;
  std::vector<char> buffer(piece);
  for (;;) {
    if (input->waitForDataWithTimeout(10) != 0) break;
    uint64_t count = 0;
    const int32_t result = input->read(buffer.data(), buffer.size(), &count);
    if (result != 0) break;
    received.append(buffer.data(), count);
    std::this_thread::sleep_for(pause);
  }
  return received;
}

class CompletionRecorder : public ZObject {
 public:
  static constexpr char kClassName[] = "StreamCompletionRecorder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CompletionRecorder, ZObject>(this, name); }

  static ZSmartPtr<CompletionRecorder> create() { return zNew<CompletionRecorder>(); }

  void completed(int tag, ZOutputStream* stream, int32_t result) { m_calls.emplace_back(tag, result); }

  std::vector<std::pair<int, int32_t>> m_calls;
};

ZSmartPtr<ZOutputStreamAsyncCompletion> completionTagged(CompletionRecorder* recorder, int tag) {
  return ZOutputStreamAsyncCompletion::create(recorder, &CompletionRecorder::completed, tag);
}

class SocketStreamTest : public EachFamily {};

INSTANTIATE_TEST_SUITE_P(Families, SocketStreamTest, ::testing::Values(kZSocketFamilyIPv4, kZSocketFamilyIPv6),
                         familyTestName);

TEST_P(SocketStreamTest, AMebibyteReachesASlowReaderWhole) {
  const ConnectedPair pair = connectedPair(GetParam());
  ASSERT_TRUE(pair.server);
  const std::string sent = pattern(1 << 20);
  std::string received;
  // Far slower than the writer: the write has to wait for room many times.
  std::thread reader([&] { received = drain(pair.server.get(), 2ms, 16384); });
  const ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(pair.client.get());
  output->setTimeout(10);
  EXPECT_EQ(output->write(sent.data(), sent.size()), 0);
  EXPECT_EQ(output->totalBytesWritten(), sent.size());
  pair.client->cancel();
  reader.join();
  EXPECT_TRUE(received == sent) << "received " << received.size() << " bytes";
}

TEST_P(SocketStreamTest, AStalledWriterFailsOneTimeOutAfterItsLastProgress) {
  const ConnectedPair pair = connectedPair(GetParam());
  ASSERT_TRUE(pair.server);
  // More than the kernel buffers on both sides can hold.
  const std::string sent(64 << 20, 'x');
  const ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(pair.client.get());
  output->setTimeout(0.6);
  // Every 0.2 seconds (a third of the time-out) the reader takes up to 4 MiB; after
  // four rounds it stops for good.
  std::thread reader([&] {
    const ZSmartPtr<ZSocketInputStream> input = ZSocketInputStream::create(pair.server.get());
    std::vector<char> buffer(1 << 20);
    for (int round = 0; round < 4; ++round) {
      std::this_thread::sleep_for(200ms);
      uint64_t taken = 0;
      uint64_t count = 0;
      while (taken < (4u << 20) && input->read(buffer.data(), buffer.size(), &count) == 0) taken += count;
    }
  });
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(output->write(sent.data(), sent.size()), -2);
  const double elapsed = secondsSince(start);
  reader.join();
  EXPECT_GE(elapsed, 0.8 + 0.6 - 0.05) << "the time-out counts from the last progress, not from the call";
  EXPECT_LT(elapsed, 5);
  EXPECT_GT(output->totalBytesWritten(), 0u) << "bytes sent before the failure are counted";
}

TEST_P(SocketStreamTest, AReadFullyCutShortByThePeerKeepsWhatCame) {
  const ConnectedPair pair = connectedPair(GetParam());
  ASSERT_TRUE(pair.server);
  const std::string forty = pattern(40);
  uint64_t count = 0;
  ASSERT_EQ(pair.client->send(forty.data(), forty.size(), &count, nullptr), 0);
  ASSERT_EQ(count, 40u);
  pair.client->cancel();
  const ZSmartPtr<ZSocketInputStream> input = ZSocketInputStream::create(pair.server.get());
  char buffer[100];
  uint64_t total = 0;
  EXPECT_EQ(input->readFully(buffer, sizeof buffer, &total), -103);
  EXPECT_EQ(total, 40u);
  EXPECT_EQ(std::string(buffer, 40), forty);
  EXPECT_EQ(input->totalBytesRead(), 40u);
  uint64_t untouched = 77;
  EXPECT_EQ(input->read(buffer, sizeof buffer, &untouched), -103);
  EXPECT_EQ(untouched, 77u) << "a failing read leaves the count alone";
}

TEST_P(SocketStreamTest, ACancelEndsAWaitingReadFullyAtOnce) {
  const ConnectedPair pair = connectedPair(GetParam());
  ASSERT_TRUE(pair.server);
  const ZSmartPtr<ZSocketInputStream> input = ZSocketInputStream::create(pair.server.get());
  std::thread canceller([&] {
    std::this_thread::sleep_for(100ms);
    input->cancel();
  });
  char buffer[10];
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(input->readFully(buffer, sizeof buffer, nullptr), -3);
  canceller.join();
  EXPECT_LT(secondsSince(start), 5);
  uint64_t count = 0;
  EXPECT_EQ(input->read(buffer, sizeof buffer, &count), -1);
  EXPECT_EQ(input->waitForDataWithTimeout(1), -1);
  EXPECT_FALSE(input->socket());
  EXPECT_FALSE(input->runLoopSource());
}

TEST_P(SocketStreamTest, CancellingTheOutputClosesTheSocketForTheInputToo) {
  const ConnectedPair pair = connectedPair(GetParam());
  ASSERT_TRUE(pair.server);
  const ZSmartPtr<ZSocketInputStream> input = ZSocketInputStream::create(pair.client.get());
  const ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(pair.client.get());
  std::thread canceller([&] {
    std::this_thread::sleep_for(100ms);
    output->cancel();
  });
  EXPECT_EQ(input->waitForDataWithTimeout(30), -3);
  canceller.join();
  char buffer[4];
  uint64_t count = 0;
  EXPECT_EQ(input->read(buffer, sizeof buffer, &count), -120);
  EXPECT_EQ(output->write("x", 1), -120);
  EXPECT_EQ(output->socket().get(), pair.client.get()) << "the output keeps its socket";
}

TEST_P(SocketStreamTest, AsynchronousWritesBeforeTheLoopTurnsMergeIntoOne) {
  const ConnectedPair pair = connectedPair(GetParam());
  ASSERT_TRUE(pair.server);
  const ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(pair.client.get());
  const ZSmartPtr<CompletionRecorder> recorder = CompletionRecorder::create();
  ZMainLoop* loop = ZMainLoop::main();
  EXPECT_EQ(output->writeAsync(loop, "first ", 6, completionTagged(recorder.get(), 1).get()), 0);
  EXPECT_EQ(output->writeAsync(loop, "second", 6, completionTagged(recorder.get(), 2).get()), 0);
  ASSERT_TRUE(loop->runUntil([&] { return !recorder->m_calls.empty(); }, 10));
  loop->runFor(0.05);
  EXPECT_EQ(recorder->m_calls, (std::vector<std::pair<int, int32_t>>{{2, 0}}));
  EXPECT_EQ(output->totalBytesWritten(), 12u);
  pair.client->cancel();
  EXPECT_EQ(drain(pair.server.get(), 0us, 64), "first second");
}

TEST_P(SocketStreamTest, BytesLeftByACancelledAsynchronousWriteGoFirst) {
  const ConnectedPair pair = connectedPair(GetParam());
  ASSERT_TRUE(pair.server);
  const ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(pair.client.get());
  const ZSmartPtr<CompletionRecorder> recorder = CompletionRecorder::create();
  ZMainLoop* loop = ZMainLoop::main();
  EXPECT_EQ(output->writeAsync(loop, "old ", 4, completionTagged(recorder.get(), 1).get()), 0);
  output->cancelAsyncWrite();
  loop->runFor(0.05);
  EXPECT_TRUE(recorder->m_calls.empty());
  EXPECT_EQ(output->writeAsync(loop, "new", 3, completionTagged(recorder.get(), 2).get()), 0);
  ASSERT_TRUE(loop->runUntil([&] { return !recorder->m_calls.empty(); }, 10));
  EXPECT_EQ(recorder->m_calls, (std::vector<std::pair<int, int32_t>>{{2, 0}}));
  pair.client->cancel();
  EXPECT_EQ(drain(pair.server.get(), 0us, 64), "old new");
}

TEST(ZSocketStream, AnEmptyWriteTouchesNothing) {
  const ZSmartPtr<ZSocket> socket = ZSocket::createTCP(kZSocketFamilyIPv4);
  socket->cancel();
  const ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(socket.get());
  EXPECT_EQ(output->write("", 0), 0);
  EXPECT_EQ(output->write("x", 1), -120);
}

TEST(ZSocketStream, WithoutASocketEverythingFails) {
  const ZSmartPtr<ZSocketInputStream> input = ZSocketInputStream::create(nullptr);
  const ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(nullptr);
  char buffer[4];
  uint64_t count = 0;
  EXPECT_EQ(input->read(buffer, sizeof buffer, &count), -1);
  EXPECT_EQ(input->waitForDataWithTimeout(0), -1);
  EXPECT_EQ(output->write("x", 1), -1);
  EXPECT_EQ(output->writeAsync(ZMainLoop::main(), "x", 1, nullptr), -1);
}

TEST(ZSocketStream, TheSocketIsFoundUnderTheStreams) {
  const ZSmartPtr<ZSocket> socket = ZSocket::createTCP(kZSocketFamilyIPv6);
  const ZSmartPtr<ZSocketInputStream> input = ZSocketInputStream::create(socket.get());
  const ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(socket.get());
  EXPECT_EQ(zCast<MStreamSocketInfo>(input)->socket().get(), socket.get());
  EXPECT_EQ(zCast<MStreamSocketInfo>(output)->socket().get(), socket.get());
  EXPECT_TRUE(zCast<MOutputStreamAsyncWrite>(output));
  EXPECT_TRUE(zCast<MCancellable>(input));
  EXPECT_EQ(zUTF8(output->description().get()), zUTF8(socket->description().get()));
  const ZSmartPtr<MRunLoopSource> source = input->runLoopSource();
  ASSERT_TRUE(source);
  EXPECT_EQ(zCast<MRunLoopSourceNative>(source.get())->nativeDescriptor(), socket->nativeDescriptor());
}

}  // namespace
