#include <gtest/gtest.h>

#include "foundation/ZString.h"
#include "platform/UIKit/UITextRange.h"

namespace {

// "a😀b": the emoji is the pair D83D DE00 at units 1 and 2.
ZSmartPtr<ZString> emojiText() {
  return ZString::createWithUTF8String(
      "a\xF0\x9F\x98\x80"
      "b");
}

struct WholeCase {
  ZRange given;
  ZRange whole;
};

class WholeCharacters : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeCharacters, NeverSplitsASurrogatePair) {
  const ZSmartPtr<ZString> text = emojiText();
  ASSERT_EQ(text->length(), 4);
  EXPECT_EQ(ui_text::wholeCharacters(text.get(), GetParam().given), GetParam().whole);
}

INSTANTIATE_TEST_SUITE_P(Ranges, WholeCharacters,
                         ::testing::Values(WholeCase{{0, 1}, {0, 1}},   // before the pair
                                           WholeCase{{1, 2}, {1, 2}},   // the pair itself
                                           WholeCase{{2, 0}, {1, 0}},   // a caret inside it goes before it
                                           WholeCase{{1, 1}, {1, 2}},   // only its lead
                                           WholeCase{{2, 1}, {1, 2}},   // only its trail
                                           WholeCase{{2, 2}, {1, 3}},   // trail and the b
                                           WholeCase{{3, 9}, {3, 1}},   // past the end
                                           WholeCase{{9, 1}, {4, 0}},   // beyond the text
                                           WholeCase{{-3, 2}, {0, 3}},  // a negative start, then the pair
                                           WholeCase{{ZRange::kNotFound, 0}, {4, 0}}));

TEST(UITextRange, BackspaceTakesAWholePairOrOneUnit) {
  const ZSmartPtr<ZString> text = emojiText();
  EXPECT_EQ(ui_text::characterBefore(text.get(), 4), (ZRange{3, 1}));
  EXPECT_EQ(ui_text::characterBefore(text.get(), 3), (ZRange{1, 2}));
  EXPECT_EQ(ui_text::characterBefore(text.get(), 2), (ZRange{0, 1})) << "a caret inside the pair moves before it";
  EXPECT_EQ(ui_text::characterBefore(text.get(), 1), (ZRange{0, 1}));
  EXPECT_EQ(ui_text::characterBefore(text.get(), 0), (ZRange{0, 0}));
  EXPECT_EQ(ui_text::characterCount(text.get()), 3);
}

TEST(UITextRange, ALoneSurrogateIsACharacterOfItsOwn) {
  const char16_t units[] = {u'x', 0xD83D, u'y'};
  const ZSmartPtr<ZString> text = ZString::createWithBytes(units, sizeof units, kZStringEncodingUTF16LE);
  ASSERT_EQ(text->length(), 3);
  EXPECT_EQ(ui_text::wholeCharacters(text.get(), {2, 0}), (ZRange{2, 0}));
  EXPECT_EQ(ui_text::characterBefore(text.get(), 2), (ZRange{1, 1}));
  EXPECT_EQ(ui_text::characterCount(text.get()), 3);
}

}  // namespace
