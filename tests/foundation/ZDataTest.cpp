#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/ZData.h"
#include "foundation/ZString.h"

namespace {

std::vector<uint8_t> bytesOf(const ZData* data) {
  if (data->length() == 0) return {};
  return {data->bytes(), data->bytes() + data->length()};
}

std::vector<uint8_t> bytesOf(const char* text) { return {text, text + std::strlen(text)}; }

std::string text(const ZSmartPtr<ZString>& string) { return string->utf8String(); }
std::string text(const ZSmartPtr<ZMutableString>& string) { return string->utf8String(); }

ZSmartPtr<ZData> dataOf(const char* text) { return ZData::createWithBytes(text, std::strlen(text)); }

TEST(ZDataTest, EmptyDataHasNoBytes) {
  const char byte = 'x';
  for (const ZSmartPtr<ZData>& data : {ZData::createWithBytes(&byte, 0), ZData::createWithBytes(nullptr, 5),
                                       ZData::createWithBytesNoCopy(nullptr, 5, false)}) {
    EXPECT_EQ(data->bytes(), nullptr);
    EXPECT_EQ(data->length(), 0u);
    EXPECT_EQ(data->hash(), 0u);
    EXPECT_EQ(text(data->description()), "<ZData: 0 bytes>");
  }
}

TEST(ZDataTest, ClassNamesAndCasts) {
  ZSmartPtr<ZData> data = dataOf("ab");
  ZSmartPtr<ZMutableData> mutableData = ZMutableData::create();
  EXPECT_STREQ(data->className(), "ZData");
  EXPECT_STREQ(mutableData->className(), "ZMutableData");
  EXPECT_EQ(zCastBorrowed<ZData>(mutableData.get()), mutableData.get());
  EXPECT_EQ(zCastBorrowed<ZMutableData>(data.get()), nullptr);
  EXPECT_EQ(mutableData->cocoaObject(), nullptr);
}

TEST(ZDataTest, CopiesOwnTheirBytes) {
  char buffer[] = "borrowed";
  ZSmartPtr<ZData> data = ZData::createWithBytes(buffer, 3);
  buffer[0] = 'X';
  EXPECT_EQ(bytesOf(data.get()), bytesOf("bor"));
}

TEST(ZDataTest, BorrowedBytesAreSharedAndNeverFreed) {
  // A stack buffer: freeing it would be reported by the address sanitizer.
  uint8_t buffer[4] = {1, 2, 3, 4};
  {
    ZSmartPtr<ZData> data = ZData::createWithBytesNoCopy(buffer, sizeof buffer, false);
    EXPECT_EQ(data->bytes(), buffer);
    buffer[1] = 9;
    EXPECT_EQ(data->bytes()[1], 9);
    ZSmartPtr<ZObject> copy = data->copy();
    EXPECT_NE(static_cast<ZData*>(copy.get())->bytes(), buffer);
    EXPECT_TRUE(copy->isEqual(data.get()));
  }
  EXPECT_EQ(buffer[3], 4);
}

TEST(ZDataTest, OwnedNoCopyBytesAreFreed) {
  // Leaks would be reported by the leak sanitizer when the tests end.
  auto* block = static_cast<uint8_t*>(zMalloc(16));
  std::memset(block, 7, 16);
  ZSmartPtr<ZData> data = ZData::createWithBytesNoCopy(block, 16, true);
  EXPECT_EQ(data->bytes(), block);
  EXPECT_EQ(data->length(), 16u);

  // An empty data still takes over the block it was handed.
  ZSmartPtr<ZData> empty = ZData::createWithBytesNoCopy(zMalloc(8), 0, true);
  EXPECT_EQ(empty->bytes(), nullptr);
}

TEST(ZDataTest, GetBytesCopiesAtMostTheLength) {
  ZSmartPtr<ZData> data = dataOf("abc");
  char out[6] = "-----";
  data->getBytes(out, 2);
  EXPECT_STREQ(out, "ab---");
  data->getBytes(out, 5);
  EXPECT_STREQ(out, "abc--");
  data->getBytes(nullptr, 3);
}

TEST(ZDataTest, SubdataInsideTheDataOnly) {
  ZSmartPtr<ZData> data = dataOf("abcdef");
  ZSmartPtr<ZData> middle = data->subdataWithRange(1, 3);
  ASSERT_TRUE(middle);
  EXPECT_EQ(bytesOf(middle.get()), bytesOf("bcd"));
  ZSmartPtr<ZData> atEnd = data->subdataWithRange(6, 0);
  ASSERT_TRUE(atEnd);
  EXPECT_EQ(atEnd->length(), 0u);

  // Ranges reaching past the end are refused instead of read.
  EXPECT_FALSE(data->subdataWithRange(4, 3));
  EXPECT_FALSE(data->subdataWithRange(7, 0));
  EXPECT_FALSE(data->subdataWithRange(2, UINT64_MAX));
  EXPECT_FALSE(data->subdataWithRange(UINT64_MAX, 2));
}

// Descriptions reach logs, and a data may be a key or a password: only its
// length is shown, never its bytes.
TEST(ZDataTest, DescriptionShowsTheLengthNeverTheBytes) {
  const uint8_t secret[] = {0x01, 0xAB, 0xFF};
  EXPECT_EQ(text(ZData::createWithBytes(secret, 3)->description()), "<ZData: 3 bytes>");
  EXPECT_EQ(text(ZMutableData::createWithBytes(secret, 3)->description()), "<ZData: 3 bytes>");
  EXPECT_EQ(text(ZData::createWithBytes(secret, 1)->description()), "<ZData: 1 byte>");
  const std::vector<uint8_t> bytes(100000, 0x5A);
  EXPECT_EQ(text(ZData::createWithBytes(bytes.data(), bytes.size())->description()), "<ZData: 100000 bytes>");

  // A mutable data emptied after growing keeps its block and prints no bytes.
  ZSmartPtr<ZMutableData> emptied = ZMutableData::createWithBytes(secret, 3);
  emptied->setLength(0);
  EXPECT_EQ(text(emptied->description()), "<ZData: 0 bytes>");
}

TEST(ZDataTest, HexString) {
  const uint8_t bytes[] = {0x0A, 0xFF};
  EXPECT_EQ(text(ZData::hexString(ZData::createWithBytes(bytes, 2).get())), "0aff");
  EXPECT_EQ(text(ZData::hexString(ZData::createWithBytes(nullptr, 0).get())), "");
  EXPECT_EQ(text(ZData::hexString(nullptr)), "");

  // Longer than one conversion chunk.
  std::vector<uint8_t> many(1000);
  std::string expected;
  for (size_t i = 0; i < many.size(); ++i) {
    many[i] = static_cast<uint8_t>(i * 7);
    static const char digits[] = "0123456789abcdef";
    expected += digits[many[i] >> 4];
    expected += digits[many[i] & 15];
  }
  EXPECT_EQ(text(ZData::hexString(ZData::createWithBytes(many.data(), many.size()).get())), expected);
}

TEST(ZDataTest, HashReadsWholeLittleEndianWordsOfTheFirst128Bytes) {
  std::vector<uint8_t> bytes(200);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  auto hashOf = [&](size_t length) { return ZData::createWithBytes(bytes.data(), length)->hash(); };
  const uint64_t word0 = 0x0807060504030201;
  const uint64_t word1 = 0x100F0E0D0C0B0A09;

  EXPECT_EQ(hashOf(7), 7u);
  EXPECT_EQ(hashOf(8), word0 ^ 8);
  EXPECT_EQ(hashOf(15), word0 ^ 15);
  EXPECT_EQ(hashOf(16), word0 ^ word1 ^ 16);

  uint64_t first16 = 0;
  for (size_t w = 0; w < 16; ++w) {
    uint64_t word = 0;
    for (size_t b = 0; b < 8; ++b) word |= static_cast<uint64_t>(bytes[w * 8 + b]) << (8 * b);
    first16 ^= word;
  }
  EXPECT_EQ(hashOf(128), first16 ^ 128);
  const uint64_t before = hashOf(200);
  EXPECT_EQ(before, first16 ^ 200);
  bytes[128] ^= 0xFF;
  bytes[199] ^= 0xFF;
  EXPECT_EQ(hashOf(200), before);
}

TEST(ZDataTest, Equality) {
  ZSmartPtr<ZData> data = dataOf("abc");
  ZSmartPtr<ZMutableData> same = ZMutableData::createWithBytes("abc", 3);
  EXPECT_TRUE(data->isEqual(same.get()));
  EXPECT_TRUE(same->isEqual(data.get()));
  EXPECT_EQ(data->hash(), same->hash());
  EXPECT_FALSE(data->isEqual(dataOf("abd").get()));
  EXPECT_FALSE(data->isEqual(dataOf("ab").get()));
  EXPECT_FALSE(data->isEqual(nullptr));
  EXPECT_FALSE(data->isEqual(ZString::createWithUTF8String("abc").get()));

  // Empty with and without an allocated block.
  ZSmartPtr<ZData> empty = ZData::createWithBytes(nullptr, 0);
  same->setLength(0);
  EXPECT_NE(same->bytes(), nullptr);
  EXPECT_TRUE(empty->isEqual(same.get()));
  EXPECT_TRUE(same->isEqual(empty.get()));
  EXPECT_EQ(empty->hash(), same->hash());
}

TEST(ZDataTest, CopyIsImmutableAndMutableCopyGrows) {
  ZSmartPtr<ZMutableData> original = ZMutableData::createWithBytes("xyz", 3);
  ZSmartPtr<ZObject> copy = original->copy();
  ZSmartPtr<ZObject> mutableCopy = dataOf("xyz")->mutableCopy();
  EXPECT_STREQ(copy->className(), "ZData");
  EXPECT_STREQ(mutableCopy->className(), "ZMutableData");
  EXPECT_TRUE(copy->isEqual(original.get()));
  original->appendBytes("!", 1);
  EXPECT_EQ(bytesOf(zCastBorrowed<ZData>(copy.get())), bytesOf("xyz"));
  zCastBorrowed<ZMutableData>(mutableCopy.get())->appendData(original.get());
  EXPECT_EQ(bytesOf(zCastBorrowed<ZData>(mutableCopy.get())), bytesOf("xyzxyz!"));
}

// --- Growth rule.

TEST(ZDataTest, AppendingGrowsInPowersOfTwoFromEight) {
  ZSmartPtr<ZMutableData> data = ZMutableData::create();
  EXPECT_EQ(data->bytes(), nullptr);
  EXPECT_EQ(data->capacity(), 0u);
  const uint8_t byte = 1;
  EXPECT_EQ(data->appendBytes(&byte, 1), 0);
  EXPECT_EQ(data->capacity(), 8u);
  const uint8_t nine[9] = {2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(data->appendBytes(nine, 9), 0);
  EXPECT_EQ(data->length(), 10u);
  EXPECT_EQ(data->capacity(), 16u);
  EXPECT_EQ(data->bytes()[0], 1);
  EXPECT_EQ(data->bytes()[9], 10);

  ZSmartPtr<ZMutableData> byByte = ZMutableData::create();
  for (uint64_t n = 1; n <= 33; ++n) {
    byByte->appendBytes(&byte, 1);
    const uint64_t expected = n <= 8 ? 8 : n <= 16 ? 16 : n <= 32 ? 32 : 64;
    EXPECT_EQ(byByte->capacity(), expected) << n;
  }
  EXPECT_EQ(byByte->appendBytes(&byte, 0), 0);
  EXPECT_EQ(byByte->length(), 33u);
}

TEST(ZDataTest, BlockShrinksOnlyWhenMoreThanTwiceTheNeededSize) {
  struct Step {
    uint64_t length;
    uint64_t capacity;
  };
  const Step steps[] = {{64, 64}, {32, 64}, {17, 64}, {16, 16}, {9, 16}, {64, 64}, {8, 8}, {0, 8}, {3, 8}};
  ZSmartPtr<ZMutableData> data = ZMutableData::create();
  for (const Step& step : steps) {
    EXPECT_EQ(data->setLength(step.length), 0);
    EXPECT_EQ(data->length(), step.length);
    EXPECT_EQ(data->capacity(), step.capacity) << step.length;
  }
}

TEST(ZDataTest, ShrinkingKeepsTheBytes) {
  ZSmartPtr<ZMutableData> data = ZMutableData::create();
  data->setLength(100);
  for (int i = 0; i < 100; ++i) data->mutableBytes()[i] = static_cast<uint8_t>(i);
  data->setLength(5);
  ASSERT_EQ(data->capacity(), 8u);
  EXPECT_EQ(bytesOf(data.get()), (std::vector<uint8_t>{0, 1, 2, 3, 4}));
}

TEST(ZDataTest, MinimumCapacityIsNeverShrunkBelow) {
  ZSmartPtr<ZMutableData> reserved = ZMutableData::createWithCapacity(1024);
  ASSERT_TRUE(reserved);
  EXPECT_EQ(reserved->length(), 0u);
  EXPECT_EQ(reserved->capacity(), 1024u);
  reserved->setLength(2000);
  EXPECT_EQ(reserved->capacity(), 2048u);
  reserved->setLength(1);
  EXPECT_EQ(reserved->capacity(), 2048u);

  ZSmartPtr<ZMutableData> plain = ZMutableData::create();
  plain->setLength(2000);
  EXPECT_EQ(plain->capacity(), 2048u);
  plain->setLength(1);
  EXPECT_EQ(plain->capacity(), 8u);

  // Above the minimum it shrinks, but never to the minimum or below.
  ZSmartPtr<ZMutableData> small = ZMutableData::createWithCapacity(16);
  small->setLength(256);
  small->setLength(40);
  EXPECT_EQ(small->capacity(), 64u);
  small->setLength(1);
  EXPECT_EQ(small->capacity(), 64u);

  ZSmartPtr<ZMutableData> none = ZMutableData::createWithCapacity(0);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->capacity(), 0u);
  EXPECT_EQ(none->bytes(), nullptr);
}

TEST(ZDataTest, CreateWithLengthGivesZeroBytes) {
  ZSmartPtr<ZMutableData> data = ZMutableData::createWithLength(5);
  ASSERT_TRUE(data);
  EXPECT_EQ(bytesOf(data.get()), std::vector<uint8_t>(5, 0));
  EXPECT_EQ(data->capacity(), 8u);
  ZSmartPtr<ZMutableData> empty = ZMutableData::createWithLength(0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->length(), 0u);
}

TEST(ZDataTest, LengthsBeyondABlockFailAndChangeNothing) {
  ZSmartPtr<ZMutableData> data = ZMutableData::createWithBytes("abc", 3);
  for (uint64_t length : {ZMutableData::kMaximumLength + 1, UINT64_MAX}) {
    EXPECT_EQ(data->setLength(length), -4) << length;
    EXPECT_FALSE(ZMutableData::createWithLength(length));
    EXPECT_FALSE(ZMutableData::createWithCapacity(length));
  }
  // Lengths whose sum would wrap around are refused before anything is read.
  EXPECT_EQ(data->appendBytes("x", UINT64_MAX), -4);
  EXPECT_EQ(data->appendBytes("x", ZMutableData::kMaximumLength - 2), -4);
  EXPECT_EQ(data->replaceBytesInRange(1, 1, "x", UINT64_MAX), -4);
  EXPECT_EQ(bytesOf(data.get()), bytesOf("abc"));
  EXPECT_EQ(data->capacity(), 8u);
}

TEST(ZDataTest, AppendNullSourceFails) {
  ZSmartPtr<ZMutableData> data = ZMutableData::createWithBytes("ab", 2);
  EXPECT_EQ(data->appendBytes(nullptr, 4), -5);
  EXPECT_EQ(data->appendBytes(nullptr, 0), 0);
  EXPECT_EQ(data->appendData(nullptr), 0);
  EXPECT_EQ(data->appendData(ZData::createWithBytes(nullptr, 0).get()), 0);
  EXPECT_EQ(bytesOf(data.get()), bytesOf("ab"));
  EXPECT_EQ(ZMutableData::createWithBytes(nullptr, 4)->length(), 0u);
}

TEST(ZDataTest, AppendingItsOwnBytesSurvivesReallocation) {
  ZSmartPtr<ZMutableData> data = ZMutableData::createWithBytes("abcdefgh", 8);
  ASSERT_EQ(data->capacity(), 8u);
  EXPECT_EQ(data->appendData(data.get()), 0);
  EXPECT_EQ(data->capacity(), 16u);
  EXPECT_EQ(bytesOf(data.get()), bytesOf("abcdefghabcdefgh"));

  EXPECT_EQ(data->appendBytes(data->bytes() + 2, 3), 0);
  EXPECT_EQ(data->capacity(), 32u);
  EXPECT_EQ(bytesOf(data.get()), bytesOf("abcdefghabcdefghcde"));
}

// --- Replace and delete.

TEST(ZDataTest, ReplaceMovesTheTail) {
  struct Case {
    uint64_t location;
    uint64_t length;
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {2, 3, "XY", "01XY56789"},        // shorter
      {2, 2, "XY", "01XY456789"},       // same length
      {2, 1, "XYZW", "01XYZW3456789"},  // longer
      {0, 0, "XY", "XY0123456789"},     // insert at the start
      {10, 0, "XY", "0123456789XY"},    // insert at the end
      {0, 10, "", ""},                  // everything deleted
      {3, 4, "", "012789"},             // middle deleted
      {0, 10, "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz"},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZMutableData> data = ZMutableData::createWithBytes("0123456789", 10);
    EXPECT_EQ(data->replaceBytesInRange(c.location, c.length, c.source, std::strlen(c.source)), 0);
    EXPECT_EQ(bytesOf(data.get()), bytesOf(c.expected)) << c.location << "+" << c.length << " " << c.source;
  }
}

TEST(ZDataTest, DeleteBytesInRange) {
  ZSmartPtr<ZMutableData> data = ZMutableData::createWithBytes("0123456789", 10);
  EXPECT_EQ(data->deleteBytesInRange(1, 8), 0);
  EXPECT_EQ(bytesOf(data.get()), bytesOf("09"));
  // 16 is not more than twice the 8 that two bytes need.
  EXPECT_EQ(data->capacity(), 16u);
}

TEST(ZDataTest, ReplaceWithNullSourceOpensAGap) {
  ZSmartPtr<ZMutableData> data = ZMutableData::createWithBytes("abcd", 4);
  EXPECT_EQ(data->replaceBytesInRange(1, 1, nullptr, 3), 0);
  ASSERT_EQ(data->length(), 6u);
  EXPECT_EQ(data->bytes()[0], 'a');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->bytes()) + 4, 2), "cd");
}

TEST(ZDataTest, ReplaceOutsideTheDataFailsAndChangesNothing) {
  const std::pair<uint64_t, uint64_t> ranges[] = {{3, 2}, {5, 0}, {0, 5}, {UINT64_MAX, 2}, {2, UINT64_MAX}};
  for (const auto& [location, length] : ranges) {
    ZSmartPtr<ZMutableData> data = ZMutableData::createWithBytes("abcd", 4);
    EXPECT_EQ(data->replaceBytesInRange(location, length, "XY", 2), -5) << location << "+" << length;
    EXPECT_EQ(data->deleteBytesInRange(location, length), -5);
    EXPECT_EQ(bytesOf(data.get()), bytesOf("abcd"));
  }
}

TEST(ZDataTest, ReplaceWithItsOwnBytes) {
  // Growing: the source would be freed by the reallocation.
  ZSmartPtr<ZMutableData> data = ZMutableData::createWithBytes("abcdefgh", 8);
  EXPECT_EQ(data->replaceBytesInRange(1, 1, data->bytes(), 8), 0);
  EXPECT_EQ(bytesOf(data.get()), bytesOf("aabcdefghcdefgh"));

  // Growing in place: moving the tail would overwrite the source.
  data = ZMutableData::createWithCapacity(64);
  data->appendBytes("abcdefgh", 8);
  EXPECT_EQ(data->replaceBytesInRange(0, 1, data->bytes() + 4, 4), 0);
  EXPECT_EQ(bytesOf(data.get()), bytesOf("efghbcdefgh"));

  // Shrinking with the source in the tail.
  data = ZMutableData::createWithBytes("abcdefgh", 8);
  EXPECT_EQ(data->replaceBytesInRange(0, 4, data->bytes() + 5, 2), 0);
  EXPECT_EQ(bytesOf(data.get()), bytesOf("fgefgh"));
}

// --- Search.

TEST(ZDataTest, RangeOfBytes) {
  struct Case {
    const char* haystack;
    const char* needle;
    ZDataSearchOptions options;
    ZRange range;
    ZRange expected;
  };
  const ZRange absent = ZRange::notFound();
  const Case cases[] = {
      {"xxab", "ab", 0, {1, 3}, {2, 2}},
      {"xxab", "ab", kZDataSearchAnchored, {2, 2}, {2, 2}},
      {"xxab", "ab", kZDataSearchAnchored, {0, 3}, absent},
      {"xxab", "ab", kZDataSearchAnchored, {0, 4}, {2, 2}},  // found at the end
      {"abab", "ab", kZDataSearchAnchored, {0, 4}, {0, 2}},  // the start first
      {"xabx", "ab", kZDataSearchAnchored, {0, 4}, absent},  // never in the middle
      {"abcabc", "bc", 0, {0, 6}, {1, 2}},                   // the first occurrence
      {"abcabc", "bc", 0, {2, 4}, {4, 2}},
      {"abcabc", "bc", 0, {2, 2}, absent},  // must end inside the range
      {"abcabc", "abcabc", 0, {0, 6}, {0, 6}},
      {"abc", "abcd", 0, {0, 3}, absent},  // needle longer than the range
      {"abc", "", 0, {1, 2}, {1, 0}},      // empty needle
      {"abc", "", kZDataSearchAnchored, {3, 0}, {3, 0}},
      {"abc", "", 0, {4, 0}, absent},  // range outside the data
      {"abc", "c", 0, {2, 2}, absent},
      {"abc", "a", 0, {-1, 2}, absent},
      {"abc", "a", 0, {0, -1}, absent},
      {"abc", "c", 0, {1, ZRange::kNotFound}, absent},  // would wrap around
      {"abc", "c", 0, {ZRange::kNotFound, 1}, absent},
      {"abc", "c", 0xFFFFFFFF & ~kZDataSearchAnchored, {0, 3}, {2, 1}},  // other bits do nothing
      {"", "a", 0, {0, 0}, absent},
      {"", "", 0, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZData> data = dataOf(c.haystack);
    EXPECT_EQ(ZData::rangeOfBytes(data.get(), c.needle, std::strlen(c.needle), c.options, c.range), c.expected)
        << c.haystack << " / " << c.needle << " options " << c.options << " range " << c.range.location << "+"
        << c.range.length;
    ZSmartPtr<ZData> needle = dataOf(c.needle);
    EXPECT_EQ(ZData::rangeOfData(data.get(), needle.get(), c.options, c.range), c.expected);
  }
}

TEST(ZDataTest, RangeOfBytesOverTheWholeData) {
  ZSmartPtr<ZMutableData> data = ZMutableData::createWithBytes("hello world", 11);
  EXPECT_EQ(ZData::rangeOfBytes(data.get(), "o", 1, 0), (ZRange{4, 1}));
  EXPECT_EQ(ZData::rangeOfBytes(data.get(), "world", 5, kZDataSearchAnchored), (ZRange{6, 5}));
  EXPECT_EQ(ZData::rangeOfBytes(data.get(), "xyz", 3, 0), ZRange::notFound());
}

TEST(ZDataTest, SearchWithoutDataOrNeedleFindsNothing) {
  ZSmartPtr<ZData> data = dataOf("abc");
  EXPECT_EQ(ZData::rangeOfBytes(nullptr, "a", 1, 0), ZRange::notFound());
  EXPECT_EQ(ZData::rangeOfBytes(nullptr, "a", 1, 0, {0, 0}), ZRange::notFound());
  EXPECT_EQ(ZData::rangeOfBytes(data.get(), nullptr, 1, 0), ZRange::notFound());
  EXPECT_EQ(ZData::rangeOfData(data.get(), nullptr, 0, {0, 3}), ZRange::notFound());
}

}  // namespace
