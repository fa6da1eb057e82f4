#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "foundation/ZUnicode.h"

namespace {

using namespace std::string_literals;

TEST(ZUnicodeTest, SequenceLength) {
  struct Case {
    uint8_t lead;
    int length;
  } cases[] = {
      {0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3},
      {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5}, {0xFC, 6}, {0xFD, 6}, {0xFE, 0}, {0xFF, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(zUTF8SequenceLength(c.lead), c.length) << std::hex << int(c.lead);
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::optional<std::u16string> expected;  // nullopt: refused
  size_t unitsBeforeFailure = 0;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class ZUTF8DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(ZUTF8DecodeTest, Decodes) {
  const DecodeCase& c = GetParam();
  std::u16string units(c.bytes.size() + 1, u'\0');
  size_t count = 99;
  const bool ok = zUTF8ToUTF16(units.data(), reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &count);
  EXPECT_EQ(ok, c.expected.has_value());
  if (c.expected) {
    EXPECT_EQ(units.substr(0, count), *c.expected);
  } else {
    EXPECT_EQ(count, c.unitsBeforeFailure);
  }
}

const DecodeCase kDecodeCases[] = {
    {"Ascii", "abc", u"abc"},
    {"Empty", "", u""},
    {"TwoBytes", "\xC3\xA9", u"é"},
    {"ThreeBytes", "\xE2\x82\xAC", u"€"},
    {"FourBytes", "\xF0\x9F\x98\x80", u"😀"},
    {"Smallest2", "\xC2\x80", u"\u0080"},
    {"Smallest3", "\xE0\xA0\x80", u"\u0800"},
    {"Smallest4", "\xF0\x90\x80\x80", u"\U00010000"},
    {"LastBeforeSurrogates", "\xED\x9F\xBF", u"\uD7FF"},
    {"FirstAfterSurrogates", "\xEE\x80\x80", u"\uE000"},
    {"Largest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"Nul", "\0"s, u"\0"s},
    {"Overlong2", "\xC1\xBF", std::nullopt},
    {"Overlong3", "\xE0\x9F\xBF", std::nullopt},
    {"Overlong4", "\xF0\x8F\xBF\xBF", std::nullopt},
    {"HighSurrogate", "\xED\xA0\x80", std::nullopt},
    {"LowSurrogate", "\xED\xBF\xBF", std::nullopt},
    {"AboveMax", "\xF4\x90\x80\x80", std::nullopt},
    {"LeadF5", "\xF5\x80\x80\x80", std::nullopt},
    {"FiveBytes", "\xF8\x88\x80\x80\x80", std::nullopt},
    {"SixBytes", "\xFC\x84\x80\x80\x80\x80", std::nullopt},
    {"Truncated2", "\xC3", std::nullopt},
    {"Truncated4", "\xF0\x9F\x98", std::nullopt},
    {"BadContinuation", "\xE2\x28\xA1", std::nullopt},
    {"LoneContinuation", "\xA9", std::nullopt},
    {"ByteFE", "\xFE", std::nullopt},
    {"FailsAfterGoodUnits", "ab\xC3\xA9\x80", std::nullopt, 3},
    {"FailsAfterPair", "\xF0\x9F\x98\x80\xC0\x80", std::nullopt, 2},
};

INSTANTIATE_TEST_SUITE_P(Sequences, ZUTF8DecodeTest, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(ZUnicodeTest, UTF16ToUTF8) {
  struct Case {
    std::u16string units;
    bool allowNonASCII;
    bool ok;
    std::string bytes;
    size_t consumed;
  } cases[] = {
      {u"abc", true, true, "abc", 3},
      {u"é€😀", true, true, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 4},
      {u"ab\u00E9", false, false, "ab", 2},
      {u"a\xD800", true, false, "a", 1},
      {u"a\xD800"
       "b",
       true, false, "a", 1},
      {u"a\xDC00\xD800", true, false, "a", 1},
      {u"\U0010FFFF", true, true, "\xF4\x8F\xBF\xBF", 2},
      {u"", true, true, "", 0},
  };
  for (const Case& c : cases) {
    std::string bytes(c.units.size() * 3 + 1, '\0');
    size_t consumed = 99;
    size_t written = 99;
    const bool ok = zUTF16ToUTF8(reinterpret_cast<uint8_t*>(bytes.data()), c.units.data(), c.units.size(), &consumed,
                                 &written, c.allowNonASCII);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(bytes.substr(0, written), c.bytes);
    EXPECT_EQ(consumed, c.consumed);
  }
}

TEST(ZUnicodeTest, EncodeCodePoint) {
  struct Case {
    uint32_t codePoint;
    std::string bytes;
  } cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
      {0x200000, "\xF8\x88\x80\x80\x80"},
      {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
      {0x4000000, "\xFC\x84\x80\x80\x80\x80"},
      {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
      {0x80000000, ""},
  };
  for (const Case& c : cases) {
    uint8_t out[6] = {};
    const int length = zUTF8EncodeCodePoint(c.codePoint, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), c.bytes) << std::hex << c.codePoint;
  }
}

}  // namespace
