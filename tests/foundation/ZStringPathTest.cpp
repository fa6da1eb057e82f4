#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"

namespace {

std::u16string unitsOf(const ZString* string) { return std::u16string(string->characters(), string->length()); }

std::vector<std::u16string> stringsOf(const ZArray* array) {
  std::vector<std::u16string> strings;
  for (uint64_t i = 0; i < array->count(); ++i) strings.push_back(unitsOf(array->objectAtIndexAs<ZString>(i).get()));
  return strings;
}

struct PathCase {
  const char* path;
  std::u16string expected;
};

// Runs one path operation over a table.
template <class Operation>
void expectPaths(const std::vector<PathCase>& cases, Operation operation) {
  for (const PathCase& c : cases) {
    ZSmartPtr<ZString> result = operation(zString(c.path).get());
    ASSERT_TRUE(result) << c.path;
    EXPECT_EQ(unitsOf(result.get()), c.expected) << '"' << c.path << '"';
  }
}

TEST(ZStringPathTest, PathComponents) {
  struct Case {
    const char* path;
    std::vector<std::u16string> expected;
  } cases[] = {
      {"/a//b/", {u"/", u"a", u"b"}},
      {"a/b", {u"a", u"b"}},
      {"/", {u"/"}},
      {"//", {u"/"}},
      {"", {}},
      {"a", {u"a"}},
      {"a//", {u"a"}},
      {"\\", {u"\\"}},
      {"/é/😀.txt", {u"/", u"é", u"😀.txt"}},
  };
  for (const Case& c : cases) EXPECT_EQ(stringsOf(zString(c.path)->pathComponents().get()), c.expected) << c.path;
}

TEST(ZStringPathTest, LastPathComponent) {
  expectPaths({{"", u""}, {"/a/b.txt", u"b.txt"}, {"/", u"/"}, {"a/b/", u"b"}, {"abc", u"abc"}},
              [](const ZString* s) { return s->lastPathComponent(); });
}

TEST(ZStringPathTest, PathExtension) {
  expectPaths({{"a.b/c", u""},
               {"x/y.tar.gz", u"gz"},
               {".bashrc", u"bashrc"},
               {"a.", u""},
               {"", u""},
               {"/dir/file.TXT/", u"TXT"}},
              [](const ZString* s) { return s->pathExtension(); });
}

TEST(ZStringPathTest, DeletingPathExtension) {
  expectPaths(
      {// Only the last component's "." counts: "a.b/c" has no extension.
       {"a.b/c", u"a.b/c"},
       {"x/y.tar.gz", u"x/y.tar"},
       {".x", u""},
       {"a//b.c/", u"a/b"},
       {"noext", u"noext"},
       {"/", u"/"},
       {"", u""}},
      [](const ZString* s) { return s->stringByDeletingPathExtension(); });
}

TEST(ZStringPathTest, DeletingLastPathComponent) {
  expectPaths({{"/a", u"/"},
               {"abc/d", u"abc"},
               {"a", u""},
               {"/", u"/"},
               {"\\", u"\\"},
               {"a/b", u"a"},
               {"/a/b/", u"/a"},
               {"//a//b//", u"/a"},
               {"", u""}},
              [](const ZString* s) { return s->stringByDeletingLastPathComponent(); });
}

TEST(ZStringPathTest, StandardizedPath) {
  expectPaths({{"a//b/", u"a/b"}, {"/a//b/", u"/a/b"}, {"/", u"/"}, {"", u""}, {"///x", u"/x"}},
              [](const ZString* s) { return s->standardizedPath(); });
}

TEST(ZStringPathTest, PathWithSeparator) {
  struct Case {
    const char* path;
    const char* separator;
    std::u16string expected;
  } cases[] = {
      {"/a//b/", "\\", u"\\a\\b"}, {"a/b", ":", u"a:b"}, {"/", "\\", u"\\"}, {"", "\\", u""}, {"\\/a", "/", u"/a"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(unitsOf(zString(c.path)->pathWithSeparator(zString(c.separator).get()).get()), c.expected) << c.path;
}

TEST(ZStringPathTest, AppendPathComponent) {
  struct Case {
    const char* path;
    std::u16string mutableResult;   // appendPathComponent
    std::u16string appendedResult;  // stringByAppendingPathComponent
  } cases[] = {
      {"", u"/x", u"x"},
      {"a", u"a/x", u"a/x"},
      {"a/", u"a/x", u"a/x"},
      {"/", u"/x", u"/x"},
  };
  ZSmartPtr<ZString> component = zString("x");
  for (const Case& c : cases) {
    ZSmartPtr<ZMutableString> s = ZMutableString::createWithCString(c.path, kZStringEncodingUTF8);
    s->appendPathComponent(component.get());
    EXPECT_EQ(unitsOf(s.get()), c.mutableResult) << c.path;
    EXPECT_EQ(unitsOf(zString(c.path)->stringByAppendingPathComponent(component.get()).get()), c.appendedResult)
        << c.path;
  }
  // An empty path hands back the component itself.
  EXPECT_EQ(zString("")->stringByAppendingPathComponent(component.get()).get(), component.get());
  ZSmartPtr<ZString> none = zString("")->stringByAppendingPathComponent(nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->length(), 0);
}

TEST(ZStringPathTest, DeleteLastPathComponent) {
  expectPaths({{"/", u"/"}, {"\\", u"\\"}, {"/a", u""}, {"a/b/c", u"a/b"}, {"abc", u"abc"}, {"a/", u"a"}, {"", u""}},
              [](const ZString* s) {
                ZSmartPtr<ZMutableString> copy = ZMutableString::createWithString(s);
                copy->deleteLastPathComponent();
                return ZSmartPtr<ZString>(copy);
              });
}

// --- Percent escapes.

TEST(ZStringEscapeTest, AddingPercentEscapes) {
  expectPaths({{"a b", u"a%20b"},
               {"a:b/c", u"a%3Ab%2Fc"},
               {"&=?+", u"&=?+"},
               {"-_.!~*'()", u"-_.!~*'()"},
               {";@$,", u";@$,"},
               {"é", u"%C3%A9"},
               {"%", u"%25"},
               {"#[]{}|\\^`\"<>", u"%23%5B%5D%7B%7D%7C%5C%5E%60%22%3C%3E"},
               {"😀", u"%F0%9F%98%80"},
               {"\x7F\t", u"%7F%09"},
               {"", u""}},
              [](const ZString* s) { return s->stringByAddingPercentEscapes(); });
  ZSmartPtr<ZString> loneSurrogate = ZString::createWithBytes("\x00\xD8", 2, kZStringEncodingUTF16LE);
  EXPECT_FALSE(loneSurrogate->stringByAddingPercentEscapes());
}

TEST(ZStringEscapeTest, ReplacingPercentEscapes) {
  struct Case {
    const char* text;
    bool decodes;
    std::u16string expected;
  } cases[] = {
      {"a%20b", true, u"a b"}, {"%C3%A9", true, u"é"},       {"%c3%a9", true, u"é"},    {"100%25", true, u"100%"},
      {"é%20", true, u"é "},   {"%F0%9F%98%80", true, u"😀"}, {"plain", true, u"plain"}, {"", true, u""},
      {"%", false, u""},       {"%2", false, u""},           {"a%2", false, u""},       {"%zz", false, u""},
      {"%C3", false, u""},     {"%C3x", false, u""},         {"%ED%A0%80", false, u""}, {"%C0%80", false, u""},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZString> decoded = zString(c.text)->stringByReplacingPercentEscapes();
    ASSERT_EQ(static_cast<bool>(decoded), c.decodes) << c.text;
    if (decoded) {
      EXPECT_EQ(unitsOf(decoded.get()), c.expected) << c.text;
    }
  }
}

TEST(ZStringEscapeTest, EscapesRoundTrip) {
  for (const char* text : {"a b/c:d?e=f&g", "Привет мир", "%41", "😀 €"}) {
    ZSmartPtr<ZString> original = zString(text);
    ZSmartPtr<ZString> back = original->stringByAddingPercentEscapes()->stringByReplacingPercentEscapes();
    ASSERT_TRUE(back) << text;
    EXPECT_TRUE(original->isEqual(back.get())) << text;
  }
}

}  // namespace
