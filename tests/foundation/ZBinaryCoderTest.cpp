#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "StreamTestSupport.h"
#include "foundation/ZBinaryCoder.h"
#include "foundation/ZData.h"
#include "foundation/ZNull.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZVarInt.h"
#include "foundation/ZWriteByteBuffer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Encoding = std::function<int32_t(MDataEncoder*)>;

std::string textOf(const ZString* string) { return string ? string->utf8String() : "(null)"; }

// What the encoding writes into a fresh message; the encoding's own result
// must be 0.
Bytes encode(const Encoding& encoding) {
  ZSmartPtr<ZWriteByteBuffer> buffer = ZWriteByteBuffer::create();
  ZSmartPtr<ZBinaryEncoder> encoder = ZBinaryEncoder::createWithStream(buffer.get());
  EXPECT_EQ(encoding(encoder.get()), 0);
  return {buffer->bytes(), buffer->bytes() + buffer->length()};
}

// A decoder over the bytes, which must index.
ZSmartPtr<ZBinaryDecoder> decode(const Bytes& bytes) {
  ZSmartPtr<ZBinaryDecoder> decoder = ZBinaryDecoder::create();
  EXPECT_EQ(decoder->indexFields(bytes.data(), bytes.size()), 0);
  return decoder;
}
// The decoder reads the bytes in place, so they must outlive it.
ZSmartPtr<ZBinaryDecoder> decode(Bytes&& bytes) = delete;

Bytes varint(int64_t value) {
  uint8_t out[kZVarIntMaxLength];
  const int length = zEncodeVarInt(value, out);
  return {out, out + length};
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes tag(int64_t key, ZBinaryWireType type) { return varint((key << 3) | type); }

// key 0 = 5, key 1 = "abc", key 2 = -2, key 3 = float 1.0, key 4 = {key 1 = 300}, key 5 = null.
const Bytes kExample = {0x00, 0x0A, 0x18, 0x06, 0x61, 0x62, 0x63, 0x20, 0x03, 0x32,
                        0x00, 0x00, 0x80, 0x3F, 0x4C, 0x06, 0x10, 0xD8, 0x04, 0x5A};
// Where each of its fields ends.
const std::vector<size_t> kExampleFieldEnds = {2, 7, 9, 14, 19, 20};

int32_t encodeExample(MDataEncoder* encoder) {
  int32_t result = encoder->encodeInteger(5, 0);
  if (result == 0) result = encoder->encodeString(zString("abc").get(), 1);
  if (result == 0) result = encoder->encodeInt32(-2, 2);
  if (result == 0) result = encoder->encodeFloat(1.0f, 3);
  ZSmartPtr<MDataEncoder> nested = encoder->createNestedEncoder();
  if (result == 0) result = nested->encodeInteger(300, 1);
  if (result == 0) result = encoder->encodeNested(nested.get(), 4);
  if (result == 0) result = encoder->encodeObject(nullptr, 5);
  return result;
}

TEST(ZBinaryCoderTest, EncodesTheExample) { EXPECT_EQ(encode(encodeExample), kExample); }

TEST(ZBinaryCoderTest, DecodesTheExample) {
  ZSmartPtr<ZBinaryDecoder> decoder = decode(kExample);
  EXPECT_EQ(decoder->fieldCount(), 6u);
  int64_t integer = 0;
  EXPECT_EQ(decoder->decodeInteger(&integer, 0, 0), 0);
  EXPECT_EQ(integer, 5);
  ZSmartPtr<ZString> string;
  EXPECT_EQ(decoder->decodeString(&string, 1, 0), 0);
  EXPECT_EQ(textOf(string.get()), "abc");
  EXPECT_EQ(decoder->decodeInteger(&integer, 2, 0), 0);
  EXPECT_EQ(integer, -2);
  float single = 0;
  double twice = 0;
  EXPECT_EQ(decoder->decodeFloat(&single, 3, 0), 0);
  EXPECT_EQ(decoder->decodeDouble(&twice, 3, 0), 0);
  EXPECT_EQ(single, 1.0f);
  EXPECT_EQ(twice, 1.0);
  ZSmartPtr<MDataDecoder> nested;
  ASSERT_EQ(decoder->decodeNested(&nested, 4, 0), 0);
  EXPECT_EQ(nested->decodeInteger(&integer, 1, 0), 0);
  EXPECT_EQ(integer, 300);
  ZSmartPtr<ZObject> object;
  EXPECT_EQ(decoder->decodeObject(&object, 5, 0), -9);
  EXPECT_EQ(object.get(), ZNull::null().get());
  for (uint64_t index = 0; index < 6; ++index) EXPECT_EQ(decoder->keyAtIndex(index), static_cast<int64_t>(index));
  EXPECT_EQ(decoder->keyAtIndex(6), -1);
}

struct EncodingCase {
  const char* name;
  Encoding encoding;
  Bytes bytes;
};

TEST(ZBinaryCoderTest, WritesTagsAndValues) {
  const uint64_t top = uint64_t{1} << 63;
  const EncodingCase cases[] = {
      {"key 0 integer", [](MDataEncoder* e) { return e->encodeInteger(0, 0); }, {0x00, 0x00}},
      {"key 1 string", [](MDataEncoder* e) { return e->encodeString(zString("").get(), 1); }, {0x18, 0x00}},
      {"key 2 integer", [](MDataEncoder* e) { return e->encodeInt8(-1, 2); }, {0x20, 0x01}},
      {"key 3 float", [](MDataEncoder* e) { return e->encodeFloat(0, 3); }, {0x32, 0, 0, 0, 0}},
      {"key 4 nested",
       [](MDataEncoder* e) { return e->encodeNested(e->createNestedEncoder().get(), 4); },
       {0x4C, 0x00}},
      {"key 5 null", [](MDataEncoder* e) { return e->encodeObject(nullptr, 5); }, {0x5A}},
      {"key 16 integer", [](MDataEncoder* e) { return e->encodeUInt8(1, 16); }, {0x80, 0x02, 0x02}},
      {"key 100 bytes", [](MDataEncoder* e) { return e->encodeBytes("xy", 2, 100); }, {0xC6, 0x0C, 0x04, 'x', 'y'}},
      {"double", [](MDataEncoder* e) { return e->encodeDouble(-2.5, 1); }, {0x14, 0, 0, 0, 0, 0, 0, 0x04, 0xC0}},
      {"unsigned 32-bit",
       [](MDataEncoder* e) { return e->encodeUInt32(0xFFFFFFFF, 1); },
       {0x10, 0xFE, 0xFF, 0xFF, 0xFF, 0x1F}},
      // Below 2^63 the unsigned form is the value shifted left by one bit.
      {"unsigned 64-bit", [](MDataEncoder* e) { return e->encodeUInt64(300, 1); }, {0x10, 0xD8, 0x04}},
      {"unsigned 64-bit top bit",
       [&](MDataEncoder* e) { return e->encodeUInt64(top, 1); },
       {0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
      {"signed 16-bit sign-extended", [](MDataEncoder* e) { return e->encodeInt16(-300, 1); }, {0x10, 0xD7, 0x04}},
      {"string with U+0000",
       [](MDataEncoder* e) { return e->encodeString(ZString::createWithBytes("a\0b", 3, 4).get(), 1); },
       {0x18, 0x06, 'a', 0x00, 'b'}},
      {"string not ASCII",
       [](MDataEncoder* e) { return e->encodeString(zString("\xC3\xA9").get(), 1); },
       {0x18, 0x04, 0xC3, 0xA9}},
      {"number true", [](MDataEncoder* e) { return e->encodeNumber(ZNumber::trueNumber().get(), 1); }, {0x10, 0x02}},
      {"number unsigned",
       [](MDataEncoder* e) { return e->encodeObject(ZNumber::numberWithUnsignedInt(0x80000000).get(), 1); },
       {0x10, 0x80, 0x80, 0x80, 0x80, 0x10}},
      {"number float",
       [](MDataEncoder* e) { return e->encodeObject(ZNumber::numberWithFloat(1).get(), 1); },
       {0x12, 0x00, 0x00, 0x80, 0x3F}},
      {"number double",
       [](MDataEncoder* e) { return e->encodeObject(ZNumber::numberWithDouble(1).get(), 1); },
       {0x14, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"data",
       [](MDataEncoder* e) { return e->encodeObject(ZData::createWithBytes("\x01\x02", 2).get(), 1); },
       {0x16, 0x04, 0x01, 0x02}},
      {"empty data",
       [](MDataEncoder* e) { return e->encodeObject(ZData::createWithBytes(nullptr, 0).get(), 1); },
       {0x16, 0x00}},
      {"string object", [](MDataEncoder* e) { return e->encodeObject(zString("z").get(), 1); }, {0x18, 0x02, 'z'}},
      {"largest key", [](MDataEncoder* e) { return e->encodeInteger(0, ZBinaryCoding::kMaximumKey); },
       tag(ZBinaryCoding::kMaximumKey, kZBinaryWireInteger) + Bytes{0x00}},
  };
  for (const EncodingCase& item : cases) EXPECT_EQ(encode(item.encoding), item.bytes) << item.name;
}

TEST(ZBinaryCoderTest, WritesLongValuesWhole) {
  const std::string text(5000, 'q');
  const Bytes bytes = encode([&](MDataEncoder* e) { return e->encodeString(zString(text.c_str()).get(), 2); });
  EXPECT_EQ(bytes, tag(2, kZBinaryWireString) + varint(5000) + Bytes(text.begin(), text.end()));
}

TEST(ZBinaryCoderTest, RefusesWhatItCannotWrite) {
  ZSmartPtr<ZMutableString> loneSurrogate = ZMutableString::create();
  loneSurrogate->appendCharacter(0xD800);
  ZSmartPtr<ZBinaryEncoder> foreign = ZBinaryEncoder::createWithStream(ZWriteByteBuffer::create().get());
  const struct {
    const char* name;
    Encoding encoding;
    int32_t result;
  } cases[] = {
      {"negative key", [](MDataEncoder* e) { return e->encodeInteger(1, -1); }, -1},
      {"key too large", [](MDataEncoder* e) { return e->encodeInteger(1, ZBinaryCoding::kMaximumKey + 1); }, -1},
      {"null string", [](MDataEncoder* e) { return e->encodeString(nullptr, 1); }, -1},
      {"lone surrogate", [&](MDataEncoder* e) { return e->encodeString(loneSurrogate.get(), 1); }, -1},
      {"null number", [](MDataEncoder* e) { return e->encodeNumber(nullptr, 1); }, -1},
      {"null bytes with a length", [](MDataEncoder* e) { return e->encodeBytes(nullptr, 3, 1); }, -5},
      {"object of no known kind", [](MDataEncoder* e) { return e->encodeObject(ZNull::null().get(), 1); }, -1},
      {"nested: not from createNestedEncoder", [&](MDataEncoder* e) { return e->encodeNested(foreign.get(), 1); }, -1},
      {"nested: itself", [](MDataEncoder* e) { return e->encodeNested(e, 1); }, -1},
      {"nested: null", [](MDataEncoder* e) { return e->encodeNested(nullptr, 1); }, -1},
  };
  for (const auto& item : cases) {
    ZSmartPtr<ZWriteByteBuffer> buffer = ZWriteByteBuffer::create();
    ZSmartPtr<ZBinaryEncoder> encoder = ZBinaryEncoder::createWithStream(buffer.get());
    EXPECT_EQ(item.encoding(encoder.get()), item.result) << item.name;
    EXPECT_EQ(buffer->length(), 0u) << item.name;
  }
  EXPECT_FALSE(ZBinaryEncoder::createWithStream(nullptr));
}

TEST(ZBinaryCoderTest, ReportsTheFirstFailingWrite) {
  ZSmartPtr<RecordingOutputStream> stream = RecordingOutputStream::create(-109);
  ZSmartPtr<ZBinaryEncoder> encoder = ZBinaryEncoder::createWithStream(stream.get());
  EXPECT_EQ(encodeExample(encoder.get()), -109);
  EXPECT_EQ(encoder->encodeString(zString(std::string(3000, 'x').c_str()).get(), 1), -109);
}

// Every integer reader stores the value cut to its width.
TEST(ZBinaryCoderTest, IntegerReadersTruncateToTheirWidth) {
  const uint64_t top = uint64_t{1} << 63;
  const Bytes message = encode([&](MDataEncoder* e) {
    int32_t result = e->encodeInteger(300, 1);
    if (result == 0) result = e->encodeInteger(-1, 2);
    if (result == 0) result = e->encodeUInt64(UINT64_MAX, 3);
    if (result == 0) result = e->encodeUInt64(top, 4);
    if (result == 0) result = e->encodeInteger(std::numeric_limits<int64_t>::min(), 5);
    return result;
  });
  ZSmartPtr<ZBinaryDecoder> decoder = decode(message);
  const struct {
    int64_t key;
    uint8_t u8;
    uint16_t u16;
    uint32_t u32;
    uint64_t u64;
    int8_t i8;
    int16_t i16;
    int32_t i32;
    int64_t i64;
  } cases[] = {
      {1, 44, 300, 300, 300, 44, 300, 300, 300},
      {2, 0xFF, 0xFFFF, 0xFFFFFFFF, UINT64_MAX, -1, -1, -1, -1},
      {3, 0xFF, 0xFFFF, 0xFFFFFFFF, UINT64_MAX, -1, -1, -1, -1},
      {4, 0, 0, 0, top, 0, 0, 0, std::numeric_limits<int64_t>::min()},
      {5, 0, 0, 0, top, 0, 0, 0, std::numeric_limits<int64_t>::min()},
  };
  for (const auto& item : cases) {
    uint8_t u8 = 1;
    uint16_t u16 = 1;
    uint32_t u32 = 1;
    uint64_t u64 = 1;
    int8_t i8 = 1;
    int16_t i16 = 1;
    int32_t i32 = 1;
    int64_t i64 = 1;
    int64_t integer = 1;
    EXPECT_EQ(decoder->decodeUInt8(&u8, item.key, 0), 0);
    EXPECT_EQ(decoder->decodeUInt16(&u16, item.key, 0), 0);
    EXPECT_EQ(decoder->decodeUInt32(&u32, item.key, 0), 0);
    EXPECT_EQ(decoder->decodeUInt64(&u64, item.key), 0);
    EXPECT_EQ(decoder->decodeInt8(&i8, item.key, 0), 0);
    EXPECT_EQ(decoder->decodeInt16(&i16, item.key, 0), 0);
    EXPECT_EQ(decoder->decodeInt32(&i32, item.key, 0), 0);
    EXPECT_EQ(decoder->decodeInt64(&i64, item.key, 0), 0);
    EXPECT_EQ(decoder->decodeInteger(&integer, item.key, 0), 0);
    EXPECT_EQ(u8, item.u8) << item.key;
    EXPECT_EQ(u16, item.u16) << item.key;
    EXPECT_EQ(u32, item.u32) << item.key;
    EXPECT_EQ(u64, item.u64) << item.key;
    EXPECT_EQ(i8, item.i8) << item.key;
    EXPECT_EQ(i16, item.i16) << item.key;
    EXPECT_EQ(i32, item.i32) << item.key;
    EXPECT_EQ(i64, item.i64) << item.key;
    EXPECT_EQ(integer, item.i64) << item.key;
  }
}

// One field of each wire type, key = wire type; each reader against each.
TEST(ZBinaryCoderTest, ReadersAcceptOnlyTheirWireTypes) {
  const Bytes message = encode([](MDataEncoder* e) {
    int32_t result = e->encodeInteger(7, 0);
    if (result == 0) result = e->encodeFloat(1.5f, 1);
    if (result == 0) result = e->encodeDouble(2.5, 2);
    if (result == 0) result = e->encodeBytes("\x01\x02\x03\x04", 4, 3);
    if (result == 0) result = e->encodeString(zString("abcd").get(), 4);
    if (result == 0) result = e->encodeObject(nullptr, 5);
    ZSmartPtr<MDataEncoder> nested = e->createNestedEncoder();
    if (result == 0) result = e->encodeNested(nested.get(), 6);
    return result;
  });
  ZSmartPtr<ZBinaryDecoder> decoder = decode(message);
  using Reader = std::function<int32_t(int64_t key)>;
  const struct {
    const char* name;
    Reader read;
    std::vector<int64_t> accepted;
  } readers[] = {
      {"UInt8",
       [&](int64_t k) {
         uint8_t v;
         return decoder->decodeUInt8(&v, k, 0);
       },
       {0}},
      {"UInt16",
       [&](int64_t k) {
         uint16_t v;
         return decoder->decodeUInt16(&v, k, 0);
       },
       {0}},
      {"UInt32",
       [&](int64_t k) {
         uint32_t v;
         return decoder->decodeUInt32(&v, k, 0);
       },
       {0}},
      {"UInt64",
       [&](int64_t k) {
         uint64_t v;
         return decoder->decodeUInt64(&v, k);
       },
       {0}},
      {"Int8",
       [&](int64_t k) {
         int8_t v;
         return decoder->decodeInt8(&v, k, 0);
       },
       {0}},
      {"Int16",
       [&](int64_t k) {
         int16_t v;
         return decoder->decodeInt16(&v, k, 0);
       },
       {0}},
      {"Int32",
       [&](int64_t k) {
         int32_t v;
         return decoder->decodeInt32(&v, k, 0);
       },
       {0}},
      {"Int64",
       [&](int64_t k) {
         int64_t v;
         return decoder->decodeInt64(&v, k, 0);
       },
       {0}},
      {"Integer",
       [&](int64_t k) {
         int64_t v;
         return decoder->decodeInteger(&v, k, 0);
       },
       {0}},
      {"Float",
       [&](int64_t k) {
         float v;
         return decoder->decodeFloat(&v, k, 0);
       },
       {1, 2}},
      {"Double",
       [&](int64_t k) {
         double v;
         return decoder->decodeDouble(&v, k, 0);
       },
       {1, 2}},
      {"Bytes",
       [&](int64_t k) {
         uint8_t v[4];
         return decoder->decodeBytes(v, 4, k, 0);
       },
       {3}},
      {"Data",
       [&](int64_t k) {
         ZSmartPtr<ZData> v;
         return decoder->decodeData(&v, k, 0);
       },
       {3}},
      {"String",
       [&](int64_t k) {
         ZSmartPtr<ZString> v;
         return decoder->decodeString(&v, k, 0);
       },
       {4}},
      {"Object",
       [&](int64_t k) {
         ZSmartPtr<ZObject> v;
         return decoder->decodeObject(&v, k, 0);
       },
       {0, 1, 2, 3, 4}},
      {"Nested",
       [&](int64_t k) {
         ZSmartPtr<MDataDecoder> v;
         return decoder->decodeNested(&v, k, 0);
       },
       {6}},
  };
  for (const auto& reader : readers) {
    for (int64_t key = 0; key <= 6; ++key) {
      const bool accepted = std::find(reader.accepted.begin(), reader.accepted.end(), key) != reader.accepted.end();
      // decodeObject has results of its own for null (-9) and nested (-1) fields.
      const int32_t expected = accepted ? 0 : (std::string(reader.name) == "Object" && key == 6 ? -1 : -9);
      EXPECT_EQ(reader.read(key), expected) << reader.name << " on wire type " << key;
    }
    EXPECT_EQ(reader.read(7), -9) << reader.name << " on an absent key";
  }
}

TEST(ZBinaryCoderTest, ReadersLeaveTheOutputAloneOnFailure) {
  const Bytes message = Bytes{0x18, 0x02, 0xFF} + Bytes{0x20, 0x02};  // key 1 = ill-formed UTF-8, key 2 = 1
  ZSmartPtr<ZBinaryDecoder> decoder = decode(message);
  ZSmartPtr<ZString> string = zString("kept");
  EXPECT_EQ(decoder->decodeString(&string, 1, 0), -1);
  EXPECT_EQ(decoder->decodeString(&string, 2, 0), -9);
  EXPECT_EQ(textOf(string.get()), "kept");
  ZSmartPtr<ZObject> object = string;
  EXPECT_EQ(decoder->decodeObject(&object, 1, 0), -1);
  EXPECT_EQ(object.get(), string.get());
  int32_t value = 42;
  EXPECT_EQ(decoder->decodeInt32(&value, 1, 0), -9);
  EXPECT_EQ(value, 42);
  uint8_t buffer[2] = {9, 9};
  EXPECT_EQ(decoder->decodeBytes(buffer, 2, 1, 0), -9);
  EXPECT_EQ(buffer[0], 9);
}

TEST(ZBinaryCoderTest, DecodesObjectsByWireType) {
  const Bytes message = encode([](MDataEncoder* e) {
    int32_t result = e->encodeInteger(-7, 0);
    if (result == 0) result = e->encodeFloat(0.5f, 1);
    if (result == 0) result = e->encodeDouble(0.25, 2);
    if (result == 0) result = e->encodeBytes("\x00\x01", 2, 3);
    if (result == 0) result = e->encodeString(zString("s").get(), 4);
    return result;
  });
  ZSmartPtr<ZBinaryDecoder> decoder = decode(message);
  ZSmartPtr<ZObject> object;
  ASSERT_EQ(decoder->decodeObject(&object, 0, 0), 0);
  EXPECT_TRUE(object->isEqual(ZNumber::numberWithLongLong(-7).get()));
  ASSERT_EQ(decoder->decodeObject(&object, 1, 0), 0);
  EXPECT_TRUE(object->isEqual(ZNumber::numberWithDouble(0.5).get()));
  ASSERT_EQ(decoder->decodeObject(&object, 2, 0), 0);
  EXPECT_TRUE(object->isEqual(ZNumber::numberWithDouble(0.25).get()));
  ASSERT_EQ(decoder->decodeObject(&object, 3, 0), 0);
  EXPECT_TRUE(object->isEqual(ZData::createWithBytes("\x00\x01", 2).get()));
  ASSERT_EQ(decoder->decodeObject(&object, 4, 0), 0);
  EXPECT_TRUE(object->isEqual(zString("s").get()));
}

TEST(ZBinaryCoderTest, RoundTripsValuesOfEveryKind) {
  const std::string nulInside("x\0y", 3);
  const Bytes message = encode([&](MDataEncoder* e) {
    int32_t result = e->encodeUInt64(UINT64_MAX, 1);
    if (result == 0) result = e->encodeUInt64(uint64_t{1} << 63, 2);
    if (result == 0) result = e->encodeDouble(std::numeric_limits<double>::lowest(), 3);
    if (result == 0) result = e->encodeFloat(-0.0f, 4);
    if (result == 0) result = e->encodeString(ZString::createWithBytes(nulInside.data(), 3, 4).get(), 5);
    if (result == 0) result = e->encodeString(zString("").get(), 6);
    if (result == 0) result = e->encodeBytes(nullptr, 0, 7);
    if (result == 0) result = e->encodeObject(ZNumber::numberWithUnsignedLongLong(UINT64_MAX).get(), 8);
    return result;
  });
  ZSmartPtr<ZBinaryDecoder> decoder = decode(message);
  uint64_t u64 = 0;
  EXPECT_EQ(decoder->decodeUInt64(&u64, 1), 0);
  EXPECT_EQ(u64, UINT64_MAX);
  EXPECT_EQ(decoder->decodeUInt64(&u64, 2), 0);
  EXPECT_EQ(u64, uint64_t{1} << 63);
  EXPECT_EQ(decoder->decodeUInt64(&u64, 8), 0);
  EXPECT_EQ(u64, UINT64_MAX);
  double twice = 0;
  EXPECT_EQ(decoder->decodeDouble(&twice, 3, 0), 0);
  EXPECT_EQ(twice, std::numeric_limits<double>::lowest());
  float single = 1;
  EXPECT_EQ(decoder->decodeFloat(&single, 4, 0), 0);
  EXPECT_TRUE(single == 0 && std::signbit(single));
  ZSmartPtr<ZString> string;
  ASSERT_EQ(decoder->decodeString(&string, 5, 0), 0);
  ASSERT_EQ(string->length(), 3);
  EXPECT_EQ(string->characterAtIndex(1), u'\0');
  EXPECT_EQ(string->characterAtIndex(2), u'y');
  ASSERT_EQ(decoder->decodeString(&string, 6, 0), 0);
  ASSERT_TRUE(string);
  EXPECT_EQ(string->length(), 0);
  ZSmartPtr<ZData> data;
  ASSERT_EQ(decoder->decodeData(&data, 7, 0), 0);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->length(), 0u);
  EXPECT_EQ(decoder->decodeBytes(nullptr, 0, 7, 0), 0);
}

TEST(ZBinaryCoderTest, CopiesBytesOfTheExpectedLengthOnly) {
  const Bytes message = {0x16, 0x06, 'a', 'b', 'c'};
  ZSmartPtr<ZBinaryDecoder> decoder = decode(message);
  uint8_t buffer[4] = {0, 0, 0, 0};
  EXPECT_EQ(decoder->decodeBytes(buffer, 4, 1, 0), -1);
  EXPECT_EQ(decoder->decodeBytes(buffer, 2, 1, 0), -1);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(decoder->decodeBytes(buffer, 3, 1, 0), 0);
  EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
  EXPECT_EQ(buffer[3], 0);
}

TEST(ZBinaryCoderTest, RepeatedKeysAreReadByOccurrence) {
  const Bytes message = encode([](MDataEncoder* e) {
    int32_t result = e->encodeInteger(10, 7);
    if (result == 0) result = e->encodeInteger(1, 3);
    if (result == 0) result = e->encodeInteger(20, 7);
    if (result == 0) result = e->encodeString(zString("third").get(), 7);
    if (result == 0) result = e->encodeInteger(30, 7);
    return result;
  });
  ZSmartPtr<ZBinaryDecoder> decoder = decode(message);
  EXPECT_EQ(decoder->countOfKey(7), 4u);
  EXPECT_EQ(decoder->countOfKey(3), 1u);
  EXPECT_EQ(decoder->countOfKey(4), 0u);
  // Occurrences count every field with the key, whatever it holds.
  const struct {
    uint64_t occurrence;
    int32_t result;
    int64_t value;
  } cases[] = {{0, 0, 10}, {1, 0, 20}, {2, -9, 0}, {3, 0, 30}, {4, -9, 0}};
  for (const auto& item : cases) {
    int64_t value = 0;
    EXPECT_EQ(decoder->decodeInteger(&value, 7, item.occurrence), item.result) << item.occurrence;
    EXPECT_EQ(value, item.value) << item.occurrence;
  }
  ZSmartPtr<ZString> string;
  EXPECT_EQ(decoder->decodeString(&string, 7, 2), 0);
  EXPECT_EQ(textOf(string.get()), "third");
  uint64_t first = 0;
  EXPECT_EQ(decoder->decodeUInt64(&first, 7), 0);
  EXPECT_EQ(first, 10u);
}

TEST(ZBinaryCoderTest, AnEmptyMessageHasNoFields) {
  ZSmartPtr<ZBinaryDecoder> decoder = ZBinaryDecoder::create();
  EXPECT_EQ(decoder->fieldCount(), 0u);
  int64_t value = 0;
  EXPECT_EQ(decoder->decodeInteger(&value, 0, 0), -9);
  const uint8_t none = 0;
  EXPECT_EQ(decoder->indexFields(&none, 0), 0);
  EXPECT_EQ(decoder->indexFields(nullptr, 0), 0);
  EXPECT_EQ(decoder->fieldCount(), 0u);
  EXPECT_EQ(decoder->decodeInteger(&value, 0, 0), -9);
  ZSmartPtr<ZString> string;
  EXPECT_EQ(decoder->decodeString(&string, 0, 0), -9);
  ZSmartPtr<MDataDecoder> nested;
  EXPECT_EQ(decoder->decodeNested(&nested, 0, 0), -9);
  EXPECT_EQ(decoder->indexFields(nullptr, 4), -5);
}

TEST(ZBinaryCoderTest, IndexingAgainReplacesTheIndex) {
  ZSmartPtr<ZBinaryDecoder> decoder = decode(kExample);
  const Bytes other = {0x10, 0x02};
  EXPECT_EQ(decoder->indexFields(other.data(), other.size()), 0);
  EXPECT_EQ(decoder->fieldCount(), 1u);
  EXPECT_EQ(decoder->keyAtIndex(0), 1);
}

// Hostile input: a message cut anywhere indexes only when the cut falls
// between fields. Each prefix is its own exact-size allocation, so the
// address sanitizer sees any read past its end.
TEST(ZBinaryCoderTest, RefusesAMessageCutInsideAField) {
  for (size_t cut = 0; cut <= kExample.size(); ++cut) {
    const Bytes prefix(kExample.begin(), kExample.begin() + static_cast<std::ptrdiff_t>(cut));
    uint64_t wholeFields = 0;
    bool atBoundary = cut == 0;
    for (size_t end : kExampleFieldEnds) {
      wholeFields += end <= cut;
      atBoundary = atBoundary || end == cut;
    }
    ZSmartPtr<ZBinaryDecoder> decoder = ZBinaryDecoder::create();
    EXPECT_EQ(decoder->indexFields(prefix.data(), prefix.size()), atBoundary ? 0 : -1) << "cut at " << cut;
    // The whole fields before the cut stay readable.
    EXPECT_EQ(decoder->fieldCount(), wholeFields) << "cut at " << cut;
    for (uint64_t key = 0; key < 6; ++key) {
      ZSmartPtr<ZObject> object;
      const int32_t result = decoder->decodeObject(&object, static_cast<int64_t>(key), 0);
      if (key >= wholeFields) {
        EXPECT_EQ(result, -9) << "cut at " << cut << ", key " << key;
      }
    }
  }
}

TEST(ZBinaryCoderTest, RefusesDamagedFields) {
  const Bytes good = {0x00, 0x0A};  // key 0 = 5, before the damage
  const Bytes elevenByteVarint = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00};
  const struct {
    const char* name;
    Bytes damage;
  } cases[] = {
      {"tag cut short", {0x80}},
      {"tag too long", elevenByteVarint},
      {"wire type 7", tag(1, kZBinaryWireInvalid)},
      {"wire type 7 with a large key", tag(1000, kZBinaryWireInvalid) + Bytes{0x00}},
      {"integer cut short", {0x10, 0xFF}},
      {"integer too long", Bytes{0x10} + elevenByteVarint},
      {"integer with a tenth byte above 1", {0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}},
      {"float cut short", {0x12, 0x00, 0x00, 0x80}},
      {"double cut short", {0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0}},
      {"string claims 10 bytes, has 3", {0x18, 0x14, 'a', 'b', 'c'}},
      {"length cut short", {0x18, 0x80}},
      {"string of length -1", {0x18, 0x01, 'a', 'b'}},
      {"bytes of length -3, which would step back onto the tag", {0x16, 0x05}},
      {"nested of length -1", {0x4C, 0x01}},
      {"bytes of the largest length", Bytes{0x16} + varint(std::numeric_limits<int64_t>::max()) + Bytes{1, 2}},
      {"nested of length 2^62", Bytes{0x4C} + varint(int64_t{1} << 62) + Bytes{0x00}},
      {"bytes one longer than the rest", {0x16, 0x08, 1, 2, 3}},
  };
  for (const auto& item : cases) {
    const Bytes message = good + item.damage;
    ZSmartPtr<ZBinaryDecoder> decoder = ZBinaryDecoder::create();
    EXPECT_EQ(decoder->indexFields(message.data(), message.size()), -1) << item.name;
    EXPECT_EQ(decoder->fieldCount(), 1u) << item.name;
    int64_t value = 0;
    EXPECT_EQ(decoder->decodeInteger(&value, 0, 0), 0) << item.name;
    EXPECT_EQ(value, 5) << item.name;
  }
}

TEST(ZBinaryCoderTest, RefusesANestedMessageThatDoesNotIndex) {
  // key 4 = nested {key 1 = string of length 5 with 1 byte}.
  const Bytes message = {0x4C, 0x06, 0x18, 0x0A, 'a'};
  ZSmartPtr<ZBinaryDecoder> decoder = decode(message);
  ZSmartPtr<MDataDecoder> nested;
  EXPECT_EQ(decoder->decodeNested(&nested, 4, 0), -1);
  EXPECT_FALSE(nested);
}

// A message node with a value (key 1) and an optional child (key 2), read and written
// recursively as message classes do.
class TreeNode : public ZObject, public MDataCoding {
 public:
  static constexpr char kClassName[] = "TreeNode";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<TreeNode, ZObject, MDataCoding>(this, name); }

  static ZSmartPtr<TreeNode> create(int64_t value = 0) { return zNew<TreeNode>(value); }
  explicit TreeNode(int64_t value) : m_value(value) {}

  int32_t encode(MDataEncoder* encoder) override {
    const int32_t result = encoder->encodeInteger(m_value, 1);
    if (result < 0 || !m_child) return result;
    return encoder->encodeObject(m_child.get(), 2);
  }
  int32_t decode(MDataDecoder* decoder) override {
    int32_t result = decoder->decodeInteger(&m_value, 1, 0);
    if (result < 0) return result;
    ZSmartPtr<MDataDecoder> nested;
    result = decoder->decodeNested(&nested, 2, 0);
    if (result == -9) return 0;
    if (result < 0) return result;
    m_child = create();
    return m_child->decode(nested.get());
  }

  int64_t m_value;
  ZSmartPtr<TreeNode> m_child;
};

// What a node chain of this depth encodes to, built front to back so that
// very deep chains cost linear time.
Bytes nodeChain(uint64_t depth) {
  std::vector<uint64_t> contentLength(depth, 0);
  for (uint64_t level = depth; level-- > 0;) {
    contentLength[level] = 2;  // key 1 = 0
    if (level + 1 < depth)
      contentLength[level] +=
          1 + varint(static_cast<int64_t>(contentLength[level + 1])).size() + contentLength[level + 1];
  }
  Bytes bytes;
  for (uint64_t level = 0; level < depth; ++level) {
    bytes.insert(bytes.end(), {0x10, 0x00});
    if (level + 1 == depth) break;
    bytes.push_back(0x2C);  // key 2, nested
    const Bytes length = varint(static_cast<int64_t>(contentLength[level + 1]));
    bytes.insert(bytes.end(), length.begin(), length.end());
  }
  return bytes;
}

uint64_t depthOf(const TreeNode* node) {
  uint64_t depth = 0;
  for (; node; node = node->m_child.get()) ++depth;
  return depth;
}

TEST(ZBinaryCoderTest, NestsCodingObjects) {
  ZSmartPtr<TreeNode> root = TreeNode::create(1);
  root->m_child = TreeNode::create(-2);
  root->m_child->m_child = TreeNode::create(300);
  const Bytes message = encode([&](MDataEncoder* e) {
    int32_t result = e->encodeObject(root.get(), 4);
    if (result == 0) result = e->encodeObject(root->m_child->m_child.get(), 4);
    return result;
  });
  // key 4 = {1 = 1, 2 = {1 = -2, 2 = {1 = 300}}}, key 4 = {1 = 300}
  EXPECT_EQ(message, (Bytes{0x4C, 0x16, 0x10, 0x02, 0x2C, 0x0E, 0x10, 0x03, 0x2C, 0x06, 0x10, 0xD8, 0x04} +
                      Bytes{0x4C, 0x06, 0x10, 0xD8, 0x04}));
  ZSmartPtr<ZBinaryDecoder> decoder = decode(message);
  for (uint64_t occurrence = 0; occurrence < 2; ++occurrence) {
    ZSmartPtr<MDataDecoder> nested;
    ASSERT_EQ(decoder->decodeNested(&nested, 4, occurrence), 0);
    ZSmartPtr<TreeNode> copy = TreeNode::create();
    ASSERT_EQ(copy->decode(nested.get()), 0);
    if (occurrence == 0) {
      EXPECT_EQ(depthOf(copy.get()), 3u);
      EXPECT_EQ(copy->m_value, 1);
      EXPECT_EQ(copy->m_child->m_value, -2);
      EXPECT_EQ(copy->m_child->m_child->m_value, 300);
    } else {
      EXPECT_EQ(depthOf(copy.get()), 1u);
      EXPECT_EQ(copy->m_value, 300);
    }
  }
}

TEST(ZBinaryCoderTest, CodingObjectFailuresReachTheCaller) {
  ZSmartPtr<TreeNode> root = TreeNode::create(1);
  ZSmartPtr<ZBinaryEncoder> encoder = ZBinaryEncoder::createWithStream(ZWriteByteBuffer::create().get());
  EXPECT_EQ(encoder->encodeObject(root.get(), -3), -1);
  // A node that contains itself would nest without end.
  root->m_child = root;
  EXPECT_EQ(encoder->encodeObject(root.get(), 1), -1);
  root->m_child = nullptr;
}

TEST(ZBinaryCoderTest, LimitsNesting) {
  const uint64_t limit = ZBinaryCoding::kMaximumNesting;
  // The outermost message counts, so a chain of limit - 1 nodes nests limit
  // messages when it is a field of one.
  for (uint64_t depth : {limit - 1, limit}) {
    ZSmartPtr<TreeNode> root = TreeNode::create();
    TreeNode* last = root.get();
    for (uint64_t level = 1; level < depth; ++level) {
      last->m_child = TreeNode::create();
      last = last->m_child.get();
    }
    ZSmartPtr<ZWriteByteBuffer> buffer = ZWriteByteBuffer::create();
    ZSmartPtr<ZBinaryEncoder> encoder = ZBinaryEncoder::createWithStream(buffer.get());
    EXPECT_EQ(encoder->encodeObject(root.get(), 1), depth < limit ? 0 : -1) << depth;
    if (depth < limit) {
      const Bytes message(buffer->bytes(), buffer->bytes() + buffer->length());
      EXPECT_EQ(message, Bytes{0x1C} + varint(static_cast<int64_t>(nodeChain(depth).size())) + nodeChain(depth));
    }
  }
  // The same on the reading side: a received chain one level deeper is refused.
  for (uint64_t depth : {limit, limit + 1}) {
    const Bytes message = nodeChain(depth);
    ZSmartPtr<TreeNode> copy = TreeNode::create();
    EXPECT_EQ(copy->decode(decode(message).get()), depth <= limit ? 0 : -1) << depth;
    if (depth <= limit) {
      EXPECT_EQ(depthOf(copy.get()), depth);
    }
  }
}

// A hostile peer nesting far deeper than any message: indexing stays one flat
// pass, and a recursive reader stops at the limit instead of exhausting the
// stack.
TEST(ZBinaryCoderTest, SurvivesVeryDeepNesting) {
  const Bytes message = nodeChain(20000);
  ZSmartPtr<ZBinaryDecoder> decoder = decode(message);
  EXPECT_EQ(decoder->fieldCount(), 2u);
  ZSmartPtr<TreeNode> copy = TreeNode::create();
  EXPECT_EQ(copy->decode(decoder.get()), -1);
  EXPECT_EQ(depthOf(copy.get()), ZBinaryCoding::kMaximumNesting);
}

TEST(ZBinaryCoderTest, SpillsLongMessagesAndReadsThemBack) {
  const Bytes blob(4000, 0xAB);
  const Bytes message = encode([&](MDataEncoder* e) {
    int32_t result = 0;
    for (int64_t index = 0; result == 0 && index < 100; ++index) result = e->encodeInteger(index * 1000, 1);
    if (result == 0) result = e->encodeBytes(blob.data(), blob.size(), 2);
    if (result == 0) result = e->encodeInteger(-1, 3);
    return result;
  });
  EXPECT_GT(message.size(), ZWriteByteBuffer::kInlineSize);
  ZSmartPtr<ZBinaryDecoder> decoder = decode(message);
  EXPECT_EQ(decoder->countOfKey(1), 100u);
  int64_t value = 0;
  EXPECT_EQ(decoder->decodeInteger(&value, 1, 99), 0);
  EXPECT_EQ(value, 99000);
  ZSmartPtr<ZData> data;
  ASSERT_EQ(decoder->decodeData(&data, 2, 0), 0);
  EXPECT_EQ(Bytes(data->bytes(), data->bytes() + data->length()), blob);
  EXPECT_EQ(decoder->decodeInteger(&value, 3, 0), 0);
  EXPECT_EQ(value, -1);
}

TEST(ZBinaryCoderTest, CastsByName) {
  ZSmartPtr<ZBinaryEncoder> encoder = ZBinaryEncoder::createWithStream(ZWriteByteBuffer::create().get());
  ZSmartPtr<ZBinaryDecoder> decoder = ZBinaryDecoder::create();
  EXPECT_TRUE(zCastBorrowed<MDataEncoder>(static_cast<ZObject*>(encoder.get())));
  EXPECT_TRUE(zCastBorrowed<MDataDecoder>(static_cast<ZObject*>(decoder.get())));
  EXPECT_FALSE(zCastBorrowed<MDataDecoder>(static_cast<ZObject*>(encoder.get())));
  EXPECT_EQ(std::string(encoder->className()), "ZBinaryEncoder");
  EXPECT_EQ(std::string(decoder->className()), "ZBinaryDecoder");
}

}  // namespace
