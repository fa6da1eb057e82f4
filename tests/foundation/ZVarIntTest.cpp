#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/ZByteReader.h"
#include "foundation/ZVarInt.h"
#include "foundation/ZWriteByteBuffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes encode(int64_t value) {
  ZSmartPtr<ZWriteByteBuffer> buffer = ZWriteByteBuffer::create();
  EXPECT_EQ(buffer->writeVarInt(value), 0);
  return {buffer->bytes(), buffer->bytes() + buffer->length()};
}

struct Example {
  int64_t value;
  Bytes bytes;
};

const Example kExamples[] = {
    {0, {0x00}},
    {-1, {0x01}},
    {1, {0x02}},
    {63, {0x7E}},
    {-64, {0x7F}},
    {64, {0x80, 0x01}},
    {300, {0xD8, 0x04}},
    {-300, {0xD7, 0x04}},
    {2147483647, {0xFE, 0xFF, 0xFF, 0xFF, 0x0F}},
    {std::numeric_limits<int64_t>::max(), {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    {std::numeric_limits<int64_t>::min(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
};

TEST(ZVarIntTest, EncodesTheExamples) {
  for (const Example& example : kExamples) EXPECT_EQ(encode(example.value), example.bytes) << example.value;
}

TEST(ZVarIntTest, DecodesTheExamples) {
  for (const Example& example : kExamples) {
    ZByteReader reader{example.bytes.data(), example.bytes.size(), 0};
    int64_t value = 0;
    EXPECT_EQ(reader.readVarInt(&value), 0);
    EXPECT_EQ(value, example.value);
    EXPECT_EQ(reader.m_position, example.bytes.size());
  }
}

TEST(ZVarIntTest, ZigZagMapsSmallMagnitudesToSmallCodes) {
  EXPECT_EQ(zZigZagEncode(0), 0u);
  EXPECT_EQ(zZigZagEncode(-1), 1u);
  EXPECT_EQ(zZigZagEncode(1), 2u);
  EXPECT_EQ(zZigZagEncode(-2), 3u);
  EXPECT_EQ(zZigZagEncode(std::numeric_limits<int64_t>::min()), UINT64_MAX);
  for (int64_t value :
       {int64_t{0}, int64_t{-5}, int64_t{77}, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()})
    EXPECT_EQ(zZigZagDecode(zZigZagEncode(value)), value);
}

TEST(ZVarIntTest, ReadResultsAndPositions) {
  struct Case {
    const char* name;
    Bytes bytes;
    uint64_t start;
    int32_t result;
    int64_t value;
    uint64_t position;
  };
  const Case cases[] = {
      {"two bytes", {0xD8, 0x04}, 0, 0, 300, 2},
      {"truncated", {0xD8}, 0, -10, 0, 0},
      {"truncated after an offset", {0x02, 0x80, 0x80}, 1, -10, 0, 1},
      {"empty", {}, 0, -10, 0, 0},
      {"position past the end", {0x02}, 5, -10, 0, 5},
      {"negative", {0x03}, 0, 0, -2, 1},
      {"followed by more", {0x02, 0x04, 0x06}, 1, 0, 2, 2},
      // Redundant zero groups are read as the value they spell.
      {"padded zero", {0x80, 0x80, 0x00}, 0, 0, 0, 3},
      {"ten bytes with bit 63",
       {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
       0,
       0,
       int64_t{1} << 62,
       10},
      // More than 64 bits: refused instead of silently losing the high bits.
      {"tenth byte too big", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, 0, -4, 0, 0},
      {"eleven bytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 0, -4, 0, 0},
      {"endless continuation", Bytes(16, 0xFF), 0, -4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZByteReader reader{c.bytes.data(), c.bytes.size(), c.start};
    int64_t value = 0;
    EXPECT_EQ(reader.readVarInt(&value), c.result);
    if (c.result == 0) {
      EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(reader.m_position, c.position);
  }
}

TEST(ZVarIntTest, TheValueIsOptional) {
  const Bytes bytes = {0xD8, 0x04, 0x02};
  ZByteReader reader{bytes.data(), bytes.size(), 0};
  EXPECT_EQ(reader.readVarInt(nullptr), 0);
  EXPECT_EQ(reader.m_position, 2u);
}

TEST(ZVarIntTest, UnsignedReadersCheckTheRange) {
  struct Case {
    const char* name;
    int64_t value;
    int32_t result32;
    int32_t result64;
  };
  const Case cases[] = {
      {"zero", 0, 0, 0},
      {"largest 32-bit", 0xFFFFFFFF, 0, 0},
      {"one past 32 bits", 0x100000000, -4, 0},
      {"largest", std::numeric_limits<int64_t>::max(), -4, 0},
      {"minus one", -1, -4, -4},
      {"smallest", std::numeric_limits<int64_t>::min(), -4, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = encode(c.value);
    ZByteReader reader32{bytes.data(), bytes.size(), 0};
    uint32_t value32 = 7;
    EXPECT_EQ(reader32.readVarUInt32(&value32), c.result32);
    EXPECT_EQ(value32, c.result32 == 0 ? static_cast<uint32_t>(c.value) : 7u);
    // A well-formed varint is consumed even when its value is out of range.
    EXPECT_EQ(reader32.m_position, bytes.size());

    ZByteReader reader64{bytes.data(), bytes.size(), 0};
    uint64_t value64 = 7;
    EXPECT_EQ(reader64.readVarUInt64(&value64), c.result64);
    EXPECT_EQ(value64, c.result64 == 0 ? static_cast<uint64_t>(c.value) : 7u);
    EXPECT_EQ(reader64.m_position, bytes.size());
  }
  const Bytes truncated = {0x80};
  ZByteReader reader{truncated.data(), truncated.size(), 0};
  uint32_t value = 0;
  EXPECT_EQ(reader.readVarUInt32(&value), -10);
  EXPECT_EQ(reader.m_position, 0u);
}

TEST(ZVarIntTest, SequencesRoundTrip) {
  std::vector<int64_t> values;
  for (int shift = 0; shift < 64; ++shift) {
    const uint64_t bit = uint64_t{1} << shift;
    for (uint64_t value : {bit, bit - 1, 0 - bit, 1 - bit}) values.push_back(static_cast<int64_t>(value));
  }
  ZSmartPtr<ZWriteByteBuffer> buffer = ZWriteByteBuffer::create();
  for (int64_t value : values) ASSERT_EQ(buffer->writeVarInt(value), 0);
  ZByteReader reader{buffer->bytes(), buffer->length(), 0};
  for (int64_t value : values) {
    int64_t read = 0;
    ASSERT_EQ(reader.readVarInt(&read), 0);
    EXPECT_EQ(read, value);
  }
  EXPECT_EQ(reader.m_position, buffer->length());
  EXPECT_EQ(reader.readVarInt(nullptr), -10);
}

}  // namespace
