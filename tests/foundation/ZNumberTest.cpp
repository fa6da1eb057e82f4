#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "foundation/ZNull.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"

namespace {

std::string text(const ZSmartPtr<ZString>& string) { return string ? string->utf8String() : "(null)"; }

constexpr uint64_t kMaxU64 = std::numeric_limits<uint64_t>::max();
constexpr int64_t kMaxI64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinI64 = std::numeric_limits<int64_t>::min();
constexpr int32_t kMaxI32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinI32 = std::numeric_limits<int32_t>::min();
constexpr uint32_t kMaxU32 = std::numeric_limits<uint32_t>::max();

TEST(ZNumberSharedTest, SmallIntegersAndBooleansAreSharedWhicheverCreatorAsks) {
  EXPECT_EQ(ZNumber::numberWithInt(3), ZNumber::numberWithInt(3));
  for (int32_t digit = 0; digit <= 9; ++digit) {
    ZSmartPtr<ZNumber> shared = ZNumber::numberWithInt(digit);
    EXPECT_EQ(shared->type(), kZNumberInt32);
    EXPECT_EQ(shared->intValue(), digit);
    EXPECT_EQ(ZNumber::numberWithUnsignedInt(static_cast<uint32_t>(digit)), shared);
    EXPECT_EQ(ZNumber::numberWithLong(digit), shared);
    EXPECT_EQ(ZNumber::numberWithLongLong(digit), shared);
    EXPECT_EQ(ZNumber::numberWithUnsignedLongLong(static_cast<uint64_t>(digit)), shared);
  }
  EXPECT_EQ(ZNumber::numberWithBool(true), ZNumber::trueNumber());
  EXPECT_EQ(ZNumber::numberWithBool(false), ZNumber::falseNumber());
  EXPECT_NE(ZNumber::trueNumber(), ZNumber::falseNumber());
  EXPECT_EQ(ZNumber::trueNumber()->type(), kZNumberBool);
  // Floating values are never shared, not even 0.0.
  EXPECT_NE(ZNumber::numberWithDouble(0.0), ZNumber::numberWithDouble(0.0));
}

TEST(ZNumberSharedTest, OtherIntegersAreNewObjects) {
  ZSmartPtr<ZNumber> a = ZNumber::numberWithInt(10);
  ZSmartPtr<ZNumber> b = ZNumber::numberWithInt(10);
  EXPECT_NE(a, b);
  EXPECT_TRUE(a->isEqual(b.get()));
  EXPECT_EQ(a->retainCount(), 1);
  ZSmartPtr<ZNumber> minusOne = ZNumber::numberWithInt(-1);
  EXPECT_NE(minusOne, ZNumber::numberWithInt(-1));
  EXPECT_EQ(minusOne->type(), kZNumberInt32);
}

// Each test runs in a process of its own, so this is the real first request.
TEST(ZNumberSharedTest, FirstRequestsFromManyThreadsGetTheSameTwelveInstances) {
  constexpr int kThreads = 16;
  std::atomic<int> ready{0};
  std::vector<std::array<const ZNumber*, 12>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      // Half start with a boolean, half with a digit.
      if (t % 2) seen[t][10] = ZNumber::numberWithBool(false).get();
      for (int32_t digit = 0; digit < 10; ++digit) seen[t][digit] = ZNumber::numberWithInt(digit).get();
      seen[t][10] = ZNumber::numberWithBool(false).get();
      seen[t][11] = ZNumber::numberWithBool(true).get();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
  EXPECT_EQ(std::set<const ZNumber*>(seen[0].begin(), seen[0].end()).size(), 12u);
}

struct TypeCase {
  const char* label;
  ZSmartPtr<ZNumber> number;
  ZNumberType type;
};

TEST(ZNumberCreatorTest, IntegersAreStoredInTheNarrowestKind) {
  const TypeCase cases[] = {
      {"int 10", ZNumber::numberWithInt(10), kZNumberInt32},
      {"int min", ZNumber::numberWithInt(kMinI32), kZNumberInt32},
      {"unsigned int 2^31 - 1", ZNumber::numberWithUnsignedInt(0x7FFFFFFFu), kZNumberInt32},
      {"unsigned int 2^31", ZNumber::numberWithUnsignedInt(0x80000000u), kZNumberUInt32},
      {"unsigned int max", ZNumber::numberWithUnsignedInt(kMaxU32), kZNumberUInt32},
      {"long 2^31 - 1", ZNumber::numberWithLong(kMaxI32), kZNumberInt32},
      {"long 2^31", ZNumber::numberWithLong(int64_t{1} << 31), kZNumberInt64},
      {"long -2^31", ZNumber::numberWithLong(kMinI32), kZNumberInt32},
      {"long long -2^31 - 1", ZNumber::numberWithLongLong(int64_t{kMinI32} - 1), kZNumberInt64},
      {"long long min", ZNumber::numberWithLongLong(kMinI64), kZNumberInt64},
      {"unsigned long long 2^31 - 1", ZNumber::numberWithUnsignedLongLong(0x7FFFFFFFu), kZNumberInt32},
      {"unsigned long long 2^31", ZNumber::numberWithUnsignedLongLong(0x80000000u), kZNumberUInt32},
      {"unsigned long long 2^32 - 2", ZNumber::numberWithUnsignedLongLong(0xFFFFFFFEu), kZNumberUInt32},
      {"unsigned long long 2^32 - 1", ZNumber::numberWithUnsignedLongLong(0xFFFFFFFFu), kZNumberUInt64},
      {"unsigned long long max", ZNumber::numberWithUnsignedLongLong(kMaxU64), kZNumberUInt64},
      {"float", ZNumber::numberWithFloat(1.0f), kZNumberFloat},
      {"double", ZNumber::numberWithDouble(1.0), kZNumberDouble},
  };
  for (const TypeCase& c : cases) EXPECT_EQ(c.number->type(), c.type) << c.label;
}

struct ReaderCase {
  const char* label;
  ZSmartPtr<ZNumber> number;
  bool boolValue;
  int32_t intValue;
  uint32_t unsignedIntValue;
  int64_t longLongValue;
  uint64_t unsignedLongLongValue;
  double doubleValue;
};

TEST(ZNumberReaderTest, EveryKindConvertsToEveryReader) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ReaderCase cases[] = {
      {"true", ZNumber::trueNumber(), true, 1, 1, 1, 1, 1.0},
      {"false", ZNumber::falseNumber(), false, 0, 0, 0, 0, 0.0},
      {"int 7", ZNumber::numberWithInt(7), true, 7, 7, 7, 7, 7.0},
      // Signed 32-bit values are sign-extended for every 64-bit reader.
      {"int -1", ZNumber::numberWithInt(-1), true, -1, kMaxU32, -1, kMaxU64, -1.0},
      // Unsigned 32-bit values are zero-extended.
      {"unsigned int 3000000000", ZNumber::numberWithUnsignedInt(3000000000u), true, -1294967296, 3000000000u,
       3000000000, 3000000000u, 3e9},
      // 64-bit values give their low 32 bits to the 32-bit readers.
      {"long long 2^40 + 5", ZNumber::numberWithLongLong((int64_t{1} << 40) + 5), true, 5, 5, (int64_t{1} << 40) + 5,
       (uint64_t{1} << 40) + 5, 1099511627781.0},
      {"long long 2^32", ZNumber::numberWithLongLong(int64_t{1} << 32), true, 0, 0, int64_t{1} << 32, uint64_t{1} << 32,
       4294967296.0},
      {"unsigned long long max", ZNumber::numberWithUnsignedLongLong(kMaxU64), true, -1, kMaxU32, -1, kMaxU64,
       18446744073709551616.0},
      // Floating values truncate toward zero; negatives read as 0 unsigned.
      {"double -2.7", ZNumber::numberWithDouble(-2.7), true, -2, 0, -2, 0, -2.7},
      {"double 0.25", ZNumber::numberWithDouble(0.25), true, 0, 0, 0, 0, 0.25},
      {"double 0.0", ZNumber::numberWithDouble(0.0), false, 0, 0, 0, 0, 0.0},
      {"float 2.5", ZNumber::numberWithFloat(2.5f), true, 2, 2, 2, 2, 2.5},
      // Out of range: saturated at the limits of each reader.
      {"double 1e20", ZNumber::numberWithDouble(1e20), true, kMaxI32, kMaxU32, kMaxI64, kMaxU64, 1e20},
      {"double -1e20", ZNumber::numberWithDouble(-1e20), true, kMinI32, 0, kMinI64, 0, -1e20},
      {"double 1e19", ZNumber::numberWithDouble(1e19), true, kMaxI32, kMaxU32, kMaxI64, 10000000000000000000u, 1e19},
      {"double 2^31", ZNumber::numberWithDouble(2147483648.0), true, kMaxI32, 2147483648u, 2147483648, 2147483648u,
       2147483648.0},
      {"double -2^31 - 0.5", ZNumber::numberWithDouble(-2147483648.5), true, kMinI32, 0, -2147483648, 0, -2147483648.5},
      {"double 2^63", ZNumber::numberWithDouble(9223372036854775808.0), true, kMaxI32, kMaxU32, kMaxI64,
       9223372036854775808u, 9223372036854775808.0},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.number->boolValue(), c.boolValue);
    EXPECT_EQ(c.number->intValue(), c.intValue);
    EXPECT_EQ(c.number->unsignedIntValue(), c.unsignedIntValue);
    EXPECT_EQ(c.number->longValue(), c.longLongValue);
    EXPECT_EQ(c.number->longLongValue(), c.longLongValue);
    EXPECT_EQ(c.number->unsignedLongLongValue(), c.unsignedLongLongValue);
    EXPECT_EQ(c.number->doubleValue(), c.doubleValue);
    EXPECT_EQ(c.number->floatValue(), static_cast<float>(c.doubleValue));
  }
  // NaN is non-zero as a flag and 0 for every integer reader.
  ZSmartPtr<ZNumber> notANumber = ZNumber::numberWithDouble(nan);
  EXPECT_TRUE(notANumber->boolValue());
  EXPECT_EQ(notANumber->intValue(), 0);
  EXPECT_EQ(notANumber->unsignedIntValue(), 0u);
  EXPECT_EQ(notANumber->longLongValue(), 0);
  EXPECT_EQ(notANumber->unsignedLongLongValue(), 0u);
  EXPECT_TRUE(std::isnan(notANumber->doubleValue()));
}

struct EqualityCase {
  const char* label;
  ZSmartPtr<ZNumber> a;
  ZSmartPtr<ZNumber> b;
  bool equal;
};

TEST(ZNumberEqualityTest, KindsCompareByTheirValues) {
  const EqualityCase cases[] = {
      {"unsigned 32 vs signed 64", ZNumber::numberWithUnsignedInt(3000000000u), ZNumber::numberWithLongLong(3000000000),
       true},
      {"unsigned 32 vs unsigned 64", ZNumber::numberWithUnsignedInt(kMaxU32),
       ZNumber::numberWithUnsignedLongLong(kMaxU32), true},
      {"5 vs 5.0", ZNumber::numberWithInt(5), ZNumber::numberWithDouble(5.0), false},
      {"1 vs true", ZNumber::numberWithInt(1), ZNumber::trueNumber(), false},
      {"0 vs false", ZNumber::numberWithInt(0), ZNumber::falseNumber(), false},
      {"1.0 vs true", ZNumber::numberWithDouble(1.0), ZNumber::trueNumber(), false},
      {"float 0.5 vs double 0.5", ZNumber::numberWithFloat(0.5f), ZNumber::numberWithDouble(0.5), true},
      {"float 0.1 vs double 0.1", ZNumber::numberWithFloat(0.1f), ZNumber::numberWithDouble(0.1), false},
      {"0.0 vs -0.0", ZNumber::numberWithDouble(0.0), ZNumber::numberWithDouble(-0.0), true},
      {"true vs true", ZNumber::trueNumber(), ZNumber::trueNumber(), true},
      {"true vs false", ZNumber::trueNumber(), ZNumber::falseNumber(), false},
      // Same bits, different values.
      {"unsigned 2^64 - 1 vs -1", ZNumber::numberWithUnsignedLongLong(kMaxU64), ZNumber::numberWithInt(-1), false},
      {"unsigned 2^64 - 1 vs signed 64 -1", ZNumber::numberWithUnsignedLongLong(kMaxU64),
       ZNumber::numberWithLongLong(-1), false},
      {"unsigned 2^63 vs signed min", ZNumber::numberWithUnsignedLongLong(uint64_t{1} << 63),
       ZNumber::numberWithLongLong(kMinI64), false},
      {"unsigned 32 max vs -1", ZNumber::numberWithUnsignedInt(kMaxU32), ZNumber::numberWithInt(-1), false},
  };
  for (const EqualityCase& c : cases) {
    EXPECT_EQ(c.a->isEqual(c.b.get()), c.equal) << c.label;
    EXPECT_EQ(c.b->isEqual(c.a.get()), c.equal) << c.label << " (reversed)";
    if (c.equal) {
      EXPECT_EQ(c.a->hash(), c.b->hash()) << c.label;
    }
  }
  ZSmartPtr<ZNumber> number = ZNumber::numberWithInt(12);
  EXPECT_FALSE(number->isEqual(nullptr));
  EXPECT_FALSE(number->isEqual(ZNull::null().get()));
  ZSmartPtr<ZNumber> notANumber = ZNumber::numberWithDouble(std::nan(""));
  EXPECT_TRUE(notANumber->isEqual(notANumber.get()));
  EXPECT_FALSE(notANumber->isEqual(ZNumber::numberWithDouble(std::nan("")).get()));
}

// What a number stands for, independently of how ZNumber stores it.
struct Model {
  enum Kind { kBoolean, kInteger, kFloating } kind;
  __int128 integer = 0;
  double floating = 0;
  bool flag = false;

  bool equals(const Model& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
      case kBoolean: return flag == other.flag;
      case kInteger: return integer == other.integer;
      case kFloating: return floating == other.floating;
    }
    return false;
  }
};

struct Sample {
  std::string label;
  ZSmartPtr<ZNumber> number;
  Model model;
};

std::string decimal(__int128 value) {
  if (value < 0) return "-" + decimal(-value);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return digits;
}

std::vector<Sample> everyKindOfNumber() {
  std::vector<Sample> samples;
  auto integer = [&](const char* creator, ZSmartPtr<ZNumber> number, __int128 value) {
    samples.push_back({std::string(creator) + " " + decimal(value), std::move(number), {Model::kInteger, value}});
  };
  const __int128 integers[] = {
      0,
      1,
      5,
      9,
      10,
      -1,
      -10,
      kMaxI32,
      __int128{kMaxI32} + 1,
      3000000000,
      __int128{kMaxU32} - 1,
      kMaxU32,
      __int128{kMaxU32} + 1,
      kMinI32,
      __int128{kMinI32} - 1,
      __int128{1} << 53,
      kMaxI64,
      __int128{kMaxI64} + 1,
      kMinI64,
      kMaxU64,
  };
  for (const __int128 value : integers) {
    if (value >= kMinI32 && value <= kMaxI32)
      integer("int", ZNumber::numberWithInt(static_cast<int32_t>(value)), value);
    if (value >= 0 && value <= kMaxU32)
      integer("unsigned int", ZNumber::numberWithUnsignedInt(static_cast<uint32_t>(value)), value);
    if (value >= kMinI64 && value <= kMaxI64) {
      integer("long", ZNumber::numberWithLong(static_cast<int64_t>(value)), value);
      integer("long long", ZNumber::numberWithLongLong(static_cast<int64_t>(value)), value);
    }
    if (value >= 0 && value <= kMaxU64)
      integer("unsigned long long", ZNumber::numberWithUnsignedLongLong(static_cast<uint64_t>(value)), value);
  }
  const double floatings[] = {0.0,
                              -0.0,
                              0.5,
                              0.1,
                              1.0,
                              5.0,
                              -2.5,
                              3e9,
                              1e300,
                              -1e300,
                              std::numeric_limits<double>::infinity(),
                              9223372036854775808.0};
  for (const double value : floatings) {
    samples.push_back(
        {"double " + std::to_string(value), ZNumber::numberWithDouble(value), {Model::kFloating, 0, value}});
    if (std::fabs(value) <= std::numeric_limits<float>::max() || std::isinf(value)) {
      const float narrowed = static_cast<float>(value);
      samples.push_back(
          {"float " + std::to_string(narrowed), ZNumber::numberWithFloat(narrowed), {Model::kFloating, 0, narrowed}});
    }
  }
  for (const bool flag : {false, true})
    samples.push_back({flag ? "true" : "false", ZNumber::numberWithBool(flag), {Model::kBoolean, 0, 0, flag}});
  return samples;
}

// Every pair of numbers of every kind: equal exactly when their values are
// (integers by value, floating values as doubles, booleans only with
// booleans), symmetric, and equal numbers hash equally.
TEST(ZNumberEqualityTest, EveryPairOfKindsAgreesWithTheValueModelAndHashes) {
  const std::vector<Sample> samples = everyKindOfNumber();
  std::set<ZNumberType> kinds;
  for (const Sample& sample : samples) kinds.insert(sample.number->type());
  EXPECT_EQ(kinds, (std::set<ZNumberType>{kZNumberBool, kZNumberInt32, kZNumberInt64, kZNumberFloat, kZNumberDouble,
                                          kZNumberUInt32, kZNumberUInt64}));
  int equalPairsOfDifferentKinds = 0;
  for (const Sample& a : samples) {
    for (const Sample& b : samples) {
      const bool expected = a.model.equals(b.model);
      ASSERT_EQ(a.number->isEqual(b.number.get()), expected) << a.label << " vs " << b.label;
      if (expected) {
        ASSERT_EQ(a.number->hash(), b.number->hash()) << a.label << " vs " << b.label;
        if (a.number->type() != b.number->type()) ++equalPairsOfDifferentKinds;
      }
    }
  }
  EXPECT_GT(equalPairsOfDifferentKinds, 0);
}

TEST(ZNumberDescriptionTest, EachKindPrintsInItsFormat) {
  const std::pair<ZSmartPtr<ZNumber>, const char*> cases[] = {
      {ZNumber::trueNumber(), "true"},
      {ZNumber::falseNumber(), "false"},
      {ZNumber::numberWithInt(-42), "-42"},
      {ZNumber::numberWithInt(7), "7"},
      {ZNumber::numberWithLongLong(-(int64_t{1} << 40)), "-1099511627776"},
      {ZNumber::numberWithUnsignedInt(3000000000u), "3000000000"},
      {ZNumber::numberWithUnsignedLongLong(uint64_t{1} << 63), "9223372036854775808"},
      {ZNumber::numberWithUnsignedLongLong(kMaxU64), "18446744073709551615"},
      {ZNumber::numberWithDouble(1.5), "1.500000"},
      {ZNumber::numberWithDouble(-0.25), "-0.250000"},
      {ZNumber::numberWithFloat(0.1f), "0.100000"},
  };
  for (const auto& [number, expected] : cases) EXPECT_EQ(text(number->description()), expected);
}

TEST(ZNumberCopyTest, CopiesAreNewNumbersOfTheSameKindAndValue) {
  const ZSmartPtr<ZNumber> originals[] = {
      ZNumber::numberWithInt(3),
      ZNumber::trueNumber(),
      ZNumber::numberWithUnsignedLongLong(0xFFFFFFFFu),
      ZNumber::numberWithUnsignedInt(3000000000u),
      ZNumber::numberWithLongLong(kMinI64),
      ZNumber::numberWithFloat(0.5f),
      ZNumber::numberWithDouble(-1.25),
  };
  for (const ZSmartPtr<ZNumber>& original : originals) {
    for (ZSmartPtr<ZObject> copy : {original->copy(), original->mutableCopy()}) {
      ZSmartPtr<ZNumber> number = zCast<ZNumber>(copy);
      ASSERT_TRUE(number);
      EXPECT_NE(number, original);
      EXPECT_EQ(number->type(), original->type());
      EXPECT_TRUE(number->isEqual(original.get()));
      EXPECT_EQ(number->hash(), original->hash());
    }
  }
}

TEST(ZNullTest, OneSharedInstanceFromTheRegistry) {
  ZSmartPtr<ZNull> null = ZNull::null();
  ASSERT_TRUE(null);
  EXPECT_EQ(ZNull::null(), null);
  EXPECT_STREQ(null->className(), "ZNull");
  EXPECT_EQ(null->className(), ZNull::kClassName);
  EXPECT_EQ(zCastBorrowed<ZNull>(null.get()), null.get());
  ZSmartPtr<ZClassFactory> registry = ZClassFactory::shared();
  EXPECT_EQ(registry->sharedInstance(kZClassFactoryByPointer, ZNull::kClassName), null);
  // Registered under its own name, so it can be made by name like any class.
  ZSmartPtr<ZNull> other = zCast<ZNull>(registry->createInstance(0, "ZNull", 0));
  ASSERT_TRUE(other);
  EXPECT_NE(other, null);
  // Equality is identity: only the shared instance means "no value".
  EXPECT_TRUE(null->isEqual(null.get()));
  EXPECT_FALSE(null->isEqual(other.get()));
  EXPECT_FALSE(null->isEqual(nullptr));
  EXPECT_EQ(null->hash(), 0u);
  EXPECT_EQ(text(null->description()), "ZNull");
  EXPECT_FALSE(null->copy());
}

}  // namespace
