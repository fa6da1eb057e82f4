#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "CollectionTestObjects.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDate.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNull.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZSet.h"
#include "foundation/ZString.h"

namespace {

using collection_test::describe;
using collection_test::str;
using collection_test::TestValue;
using Bytes = std::vector<uint8_t>;

// The dictionary {"a": 1}, byte by byte.
const Bytes kWorkedExample = {
    'b',  'p',  'l',  'i', 's', 't', '0', '0',  // header
    0xD1, 0x01, 0x02,                           // offset 8: dictionary, key 1, value 2
    0x51, 'a',                                  // offset 11: "a"
    0x10, 0x01,                                 // offset 13: 1
    0x08, 0x0B, 0x0D,                           // offset table at 15
    0,    0,    0,    0,   0,   0,   1,   1,    // sizes of offsets and references
    0,    0,    0,    0,   0,   0,   0,   3,    // objects
    0,    0,    0,    0,   0,   0,   0,   0,    // top object
    0,    0,    0,    0,   0,   0,   0,   15,   // offset table
};

ZSmartPtr<ZNumber> num(int64_t value) { return ZNumber::numberWithLongLong(value); }

Bytes bytesOf(const ZData* data) {
  if (!data || data->length() == 0) return {};
  return Bytes(data->bytes(), data->bytes() + data->length());
}

Bytes write(const ZObject* object) {
  ZSmartPtr<ZMutableData> data = ZPropertyListWriter::dataWithObject(object);
  EXPECT_NE(data, nullptr) << describe(object);
  return bytesOf(data.get());
}

ZSmartPtr<ZObject> read(const Bytes& bytes, int32_t* result = nullptr) {
  return ZPropertyList::readBinary(bytes.data(), bytes.size(), result);
}

uint64_t bigEndianAt(const Bytes& bytes, size_t at, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value = value << 8 | bytes[at + i];
  return value;
}

struct Trailer {
  uint8_t offsetSize;
  uint8_t referenceSize;
  uint64_t objects;
  uint64_t top;
  uint64_t tableOffset;
};

Trailer trailerOf(const Bytes& bytes) {
  const size_t at = bytes.size() - 32;
  return {bytes[at + 6], bytes[at + 7], bigEndianAt(bytes, at + 8, 8), bigEndianAt(bytes, at + 16, 8),
          bigEndianAt(bytes, at + 24, 8)};
}

// Everything between the header and the offset table: for a single value,
// its encoding.
Bytes objectBytes(const Bytes& bytes) {
  return Bytes(bytes.begin() + 8, bytes.begin() + static_cast<ptrdiff_t>(trailerOf(bytes).tableOffset));
}

void putBigEndian(Bytes* bytes, uint64_t value, size_t size) {
  for (size_t i = size; i > 0; --i) bytes->push_back(i > 8 ? 0 : static_cast<uint8_t>(value >> (8 * (i - 1))));
}

// A property list put together by hand, for input no writer makes. Offsets,
// object count and table offset follow from the objects unless a test sets them.
struct Handmade {
  std::vector<Bytes> objects;
  uint8_t offsetSize = 1;
  uint8_t referenceSize = 1;
  uint64_t top = 0;
  std::vector<uint64_t> offsets;
  std::optional<uint64_t> objectCount;

  Bytes build() const {
    Bytes bytes = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> natural;
    for (const Bytes& object : objects) {
      natural.push_back(bytes.size());
      bytes.insert(bytes.end(), object.begin(), object.end());
    }
    const uint64_t tableOffset = bytes.size();
    for (uint64_t offset : offsets.empty() ? natural : offsets) putBigEndian(&bytes, offset, offsetSize);
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0, offsetSize, referenceSize});
    putBigEndian(&bytes, objectCount.value_or(natural.size()), 8);
    putBigEndian(&bytes, top, 8);
    putBigEndian(&bytes, tableOffset, 8);
    return bytes;
  }
};

// An array object with one reference of `size` bytes per index.
Bytes arrayObject(const std::vector<uint64_t>& references, size_t size = 1) {
  Bytes object;
  if (references.size() < 15) {
    object.push_back(static_cast<uint8_t>(0xA0 | references.size()));
  } else {
    object.insert(object.end(), {0xAF, 0x11});
    putBigEndian(&object, references.size(), 2);
  }
  for (uint64_t reference : references) putBigEndian(&object, reference, size);
  return object;
}

// `count` arrays, each holding the next, the last one empty.
Handmade nestedArrays(uint64_t count) {
  Handmade plist;
  plist.offsetSize = 2;
  plist.referenceSize = 2;
  for (uint64_t i = 0; i + 1 < count; ++i) plist.objects.push_back(arrayObject({i + 1}, 2));
  plist.objects.push_back(arrayObject({}));
  return plist;
}

ZSmartPtr<ZObject> nestedZArrays(int count) {
  ZSmartPtr<ZObject> inner = ZArray::create();
  for (int i = 1; i < count; ++i) inner = ZArray::createWithObject(inner.get());
  return inner;
}

// ---------------------------------------------------------------------------
// Writing

TEST(ZPropertyListTest, WritesTheOneKeyDictionaryByteForByte) {
  ZSmartPtr<ZDictionary> dictionary = ZDictionary::createWithObjectForKey(num(1).get(), str("a").get());
  EXPECT_EQ(write(dictionary.get()), kWorkedExample);

  ZSmartPtr<ZMutableData> data = ZMutableData::create();
  EXPECT_EQ(ZPropertyListWriter::writeToData(dictionary.get(), data.get()), 0);
  EXPECT_EQ(bytesOf(data.get()), kWorkedExample);
}

TEST(ZPropertyListTest, WriteToDataAppendsWithOffsetsFromItsFirstByte) {
  ZSmartPtr<ZMutableData> data = ZMutableData::createWithBytes("xyz", 3);
  ZSmartPtr<ZDictionary> dictionary = ZDictionary::createWithObjectForKey(num(1).get(), str("a").get());
  ASSERT_EQ(ZPropertyListWriter::writeToData(dictionary.get(), data.get()), 0);
  Bytes expected = {'x', 'y', 'z'};
  expected.insert(expected.end(), kWorkedExample.begin(), kWorkedExample.end());
  EXPECT_EQ(bytesOf(data.get()), expected);
}

TEST(ZPropertyListTest, EncodesEachValue) {
  const uint8_t ff = 0xFF;
  const struct {
    const char* name;
    ZSmartPtr<ZObject> object;
    Bytes encoding;
  } cases[] = {
      {"false", ZNumber::numberWithBool(false), {0x08}},
      {"true", ZNumber::numberWithBool(true), {0x09}},
      {"0", num(0), {0x10, 0x00}},
      {"255", num(255), {0x10, 0xFF}},
      {"256", num(256), {0x11, 0x01, 0x00}},
      {"65535", num(65535), {0x11, 0xFF, 0xFF}},
      {"65536", num(65536), {0x12, 0x00, 0x01, 0x00, 0x00}},
      {"2^31 unsigned", ZNumber::numberWithUnsignedInt(0x80000000u), {0x12, 0x80, 0, 0, 0}},
      {"2^32 - 1 signed 64", num(4294967295), {0x12, ff, ff, ff, ff}},
      {"2^32", num(4294967296), {0x13, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"-1", num(-1), {0x13, ff, ff, ff, ff, ff, ff, ff, ff}},
      {"-2^63", num(std::numeric_limits<int64_t>::min()), {0x13, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {"2^64 - 1",
       ZNumber::numberWithUnsignedLongLong(~uint64_t{0}),
       {0x14, 0, 0, 0, 0, 0, 0, 0, 0, ff, ff, ff, ff, ff, ff, ff, ff}},
      {"2^32 - 1 unsigned 64",
       ZNumber::numberWithUnsignedLongLong(0xFFFFFFFF),
       {0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ff, ff, ff, ff}},
      {"float", ZNumber::numberWithFloat(1.5f), {0x22, 0x3F, 0xC0, 0x00, 0x00}},
      {"double", ZNumber::numberWithDouble(1.5), {0x23, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
      {"date", ZDate::createWithSecondsSinceReferenceDate(1.0), {0x33, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
      {"data", ZData::createWithBytes("\x01\x02\x03", 3), {0x43, 0x01, 0x02, 0x03}},
      {"empty data", ZData::createWithBytes(nullptr, 0), {0x40}},
      {"empty string", str(""), {0x50}},
      {"ASCII", str("abc"), {0x53, 'a', 'b', 'c'}},
      {"Latin-1", str("\xC3\xA9"), {0x61, 0x00, 0xE9}},
      {"surrogate pair", str("\xF0\x9F\x98\x80"), {0x62, 0xD8, 0x3D, 0xDE, 0x00}},
      {"null object", ZNull::null(), {0x00}},
      {"null pointer", nullptr, {0x00}},
  };
  for (const auto& c : cases) {
    const Bytes bytes = write(c.object.get());
    ASSERT_GT(bytes.size(), 40u) << c.name;
    EXPECT_EQ(objectBytes(bytes), c.encoding) << c.name;
    EXPECT_EQ(trailerOf(bytes).objects, 1u) << c.name;
  }
}

TEST(ZPropertyListTest, CountsFromFifteenFollowTheMarkerAsIntegers) {
  const struct {
    size_t count;
    Bytes marker;
  } cases[] = {
      {0, {0x40}},
      {14, {0x4E}},
      {15, {0x4F, 0x10, 0x0F}},
      {255, {0x4F, 0x10, 0xFF}},
      {256, {0x4F, 0x11, 0x01, 0x00}},
      {70000, {0x4F, 0x12, 0x00, 0x01, 0x11, 0x70}},
  };
  for (const auto& c : cases) {
    const Bytes payload(c.count, 0x5A);
    const Bytes bytes = write(ZData::createWithBytes(payload.data(), payload.size()).get());
    Bytes expected = c.marker;
    expected.insert(expected.end(), payload.begin(), payload.end());
    EXPECT_EQ(objectBytes(bytes), expected) << c.count;
  }

  // Containers count the same way: 14 stays in the marker, 15 moves out.
  for (int count : {14, 15}) {
    ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
    for (int i = 0; i < count; ++i) array->addObject(num(100 + i));
    const Bytes bytes = write(array.get());
    Bytes expected = count == 14 ? Bytes{0xAE} : Bytes{0xAF, 0x10, 0x0F};
    for (int i = 0; i < count; ++i) expected.push_back(static_cast<uint8_t>(i + 1));
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 8 + static_cast<ptrdiff_t>(expected.size())), expected);
  }
}

TEST(ZPropertyListTest, EqualValuesAreStoredOnce) {
  // A key equal to a value of the same dictionary.
  ZSmartPtr<ZDictionary> echo = ZDictionary::createWithObjectForKey(str("host").get(), str("host").get());
  EXPECT_EQ(trailerOf(write(echo.get())).objects, 2u);

  // The same keys in every record: one object per key for the whole list.
  ZSmartPtr<ZMutableArray> records = ZMutableArray::create();
  for (int i = 0; i < 3; ++i) {
    ZSmartPtr<ZMutableDictionary> record = ZMutableDictionary::create();
    record->setObjectForKey(ZString::createWithCFormat("mac-%d", i), str("name"));
    record->setObjectForKey(num(5900 + i), str("port"));
    record->setObjectForKey(ZNumber::numberWithBool(true), str("shared"));
    records->addObject(record);
  }
  // The list, three records, three keys, three names, three ports, true.
  EXPECT_EQ(trailerOf(write(records.get())).objects, 1u + 3 + 3 + 3 + 3 + 1);
}

TEST(ZPropertyListTest, NumbersShareOnlyWithTheSameKindAndBits) {
  const struct {
    const char* name;
    ZSmartPtr<ZNumber> first;
    ZSmartPtr<ZNumber> second;
    bool shared;
  } cases[] = {
      {"equal integers", num(70000), num(70000), true},
      {"signed and unsigned", num(0xFFFFFFFF), ZNumber::numberWithUnsignedLongLong(0xFFFFFFFF), false},
      {"float and double", ZNumber::numberWithFloat(1.5f), ZNumber::numberWithDouble(1.5), false},
      {"0.0 and -0.0", ZNumber::numberWithDouble(0.0), ZNumber::numberWithDouble(-0.0), false},
      {"equal doubles", ZNumber::numberWithDouble(0.1), ZNumber::numberWithDouble(0.1), true},
      {"true and 1", ZNumber::numberWithBool(true), num(1), false},
  };
  for (const auto& c : cases) {
    ZSmartPtr<ZArray> pair = ZArray::createWithObjects(c.first, c.second);
    const Bytes bytes = write(pair.get());
    EXPECT_EQ(trailerOf(bytes).objects, c.shared ? 2u : 3u) << c.name;

    // Each number comes back as the value it was.
    ZSmartPtr<ZArray> back = zCast<ZArray>(read(bytes));
    ASSERT_NE(back, nullptr) << c.name;
    ASSERT_EQ(back->count(), 2u) << c.name;
    for (uint64_t i = 0; i < 2; ++i) {
      const ZNumber* original = i == 0 ? c.first.get() : c.second.get();
      const ZNumber* number = zCastBorrowed<ZNumber>(back->objectAtIndexNoRetain(i));
      ASSERT_NE(number, nullptr) << c.name;
      EXPECT_TRUE(number->isEqual(original)) << c.name << " " << i;
      EXPECT_EQ(std::signbit(number->doubleValue()), std::signbit(original->doubleValue())) << c.name;
    }
  }
}

TEST(ZPropertyListTest, KeepsTheKindOfUnsigned64BitAndFloatingNumbers) {
  ZSmartPtr<ZArray> numbers =
      ZArray::createWithObjects(ZNumber::numberWithUnsignedLongLong(~uint64_t{0}), ZNumber::numberWithFloat(0.25f),
                                ZNumber::numberWithDouble(0.25), ZNumber::numberWithUnsignedInt(3000000000u));
  ZSmartPtr<ZArray> back = zCast<ZArray>(read(write(numbers.get())));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->count(), 4u);
  const ZNumberType kinds[] = {kZNumberUInt64, kZNumberFloat, kZNumberDouble, kZNumberUInt32};
  for (uint64_t i = 0; i < 4; ++i)
    EXPECT_EQ(zCastBorrowed<ZNumber>(back->objectAtIndexNoRetain(i))->type(), kinds[i]) << i;
  EXPECT_EQ(zCastBorrowed<ZNumber>(back->objectAtIndexNoRetain(0))->unsignedLongLongValue(), ~uint64_t{0});
}

// A nested tree of every kind of value the format holds.
ZSmartPtr<ZDictionary> everyKindOfValue(bool withSets) {
  ZSmartPtr<ZMutableDictionary> root = ZMutableDictionary::create();
  root->setObjectForKey(str("B\xC3\xBCro-Mac \xF0\x9F\x98\x80"), str("name"));
  root->setObjectForKey(str("192.168.1.20"), str("address"));
  root->setObjectForKey(num(5900), str("port"));
  root->setObjectForKey(num((int64_t{1} << 32) + 1), str("big"));
  root->setObjectForKey(num(-42), str("negative"));
  root->setObjectForKey(num(-(int64_t{1} << 40)), str("negativeBig"));
  root->setObjectForKey(num(std::numeric_limits<int64_t>::min()), str("min"));
  root->setObjectForKey(ZNumber::numberWithUnsignedLongLong(~uint64_t{0}), str("max"));
  root->setObjectForKey(ZNumber::numberWithUnsignedInt(3000000000u), str("u32"));
  root->setObjectForKey(ZNumber::numberWithFloat(0.25f), str("ratio"));
  root->setObjectForKey(ZNumber::numberWithDouble(3.141592653589793), str("pi"));
  root->setObjectForKey(ZDate::createWithSecondsSinceReferenceDate(736257600.5), str("when"));
  Bytes thumbnail(300);
  for (size_t i = 0; i < thumbnail.size(); ++i) thumbnail[i] = static_cast<uint8_t>(i);
  root->setObjectForKey(ZData::createWithBytes(thumbnail.data(), thumbnail.size()), str("thumbnail"));
  root->setObjectForKey(ZArray::createWithObjects(ZNumber::numberWithBool(true), ZNumber::numberWithBool(false)),
                        str("flags"));
  root->setObjectForKey(str(""), str("empty"));
  root->setObjectForKey(ZArray::create(), str("emptyList"));
  root->setObjectForKey(ZDictionary::create(), str("emptyDict"));
  ZSmartPtr<ZDictionary> six = ZDictionary::createWithObjectForKey(num(6).get(), str("six").get());
  root->setObjectForKey(
      ZArray::createWithObjects(num(1), str("two"), ZNumber::numberWithDouble(3.5),
                                ZArray::createWithObjects(num(4), ZArray::createWithObjects(num(5), six))),
      str("list"));
  root->setObjectForKey(str(std::string(40, 'x').c_str()), str("long"));
  root->setObjectForKey(str("\xF0\x9D\x84\x9E clef"), str("music"));
  if (withSets) {
    ZSmartPtr<ZMutableSet> tags = ZMutableSet::create();
    tags->addObject(str("office").get());
    tags->addObject(num(7).get());
    tags->addObject(ZArray::createWithObjects(str("in"), str("set")).get());
    root->setObjectForKey(tags, str("tags"));
    ZSmartPtr<ZDictionary> holder = ZDictionary::createWithObjectForKey(tags.get(), str("t").get());
    root->setObjectForKey(ZArray::createWithObjects(ZMutableSet::create(), holder), str("setsInside"));
  }
  return root;
}

TEST(ZPropertyListTest, RoundTripsNestedContainersAndEveryValue) {
  ZSmartPtr<ZDictionary> tree = everyKindOfValue(true);
  int32_t result = 1;
  ZSmartPtr<ZObject> back = read(write(tree.get()), &result);
  EXPECT_EQ(result, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(tree->isEqual(back.get())) << describe(back.get());
  EXPECT_NE(zCast<ZDictionary>(back), nullptr);
  EXPECT_EQ(zCast<ZMutableDictionary>(back), nullptr);
}

TEST(ZPropertyListTest, ReferenceAndOffsetSizesGrowWithTheCounts) {
  // An array of distinct numbers: the array and its elements are the objects.
  const struct {
    int objects;
    uint8_t referenceSize;
  } references[] = {{255, 1}, {256, 2}, {65536, 2}, {65537, 4}};
  for (const auto& c : references) {
    ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
    for (int i = 1; i < c.objects; ++i) array->addObject(num(1000 + i));
    const Bytes bytes = write(array.get());
    const Trailer trailer = trailerOf(bytes);
    EXPECT_EQ(trailer.objects, static_cast<uint64_t>(c.objects));
    EXPECT_EQ(trailer.referenceSize, c.referenceSize) << c.objects;
    ZSmartPtr<ZObject> back = read(bytes);
    ASSERT_NE(back, nullptr) << c.objects;
    EXPECT_TRUE(array->isEqual(back.get())) << c.objects;
  }

  // A data of n bytes puts the offset table at 8 + marker and count + n.
  const struct {
    size_t length;
    uint64_t tableOffset;
    uint8_t offsetSize;
  } offsets[] = {{200, 211, 1}, {244, 255, 1}, {245, 256, 2}, {65524, 65536, 2}, {65525, 65537, 4}};
  for (const auto& c : offsets) {
    const Bytes payload(c.length, 0xA5);
    ZSmartPtr<ZData> data = ZData::createWithBytes(payload.data(), payload.size());
    const Bytes bytes = write(data.get());
    EXPECT_EQ(trailerOf(bytes).tableOffset, c.tableOffset) << c.length;
    EXPECT_EQ(trailerOf(bytes).offsetSize, c.offsetSize) << c.length;
    ZSmartPtr<ZObject> back = read(bytes);
    ASSERT_NE(back, nullptr) << c.length;
    EXPECT_TRUE(data->isEqual(back.get())) << c.length;
  }
}

TEST(ZPropertyListTest, ASharedContainerIsWrittenOnce) {
  // Each level holds the level below twice: 2^60 paths, 62 objects.
  ZSmartPtr<ZObject> level = ZArray::createWithObject(num(7).get());
  for (int i = 0; i < 60; ++i) level = ZArray::createWithObjects(level, level);
  const Bytes bytes = write(level.get());
  EXPECT_EQ(trailerOf(bytes).objects, 62u);

  ZSmartPtr<ZArray> back = zCast<ZArray>(read(bytes));
  ASSERT_NE(back, nullptr);
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(back->count(), 2u);
    back = back->objectAtIndexAs<ZArray>(1);
  }
  ASSERT_EQ(back->count(), 1u);
  EXPECT_TRUE(back->objectAtIndexNoRetain(0)->isEqual(num(7).get()));
}

TEST(ZPropertyListTest, EqualContainersThatAreDifferentObjectsAreWrittenEach) {
  ZSmartPtr<ZArray> pair =
      ZArray::createWithObjects(ZArray::createWithObject(num(1).get()), ZArray::createWithObject(num(1).get()));
  const Bytes bytes = write(pair.get());
  EXPECT_EQ(trailerOf(bytes).objects, 4u);
  ZSmartPtr<ZObject> back = read(bytes);
  EXPECT_TRUE(pair->isEqual(back.get()));
}

TEST(ZPropertyListTest, RefusesClassesWithoutAnEncodingAndLeavesTheDataAlone) {
  ZSmartPtr<TestValue> opaque = TestValue::create(1);
  const ZSmartPtr<ZObject> trees[] = {
      opaque,
      ZArray::createWithObjects(num(1), opaque),
      ZDictionary::createWithObjectForKey(opaque.get(), str("k").get()),
  };
  for (const ZSmartPtr<ZObject>& tree : trees) {
    EXPECT_EQ(ZPropertyListWriter::dataWithObject(tree.get()), nullptr);
    ZSmartPtr<ZMutableData> data = ZMutableData::createWithBytes("keep", 4);
    EXPECT_EQ(ZPropertyListWriter::writeToData(tree.get(), data.get()), kZResultFail);
    EXPECT_EQ(bytesOf(data.get()), (Bytes{'k', 'e', 'e', 'p'}));
  }
  EXPECT_EQ(ZPropertyListWriter::writeToData(num(1).get(), nullptr), -5);
}

TEST(ZPropertyListTest, WriterRefusesWhatTheReaderWouldRefuse) {
  // A container inside itself.
  ZSmartPtr<ZMutableArray> loop = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> holder = ZMutableArray::createWithObject(loop.get());
  loop->addObject(holder);
  EXPECT_EQ(ZPropertyListWriter::dataWithObject(loop.get()), nullptr);
  ZSmartPtr<ZMutableData> data = ZMutableData::create();
  EXPECT_EQ(ZPropertyListWriter::writeToData(loop.get(), data.get()), kZResultInvalidArguments);
  EXPECT_EQ(data->length(), 0u);
  loop->removeAllObjects();

  // 512 nested containers are written and read back; 513 are not written.
  ZSmartPtr<ZObject> deepest = nestedZArrays(512);
  const Bytes bytes = write(deepest.get());
  int32_t result = 1;
  EXPECT_NE(read(bytes, &result), nullptr);
  EXPECT_EQ(result, 0);
  ZSmartPtr<ZObject> tooDeep = ZArray::createWithObject(deepest.get());
  EXPECT_EQ(ZPropertyListWriter::writeToData(tooDeep.get(), data.get()), kZResultInvalidArguments);

  // A shared subtree counts along its deepest path, also when it was met
  // higher up first.
  for (const auto& [chain, accepted] : {std::pair{11, true}, std::pair{12, false}}) {
    ZSmartPtr<ZObject> shared = nestedZArrays(500);
    ZSmartPtr<ZObject> path = shared;
    for (int i = 0; i < chain; ++i) path = ZArray::createWithObject(path.get());
    ZSmartPtr<ZArray> top = ZArray::createWithObjects(shared, path);
    EXPECT_EQ(ZPropertyListWriter::dataWithObject(top.get()) != nullptr, accepted) << chain;
  }
}

// ---------------------------------------------------------------------------
// Reading

TEST(ZPropertyListTest, ReadsTheOneKeyDictionary) {
  int32_t result = 1;
  ZSmartPtr<ZDictionary> dictionary = zCast<ZDictionary>(read(kWorkedExample, &result));
  EXPECT_EQ(result, 0);
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(dictionary->count(), 1u);
  ZSmartPtr<ZNumber> one = dictionary->objectForKeyAs<ZNumber>(str("a").get());
  ASSERT_NE(one, nullptr);
  // Small integers come back as the shared instances.
  EXPECT_EQ(one.get(), ZNumber::numberWithInt(1).get());
}

TEST(ZPropertyListTest, AcceptsAnyEighthHeaderByte) {
  for (uint8_t version : {'0', '1', 'x', '\0'}) {
    Bytes bytes = kWorkedExample;
    bytes[7] = version;
    EXPECT_NE(read(bytes), nullptr) << int{version};
  }
}

TEST(ZPropertyListTest, ReadsOffsetsAndReferencesOfAnySize) {
  for (uint8_t size : {1, 2, 3, 5, 8, 9}) {
    Handmade plist;
    plist.offsetSize = size;
    plist.referenceSize = size;
    plist.objects = {arrayObject({1, 2}, size), {0x51, 'a'}, {0x10, 0x05}};
    ZSmartPtr<ZArray> array = zCast<ZArray>(read(plist.build()));
    ASSERT_NE(array, nullptr) << int{size};
    EXPECT_TRUE(array->isEqual(ZArray::createWithObjects(str("a"), num(5)).get())) << int{size};
  }
}

TEST(ZPropertyListTest, EntriesWithoutAnObjectAreLeftOut) {
  // 0x80 is a UID, 0x00 the null object, 0x51 0x80 a string that is not ASCII.
  Handmade plist;
  plist.objects = {arrayObject({1, 2, 3, 4, 5}), {0x10, 0x01}, {0x80, 0x07}, {0x00}, {0x51, 0x80}, {0x10, 0x02}};
  int32_t result = 1;
  ZSmartPtr<ZObject> array = read(plist.build(), &result);
  EXPECT_EQ(result, 0);
  ASSERT_NE(array, nullptr);
  EXPECT_TRUE(array->isEqual(ZArray::createWithObjects(num(1), num(2)).get())) << describe(array.get());

  // A dictionary drops the pairs whose key or value has no object.
  plist.objects = {{0xD4, 1, 2, 3, 4, 5, 6, 7, 8},
                   {0x51, 'a'},
                   {0x51, 'b'},
                   {0x80, 0x00},
                   {0x51, 'd'},
                   {0x10, 0x01},
                   {0x80, 0x01},
                   {0x10, 0x03},
                   {0x51, 0xFF}};
  ZSmartPtr<ZObject> dictionary = read(plist.build(), &result);
  EXPECT_EQ(result, 0);
  ASSERT_NE(dictionary, nullptr);
  EXPECT_TRUE(dictionary->isEqual(ZDictionary::createWithObjectForKey(num(1).get(), str("a").get()).get()))
      << describe(dictionary.get());

  // A top object without an object reads as null, and that is no failure.
  plist.objects = {{0x80, 0x01}};
  EXPECT_EQ(read(plist.build(), &result), nullptr);
  EXPECT_EQ(result, 0);
}

TEST(ZPropertyListTest, ReadsAnObjectReferencedTwiceAsOneObject) {
  Handmade plist;
  plist.objects = {arrayObject({1, 1}), {0x51, 'a'}};
  ZSmartPtr<ZArray> array = zCast<ZArray>(read(plist.build()));
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->count(), 2u);
  EXPECT_EQ(array->objectAtIndexNoRetain(0), array->objectAtIndexNoRetain(1));
}

Bytes mutated(std::initializer_list<std::pair<size_t, uint8_t>> changes) {
  Bytes bytes = kWorkedExample;
  for (const auto& [at, value] : changes) bytes[at] = value;
  return bytes;
}

TEST(ZPropertyListTest, RefusesMalformedInputWithAResultCode) {
  constexpr int32_t kTruncated = kZResultInsufficientData;
  constexpr int32_t kMalformed = kZResultFail;
  // Trailer fields of the worked example: offset size at 24, reference size
  // at 25, object count at 26-33, top index at 34-41, table offset at 42-49.
  Handmade sharedBytes;
  sharedBytes.objects = {arrayObject({1, 2}), {0x51, 'a'}};
  sharedBytes.offsets = {8, 11, 11};
  sharedBytes.objectCount = 3;
  Handmade crowded;
  crowded.objects = {{0x09}};
  crowded.offsets = {8, 8};
  crowded.objectCount = 2;
  Handmade shortTable;
  shortTable.objects = {{0x09}};
  shortTable.objectCount = 2;

  const struct {
    const char* name;
    Bytes bytes;
    int32_t result;
  } cases[] = {
      {"not a property list", mutated({{5, 'x'}}), kMalformed},
      {"no objects", mutated({{33, 0}}), kMalformed},
      {"object count 2^63", mutated({{26, 0x80}}), kMalformed},
      {"top index equal to the count", mutated({{41, 3}}), kMalformed},
      {"top index far out", mutated({{34, 0x7F}}), kMalformed},
      {"offset table in the header", mutated({{49, 8}}), kMalformed},
      {"offset table 2^63", mutated({{42, 0x80}}), kMalformed},
      {"offset table in the trailer", mutated({{49, 18}}), kTruncated},
      {"offset table past the end", mutated({{44, 1}}), kTruncated},
      {"offset size 0", mutated({{24, 0}}), kMalformed},
      {"reference size 0", mutated({{25, 0}}), kMalformed},
      {"offset table cut short", mutated({{33, 4}}), kTruncated},
      {"offset table cut short, short table", shortTable.build(), kTruncated},
      {"offset past the objects", mutated({{17, 15}}), kMalformed},
      {"offset into the header", mutated({{17, 3}}), kMalformed},
      {"offset beyond the bytes", mutated({{17, 0xF0}}), kMalformed},
      {"reference out of range", mutated({{10, 3}}), kMalformed},
      {"string running into the table", mutated({{11, 0x55}}), kTruncated},
      {"count running into the table", mutated({{8, 0xDF}, {9, 0x13}}), kTruncated},
      {"count that is no integer", mutated({{8, 0xDF}}), kMalformed},
      {"integer of 32 bytes", mutated({{13, 0x15}}), kMalformed},
      {"real of 2 bytes", mutated({{13, 0x21}}), kMalformed},
      {"unknown marker", mutated({{11, 0x71}}), kMalformed},
      {"fill byte", mutated({{13, 0x0F}}), kMalformed},
      {"two objects on the same bytes", sharedBytes.build(), kMalformed},
      {"more objects than bytes", crowded.build(), kMalformed},
  };
  for (const auto& c : cases) {
    int32_t result = 0;
    EXPECT_EQ(read(c.bytes, &result), nullptr) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
  }
}

TEST(ZPropertyListTest, RefusesShortAndCutInput) {
  int32_t result = 0;
  for (size_t length = 0; length <= 38; ++length) {
    Bytes bytes = kWorkedExample;
    bytes.resize(length);
    EXPECT_EQ(read(bytes, &result), nullptr) << length;
    EXPECT_EQ(result, kZResultInsufficientData) << length;
  }
  // Every cut of a longer list fails cleanly.
  const Bytes whole = write(everyKindOfValue(true).get());
  for (size_t length = 0; length < whole.size(); ++length) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
    EXPECT_EQ(read(cut, &result), nullptr) << length;
    EXPECT_LT(result, 0) << length;
  }
  EXPECT_EQ(ZPropertyList::readBinary(nullptr, 40, &result), nullptr);
  EXPECT_EQ(result, -5);
  EXPECT_EQ(ZPropertyList::readBinaryData(nullptr, &result), nullptr);
  EXPECT_EQ(result, -5);
}

TEST(ZPropertyListTest, RefusesCycles) {
  const struct {
    const char* name;
    std::vector<Bytes> objects;
  } cases[] = {
      {"array holding itself", {arrayObject({0})}},
      {"two arrays holding each other", {arrayObject({1}), arrayObject({0})}},
      {"set holding itself", {{0xC1, 0x00}}},
      {"dictionary key leading back", {{0xD1, 0x01, 0x02}, arrayObject({0}), {0x10, 0x01}}},
      {"dictionary value leading back", {{0xD1, 0x01, 0x02}, {0x51, 'k'}, arrayObject({0})}},
  };
  for (const auto& c : cases) {
    Handmade plist;
    plist.objects = c.objects;
    int32_t result = 0;
    EXPECT_EQ(read(plist.build(), &result), nullptr) << c.name;
    EXPECT_EQ(result, kZResultFail) << c.name;
  }
}

TEST(ZPropertyListTest, RefusesNestingDeeperThan512) {
  int32_t result = 1;
  EXPECT_NE(read(nestedArrays(512).build(), &result), nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(read(nestedArrays(513).build(), &result), nullptr);
  EXPECT_EQ(result, kZResultFail);

  // A subtree 500 deep, read first right below the top and met again at the
  // end of a chain: the longer path counts.
  for (const auto& [chain, accepted] : {std::pair{11, true}, std::pair{12, false}}) {
    constexpr uint64_t kSubtree = 1;
    constexpr uint64_t kFirstLink = 501;
    Handmade plist;
    plist.offsetSize = 2;
    plist.referenceSize = 2;
    plist.objects.push_back(arrayObject({kSubtree, kFirstLink}, 2));
    for (uint64_t i = kSubtree; i < kSubtree + 499; ++i) plist.objects.push_back(arrayObject({i + 1}, 2));
    plist.objects.push_back(arrayObject({}));
    for (uint64_t link = kFirstLink; link < kFirstLink + chain; ++link)
      plist.objects.push_back(arrayObject({link + 1 < kFirstLink + chain ? link + 1 : kSubtree}, 2));
    EXPECT_EQ(read(plist.build(), &result) != nullptr, accepted) << chain;
    EXPECT_EQ(result, accepted ? 0 : kZResultFail) << chain;
  }
}

// ---------------------------------------------------------------------------
// Another implementation: Python's plistlib reads what we write, and we read
// what it writes.

const char kPythonCheck[] = R"PY(
import datetime, os, plistlib, sys

folder = sys.argv[1]
def load(name):
    with open(os.path.join(folder, name), "rb") as f:
        return plistlib.load(f, fmt=plistlib.FMT_BINARY)
def dump(value, name):
    with open(os.path.join(folder, name), "wb") as f:
        plistlib.dump(value, f, fmt=plistlib.FMT_BINARY, sort_keys=False)

expected = {
    "name": "B\u00fcro-Mac \U0001F600",
    "address": "192.168.1.20",
    "port": 5900,
    "big": 2**32 + 1,
    "negative": -42,
    "negativeBig": -2**40,
    "min": -2**63,
    "max": 2**64 - 1,
    "u32": 3000000000,
    "ratio": 0.25,
    "pi": 3.141592653589793,
    "when": datetime.datetime(2024, 5, 1, 12, 0, 0, 500000),
    "thumbnail": bytes(i % 256 for i in range(300)),
    "flags": [True, False],
    "empty": "",
    "emptyList": [],
    "emptyDict": {},
    "list": [1, "two", 3.5, [4, [5, {"six": 6}]]],
    "long": "x" * 40,
    "music": "\U0001D11E clef",
}
ours = load("ours.bplist")
if ours != expected:
    sys.exit("ours.bplist differs: %r" % ours)
if type(ours["flags"][0]) is not bool or type(ours["ratio"]) is not float:
    sys.exit("ours.bplist has the wrong types")
dump(ours, "ours.python.bplist")

big = load("big.bplist")
if big != list(range(1, 70000)):
    sys.exit("big.bplist differs")
dump(big, "big.python.bplist")

dump([1, plistlib.UID(7), "after"], "uid.python.bplist")
)PY";

TEST(ZPropertyListTest, PythonReadsWhatWeWriteAndWeReadWhatPythonWrites) {
  char pattern[] = "/tmp/zplist-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  auto save = [&](const char* name, const Bytes& bytes) {
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  auto load = [&](const char* name) {
    std::ifstream file(folder / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };

  ZSmartPtr<ZDictionary> tree = everyKindOfValue(false);
  save("ours.bplist", write(tree.get()));
  ZSmartPtr<ZMutableArray> big = ZMutableArray::create();
  for (int i = 1; i < 70000; ++i) big->addObject(num(i));
  const Bytes bigBytes = write(big.get());
  ASSERT_EQ(trailerOf(bigBytes).referenceSize, 4);
  save("big.bplist", bigBytes);
  std::ofstream(folder / "check.py") << kPythonCheck;

  const std::string command = "python3 " + (folder / "check.py").string() + " " + folder.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  int32_t result = 1;
  ZSmartPtr<ZObject> fromPython = read(load("ours.python.bplist"), &result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(tree->isEqual(fromPython.get())) << describe(fromPython.get());
  ZSmartPtr<ZObject> bigFromPython = read(load("big.python.bplist"), &result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(big->isEqual(bigFromPython.get()));
  ZSmartPtr<ZObject> withUID = read(load("uid.python.bplist"), &result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(ZArray::createWithObjects(num(1), str("after"))->isEqual(withUID.get())) << describe(withUID.get());

  std::filesystem::remove_all(folder);
}

}  // namespace
