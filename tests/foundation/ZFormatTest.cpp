#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "foundation/ZFormat.h"
#include "foundation/ZString.h"

namespace {

using Args = std::vector<ZFormatArg>;

std::u16string textOf(const ZString* string) {
  return string ? std::u16string(string->characters(), static_cast<size_t>(string->length())) : std::u16string();
}

std::u16string utf16(const char* utf8) { return textOf(ZString::createWithUTF8String(utf8).get()); }

// Formats through the C-string engine, as appendCFormat does.
std::u16string formatBytes(const char* format, const Args& args, int* conversions = nullptr) {
  ZSmartPtr<ZMutableString> string = ZMutableString::create();
  const int count = string->appendCFormatV(format, ZFormatArgList(args.data(), args.size()));
  if (conversions) *conversions = count;
  return textOf(string.get());
}

// Formats through the UTF-16 engine, as appendFormat does.
std::u16string formatUnits(const char* format, const Args& args, int* conversions = nullptr) {
  ZSmartPtr<ZString> formatString = ZString::createWithUTF8String(format);
  ZSmartPtr<ZMutableString> string = ZMutableString::create();
  const int count = string->appendFormatV(formatString.get(), ZFormatArgList(args.data(), args.size()));
  if (conversions) *conversions = count;
  return textOf(string.get());
}

// An object whose description is a given string; counts how often it is asked.
class Described final : public ZObject {
 public:
  static constexpr char kClassName[] = "Described";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Described, ZObject>(this, name); }

  static ZSmartPtr<Described> create(const char* text) {
    return ZSmartPtr<Described>(new Described(ZString::createWithUTF8String(text)));
  }
  ZSmartPtr<ZString> description() const override {
    ++m_descriptions;
    return m_text;
  }
  const ZString* text() const { return m_text.get(); }
  int descriptions() const { return m_descriptions; }

 private:
  explicit Described(ZSmartPtr<ZString> text) : m_text(std::move(text)) {}
  ZSmartPtr<ZString> m_text;
  mutable int m_descriptions = 0;
};

struct Case {
  const char* format;
  Args args;
  const char* expected;  // UTF-8
  int conversions;
};

// Every row runs through both engines, which must agree.
void checkCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format \"" << c.format << "\"");
    int bytesCount = -1;
    int unitsCount = -1;
    EXPECT_EQ(formatBytes(c.format, c.args, &bytesCount), utf16(c.expected));
    EXPECT_EQ(bytesCount, c.conversions);
    EXPECT_EQ(formatUnits(c.format, c.args, &unitsCount), utf16(c.expected));
    EXPECT_EQ(unitsCount, c.conversions);
  }
}

TEST(ZFormatTest, EdgeCases) {
  ZSmartPtr<ZString> text = ZString::createWithUTF8String("text");
  checkCases({
      {"%d%%", {5}, "5%", 2},
      {"%5d", {-42}, "  -42", 1},
      {"%05d", {-42}, "-0042", 1},
      {"%-5d", {42}, "   42", 1},
      {"%+x", {255}, "+ff", 1},
      {"%llu", {UINT64_MAX}, "18446744073709551615", 1},
      {"%b", {5}, "101", 1},
      {"%lu", {(uint64_t{1} << 32) + 1}, "1", 1},
      {"%.2f", {0.29}, "0.29", 1},
      {"%f", {1.5}, "1.500000", 1},
      {"%.0f", {2.5}, "3", 1},
      {"%07.2f", {3.14}, "0003.14", 1},
      {"%07.2f", {-3.14}, "-003.14", 1},
      {"[%s]", {static_cast<const char*>(nullptr)}, "[]", 1},
      {"%Z", {static_cast<const ZObject*>(nullptr)}, "(null)", 1},
      {"%Z", {text}, "text", 1},
      {"%-6s|", {"ab"}, "ab    |", 1},
      {"%6s|", {"ab"}, "    ab|", 1},
      {"abc%", {}, "abc%", 0},
      {"[%q]", {}, "[]", 0},
      {"%q%d", {7}, "7", 1},
  });
}

TEST(ZFormatTest, Integers) {
  checkCases({
      {"%d", {0}, "0", 1},
      {"%d", {-1}, "-1", 1},
      {"%i", {INT32_MIN}, "-2147483648", 1},
      {"%d", {(int64_t{1} << 32) + 5}, "5", 1},
      {"%d", {uint64_t{0x80000000}}, "-2147483648", 1},
      {"%ld", {(int64_t{1} << 32) - 1}, "-1", 1},
      {"%lld", {INT64_MIN}, "-9223372036854775808", 1},
      {"%lld", {-7}, "-7", 1},
      {"%u", {-1}, "4294967295", 1},
      {"%llu", {-1}, "18446744073709551615", 1},
      {"%x", {0xDEADBEEFu}, "deadbeef", 1},
      {"%X", {0xDEADBEEFu}, "DEADBEEF", 1},
      {"%llx", {0x0123456789ABCDEFull}, "123456789abcdef", 1},
      {"%x", {0x0123456789ABCDEFull}, "89abcdef", 1},
      {"%o", {8}, "10", 1},
      {"%b", {0}, "0", 1},
      {"%llb", {UINT64_MAX}, "1111111111111111111111111111111111111111111111111111111111111111", 1},
      {"%08b", {5}, "00000101", 1},
      {"%p", {reinterpret_cast<const void*>(uintptr_t{0x7fff12345678})}, "7fff12345678", 1},
      {"%p", {nullptr}, "0", 1},
      {"%10p", {reinterpret_cast<const void*>(uintptr_t{0xabc})}, "       abc", 1},
      // Flags in any order; "+" wins over " ", both apply to unsigned conversions.
      {"%+d", {5}, "+5", 1},
      {"% d", {5}, " 5", 1},
      {"% +d", {5}, "+5", 1},
      {"%+ d", {-5}, "-5", 1},
      {"%+u", {5}, "+5", 1},
      {"% x", {255}, " ff", 1},
      {"%+05d", {7}, "+0007", 1},
      {"%0+5d", {7}, "+0007", 1},
      {"%08x", {0xbeef}, "0000beef", 1},
      {"%-08d", {42}, "      42", 1},
      {"%0-8d", {42}, "      42", 1},
      {"%03d", {-123}, "-123", 1},
      {"%04d", {-12}, "-012", 1},
      {"%2d", {12345}, "12345", 1},
      // The precision and "h" / "hh" change nothing.
      {"%.3d", {5}, "5", 1},
      {"%hd", {70000}, "70000", 1},
      {"%hhd", {300}, "300", 1},
      {"%hhx", {0x1234}, "1234", 1},
  });
}

TEST(ZFormatTest, CharactersStringsAndObjects) {
  ZSmartPtr<ZString> text = ZString::createWithUTF8String("héllo");
  ZSmartPtr<Described> object = Described::create("<described>");
  checkCases({
      {"%c", {'A'}, "A", 1},
      {"%c", {0xE9}, "é", 1},
      {"%c", {static_cast<char>(-23)}, "é", 1},
      {"%c", {0x141}, "A", 1},
      {"%5c|", {'x'}, "x|", 1},
      {"%C", {u'€'}, "€", 1},
      {"%5%|", {}, "%|", 1},
      {"%s", {"héllo wörld"}, "héllo wörld", 1},
      {"%s|", {""}, "|", 1},
      {"%3s|", {""}, "   |", 1},
      {"%.1s", {"abc"}, "abc", 1},
      {"%2s", {"hello"}, "hello", 1},
      {"%5s", {"é"}, "    é", 1},
      // Text that is not UTF-8 prints nothing, padding included.
      {"[%s]", {"a\xff"}, "[]", 1},
      {"[%5s]", {"\xc3"}, "[]", 1},
      {"%ls", {u"wide"}, "wide", 1},
      {"%S", {u"wide"}, "wide", 1},
      {"%S", {u"\U0001F600"}, "\U0001F600", 1},
      {"%5S|", {u"ab"}, "   ab|", 1},
      {"%-5ls|", {u"ab"}, "ab   |", 1},
      {"[%S]", {static_cast<const char16_t*>(nullptr)}, "[]", 1},
      // "ll" is not "l": "%lls" reads a C string.
      {"%lls", {"narrow"}, "narrow", 1},
      {"%Z", {object}, "<described>", 1},
      {"%O", {object}, "<described>", 1},
      {"%n", {object}, "<described>", 1},
      {"%-20Z|", {text}, "héllo|", 1},
      {"%@", {text}, "héllo", 1},
      {"%@", {object}, "<described>", 1},
      {"%@", {static_cast<const ZObject*>(nullptr)}, "(null)", 1},
  });
}

TEST(ZFormatTest, UnknownAndUnfinishedSpecifications) {
  checkCases({
      {"%5e", {1.0}, "", 0},
      {"%#x", {255}, "x", 0},
      {"%*d", {5, 6}, "d", 0},
      {"a%gb", {}, "ab", 0},
      {"%e%d", {7}, "7", 1},
      {"%lq%d", {7}, "7", 1},
      // Ten digits of width at most; the eleventh is taken as the conversion.
      {"%12345678901d", {5}, "d", 0},
      // A dropped conversion character goes whole, never half a character.
      {"a%éb", {}, "ab", 0},
      {"a%\U0001F600b", {}, "ab", 0},
      {"%", {}, "%", 0},
      {"%-0", {5}, "%-0", 0},
      {"x%5", {5}, "x%5", 0},
      {"%5.2", {5}, "%5.2", 0},
      {"%ll", {5}, "%ll", 0},
      {"%h", {5}, "%h", 0},
      {"%d%+ 0-12.34hh", {5}, "5%+ 0-12.34hh", 1},
  });
}

// The slots keep what was passed: too few arguments or the wrong kind read an
// empty slot, never memory that was not passed.
TEST(ZFormatTest, MissingAndMismatchedArguments) {
  ZSmartPtr<ZString> text = ZString::createWithUTF8String("text");
  checkCases({
      {"%d|%s|%Z|%@|%f|%S|%p", {}, "0||(null)|(null)|0.000000||0", 7},
      {"%d %d", {1}, "1 0", 2},
      {"[%s]", {5}, "[]", 1},
      {"[%s]", {u"wide"}, "[]", 1},
      {"[%S]", {"narrow"}, "[]", 1},
      {"[%ls]", {text}, "[]", 1},
      {"%Z", {"text"}, "(null)", 1},
      {"%Z", {5}, "(null)", 1},
      {"%f", {3}, "0.000000", 1},
      {"%d", {2.5}, "0", 1},
  });
}

TEST(ZFormatTest, MissingCharacterIsAZeroUnit) { EXPECT_EQ(formatBytes("%c", {}), std::u16string(1, u'\0')); }

TEST(ZFormatTest, FixedPoint) {
  checkCases({
      {"%f", {0.0}, "0.000000", 1},
      // Negative zero has no sign; a negative value rounded to zero keeps it.
      {"%f", {-0.0}, "0.000000", 1},
      {"%.1f", {-0.04}, "-0.0", 1},
      {"%.f", {2.5}, "3", 1},
      {"%.0f", {0.5}, "1", 1},
      {"%.0f", {-0.5}, "-1", 1},
      {"%.0f", {9.5}, "10", 1},
      {"%.2f", {99.999}, "100.00", 1},
      {"%f", {1.0f}, "1.000000", 1},
      // Halves round away from zero: exact binary ties, where the C library
      // rounds to even.
      {"%.2f", {0.125}, "0.13", 1},
      {"%.1f", {0.25}, "0.3", 1},
      {"%.2f", {-0.375}, "-0.38", 1},
      {"%.18f", {0x1p-19}, "0.000001907348632813", 1},
      {"%.19f", {0x1p-20}, "0.0000009536743164063", 1},
      {"%.0f", {2251799813685248.5}, "2251799813685249", 1},
      // "-" does nothing; the width is at most 256.
      {"%-8.3f|", {3.14159}, "   3.142|", 1},
      {"%+.1f", {1.0}, "+1.0", 1},
      {"% .1f", {1.0}, " 1.0", 1},
      {"%f", {INFINITY}, "inf", 1},
      {"%f", {-INFINITY}, "-inf", 1},
      {"%+f", {INFINITY}, "+inf", 1},
      {"%f", {NAN}, "nan", 1},
      {"%f", {-NAN}, "nan", 1},
      {"%08f", {-INFINITY}, "    -inf", 1},
  });
  const std::u16string wide = formatBytes("%300f", {1.0});
  EXPECT_EQ(wide, std::u16string(248, u' ') + u"1.000000");
  const std::u16string zeros = formatBytes("%0300.1f", {-1.0});
  EXPECT_EQ(zeros, u"-" + std::u16string(252, u'0') + u"1.0");
  // Numbers longer than the width cap are printed whole.
  const std::u16string precise = formatBytes("%.1100f", {1.0});
  EXPECT_EQ(precise, u"1." + std::u16string(1100, u'0'));
}

// Cases where the foundation formatter and the C library must agree.
TEST(ZFormatTest, AgreesWithSnprintf) {
  using Value = std::variant<int, unsigned, long long, unsigned long long, double, const char*>;
  struct Row {
    const char* format;
    Value value;
  };
  const Row rows[] = {
      {"%d", 0},
      {"%d", -1},
      {"%d", INT_MIN},
      {"%d", INT_MAX},
      {"%5d", 42},
      {"%05d", -42},
      {"%+d", 7},
      {"% d", 7},
      {"%+05d", 7},
      {"% 05d", -7},
      {"%12d", -123456},
      {"%i", 99},
      {"%u", UINT_MAX},
      {"%10u", 12345u},
      {"%x", 0xabcdefu},
      {"%08X", 0xbeefu},
      {"%o", 511u},
      {"%012o", 511u},
      {"%lld", LLONG_MIN},
      {"%llu", ULLONG_MAX},
      {"%llx", 0xfedcba9876543210ull},
      {"%20llu", 42ull},
      {"%020lld", -42ll},
      {"%s", "hello"},
      {"%10s", "hello"},
      {"%-10s|", "hello"},
      {"%2s", "hello"},
      {"%s", ""},
      {"%f", 3.14159},
      {"%.3f", 3.14159},
      {"%10.4f", 2.718281828},
      {"%010.3f", -2.5},
      {"%+.2f", 1.005},
      {"%.2f", 0.015},
      {"%.1f", 0.35},
      {"%.0f", 0.49999999999999994},
      {"%.15f", 0.1},
      {"%.18f", 1.0 / 3.0},
      {"%.17f", 2.0 / 3.0},
      {"%.6f", 1e15 + 0.3},
      {"%.2f", 1e19},
      {"%f", 18446744073709549568.0},
      {"%f", 0x1p64},
      {"%.3f", 1e20},
      {"%.0f", 1e300},
      {"%.30f", 0.1},
      {"%.40f", 1e-5},
      {"%f", DBL_MAX},
      {"%.0f", DBL_MAX},
      {"%.1074f", 5e-324},
      {"%.3f", 1e-300},
      {"%.330f", DBL_MIN},
      {"%f", DBL_MIN},
      {"%30.20f", -123.456},
      {"%f", INFINITY},
      {"%f", -INFINITY},
      {"%8f", INFINITY},
      {"%+f", INFINITY},
      {"%f", NAN},
      {"% f", NAN},
  };
  for (const Row& row : rows) {
    std::visit(
        [&](auto value) {
          char expected[2048];
          std::snprintf(expected, sizeof expected, row.format, value);
          EXPECT_EQ(formatBytes(row.format, {value}), utf16(expected)) << "format \"" << row.format << "\"";
        },
        row.value);
  }
}

// Random doubles against the C library, which converts exactly: any bit
// pattern, values of every magnitude up to 2^70, and short decimals such as
// 1.005 that sit next to a tie. Exact ties, where the two round differently by
// design, are left out.
TEST(ZFormatTest, FixedPointAgreesWithSnprintfAwayFromTies) {
  std::mt19937_64 generator(20240611);
  const auto randomDouble = [&](int kind) {
    switch (kind) {
      case 0: return std::bit_cast<double>(generator());
      case 1: return std::ldexp(static_cast<double>(generator() >> 11), static_cast<int>(generator() % 140) - 123);
      default: {
        const auto digits = static_cast<double>(static_cast<int64_t>(generator() % 20000001) - 10000000);
        return digits / std::pow(10.0, static_cast<double>(generator() % 9));
      }
    }
  };
  const char* const flags[] = {"", "+", " ", "0", "+0", " 0"};
  std::vector<char> exact(1500);
  char expected[2048];
  for (int i = 0; i < 6000; ++i) {
    const double x = randomDouble(i % 3);
    if (!std::isfinite(x)) continue;
    const int precision = static_cast<int>(generator() % (i % 10 == 0 ? 400 : 24));
    const int width = static_cast<int>(generator() % 40);
    // Where the decimals past the precision are exactly one half.
    std::snprintf(exact.data(), exact.size(), "%.1100f", std::fabs(x));
    const char* tail = std::strchr(exact.data(), '.') + 1 + precision;
    if (*tail == '5' && std::strspn(tail + 1, "0") == std::strlen(tail + 1)) continue;
    char format[32];
    std::snprintf(format, sizeof format, "%%%s%d.%df", flags[generator() % 6], width, precision);
    std::snprintf(expected, sizeof expected, format, x);
    ASSERT_EQ(formatBytes(format, {x}), utf16(expected)) << format << " of " << exact.data();
  }
}

TEST(ZFormatTest, ObjectDescriptionIsReleased) {
  ZSmartPtr<Described> object = Described::create("described");
  const int32_t before = object->text()->retainCount();
  EXPECT_EQ(formatBytes("%Z %O %n", {object, object, object}), u"described described described");
  EXPECT_EQ(object->descriptions(), 3);
  EXPECT_EQ(object->text()->retainCount(), before);
}

TEST(ZFormatTest, StringCreatorsAndAppend) {
  ZSmartPtr<ZString> created = ZString::createWithCFormat("%s=%d", "port", 5900);
  EXPECT_STREQ(created->utf8String(), "port=5900");

  ZSmartPtr<ZString> format = ZString::createWithUTF8String("%Z:%u");
  ZSmartPtr<ZString> host = ZString::createWithUTF8String("hôst");
  ZSmartPtr<ZString> joined = ZString::createWithFormat(format.get(), host, 22u);
  EXPECT_STREQ(joined->utf8String(), "hôst:22");

  ZSmartPtr<ZMutableString> mutableString = ZMutableString::createWithFormat(format.get(), host, 3389);
  EXPECT_EQ(mutableString->appendCFormat(" %d%% of %s", 50, "it"), 3);
  EXPECT_STREQ(mutableString->utf8String(), "hôst:3389 50% of it");
  EXPECT_EQ(mutableString->appendCFormat(""), 0);
  EXPECT_STREQ(mutableString->utf8String(), "hôst:3389 50% of it");
}

// --- The engines themselves, through an output that records its calls.

class RecordingOutput final : public ZFormatOutput {
 public:
  struct Call {
    std::string operation;
    std::u16string text;
    size_t count = 0;
    bool operator==(const Call&) const = default;
  };

  void appendUnits(const char16_t* units, size_t count) override {
    m_calls.push_back({"units", std::u16string(units, count)});
  }
  void appendUTF8Bytes(const char* bytes, size_t length) override {
    m_calls.push_back({"utf8", utf16(std::string(bytes, length).c_str())});
  }
  void appendUnit(char16_t unit) override { m_calls.push_back({"unit", {unit}}); }
  void appendUnitRepeated(char16_t unit, size_t count) override { m_calls.push_back({"repeat", {unit}, count}); }
  void appendUTF8CString(const char* text) override { m_calls.push_back({"cstring", utf16(text)}); }
  void appendString(const ZString* string) override { m_calls.push_back({"string", textOf(string)}); }

  const std::vector<Call>& calls() const { return m_calls; }

 private:
  std::vector<Call> m_calls;
};

using Call = RecordingOutput::Call;

template <class... Values>
int recordBytes(RecordingOutput& output, const char* format, size_t length, const Values&... values) {
  return zWithFormatArgs([&](ZFormatArgList args) { return zFormatBytes(output, format, length, args); }, values...);
}
template <class... Values>
int recordUnits(RecordingOutput& output, const char16_t* format, size_t count, const Values&... values) {
  return zWithFormatArgs([&](ZFormatArgList args) { return zFormatUnits(output, format, count, args); }, values...);
}

TEST(ZFormatEngineTest, LiteralRunsAreEmittedWhole) {
  RecordingOutput output;
  const char format[] = "host %s port %d, %x%% done";
  EXPECT_EQ(recordBytes(output, format, std::strlen(format), "a", 5900, 255), 4);
  const std::vector<Call> expected = {
      {"utf8", u"host "}, {"units", u"a"},  {"utf8", u" port "}, {"units", u"5900"},
      {"utf8", u", "},    {"units", u"ff"}, {"unit", u"%"},      {"utf8", u" done"},
  };
  EXPECT_EQ(output.calls(), expected);
}

TEST(ZFormatEngineTest, UnitsFormatWithNonASCIIAndSurrogatePairs) {
  RecordingOutput output;
  const std::u16string format = u"h\u00e9llo \U0001F600 %d \u20ac\U0001F680";
  EXPECT_EQ(recordUnits(output, format.data(), format.size(), -3), 1);
  const std::vector<Call> expected = {
      {"units", u"h\u00e9llo \U0001F600 "}, {"units", u"-3"}, {"units", u" \u20ac\U0001F680"}};
  EXPECT_EQ(output.calls(), expected);
}

TEST(ZFormatEngineTest, NumbersAreOneRun) {
  const struct {
    const char* format;
    ZFormatArg value;
    const char16_t* run;
  } rows[] = {
      {"%05d", -42, u"-0042"}, {"%8.3f", 3.14159, u"   3.142"}, {"%+10x", 255, u"       +ff"},
      {"%256f", 1.0, nullptr}, {"%llb", UINT64_MAX, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.format);
    RecordingOutput output;
    EXPECT_EQ(zFormatBytes(output, row.format, std::strlen(row.format), ZFormatArgList(&row.value, 1)), 1);
    ASSERT_EQ(output.calls().size(), 1u);
    EXPECT_EQ(output.calls()[0].operation, "units");
    if (row.run) {
      EXPECT_EQ(output.calls()[0].text, row.run);
    }
  }
}

TEST(ZFormatEngineTest, NulEndsTheFormat) {
  {
    RecordingOutput output;
    EXPECT_EQ(recordBytes(output, "ab\0%d", 5, 7), 0);
    EXPECT_EQ(output.calls(), std::vector<Call>({{"utf8", u"ab"}}));
  }
  {
    RecordingOutput output;
    EXPECT_EQ(recordBytes(output, "%5\0d", 4, 7), 0);
    EXPECT_EQ(output.calls(), std::vector<Call>({{"utf8", u"%5"}}));
  }
  {
    RecordingOutput output;
    EXPECT_EQ(recordUnits(output, u"%d\0%d", 5, 1, 2), 1);
    EXPECT_EQ(output.calls(), std::vector<Call>({{"units", u"1"}}));
  }
}

TEST(ZFormatEngineTest, EmptyFormat) {
  RecordingOutput output;
  EXPECT_EQ(recordBytes(output, "", 0, 1), 0);
  EXPECT_EQ(recordUnits(output, u"", 0), 0);
  EXPECT_EQ(recordBytes(output, nullptr, 0), 0);
  EXPECT_TRUE(output.calls().empty());
}

TEST(ZFormatEngineTest, UnfinishedSpecificationIsOneLiteral) {
  RecordingOutput bytes;
  EXPECT_EQ(recordBytes(bytes, "abc%-0", 6, 1), 0);
  EXPECT_EQ(bytes.calls(), std::vector<Call>({{"utf8", u"abc"}, {"utf8", u"%-0"}}));
  RecordingOutput units;
  EXPECT_EQ(recordUnits(units, u"abc%", 4, 1), 0);
  EXPECT_EQ(units.calls(), std::vector<Call>({{"units", u"abc"}, {"units", u"%"}}));
}

// Widths beyond 32 bits count as the largest 32-bit one, and wide fields are
// padded by repeated units, not built on the stack.
TEST(ZFormatEngineTest, HugeWidthsArePaddedByRepeat) {
  RecordingOutput number;
  EXPECT_EQ(recordBytes(number, "%9999999999d", 12, 1), 1);
  EXPECT_EQ(number.calls(), std::vector<Call>({{"repeat", u" ", 2147483646}, {"units", u"1"}}));
  RecordingOutput zeros;
  EXPECT_EQ(recordBytes(zeros, "%01000d", 7, -5), 1);
  EXPECT_EQ(zeros.calls(), std::vector<Call>({{"unit", u"-"}, {"repeat", u"0", 998}, {"units", u"5"}}));
  RecordingOutput text;
  EXPECT_EQ(recordBytes(text, "%-2147483648s", 13, "ab"), 1);
  EXPECT_EQ(text.calls(), std::vector<Call>({{"units", u"ab"}, {"repeat", u" ", 2147483645}}));
  RecordingOutput precise;
  EXPECT_EQ(recordBytes(precise, "%.2000000000f", 13, 0.5), 1);
  ASSERT_FALSE(precise.calls().empty());
  EXPECT_EQ(precise.calls()[0].text.substr(0, 3), u"0.5");
  size_t length = 0;
  for (const Call& call : precise.calls()) {
    EXPECT_LT(call.text.size(), 2000u);
    length += call.operation == "repeat" ? call.count : call.text.size();
  }
  EXPECT_EQ(length, 2000000002u);
}

TEST(ZFormatEngineTest, NullObjectAndDescriptions) {
  RecordingOutput output;
  ZSmartPtr<ZString> text = ZString::createWithUTF8String("t");
  EXPECT_EQ(recordBytes(output, "%Z%Z", 4, static_cast<const ZObject*>(nullptr), text), 2);
  EXPECT_EQ(output.calls(), std::vector<Call>({{"cstring", u"(null)"}, {"string", u"t"}}));
}

TEST(ZFormatEngineTest, LongStringsDecodeWhole) {
  for (const size_t characters : {size_t{1}, size_t{2047}, size_t{2048}, size_t{5000}}) {
    std::string text;
    for (size_t i = 0; i < characters; ++i) text += "\xc3\xa9";  // é, two bytes
    text += "z";
    RecordingOutput output;
    EXPECT_EQ(recordBytes(output, "%s", 2, text.c_str()), 1);
    ASSERT_EQ(output.calls().size(), 1u);
    EXPECT_EQ(output.calls()[0].text, std::u16string(characters, u'\u00e9') + u"z");
  }
}

}  // namespace
