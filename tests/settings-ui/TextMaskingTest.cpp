#include "app/settings-ui/CYTextMasking.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "foundation/ZClock.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/settings-ui/Utf16TestSupport.h"

namespace {

using settings_ui_test::bullets;
using settings_ui_test::stringOf;
using settings_ui_test::unitsOf;

std::u16string u16(const char* utf8) { return unitsOf(zString(utf8).get()); }

// A platform text field as far as masking goes: it asks its delegate before
// every edit and applies the edit afterwards, moves the caret behind the
// inserted text and reports the change, as the platform does.
class FakeField : public CYTextMaskingHost {
 public:
  FakeField() : m_masking(CYTextMasking::create(this)) {}
  ~FakeField() { m_masking->detach(); }

  ZSmartPtr<ZString> maskingShownText() override { return stringOf(m_shown); }
  void maskingShowText(const ZString* text) override { m_shown = unitsOf(text); }
  ZRange maskingSelection() override { return m_selection; }
  void maskingSetSelection(ZRange selection) override { m_selection = selection; }
  ZSmartPtr<ZString> maskingInputLanguage() override { return zString(m_language); }
  void maskingSetClearsOnBeginEditing(bool clears) override { m_clearsOnBegin = clears; }
  void maskingEditApplied() override { ++m_editsApplied; }

  void beginEditing() {
    if (m_clearsOnBegin && !m_shown.empty()) clearButton();
    m_masking->setEditing(true);
  }
  void endEditing() { m_masking->setEditing(false); }
  // Replaces the selection, or the range given, with the text.
  void replace(ZRange range, const std::u16string& text) {
    if (!m_masking->changeCharacters(range, stringOf(text).get())) return;
    m_shown.replace(static_cast<size_t>(range.location), static_cast<size_t>(range.length), text);
    m_selection = {range.location + static_cast<int64_t>(text.size()), 0};
    m_masking->textChanged();
  }
  void type(const std::u16string& text) { replace(m_selection, text); }
  void clearButton() {
    m_masking->clear();
    m_shown.clear();
    m_selection = {0, 0};
    m_masking->textChanged();
  }
  void setLanguage(const char* language) {
    m_language = language;
    m_masking->inputModeChanged();
  }

  std::u16string shown() const { return m_shown; }
  std::u16string real() const { return unitsOf(m_masking->text().get()); }
  CYTextMasking* masking() const { return m_masking.get(); }
  ZRange m_selection{0, 0};
  int m_editsApplied = 0;

 private:
  std::u16string m_shown;
  std::string m_language = "en-US";
  bool m_clearsOnBegin = false;
  const ZSmartPtr<CYTextMasking> m_masking;
};

class TextMaskingTest : public testing::Test {
 protected:
  void SetUp() override { ZMainLoop::main()->setClock(m_clock.get()); }
  void TearDown() override {
    ZMainLoop::main()->runFor(0);
    ZMainLoop::main()->setClock(nullptr);
  }
  void pass(double seconds) {
    m_clock->advance(seconds);
    ZMainLoop::main()->runFor(0);
  }

  const ZSmartPtr<ZManualClock> m_clock = ZManualClock::create();
};

const std::u16string kBullet(1, CYTextMasking::kBullet);

TEST_F(TextMaskingTest, ATypedCharacterStaysReadableForTwoSeconds) {
  FakeField field;
  field.masking()->setSecure(true);
  field.beginEditing();
  field.type(u"a");
  pass(0.5);
  field.type(u"b");
  pass(0.5);
  field.type(u"c");
  EXPECT_EQ(field.shown(), bullets(2) + u"c");
  EXPECT_EQ(field.real(), u"abc");
  pass(1.9);
  EXPECT_EQ(field.shown(), bullets(2) + u"c");
  pass(0.1);
  EXPECT_EQ(field.shown(), bullets(3));
  EXPECT_EQ(field.real(), u"abc");
  // The caret stays behind the text across the masking.
  EXPECT_EQ(field.m_selection, (ZRange{3, 0}));
}

TEST_F(TextMaskingTest, TheNextCharacterRestartsTheWait) {
  FakeField field;
  field.masking()->setSecure(true);
  field.beginEditing();
  field.type(u"a");
  pass(1.5);
  field.type(u"b");
  EXPECT_EQ(field.shown(), kBullet + u"b");
  pass(1.5);
  // The first wait would have ended by now; the second has not.
  EXPECT_EQ(field.shown(), kBullet + u"b");
  pass(0.5);
  EXPECT_EQ(field.shown(), bullets(2));
}

TEST_F(TextMaskingTest, APasteShowsForTwoSecondsThenMasks) {
  FakeField field;
  field.masking()->setSecure(true);
  field.beginEditing();
  field.type(u"x");
  pass(2);
  field.type(u"123");
  EXPECT_EQ(field.shown(), kBullet + u"123");
  pass(1.9);
  EXPECT_EQ(field.shown(), kBullet + u"123");
  pass(0.1);
  EXPECT_EQ(field.shown(), bullets(4));
  EXPECT_EQ(field.real(), u"x123");
}

TEST_F(TextMaskingTest, ClearingEmptiesTheRealText) {
  FakeField field;
  field.masking()->setSecure(true);
  field.masking()->setText(zString("secret").get());
  // Editing begins with the platform clearing a masked field.
  field.beginEditing();
  EXPECT_EQ(field.real(), u"");
  EXPECT_EQ(field.shown(), u"");
  field.type(u"n");
  field.clearButton();
  EXPECT_EQ(field.real(), u"");
}

TEST_F(TextMaskingTest, ComposingShowsTheRealTextUntilEditingEnds) {
  for (const char* language : {"ja-JP", "zh-Hans", "zh-Hant"}) {
    SCOPED_TRACE(language);
    FakeField field;
    field.masking()->setSecure(true);
    field.masking()->setText(zString("ab").get());
    field.setLanguage(language);
    field.beginEditing();
    // The field was cleared as editing began; type again while composing.
    field.type(u"\u3042b");
    EXPECT_EQ(field.shown(), u"\u3042b");
    EXPECT_EQ(field.real(), u"\u3042b");
    pass(3);
    EXPECT_EQ(field.shown(), u"\u3042b");
    field.endEditing();
    EXPECT_EQ(field.shown(), bullets(2));
    EXPECT_EQ(field.real(), u"\u3042b");
  }
}

TEST_F(TextMaskingTest, SwitchingToALatinKeyboardMasksAtOnce) {
  FakeField field;
  field.masking()->setSecure(true);
  field.setLanguage("zh-Hans");
  field.beginEditing();
  field.type(u"\u4F60");
  EXPECT_EQ(field.shown(), u"\u4F60");
  field.setLanguage("en-GB");
  EXPECT_EQ(field.shown(), kBullet);
  field.type(u"x");
  EXPECT_EQ(field.real(), u"\u4F60x");
}

TEST_F(TextMaskingTest, OutsideMaskedModeNothingIsMasked) {
  FakeField field;
  field.masking()->setText(zString("kept").get());
  field.beginEditing();
  field.m_selection = {4, 0};
  field.type(u"abc");
  pass(5);
  EXPECT_EQ(field.shown(), u"keptabc");
  // The real text is what was last given.
  EXPECT_EQ(field.real(), u"kept");
}

TEST_F(TextMaskingTest, LeavingMaskedModeDropsAPendingMasking) {
  FakeField field;
  field.masking()->setSecure(true);
  field.beginEditing();
  field.type(u"a");
  field.masking()->setSecure(false);
  pass(3);
  EXPECT_EQ(field.shown(), u"a");
}

TEST_F(TextMaskingTest, AFieldGoneBeforeTheDelayIsNotTouched) {
  ZSmartPtr<CYTextMasking> survivor;
  {
    FakeField field;
    field.masking()->setSecure(true);
    field.beginEditing();
    field.type(u"a");
    survivor = ZSmartPtr<CYTextMasking>(field.masking());
  }
  // Under the address sanitiser a call reaching the gone field would fail.
  pass(3);
  EXPECT_EQ(unitsOf(survivor->text().get()), u"a");
}

// Bullets stand one per UTF-16 unit, so the platform may delete one bullet
// of a surrogate pair, or put the caret between its two: the character goes
// or stays whole in the real text, and the shown text keeps its length.
TEST_F(TextMaskingTest, AnEditNeverCutsASurrogatePairInTwo) {
  FakeField field;
  field.masking()->setSecure(true);
  field.beginEditing();
  field.type(u"a\U0001F600b");
  pass(2);
  ASSERT_EQ(field.shown(), bullets(4));
  // Backspace over the last bullet of the pair.
  field.replace({2, 1}, u"");
  EXPECT_EQ(field.real(), u"ab");
  EXPECT_EQ(field.shown(), bullets(2));
  EXPECT_EQ(field.m_selection, (ZRange{1, 0}));
  EXPECT_EQ(field.m_editsApplied, 1);
  // Typing between the halves puts the character before the pair.
  field.masking()->setText(zString("\xF0\x9F\x98\x80").get());
  field.replace({1, 0}, u"x");
  EXPECT_EQ(field.real(), u"x\U0001F600");
  EXPECT_EQ(field.shown(), u"x" + bullets(2));
  pass(2);
  EXPECT_EQ(field.shown(), bullets(3));
}

TEST(PlaceholderToggle, AlternatesOneLeadingBlank) {
  struct Case {
    const char* given;
    const char* toggled;
  };
  for (const Case& c :
       {Case{"Password", " Password"}, Case{" Password", "Password"}, Case{"  two", " two"}, Case{"", ""}}) {
    EXPECT_EQ(unitsOf(cyTogglePlaceholder(zString(c.given).get()).get()), u16(c.toggled)) << c.given;
  }
  EXPECT_FALSE(cyTogglePlaceholder(nullptr));
}

// Random typing, deleting, pasting and clearing, with surrogate pairs and
// keyboards that compose: the real text is always what a plain field would
// hold, the field shows bullets of the same length (or, while composing, the
// real text), and nothing typed stays readable for more than two seconds.
TEST_F(TextMaskingTest, RandomEditingKeepsTheRealTextAndMasksEverything) {
  std::mt19937 random(6502);
  const std::u16string pieces[] = {u"a",     u"Z", u"7", u"\u00E9", u"\U0001F600", u"\U00010348", u"p\U0001F511q",
                                   u"\u3042"};
  for (int run = 0; run < 40; ++run) {
    FakeField field;
    std::u16string plain;
    ZRange plainSelection{0, 0};
    field.masking()->setSecure(true);
    field.beginEditing();
    bool composing = false;
    double sinceType = 100;
    for (int step = 0; step < 200; ++step) {
      const int action = static_cast<int>(random() % 10);
      if (action <= 3) {
        const std::u16string& piece = pieces[random() % std::size(pieces)];
        const std::u16string text = action == 3 ? piece + piece + piece : piece;
        field.m_selection = plainSelection;
        field.type(text);
        plain.replace(static_cast<size_t>(plainSelection.location), static_cast<size_t>(plainSelection.length), text);
        plainSelection = {plainSelection.location + static_cast<int64_t>(text.size()), 0};
        sinceType = 0;
      } else if (action == 4 && plainSelection.location > 0) {
        // Backspace removes a whole surrogate pair as the platform does.
        int64_t from = plainSelection.location - 1;
        if (from > 0 && (plain[static_cast<size_t>(from)] & 0xFC00) == 0xDC00) --from;
        const ZRange range{from, plainSelection.location - from};
        field.replace(range, u"");
        plain.erase(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
        plainSelection = {from, 0};
      } else if (action == 5) {
        field.clearButton();
        plain.clear();
        plainSelection = {0, 0};
      } else if (action == 6) {
        composing = !composing;
        field.setLanguage(composing ? "ja-JP" : "en-US");
      } else if (action == 7) {
        plainSelection = {static_cast<int64_t>(random() % (plain.size() + 1)), 0};
        // Never inside a surrogate pair.
        if (plainSelection.location > 0 && plainSelection.location < static_cast<int64_t>(plain.size()) &&
            (plain[static_cast<size_t>(plainSelection.location)] & 0xFC00) == 0xDC00) {
          --plainSelection.location;
        }
      } else {
        const double step = (random() % 5) * 0.5;
        pass(step);
        sinceType += step;
      }
      ASSERT_EQ(field.real(), plain) << "run " << run << " step " << step;
      const std::u16string shown = field.shown();
      ASSERT_EQ(shown.size(), plain.size());
      if (composing) {
        ASSERT_EQ(shown, plain);
      } else if (sinceType >= CYTextMasking::kRevealSeconds) {
        ASSERT_EQ(shown, bullets(plain.size())) << "run " << run << " step " << step;
      } else {
        for (size_t i = 0; i < shown.size(); ++i) {
          ASSERT_TRUE(shown[i] == CYTextMasking::kBullet || shown[i] == plain[i]);
        }
      }
    }
    field.endEditing();
    EXPECT_EQ(field.shown(), bullets(plain.size()));
  }
}

}  // namespace
