#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "foundation/ZStringUTF8.h"

namespace {

TEST(ZStringUTF8Test, NullPointerGivesNullString) { EXPECT_FALSE(zString(static_cast<const char*>(nullptr))); }

TEST(ZStringUTF8Test, NullStringGivesEmptyText) { EXPECT_EQ(zUTF8(nullptr), ""); }

TEST(ZStringUTF8Test, TextRoundTrips) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"ASCII", "host.example"},
      {"two-byte", "caf\xC3\xA9"},
      {"three-byte", "\xE2\x82\xAC 5"},
      {"outside the BMP", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZSmartPtr<ZString> fromPointer = zString(c.text.c_str());
    const ZSmartPtr<ZString> fromView = zString(std::string_view(c.text));
    const ZSmartPtr<ZString> fromString = zString(c.text);
    ASSERT_TRUE(fromPointer && fromView && fromString);
    EXPECT_EQ(zUTF8(fromPointer.get()), c.text);
    EXPECT_TRUE(fromView->isEqual(fromPointer.get()));
    EXPECT_TRUE(fromString->isEqual(fromPointer.get()));
  }
}

// The pointer form ends at the first NUL; the sized forms keep it as a
// character of the string.
TEST(ZStringUTF8Test, SizedFormsKeepEmbeddedNul) {
  const std::string bytes("a\0b", 3);
  const ZSmartPtr<ZString> sized = zString(bytes);
  ASSERT_TRUE(sized);
  ASSERT_EQ(sized->length(), 3);
  EXPECT_EQ(sized->characters()[1], u'\0');
  EXPECT_EQ(sized->characters()[2], u'b');
  EXPECT_TRUE(zString(std::string_view(bytes))->isEqual(sized.get()));

  const ZSmartPtr<ZString> pointer = zString(bytes.c_str());
  ASSERT_TRUE(pointer);
  EXPECT_EQ(pointer->length(), 1);
}

TEST(ZStringUTF8Test, BytesThatAreNotUTF8GiveNullString) {
  EXPECT_FALSE(zString("\xC3"));
  EXPECT_FALSE(zString(std::string_view("\xFF\xFE", 2)));
  EXPECT_FALSE(zString(std::string("\xED\xA0\x80")));
}

// A lone surrogate has no UTF-8 form.
TEST(ZStringUTF8Test, StringWithoutUTF8FormGivesEmptyText) {
  const char16_t units[] = {u'a', 0xD800, u'b'};
  const ZSmartPtr<ZMutableString> string = ZMutableString::create();
  string->appendCharacters(units, 3);
  ASSERT_EQ(string->length(), 3);
  EXPECT_EQ(zUTF8(string.get()), "");
}

}  // namespace
