#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"

namespace {

std::u16string unitsOf(const ZString* string) { return std::u16string(string->characters(), string->length()); }

constexpr int64_t kNotFound = ZRange::kNotFound;
constexpr int64_t kAll = -1;  // the whole text as the search range

// --- Searching.

struct SearchCase {
  const char* text;
  const char* needle;  // null: a null string
  ZStringOptions options;
  int64_t location;
  int64_t length;
  int64_t foundAt;
  int64_t foundLength;
};

TEST(ZStringSearchTest, RangeOfString) {
  const SearchCase cases[] = {
      {"abcabc", "bc", 0, 0, kAll, 1, 2},
      {"abcabc", "bc", kZStringBackwards, 0, kAll, 4, 2},
      {"abcabc", "ab", kZStringAnchored, 0, kAll, 0, 2},
      {"abcabc", "bc", kZStringAnchored, 0, kAll, kNotFound, 0},
      {"abcabc", "bc", kZStringAnchored | kZStringBackwards, 0, kAll, 4, 2},
      {"abcabc", "ab", kZStringAnchored | kZStringBackwards, 0, kAll, kNotFound, 0},
      {"abcabc", "abc", 0, 1, 5, 3, 3},
      {"abcabc", "abc", 0, 1, 4, kNotFound, 0},
      {"abcabc", "abc", kZStringBackwards, 0, 5, 0, 3},
      {"abcabc", "ab", kZStringAnchored, 3, 3, 3, 2},
      {"abcabc", "x", 0, 0, kAll, kNotFound, 0},
      {"abc", "abcd", 0, 0, kAll, kNotFound, 0},
      {"abc", "", 0, 0, kAll, kNotFound, 0},
      {"abc", nullptr, 0, 0, kAll, kNotFound, 0},
      {"", "a", 0, 0, kAll, kNotFound, 0},
      {"abc", "c", 0, 1, 100, 2, 1},
      {"abc", "a", 0, -5, 6, 0, 1},
      {"a😀b", "😀", 0, 0, kAll, 1, 2},
      {"a😀b", "😀", kZStringCaseInsensitive, 0, kAll, 1, 2},
      {"Hello World", "WORLD", 0, 0, kAll, kNotFound, 0},
      {"Hello World", "WORLD", kZStringCaseInsensitive, 0, kAll, 6, 5},
      {"hello hello", "HELLO", kZStringCaseInsensitive | kZStringBackwards, 0, kAll, 6, 5},
      {"xxABC", "abc", kZStringCaseInsensitive | kZStringBackwards | kZStringAnchored, 0, kAll, 2, 3},
      {"xxABCx", "abc", kZStringCaseInsensitive | kZStringBackwards | kZStringAnchored, 0, kAll, kNotFound, 0},
      {"ABCxx", "abc", kZStringCaseInsensitive | kZStringAnchored, 0, kAll, 0, 3},
      {"xABC", "abc", kZStringCaseInsensitive | kZStringAnchored, 0, kAll, kNotFound, 0},
      // Full case folding: a match may differ in length from the needle.
      {"Straße", "SS", kZStringCaseInsensitive, 0, kAll, 4, 1},
      {"STRASSE", "ß", kZStringCaseInsensitive, 0, kAll, 4, 2},
      {"STRASSE", "straße", kZStringCaseInsensitive, 0, kAll, 0, 7},
      // A match ends between two characters: half of "ß" is no "s".
      {"ß", "s", kZStringCaseInsensitive, 0, kAll, kNotFound, 0},
      {"ΣΑΣ", "σας", kZStringCaseInsensitive, 0, kAll, 0, 3},
      {"ÉCOLE", "école", kZStringCaseInsensitive, 0, kAll, 0, 5},
      {"ÉCOLE", "école", 0, 0, kAll, kNotFound, 0},
      {"abc", "ABC", kZStringCaseInsensitive, 1, 2, kNotFound, 0},
      // The edges of A-Z: only letters fold.
      {"Proxy-AUTHORIZATION", "authorization", kZStringCaseInsensitive, 0, kAll, 6, 13},
      {"x@y", "`", kZStringCaseInsensitive, 0, kAll, kNotFound, 0},
      {"x`y", "@", kZStringCaseInsensitive, 0, kAll, kNotFound, 0},
      {"x[y", "{", kZStringCaseInsensitive, 0, kAll, kNotFound, 0},
      {"x{y", "[", kZStringCaseInsensitive, 0, kAll, kNotFound, 0},
      {"é@[", "`{", kZStringCaseInsensitive, 0, kAll, kNotFound, 0},
  };
  for (const SearchCase& c : cases) {
    ZSmartPtr<ZString> text = zString(c.text);
    ZSmartPtr<ZString> needle = c.needle ? zString(c.needle) : nullptr;
    const ZRange found = c.length == kAll ? text->rangeOfString(needle.get(), c.options)
                                          : text->rangeOfStringInRange(needle.get(), c.options, c.location, c.length);
    EXPECT_EQ(found, (ZRange{c.foundAt, c.foundLength}))
        << '"' << c.text << "\" / \"" << (c.needle ? c.needle : "(null)") << "\" options " << c.options << " at "
        << found.location << "+" << found.length;
  }
}

TEST(ZStringSearchTest, IndexOfString) {
  EXPECT_EQ(zString("a/b/c")->indexOfString(zString("/").get()), 1);
  EXPECT_EQ(zString("a/b/c")->indexOfString(zString("x").get()), kNotFound);
}

TEST(ZStringSearchTest, PrefixAndSuffix) {
  struct Case {
    const char* text;
    const char* other;
    bool prefix;
    bool suffix;
  } cases[] = {
      {"hello", "he", true, false},   {"hello", "lo", false, true},
      {"hello", "hello", true, true}, {"hello", "hello!", false, false},
      {"hello", "HE", false, false},  {"hello", "", false, false},
      {"", "", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zString(c.text)->hasPrefix(zString(c.other).get()), c.prefix) << c.text << " " << c.other;
    EXPECT_EQ(zString(c.text)->hasSuffix(zString(c.other).get()), c.suffix) << c.text << " " << c.other;
  }
  EXPECT_FALSE(zString("a")->hasPrefix(nullptr));
  EXPECT_FALSE(zString("a")->hasSuffix(nullptr));
}

// --- Comparing.

struct CompareCase {
  const char* a;
  const char* b;
  ZStringOptions options;
  int expected;
};

TEST(ZStringCompareTest, CompareWithOptions) {
  const CompareCase cases[] = {
      {"abc", "abc", 0, 0},
      {"abc", "abd", 0, -1},
      {"abd", "abc", 0, 1},
      {"ab", "abc", 0, -1},
      {"abc", "ab", 0, 1},
      {"", "", 0, 0},
      {"", "a", 0, -1},
      // Code-unit order, whatever the locale: "a" after "B", U+FFFF after any
      // surrogate pair.
      {"a", "B", 0, 1},
      {"\xEF\xBF\xBF", "😀", 0, 1},
      {"a", "B", kZStringCaseInsensitive, -1},
      {"ABC", "abc", kZStringCaseInsensitive, 0},
      {"ABC", "abd", kZStringCaseInsensitive, -1},
      // Folding stops at the ends of A-Z: "@" and "[" sit next to them and
      // differ from "`" and "{" by the same bit as upper and lower case.
      {"AUTHORIZATION", "authorization", kZStringCaseInsensitive, 0},
      {"Zz", "zZ", kZStringCaseInsensitive, 0},
      {"@", "`", kZStringCaseInsensitive, -1},
      {"[", "{", kZStringCaseInsensitive, -1},
      {"A@", "a`", kZStringCaseInsensitive, -1},
      {"Z[", "z{", kZStringCaseInsensitive, -1},
      // The same after a non-ASCII unit, where the folding streams take over.
      {"éAUTHORIZATION", "Éauthorization", kZStringCaseInsensitive, 0},
      {"é@", "é`", kZStringCaseInsensitive, -1},
      {"é[", "é{", kZStringCaseInsensitive, -1},
      {"Straße", "STRASSE", kZStringCaseInsensitive, 0},
      {"STRASSE", "Straße", kZStringCaseInsensitive, 0},
      {"Straße", "STRASSEN", kZStringCaseInsensitive, -1},
      {"ΣΑΣ", "σας", kZStringCaseInsensitive, 0},
      {"file9", "file10", 0, 1},
      {"file9", "file10", kZStringNumeric, -1},
      {"file10", "file9", kZStringNumeric, 1},
      {"file10", "file10", kZStringNumeric, 0},
      {"a01", "a1", kZStringNumeric, 0},
      {"a2b", "a10b", kZStringNumeric, -1},
      {"a10b", "a10c", kZStringNumeric, -1},
      {"v1.10", "v1.9", kZStringNumeric, 1},
      {"99999999999999999999999", "100000000000000000000000", kZStringNumeric, -1},
      {"File9", "file10", kZStringNumeric | kZStringCaseInsensitive, -1},
      {"abc", "ABC", kZStringBackwards | kZStringAnchored | kZStringLiteral, 1},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(zString(c.a)->compareWithOptions(zString(c.b).get(), c.options), c.expected)
        << '"' << c.a << "\" vs \"" << c.b << "\" options " << c.options;
    EXPECT_EQ(zString(c.b)->compareWithOptions(zString(c.a).get(), c.options), -c.expected)
        << '"' << c.b << "\" vs \"" << c.a << "\" options " << c.options;
  }
  EXPECT_EQ(zString("a")->compare(zString("a").get()), 0);
  EXPECT_EQ(zString("a")->compare(zString("b").get()), -1);
}

TEST(ZStringCompareTest, CompareInRange) {
  ZSmartPtr<ZString> s = zString("xxABCxx");
  EXPECT_EQ(s->compareInRange(zString("ABC").get(), 0, 2, 3), 0);
  EXPECT_EQ(s->compareInRange(zString("abc").get(), kZStringCaseInsensitive, 2, 3), 0);
  EXPECT_EQ(s->compareInRange(zString("ABCx").get(), 0, 2, 3), -1);
  EXPECT_EQ(s->compareInRange(zString("AB").get(), 0, 2, 3), 1);
  EXPECT_EQ(s->compareInRange(zString("xx").get(), 0, 5, 100), 0);
  EXPECT_EQ(s->compareInRange(nullptr, 0, 0, 1), 1);
}

TEST(ZStringCompareTest, CompareObjectsSortsNullFirst) {
  ZSmartPtr<ZString> a = zString("a");
  ZSmartPtr<ZString> b = zString("b");
  EXPECT_EQ(ZString::compareObjects(nullptr, nullptr, 0), 0);
  EXPECT_EQ(ZString::compareObjects(nullptr, a.get(), 0), -1);
  EXPECT_EQ(ZString::compareObjects(a.get(), nullptr, 0), 1);
  EXPECT_EQ(ZString::compareObjects(a.get(), b.get(), 0), -1);
  EXPECT_EQ(ZString::compareObjects(zString("B").get(), a.get(), kZStringCaseInsensitive), 1);
  EXPECT_EQ(a->compareWithOptions(nullptr, 0), 1);
}

// --- Splitting and replacing.

TEST(ZStringSplitTest, ComponentsSeparatedByString) {
  struct Case {
    const char* text;
    const char* separator;
    std::vector<std::u16string> expected;
  } cases[] = {
      {"", ",", {}},
      {"a,", ",", {u"a"}},
      {",a", ",", {u"", u"a"}},
      {"a,b,", ",", {u"a", u"b"}},
      {",a,,b", ",", {u"", u"a", u"", u"b"}},
      {"a,b", "", {u"a,b"}},
      {"a,b", nullptr, {u"a,b"}},
      {"one::two::", "::", {u"one", u"two"}},
      {"abc", "abc", {u""}},
      {"é😀é", "😀", {u"é", u"é"}},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZString> separator = c.separator ? zString(c.separator) : nullptr;
    ZSmartPtr<ZMutableArray> parts = zString(c.text)->componentsSeparatedByString(separator.get());
    std::vector<std::u16string> got;
    for (uint64_t i = 0; i < parts->count(); ++i) got.push_back(unitsOf(parts->objectAtIndexAs<ZString>(i).get()));
    EXPECT_EQ(got, c.expected) << '"' << c.text << "\" by \"" << (c.separator ? c.separator : "(null)") << '"';
  }
}

TEST(ZStringReplaceTest, ReplaceOccurrences) {
  struct Case {
    const char* text;
    const char* target;
    const char* replacement;  // null: a null string
    ZStringOptions options;
    int64_t location;
    int64_t length;
    int64_t count;
    std::u16string expected;
  } cases[] = {
      {"aXbXc", "X", "--", 0, 0, kAll, 2, u"a--b--c"},
      {"aXbXc", "X", nullptr, 0, 0, kAll, 2, u"abc"},
      {"aaa", "aa", "b", 0, 0, kAll, 1, u"ba"},
      {"aaaa", "aa", "a", 0, 0, kAll, 2, u"aa"},
      {"abc", "", "x", 0, 0, kAll, 0, u"abc"},
      {"abc", "abcd", "x", 0, 0, kAll, 0, u"abc"},
      {"XaXaX", "X", "Y", 0, 1, 3, 1, u"XaYaX"},
      {"XaXaX", "X", "Y", 0, 0, 100, 3, u"YaYaY"},
      // Literal and case-sensitive whatever the options say.
      {"aA", "a", "b", kZStringCaseInsensitive, 0, kAll, 1, u"bA"},
      {"Straße", "ss", "-", kZStringCaseInsensitive, 0, kAll, 0, u"Straße"},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZString> target = zString(c.target);
    ZSmartPtr<ZString> replacement = c.replacement ? zString(c.replacement) : nullptr;
    ZSmartPtr<ZString> original = zString(c.text);
    ZSmartPtr<ZMutableString> s = ZMutableString::createWithString(original.get());
    const int64_t count = c.length == kAll ? s->replaceOccurrences(target.get(), replacement.get(), c.options)
                                           : s->replaceOccurrencesInRange(target.get(), replacement.get(), c.options,
                                                                          c.location, c.length);
    EXPECT_EQ(count, c.count) << c.text;
    EXPECT_EQ(unitsOf(s.get()), c.expected) << c.text;
    ZSmartPtr<ZString> made = c.length == kAll
                                  ? original->stringByReplacingOccurrencesOfString(target.get(), replacement.get())
                                  : original->stringByReplacingOccurrencesInRange(target.get(), replacement.get(),
                                                                                  c.options, c.location, c.length);
    if (c.options == 0) {
      EXPECT_EQ(unitsOf(made.get()), c.expected) << c.text;
    }
    EXPECT_EQ(unitsOf(original.get()), unitsOf(zString(c.text).get()));
  }
}

TEST(ZStringReplaceTest, ReplacementMayBeTheStringItself) {
  ZSmartPtr<ZMutableString> s = ZMutableString::createWithCString("a-b", kZStringEncodingUTF8);
  EXPECT_EQ(s->replaceOccurrences(zString("-").get(), s.get(), 0), 1);
  EXPECT_EQ(unitsOf(s.get()), u"aa-bb");
}

TEST(ZStringReplaceTest, ReplaceCharactersInRange) {
  ZSmartPtr<ZString> s = zString("hello");
  EXPECT_EQ(unitsOf(s->stringByReplacingCharactersInRange(1, 3, zString("ipp").get()).get()), u"hippo");
  EXPECT_EQ(unitsOf(s->stringByReplacingCharactersInRange(5, 0, zString("!").get()).get()), u"hello!");
  EXPECT_EQ(unitsOf(s->stringByReplacingCharactersInRange(0, 99, nullptr).get()), u"");
  EXPECT_EQ(unitsOf(s.get()), u"hello");
}

}  // namespace
