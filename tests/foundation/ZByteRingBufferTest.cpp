#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/ZByteRingBuffer.h"

namespace {

std::string readAll(ZByteRingBuffer& ring) {
  std::string text(ring.count(), '\0');
  EXPECT_EQ(ring.read(text.data(), text.size()), 0);
  return text;
}

void write(ZByteRingBuffer& ring, const std::string& text) { ASSERT_EQ(ring.write(text.data(), text.size()), 0); }

// A capacity-8 ring holding "ghijkl" from offset 6: two bytes before the wrap
// point, four after it.
class WrappedRing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ring.reserve(8), 0);
    start = ring.readPointer();
    write(ring, "abcdef");
    ASSERT_EQ(ring.consume(6), 0);
    write(ring, "ghijkl");
    ASSERT_EQ(ring.capacity(), 8u);
    ASSERT_EQ(ring.count(), 6u);
    ASSERT_EQ(ring.readPointer(), start + 6);
  }

  ZByteRingBuffer ring;
  uint8_t* start = nullptr;
};

TEST(ZByteRingBufferTest, StartsWithoutStorage) {
  ZByteRingBuffer ring;
  EXPECT_EQ(ring.count(), 0u);
  EXPECT_EQ(ring.capacity(), 0u);
  EXPECT_EQ(ring.freeSpace(), 0u);
  EXPECT_EQ(ring.contiguousReadLength(), 0u);
  EXPECT_EQ(ring.contiguousWriteLength(), 0u);
  // Writing nothing allocates nothing.
  EXPECT_EQ(ring.write("x", 0), 0);
  EXPECT_EQ(ring.capacity(), 0u);
  EXPECT_EQ(ring.readPointer(), nullptr);
}

TEST(ZByteRingBufferTest, CapacitiesArePowersOfTwoFromEight) {
  struct Case {
    uint64_t minimum;
    uint64_t capacity;
  };
  for (const Case c : {Case{0, 8}, Case{1, 8}, Case{8, 8}, Case{9, 16}, Case{1000, 1024}, Case{131072, 131072}}) {
    ZByteRingBuffer ring;
    EXPECT_EQ(ring.reserve(c.minimum), 0);
    EXPECT_EQ(ring.capacity(), c.capacity) << c.minimum;
    EXPECT_EQ(ring.freeSpace(), c.capacity);
  }
}

TEST_F(WrappedRing, ReadsInOrderAcrossTheWrap) {
  EXPECT_EQ(ring.contiguousReadLength(), 2u);
  EXPECT_EQ(ring.writePointer(), start + 4);
  EXPECT_EQ(ring.contiguousWriteLength(), 2u);
  char out[6];
  EXPECT_EQ(ring.read(out, 6), 0);
  EXPECT_EQ(std::string(out, 6), "ghijkl");
  EXPECT_EQ(ring.readPointer(), start + 4);
  EXPECT_EQ(ring.count(), 0u);
}

TEST_F(WrappedRing, GrowingKeepsTheOrder) {
  write(ring, "mnopq");
  EXPECT_EQ(ring.capacity(), 16u);
  // The bytes now start at offset 0 of the new storage, in one piece.
  EXPECT_EQ(ring.contiguousReadLength(), 11u);
  EXPECT_EQ(readAll(ring), "ghijklmnopq");
}

TEST_F(WrappedRing, ReserveBelowTheCountChangesNothing) {
  write(ring, "mnopq");  // 11 bytes in 16
  ASSERT_EQ(ring.consume(1), 0);
  const uint8_t* before = ring.readPointer();
  EXPECT_EQ(ring.reserve(3), 0);
  EXPECT_EQ(ring.capacity(), 16u);
  EXPECT_EQ(ring.readPointer(), before);
  EXPECT_EQ(ring.count(), 10u);
}

TEST_F(WrappedRing, ReserveMovesTheBytesToTheStart) {
  EXPECT_EQ(ring.reserve(12), 0);
  EXPECT_EQ(ring.capacity(), 16u);
  EXPECT_EQ(ring.contiguousReadLength(), 6u);
  EXPECT_EQ(ring.contiguousWriteLength(), 10u);
  EXPECT_EQ(readAll(ring), "ghijkl");
}

TEST(ZByteRingBufferTest, ReserveMayShrinkButNeverBelowTheBytes) {
  ZByteRingBuffer ring;
  ring.reserve(64);
  write(ring, "abc");
  EXPECT_EQ(ring.reserve(4), 0);
  EXPECT_EQ(ring.capacity(), 8u);
  EXPECT_EQ(readAll(ring), "abc");
}

TEST(ZByteRingBufferTest, AReservationLeftExactlyFullStillTakesWrites) {
  // Eight bytes moved into a capacity of exactly eight: once bytes are
  // consumed, the free space is at the start and the next write must go there.
  ZByteRingBuffer ring;
  write(ring, "abcdefgh");
  write(ring, "i");
  ASSERT_EQ(ring.consume(1), 0);
  ASSERT_EQ(ring.capacity(), 16u);
  ASSERT_EQ(ring.reserve(8), 0);
  ASSERT_EQ(ring.capacity(), 8u);
  EXPECT_EQ(ring.freeSpace(), 0u);
  EXPECT_EQ(ring.contiguousWriteLength(), 0u);
  ASSERT_EQ(ring.consume(3), 0);
  EXPECT_EQ(ring.contiguousWriteLength(), 3u);
  write(ring, "xyz");
  EXPECT_EQ(ring.capacity(), 8u);
  EXPECT_EQ(readAll(ring), "efghixyz");
}

TEST_F(WrappedRing, ProducerAndConsumerWorkInPlace) {
  // Two pieces each way around the wrap point.
  uint64_t piece = ring.contiguousWriteLength();
  ASSERT_EQ(piece, 2u);
  std::memcpy(ring.writePointer(), "mn", 2);
  EXPECT_EQ(ring.commitWrite(2), 0);
  EXPECT_EQ(ring.freeSpace(), 0u);
  EXPECT_EQ(ring.contiguousWriteLength(), 0u);

  std::string out;
  while (ring.count()) {
    const uint64_t length = ring.contiguousReadLength();
    out.append(reinterpret_cast<const char*>(ring.readPointer()), length);
    EXPECT_EQ(ring.consume(length), 0);
  }
  EXPECT_EQ(out, "ghijklmn");
}

TEST_F(WrappedRing, ACommitMayCoverBothPieces) {
  ring.consume(5);  // one byte left, at offset 3; free space wraps from 4 to 2
  ASSERT_EQ(ring.contiguousWriteLength(), 4u);
  std::memcpy(ring.writePointer(), "1234", 4);
  std::memcpy(start, "56", 2);
  EXPECT_EQ(ring.commitWrite(6), 0);
  EXPECT_EQ(ring.count(), 7u);
  EXPECT_EQ(readAll(ring), "l123456");
}

TEST_F(WrappedRing, ClearKeepsTheStorage) {
  ring.clear();
  EXPECT_EQ(ring.count(), 0u);
  EXPECT_EQ(ring.capacity(), 8u);
  EXPECT_EQ(ring.readPointer(), start);
  EXPECT_EQ(ring.writePointer(), start);
  write(ring, "12345678");
  EXPECT_EQ(ring.capacity(), 8u);
  EXPECT_EQ(readAll(ring), "12345678");
}

TEST_F(WrappedRing, MisuseIsRefusedAndChangesNothing) {
  char out[8];
  EXPECT_EQ(ring.read(out, 7), -10);
  EXPECT_EQ(ring.consume(7), -10);
  EXPECT_EQ(ring.consume(UINT64_MAX), -10);
  EXPECT_EQ(ring.commitWrite(3), -5);
  EXPECT_EQ(ring.commitWrite(UINT64_MAX), -5);
  EXPECT_EQ(ring.write(nullptr, 1), -5);
  EXPECT_EQ(ring.read(nullptr, 1), -5);
  EXPECT_EQ(ring.reserve(ZByteRingBuffer::kMaximumCapacity + 1), -4);
  EXPECT_EQ(ring.write(out, UINT64_MAX - 2), -4);
  EXPECT_EQ(ring.capacity(), 8u);
  EXPECT_EQ(ring.readPointer(), start + 6);
  EXPECT_EQ(readAll(ring), "ghijkl");
}

}  // namespace
