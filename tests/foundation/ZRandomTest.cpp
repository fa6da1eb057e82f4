#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "SystemCallRefusal.h"
#include "foundation/ZRandom.h"

namespace {

bool allZero(const uint8_t* bytes, size_t length) {
  return std::all_of(bytes, bytes + length, [](uint8_t byte) { return byte == 0; });
}

TEST(ZRandomTest, PseudoRandomNumbersAreNonNegativeAndVary) {
  std::set<int32_t> seen;
  for (int i = 0; i < 100; ++i) {
    const int32_t value = zRandom();
    EXPECT_GE(value, 0);
    seen.insert(value);
  }
  EXPECT_GT(seen.size(), 90u);
}

TEST(ZRandomBytesTest, RefusesWhatCannotBeFilled) {
  uint8_t byte = 0;
  EXPECT_EQ(zRandomBytes(nullptr, 0), 0);
  EXPECT_EQ(zRandomBytes(&byte, 0), 0);
  EXPECT_EQ(zRandomBytes(&byte, -1), -1);
  EXPECT_EQ(zRandomBytes(nullptr, 16), -1);
}

TEST(ZRandomBytesTest, FillsEveryByteOfALargeBuffer) {
  // Beyond what one request to the kernel returns, so the fill goes on in
  // pieces; zeroes left at the end would show a piece was dropped.
  std::vector<uint8_t> buffer((32u << 20) + 64, 0);
  ASSERT_EQ(zRandomBytes(buffer.data(), static_cast<int64_t>(buffer.size())), 0);
  EXPECT_FALSE(allZero(buffer.data() + buffer.size() - 64, 64));
  EXPECT_FALSE(allZero(buffer.data(), 64));
}

TEST(ZRandomBytesTest, TwoFillsDiffer) {
  uint8_t first[32] = {};
  uint8_t second[32] = {};
  ASSERT_EQ(zRandomBytes(first, sizeof first), 0);
  ASSERT_EQ(zRandomBytes(second, sizeof second), 0);
  EXPECT_FALSE(std::equal(first, first + 32, second));
}

TEST(ZRandomStreamTest, ComesFromTheRegistryAsAnInputStream) {
  ZSmartPtr<ZRandomStream> stream = ZRandomStream::create();
  ASSERT_TRUE(stream);
  EXPECT_STREQ(stream->className(), "ZRandomStreamLinux");
  EXPECT_TRUE(zCastBorrowed<ZInputStream>(stream.get()));
  EXPECT_EQ(stream->waitForDataWithTimeout(10), 0);
}

TEST(ZRandomStreamTest, ReadFullyFillsTheWholeSize) {
  ZSmartPtr<ZRandomStream> stream = ZRandomStream::create();
  uint8_t key[32] = {};
  uint64_t total = 0;
  ASSERT_EQ(stream->readFully(key, sizeof key, &total), 0);
  EXPECT_EQ(total, 32u);
  EXPECT_FALSE(allZero(key, sizeof key));
  EXPECT_EQ(stream->totalBytesRead(), 32u);
}

TEST(ZRandomStreamTest, AHugeReadDeliversAPieceAndReadFullyTheRest) {
  ZSmartPtr<ZRandomStream> stream = ZRandomStream::create();
  std::vector<uint8_t> buffer((3u << 20) + 5, 0);
  uint64_t count = 0;
  ASSERT_EQ(stream->read(buffer.data(), buffer.size(), &count), 0);
  EXPECT_GT(count, 0u);
  EXPECT_LT(count, buffer.size());
  uint64_t total = 0;
  ASSERT_EQ(stream->readFully(buffer.data(), buffer.size(), &total), 0);
  EXPECT_EQ(total, buffer.size());
  EXPECT_FALSE(allZero(buffer.data() + buffer.size() - 32, 32));
}

TEST(ZRandomStreamTest, AnEmptyReadSucceedsWithNothing) {
  ZSmartPtr<ZRandomStream> stream = ZRandomStream::create();
  uint8_t byte = 0;
  uint64_t count = 7;
  EXPECT_EQ(stream->read(&byte, 0, &count), 0);
  EXPECT_EQ(count, 0u);
}

TEST(ZRandomStreamTest, CancelledStreamRefusesWaitsAndReads) {
  ZSmartPtr<ZRandomStream> stream = ZRandomStream::create();
  stream->cancel();
  uint8_t byte = 0;
  uint64_t count = 7;
  EXPECT_EQ(stream->waitForDataWithTimeout(0), -3);
  EXPECT_EQ(stream->read(&byte, 1, &count), -3);
  EXPECT_EQ(count, 0u);
}

TEST(ZRandomFailureTest, WithoutTheSecureGeneratorFillsAndReadsFail) {
  EXPECT_EXIT(
      {
        if (!syscall_refusal::refuseGetrandom()) _exit(10);
        uint8_t bytes[16] = {};
        if (zRandomBytes(bytes, sizeof bytes) != -1) _exit(11);
        // The stream is still made; its reads fail.
        ZSmartPtr<ZRandomStream> stream = ZRandomStream::create();
        if (!stream) _exit(12);
        uint64_t count = 7;
        if (stream->read(bytes, sizeof bytes, &count) != -1 || count != 0) _exit(13);
        if (stream->readFully(bytes, sizeof bytes, nullptr) != -1) _exit(14);
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
