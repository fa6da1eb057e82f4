#include <gtest/gtest.h>

#include <string>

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
  const char* name;
  ZRange given;
  ZRange whole;
};

class WholeCharacters : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeCharacters, NeverSplitsASurrogatePair) {
  const ZSmartPtr<ZString> text = emojiText();
  ASSERT_EQ(text->length(), 4);
  EXPECT_EQ(ui_text::wholeCharacters(text.get(), GetParam().given), GetParam().whole);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, WholeCharacters,
    ::testing::Values(WholeCase{"BeforeThePair", {0, 1}, {0, 1}}, WholeCase{"ThePairItself", {1, 2}, {1, 2}},
                      WholeCase{"ACaretInsideGoesBeforeIt", {2, 0}, {1, 0}}, WholeCase{"OnlyItsLead", {1, 1}, {1, 2}},
                      WholeCase{"OnlyItsTrail", {2, 1}, {1, 2}}, WholeCase{"ItsTrailAndTheB", {2, 2}, {1, 3}},
                      WholeCase{"PastTheEnd", {3, 9}, {3, 1}}, WholeCase{"BeyondTheText", {9, 1}, {4, 0}},
                      WholeCase{"ANegativeStartThenThePair", {-3, 2}, {0, 3}},
                      WholeCase{"NotFound", {ZRange::kNotFound, 0}, {4, 0}}),
    [](const ::testing::TestParamInfo<WholeCase>& info) { return std::string(info.param.name); });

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
