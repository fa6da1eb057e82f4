// The engine's input: scratch buffers that grow by powers of two and never
// shrink, exact reads that pass the stream's codes up unchanged, skipping.

#include "app/vnc/RFBNetworkSource.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "network/ZSocketStream.h"
#include "tests/foundation/StreamTestSupport.h"
#include "tests/network/SocketTestSupport.h"

namespace {

TEST(RFBNetworkSource, BuffersGrowToThePowerOfTwoThatHoldsTheRequest) {
  ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(ScriptedInputStream::create().get()));
  EXPECT_EQ(source->inputBufferSize(), 2048u);
  EXPECT_EQ(source->workBufferSize(), 2048u);
  struct Case {
    uint64_t asked;
    uint64_t size;
  };
  for (const Case c : {Case{100, 2048}, Case{2048, 2048}, Case{2049, 4096}, Case{5000, 8192}, Case{3000, 8192}}) {
    ASSERT_EQ(source->reserveInputBuffer(c.asked), 0);
    EXPECT_EQ(source->inputBufferSize(), c.size) << c.asked;
  }
  source->inputBuffer()[8191] = 0x5A;
  ASSERT_EQ(source->reserveInputBuffer(8193), 0);
  EXPECT_EQ(source->inputBuffer()[8191], 0x5A);
  ASSERT_EQ(source->reserveWorkBuffer(2049), 0);
  EXPECT_EQ(source->workBufferSize(), 4096u);
  EXPECT_EQ(source->reserveInputBuffer(uint64_t{1} << 40), -1);
}

TEST(RFBNetworkSource, ReadExactlyGathersSegmentsAndPassesCodesUp) {
  ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create({{0, "ab"}, {-102, ""}, {0, "cdef"}, {-103, ""}});
  stream->setTimeout(1);
  ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(stream.get()));
  char buffer[8] = {};
  ASSERT_EQ(source->readExactly(buffer, 5), 0);
  EXPECT_EQ(std::string(buffer, 5), "abcde");
  EXPECT_EQ(source->readExactly(buffer, 2), -103);
}

TEST(RFBNetworkSource, ReadIntoInputBufferGrowsOnlyWhenAsked) {
  ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create({{0, std::string(3000, 'k')}});
  ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(stream.get()));
  EXPECT_EQ(source->readIntoInputBuffer(3000, false), -1);
  ASSERT_EQ(source->readIntoInputBuffer(3000, true), 0);
  EXPECT_EQ(source->inputBuffer()[2999], 'k');
}

TEST(RFBNetworkSource, SkipDropsMoreThanTheBufferHolds) {
  ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create({{0, std::string(5000, 's') + "!"}});
  ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(stream.get()));
  ASSERT_EQ(source->skip(5000), 0);
  EXPECT_EQ(source->inputBufferSize(), 2048u);
  char last = 0;
  ASSERT_EQ(source->readExactly(&last, 1), 0);
  EXPECT_EQ(last, '!');
}

// Headers of a few bytes come from one read of the transport, and a wait
// answers at once while read-ahead bytes are there, though the transport has
// nothing more: the session loop must not wait for bytes it already holds.
TEST(RFBNetworkSource, SmallReadsShareOneTransportReadAndWaitsSeeWhatIsHeld) {
  ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create({{0, "abcdefgh"}});
  ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(stream.get()));
  std::string got;
  for (int i = 0; i < 4; ++i) {
    char pair[2];
    ASSERT_EQ(source->readExactly(pair, 2), 0);
    got.append(pair, 2);
    if (i < 3) {
      EXPECT_EQ(source->waitForDataWithTimeout(0), 0) << i;
    }
  }
  EXPECT_EQ(got, "abcdefgh");
  EXPECT_EQ(stream->readCalls(), 1);
  EXPECT_EQ(source->totalBytesRead(), 8u);
  EXPECT_EQ(source->waitForDataWithTimeout(0), -102);
}

// A payload larger than the read-ahead buffer comes whole and in order after
// what was read ahead; an end that came behind read-ahead bytes is reported
// once they are handed out, and stays.
TEST(RFBNetworkSource, LargeReadsFollowTheReadAheadAndTheEndStays) {
  const std::string big(RFBNetworkSource::kReadAheadSize * 2 + 3, 'R');
  ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create({{0, "ab"}, {0, big}, {-103, "cd"}});
  stream->setTimeout(0.2);
  ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(stream.get()));
  char first = 0;
  ASSERT_EQ(source->readExactly(&first, 1), 0);
  std::string got(big.size() + 1, '\0');
  ASSERT_EQ(source->readExactly(got.data(), got.size()), 0);
  EXPECT_EQ(got, "b" + big);
  char tail[2];
  ASSERT_EQ(source->readExactly(tail, 2), 0);
  EXPECT_EQ(std::string(tail, 2), "cd");
  EXPECT_EQ(source->totalBytesRead(), big.size() + 4);
  EXPECT_EQ(source->readExactly(tail, 1), -103);
  EXPECT_EQ(source->readExactly(tail, 1), -103);
}

// A connected socket as the source sees it, with the receive watermark that
// each of the source's settings left on the system socket read back from it.
class WatermarkWatch : public ZSocket {
 public:
  explicit WatermarkWatch(ZSocket* socket) : m_socket(socket) {}

  int32_t bind(const ZSocketEndpoint* endpoint) override { return m_socket->bind(endpoint); }
  int32_t connect(const ZSocketEndpoint* endpoint) override { return m_socket->connect(endpoint); }
  int32_t receive(void* buffer, uint64_t capacity, uint64_t* length, ZSmartPtr<ZSocketEndpoint>* from) override {
    return m_socket->receive(buffer, capacity, length, from);
  }
  int32_t send(const void* bytes, uint64_t length, uint64_t* sent, const ZSocketEndpoint* to) override {
    return m_socket->send(bytes, length, sent, to);
  }
  int32_t receiveSegments(const ZSocketSegment* segments, uint64_t count, uint64_t* length) override {
    return m_socket->receiveSegments(segments, count, length);
  }
  int32_t waitForConnect(double seconds) override { return m_socket->waitForConnect(seconds); }
  int32_t waitReadable(double seconds) override { return m_socket->waitReadable(seconds); }
  int32_t waitWritable(double seconds) override { return m_socket->waitWritable(seconds); }
  int32_t waitReady(double seconds, bool* readable, bool* writable) override {
    return m_socket->waitReady(seconds, readable, writable);
  }
  ZSmartPtr<ZSocketEndpoint> localEndpoint() override { return m_socket->localEndpoint(); }
  ZSmartPtr<ZSocketEndpoint> remoteEndpoint() override { return m_socket->remoteEndpoint(); }
  void cancel() override { m_socket->cancel(); }
  int32_t nativeDescriptor() override { return m_socket->nativeDescriptor(); }
  int32_t receiveLowWatermark() override { return m_socket->receiveLowWatermark(); }
  int32_t setReceiveLowWatermark(int32_t bytes) override {
    const int32_t result = m_socket->setReceiveLowWatermark(bytes);
    m_watermarks.push_back(m_socket->receiveLowWatermark());
    return result;
  }

  // The watermarks read back since the last call.
  std::vector<int32_t> takeWatermarks() { return std::exchange(m_watermarks, {}); }

 private:
  const ZSmartPtr<ZSocket> m_socket;
  std::vector<int32_t> m_watermarks;
};

// Over a plain socket a wait for a large read holds out for a moment for a
// good share of it, yet ends when the stream does, never times a slow link
// out while its bytes come, and never holds back a later small read or
// wait: those end at the first byte, as before.
TEST(RFBNetworkSource, LargeWaitsHoldOutOnlyForTheirOwnBytes) {
  ConnectedPair pair = connectedPair(kZSocketFamilyIPv4);
  ASSERT_TRUE(pair.client && pair.server);
  const ZSmartPtr<WatermarkWatch> watch(new WatermarkWatch(pair.client.get()));
  ZSmartPtr<ZSocketInputStream> input = ZSocketInputStream::create(watch.get());
  input->setTimeout(0.3);
  ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(input.get()));
  const auto send = [&](const std::string& bytes) {
    uint64_t sent = 0;
    ASSERT_EQ(pair.server->send(bytes.data(), bytes.size(), &sent, nullptr), 0);
    ASSERT_EQ(sent, bytes.size());
  };
  std::string got(200000, '\0');
  uint64_t count = 0;
  send(std::string(1000, 'a'));
  // 1000 of the 100000 bytes needed have come: once the moment has passed
  // the wait ends on them, with no time-out, as a slow link's must.
  EXPECT_EQ(source->waitForBytes(100000), 0);
  // The wait held out for them on the socket itself, and put the watermark
  // back at once.
  using Watermarks = std::vector<int32_t>;
  EXPECT_EQ(watch->takeWatermarks(), (Watermarks{100000, 1}));
  uint64_t taken = 0;
  while (taken < 1000) {
    ASSERT_EQ(source->readAvailable(got.data() + taken, 1000 - taken, &count), 0);
    ASSERT_GT(count, 0u);
    taken += count;
  }
  // One byte ends a plain wait and serves a small read at once.
  send("b");
  EXPECT_EQ(source->waitForDataWithTimeout(5), 0);
  char small = 0;
  EXPECT_EQ(source->readExactly(&small, 1), 0);
  EXPECT_EQ(small, 'b');
  EXPECT_EQ(watch->takeWatermarks(), Watermarks{}) << "a plain wait and a small read leave it alone";
  send("c");
  EXPECT_EQ(source->waitForBytes(100000), 0);
  EXPECT_EQ(watch->takeWatermarks(), (Watermarks{100000, 1}));
  EXPECT_EQ(source->waitForBytes(1), 0);
  EXPECT_EQ(watch->takeWatermarks(), Watermarks{}) << "a wait for one byte needs no watermark";
  // A wait for more than a few wake-ups' worth holds out for no more than that.
  EXPECT_EQ(source->waitForBytes(uint64_t{1} << 30), 0);
  EXPECT_EQ(watch->takeWatermarks(), (Watermarks{static_cast<int32_t>(RFBNetworkSource::kWakeBytes), 1}));
  EXPECT_EQ(source->readExactly(&small, 1), 0);
  EXPECT_EQ(small, 'c');
  // With nothing coming at all, a large wait still times out.
  EXPECT_EQ(source->waitForBytes(100000), -2);
  EXPECT_EQ(watch->takeWatermarks(), (Watermarks{100000, 1}));
  // The peer's end ends a large wait, and the bytes before it come whole.
  send(std::string(5000, 'd'));
  pair.server->cancel();
  taken = 0;
  for (;;) {
    ASSERT_EQ(source->waitForBytes(100000), 0);
    const int32_t result = source->readAvailable(got.data() + taken, 100000, &count);
    taken += count;
    if (result != 0 || count == 0) {
      EXPECT_EQ(result, -103);
      break;
    }
  }
  EXPECT_EQ(taken, 5000u);
  EXPECT_EQ(got.substr(0, 5000), std::string(5000, 'd'));
}

TEST(RFBNetworkSource, WithoutAStreamEveryOperationFails) {
  ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(nullptr));
  char byte;
  uint64_t count = 0;
  EXPECT_EQ(source->waitForDataWithTimeout(0), -1);
  EXPECT_EQ(source->read(&byte, 1, &count), -1);
  EXPECT_EQ(source->readExactly(&byte, 1), -1);
}

}  // namespace
