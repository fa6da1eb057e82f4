#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ZWriteByteBuffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes contents(const ZWriteByteBuffer* buffer) { return {buffer->bytes(), buffer->bytes() + buffer->length()}; }

// Whether the message still lives in the object's own inline buffer.
bool isInline(const ZWriteByteBuffer* buffer) {
  const auto* object = reinterpret_cast<const uint8_t*>(buffer);
  return buffer->bytes() >= object && buffer->bytes() < object + sizeof(ZWriteByteBuffer);
}

Bytes pattern(size_t length) {
  Bytes bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

TEST(ZWriteByteBufferTest, IsAnOutputStream) {
  ZSmartPtr<ZWriteByteBuffer> buffer = ZWriteByteBuffer::create();
  MObject* object = static_cast<ZObject*>(buffer.get());
  EXPECT_STREQ(buffer->className(), "ZWriteByteBuffer");
  EXPECT_EQ(zCastBorrowed<ZWriteByteBuffer>(object), buffer.get());
  EXPECT_EQ(zCastBorrowed<ZOutputStream>(object), buffer.get());
  EXPECT_EQ(zCastBorrowed<ZStream>(object), buffer.get());
  EXPECT_NE(zCastBorrowed<MCancellable>(object), nullptr);

  ZOutputStream* stream = buffer.get();
  EXPECT_EQ(stream->write("ab", 2), 0);
  EXPECT_EQ(contents(buffer.get()), (Bytes{'a', 'b'}));
  EXPECT_TRUE(isInline(buffer.get()));
}

TEST(ZWriteByteBufferTest, StaysInlineUpToItsSizeThenSpillsEverything) {
  ZSmartPtr<ZWriteByteBuffer> buffer = ZWriteByteBuffer::create();
  const Bytes bytes = pattern(2049);
  EXPECT_EQ(buffer->write(bytes.data(), 1000), 0);
  EXPECT_EQ(buffer->write(bytes.data() + 1000, 1048), 0);
  EXPECT_EQ(buffer->length(), 2048u);
  EXPECT_TRUE(isInline(buffer.get()));

  EXPECT_EQ(buffer->write(bytes.data() + 2048, 1), 0);
  EXPECT_FALSE(isInline(buffer.get()));
  EXPECT_EQ(contents(buffer.get()), bytes);

  EXPECT_EQ(buffer->writeVarInt(300), 0);
  EXPECT_EQ(buffer->length(), 2051u);
  EXPECT_EQ(buffer->bytes()[2049], 0xD8);
}

TEST(ZWriteByteBufferTest, ABigFirstWriteSpills) {
  ZSmartPtr<ZWriteByteBuffer> buffer = ZWriteByteBuffer::create();
  const Bytes bytes = pattern(100000);
  EXPECT_EQ(buffer->write(bytes.data(), bytes.size()), 0);
  EXPECT_FALSE(isInline(buffer.get()));
  EXPECT_EQ(contents(buffer.get()), bytes);
}

TEST(ZWriteByteBufferTest, ANullSourceAppendsZeros) {
  ZSmartPtr<ZWriteByteBuffer> buffer = ZWriteByteBuffer::create();
  EXPECT_EQ(buffer->write("\x05", 1), 0);
  EXPECT_EQ(buffer->write(nullptr, 3), 0);
  EXPECT_EQ(contents(buffer.get()), (Bytes{5, 0, 0, 0}));
  EXPECT_TRUE(isInline(buffer.get()));

  EXPECT_EQ(buffer->write(nullptr, 2100), 0);
  EXPECT_FALSE(isInline(buffer.get()));
  EXPECT_EQ(buffer->write("\x09", 1), 0);
  EXPECT_EQ(buffer->write(nullptr, 2), 0);
  Bytes expected(2107, 0);
  expected[0] = 5;
  expected[2104] = 9;
  EXPECT_EQ(contents(buffer.get()), expected);
}

TEST(ZWriteByteBufferTest, ALengthBeyondAnyMessageIsRefused) {
  for (bool spilled : {false, true}) {
    SCOPED_TRACE(spilled ? "spilled" : "inline");
    ZSmartPtr<ZWriteByteBuffer> buffer = ZWriteByteBuffer::create();
    const Bytes start = pattern(spilled ? 3000 : 10);
    ASSERT_EQ(buffer->write(start.data(), start.size()), 0);
    const char byte = 'x';
    EXPECT_EQ(buffer->write(&byte, UINT64_MAX), -4);
    EXPECT_EQ(buffer->write(nullptr, UINT64_MAX), -4);
    EXPECT_EQ(buffer->write(nullptr, UINT64_MAX - 2040), -4);
    EXPECT_EQ(contents(buffer.get()), start);
  }
}

TEST(ZWriteByteBufferTest, EmptyMessage) {
  ZSmartPtr<ZWriteByteBuffer> buffer = ZWriteByteBuffer::create();
  EXPECT_EQ(buffer->length(), 0u);
  EXPECT_EQ(buffer->write(nullptr, 0), 0);
  EXPECT_EQ(buffer->length(), 0u);
  EXPECT_TRUE(isInline(buffer.get()));
}

}  // namespace
