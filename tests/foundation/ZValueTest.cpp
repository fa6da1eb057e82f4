#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/ZGeometry.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "foundation/ZValue.h"

namespace {

std::string text(const ZSmartPtr<ZString>& string) { return string ? string->utf8String() : "(null)"; }

template <class T>
ZSmartPtr<ZValue> valueOf(const T& record, const char* encoding) {
  return ZValue::createWithBytes(&record, encoding);
}

TEST(ZTypeEncodingSizeTest, SizesWhatCanBeSizedAndRejectsTheRest) {
  const std::pair<const char*, int64_t> cases[] = {
      {"c", 1},
      {"C", 1},
      {"B", 1},
      {"s", 2},
      {"S", 2},
      {"i", 4},
      {"I", 4},
      {"f", 4},
      {"l", 8},
      {"L", 8},
      {"q", 8},
      {"Q", 8},
      {"d", 8},
      {"*", 8},
      {"v", 0},
      {"^v", 8},
      {"^i", 8},
      {"^^c", 8},
      {"^{A=ii}", 8},
      {"{ZIntRect=LLLL}", 32},
      {"{CGPoint=dd}", 16},
      // Summed without alignment.
      {"{_a1=c{B_2=s}d}", 11},
      {"{Empty=}", 0},
      // The foundation's tags are sized by their letters, not by their records.
      {"{ZPoint=ff}", 8},
      {"{ZRect=ffff}", 16},
      // Objects, classes, selectors, arrays, unions, bit fields, qualifiers.
      {"@", -1},
      {"#", -1},
      {":", -1},
      {"[4i]", -1},
      {"(U=ic)", -1},
      {"b4", -1},
      {"r*", -1},
      {"^@", -1},
      {"{A=i@}", -1},
      // Malformed or left over.
      {"", -1},
      {"ii", -1},
      {"{A=i", -1},
      {"{A}", -1},
      {"{=i}", -1},
      {"{1A=i}", -1},
      {"{A-B=i}", -1},
      {"^", -1},
      {"{A=i}}", -1},
      {"\xC3\xA9", -1},
  };
  for (const auto& [encoding, size] : cases) EXPECT_EQ(zTypeEncodingSize(encoding), size) << encoding;
  EXPECT_EQ(zTypeEncodingSize(nullptr), -1);
}

TEST(ZValueTest, HoldsACopyOfTheBytesAndTheEncoding) {
  ZIntRect rect{1, 2, 3, 4};
  ZSmartPtr<ZValue> value = valueOf(rect, kZIntRectTypeEncoding);
  rect.x = 99;
  ASSERT_TRUE(value);
  ASSERT_EQ(value->length(), sizeof(ZIntRect));
  ZIntRect stored;
  std::memcpy(&stored, value->bytes(), sizeof stored);
  EXPECT_EQ(stored, (ZIntRect{1, 2, 3, 4}));
  EXPECT_STREQ(value->typeEncoding(), "{ZIntRect=LLLL}");
  EXPECT_STREQ(value->className(), "ZValue");

  int32_t integer = -7;
  ZSmartPtr<ZValue> small = ZValue::createWithBytes(&integer, "i");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->length(), 4u);
  EXPECT_EQ(std::memcmp(small->bytes(), &integer, 4), 0);
}

// Sized by their letters, a point or a rectangle would keep only half of
// itself: every record of the foundation keeps all of its bytes.
TEST(ZValueTest, RecordTagsKeepTheWholeRecord) {
  const ZPoint point{1.5, -2.25};
  ZSmartPtr<ZValue> value = valueOf(point, kZPointTypeEncoding);
  ASSERT_TRUE(value);
  ASSERT_EQ(value->length(), sizeof(ZPoint));
  ZPoint stored;
  std::memcpy(&stored, value->bytes(), sizeof stored);
  EXPECT_EQ(stored.x, 1.5);
  EXPECT_EQ(stored.y, -2.25);
  const std::pair<const char*, uint64_t> sizes[] = {
      {kZPointTypeEncoding, 16},   {kZSizeTypeEncoding, 16},    {kZRectTypeEncoding, 32},  {kZIntPointTypeEncoding, 16},
      {kZIntSizeTypeEncoding, 16}, {kZIntRectTypeEncoding, 32}, {kZRangeTypeEncoding, 16}, {kZPointerTypeEncoding, 8},
  };
  const uint8_t zeros[32] = {};
  for (const auto& [encoding, size] : sizes) {
    ZSmartPtr<ZValue> zero = ZValue::createWithBytes(zeros, encoding);
    ASSERT_TRUE(zero) << encoding;
    EXPECT_EQ(zero->length(), size) << encoding;
  }
}

TEST(ZValueTest, EncodingsThatCannotBeSizedAreRefused) {
  const int64_t word = 1;
  EXPECT_FALSE(ZValue::createWithBytes(&word, "@"));
  EXPECT_FALSE(ZValue::createWithBytes(&word, "[2i]"));
  EXPECT_FALSE(ZValue::createWithBytes(&word, nullptr));
  // Bytes are needed unless the type has none.
  EXPECT_FALSE(ZValue::createWithBytes(nullptr, "q"));
  ZSmartPtr<ZValue> empty = ZValue::createWithBytes(nullptr, "v");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->length(), 0u);
}

TEST(ZValueTest, EqualWhenBytesAndEncodingAreEqual) {
  const ZIntPoint point{3, 4};
  const ZIntSize size{3, 4};
  ZSmartPtr<ZValue> a = valueOf(point, kZIntPointTypeEncoding);
  EXPECT_TRUE(a->isEqual(valueOf(point, kZIntPointTypeEncoding).get()));
  EXPECT_EQ(a->hash(), valueOf(point, kZIntPointTypeEncoding)->hash());
  EXPECT_FALSE(a->isEqual(valueOf(size, kZIntSizeTypeEncoding).get())) << "same bytes, other type";
  EXPECT_FALSE(a->isEqual(valueOf(ZIntPoint{3, 5}, kZIntPointTypeEncoding).get()));
  EXPECT_FALSE(a->isEqual(valueOf(ZIntRect{3, 4, 0, 0}, kZIntRectTypeEncoding).get()));
  EXPECT_FALSE(a->isEqual(nullptr));
  EXPECT_FALSE(a->isEqual(ZNumber::numberWithInt(3).get()));
  EXPECT_TRUE(ZValue::createWithBytes(nullptr, "v")->isEqual(ZValue::createWithBytes(nullptr, "v").get()));
}

TEST(ZValueTest, HashMixesTheBytes) {
  EXPECT_EQ(ZValue::createWithBytes(nullptr, "v")->hash(), 0u);
  // Up to seven bytes: each shifted by 8 x its index modulo 32, ORed in 32
  // bits, sign-extended.
  const uint8_t five[] = {0x01, 0x02, 0x03, 0x04, 0x50};
  EXPECT_EQ(ZValue::createWithBytes(five, "{F=ccccc}")->hash(), 0x04030251u);
  const uint8_t negative[] = {0x00, 0x00, 0x00, 0x80};
  EXPECT_EQ(ZValue::createWithBytes(negative, "i")->hash(), 0xFFFFFFFF80000000u);
  // Eight and more: the length XORed with the first words, sixteen at most.
  const ZIntRect rect{1, 2, 4, 8};
  EXPECT_EQ(valueOf(rect, kZIntRectTypeEncoding)->hash(), 32u ^ 1 ^ 2 ^ 4 ^ 8);
  std::vector<uint64_t> words(18);
  for (size_t i = 0; i < words.size(); ++i) words[i] = uint64_t{1} << i;
  const std::string eighteen = "{W=" + std::string(18, 'Q') + "}";
  EXPECT_EQ(ZValue::createWithBytes(words.data(), eighteen.c_str())->hash(), 144u ^ 0xFFFFu);
}

TEST(ZValueTest, DescriptionNamesTheRecord) {
  const int64_t big = (int64_t{1} << 32) + 3;
  const uint64_t pointer = 0x1234;
  const double cgPoint[2] = {1, 2};
  const std::pair<ZSmartPtr<ZValue>, const char*> cases[] = {
      {valueOf(ZRange{5, 7}, kZRangeTypeEncoding), "<ZValue: ZRange 5.7>"},
      // "%d" shows the low 32 bits.
      {valueOf(ZRange{big, -1}, kZRangeTypeEncoding), "<ZValue: ZRange 3.-1>"},
      {valueOf(ZPoint{1.5, -2}, kZPointTypeEncoding), "<ZValue: ZPoint 1.500000.-2.000000>"},
      {valueOf(ZSize{640, 480.25}, kZSizeTypeEncoding), "<ZValue: ZSize 640.000000.480.250000>"},
      {valueOf(ZRect{1, 2, 3, 4}, kZRectTypeEncoding), "<ZValue: ZRect 1.000000.2.000000 3.000000.4.000000>"},
      {valueOf(ZIntPoint{-3, 9}, kZIntPointTypeEncoding), "<ZValue: ZIntPoint -3.9>"},
      {valueOf(ZIntSize{1920, 1080}, kZIntSizeTypeEncoding), "<ZValue: ZIntSize 1920.1080>"},
      {valueOf(ZIntRect{1, 2, 3, 4}, kZIntRectTypeEncoding), "<ZValue: ZIntRect 1.2 3.4>"},
      {valueOf(pointer, kZPointerTypeEncoding), "<ZValue: ptr 0x00001234>"},
      {ZValue::createWithBytes(cgPoint, "{CGPoint=dd}"), "<ZValue: type {CGPoint=dd} size 16>"},
      {ZValue::createWithBytes(nullptr, "v"), "<ZValue: type v size 0>"},
  };
  for (const auto& [value, expected] : cases) {
    ASSERT_TRUE(value) << expected;
    EXPECT_EQ(text(value->description()), expected);
  }
}

TEST(ZValueTest, CopyIsANewEqualValue) {
  ZSmartPtr<ZValue> value = valueOf(ZRange{2, 3}, kZRangeTypeEncoding);
  ZSmartPtr<ZValue> copy = zCast<ZValue>(value->copy());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, value);
  EXPECT_NE(copy->bytes(), value->bytes());
  EXPECT_TRUE(copy->isEqual(value.get()));
  EXPECT_STREQ(copy->typeEncoding(), kZRangeTypeEncoding);
  EXPECT_FALSE(value->mutableCopy());
}

TEST(ZIntRectTest, FromCornersUnionAndIntersection) {
  EXPECT_EQ(ZIntRect::fromCorners(10, 20, 15, 40), (ZIntRect{10, 20, 5, 20}));
  struct Case {
    ZIntRect a, b, unionRect, intersection;
    bool intersects;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {20, 20, 5, 5}, {0, 0, 25, 25}, {}, false},
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {0, 0, 15, 15}, {5, 5, 5, 5}, true},
      // Touching edges do not overlap.
      {{0, 0, 10, 10}, {10, 0, 10, 10}, {0, 0, 20, 10}, {}, false},
      {{0, 0, 10, 10}, {0, 10, 10, 10}, {0, 0, 10, 20}, {}, false},
      {{-5, -5, 10, 10}, {-20, 0, 100, 2}, {-20, -5, 100, 10}, {-5, 0, 10, 2}, true},
      {{0, 0, 10, 10}, {2, 3, 4, 5}, {0, 0, 10, 10}, {2, 3, 4, 5}, true},
      // An empty rectangle still takes part in a union.
      {{5, 5, 0, 0}, {10, 10, 2, 2}, {5, 5, 7, 7}, {}, false},
      // Inside another, it counts as intersecting (each starts before the
      // other ends) though the intersection has no area.
      {{0, 0, 10, 10}, {3, 3, 0, 0}, {0, 0, 10, 10}, {}, true},
      // Edges past the 64-bit range (a peer's rectangle) neither wrap nor
      // overflow: the overlap is exact and a union is cut at the widest.
      {{INT64_MAX - 4, 0, INT32_MAX, 8}, {0, 0, INT64_MAX, 8}, {0, 0, INT64_MAX, 8}, {INT64_MAX - 4, 0, 4, 8}, true},
      {{INT64_MAX, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, INT64_MAX, 10}, {}, false},
  };
  for (const Case& c : cases) {
    for (const bool swapped : {false, true}) {
      const ZIntRect& a = swapped ? c.b : c.a;
      const ZIntRect& b = swapped ? c.a : c.b;
      EXPECT_EQ(ZIntRect::unionRect(a, b), c.unionRect) << a.x << "," << a.y << " with " << b.x << "," << b.y;
      EXPECT_EQ(ZIntRect::intersection(a, b), c.intersection) << a.x << "," << a.y << " with " << b.x << "," << b.y;
      EXPECT_EQ(ZIntRect::intersects(a, b), c.intersects) << a.x << "," << a.y << " with " << b.x << "," << b.y;
    }
  }
}

TEST(ZIntRectTest, MapPointRoundsHalvesAwayFromZero) {
  struct Case {
    ZIntRect from;
    int64_t x, y;
    ZIntRect to;
    ZIntPoint expected;
  };
  constexpr int64_t kHuge = int64_t{1} << 40;
  const Case cases[] = {
      {{0, 0, 10, 10}, 5, 5, {0, 0, 3, 3}, {2, 2}},      // 1.5 -> 2
      {{0, 0, 10, 10}, 4, 6, {0, 0, 3, 3}, {1, 2}},      // 1.2 -> 1, 1.8 -> 2
      {{0, 0, 10, 10}, -5, -5, {0, 0, 3, 3}, {-2, -2}},  // -1.5 -> -2
      {{0, 0, 10, 10}, 10, 0, {100, 200, 20, 40}, {120, 200}},
      {{50, 50, 100, 100}, 100, 75, {0, 0, 1920, 1080}, {960, 270}},
      {{0, 0, 3, 3}, 1, 2, {0, 0, 10, 10}, {3, 7}},  // 3.33 -> 3, 6.67 -> 7
      // The source's origin maps to the target's origin.
      {{7, 9, 13, 17}, 7, 9, {-4, -6, 100, 100}, {-4, -6}},
      // No width or height: the target's origin.
      {{0, 0, 0, 10}, 5, 5, {30, 40, 3, 3}, {30, 40}},
      {{0, 0, 10, 0}, 5, 5, {30, 40, 3, 3}, {30, 40}},
      // Products beyond 64 bits.
      {{0, 0, kHuge, kHuge}, kHuge / 2, kHuge, {0, 0, kHuge, kHuge}, {kHuge / 2, kHuge}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZIntRect::mapPoint(c.from, c.x, c.y, c.to), c.expected) << c.x << "," << c.y;
  }
}

TEST(ZRectTest, EqualityAndContainment) {
  const ZRect rect{1, 2, 10, 20};
  EXPECT_TRUE(ZRect::isEqual(rect, ZRect{1, 2, 10, 20}));
  EXPECT_FALSE(ZRect::isEqual(rect, ZRect{1, 2, 10, 20.5}));
  const std::pair<ZPoint, bool> points[] = {
      {{1, 2}, true},      {{10.999, 21.999}, true}, {{11, 5}, false}, {{5, 22}, false},
      {{0.999, 5}, false}, {{5, 1.999}, false},      {{6, 12}, true},
  };
  for (const auto& [point, inside] : points)
    EXPECT_EQ(ZRect::containsPoint(rect, point), inside) << point.x << "," << point.y;
}

TEST(ZGeometryTest, PointsTruncateTowardZero) {
  EXPECT_EQ(zIntPointFromPoint(2.7, -2.7), (ZIntPoint{2, -2}));
  EXPECT_EQ(zIntPointFromPoint(-0.5, 0.5), (ZIntPoint{0, 0}));
  EXPECT_EQ(zIntPointFromPoint(1e300, -1e300),
            (ZIntPoint{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}));
  EXPECT_EQ(zIntPointFromPoint(std::numeric_limits<double>::quiet_NaN(), 3), (ZIntPoint{0, 3}));
}

}  // namespace
