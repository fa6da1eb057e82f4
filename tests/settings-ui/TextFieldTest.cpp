// The masked password field as the platform's text field drives it: keys,
// paste, the clear button, Return and the keyboard's input mode.

#include "app/settings-ui/CYTextField.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "foundation/ZClock.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Foundation/ZMainLoop.h"
#include "platform/UIKit/UIPasteboard.h"
#include "platform/UIKit/UITextInputMode.h"
#include "platform/UIKit/UIWindow.h"
#include "tests/settings-ui/Utf16TestSupport.h"

namespace {

using settings_ui_test::bullets;
using settings_ui_test::stringOf;
using settings_ui_test::unitsOf;

class TextFieldTest : public testing::Test {
 protected:
  void SetUp() override {
    ZMainLoop::main()->setClock(m_clock.get());
    m_window->addSubview(m_field.get());
  }
  void TearDown() override {
    setLanguage("en-US");
    m_field->removeFromSuperview();
    ZMainLoop::main()->runFor(0);
    ZMainLoop::main()->setClock(nullptr);
  }
  void pass(double seconds) {
    m_clock->advance(seconds);
    ZMainLoop::main()->runFor(0);
  }
  static void setLanguage(const char* language) {
    UITextInputMode::currentInputMode()->setPrimaryLanguage(zString(language).get());
  }
  std::u16string shown() const { return unitsOf(m_field->text().get()); }
  std::u16string real() const { return unitsOf(m_field->myText().get()); }
  void masked() {
    m_field->setMySecureTextEntry(true);
    ASSERT_TRUE(m_field->becomeFirstResponder());
  }

  const ZSmartPtr<ZManualClock> m_clock = ZManualClock::create();
  const ZSmartPtr<UIWindow> m_window = UIWindow::create({0, 0, 320, 480});
  const ZSmartPtr<CYTextField> m_field = CYTextField::create({0, 0, 200, 40});
};

TEST_F(TextFieldTest, TypingShowsTheLastCharacterForTwoSeconds) {
  masked();
  m_field->insertTextUTF8("a");
  m_field->insertTextUTF8("b");
  m_field->insertTextUTF8("c");
  EXPECT_EQ(shown(), bullets(2) + u"c");
  EXPECT_EQ(real(), u"abc");
  pass(1.99);
  EXPECT_EQ(shown(), bullets(2) + u"c");
  pass(0.01);
  EXPECT_EQ(shown(), bullets(3));
  EXPECT_EQ(real(), u"abc");
  // The caret is where it was before the masking.
  EXPECT_EQ(m_field->selectedRange(), (ZRange{3, 0}));
}

TEST_F(TextFieldTest, DeletingPastingAndClearingKeepTheRealText) {
  masked();
  m_field->insertTextUTF8("ab\xF0\x9F\x98\x80");  // a surrogate pair last
  pass(2);
  // The last bullet stands for half the pair: the field deletes the whole
  // character itself, so the platform reports no change of its own.
  m_field->deleteBackward();
  EXPECT_EQ(real(), u"ab");
  EXPECT_EQ(shown(), bullets(2));
  UIPasteboard::generalPasteboard()->setString(zString("xyz").get());
  ASSERT_TRUE(m_field->paste());
  EXPECT_EQ(shown(), bullets(2) + u"xyz");
  pass(2);
  EXPECT_EQ(shown(), bullets(5));
  EXPECT_EQ(real(), u"abxyz");
  m_field->setClearButtonMode(UITextFieldViewMode::kWhileEditing);
  ASSERT_TRUE(m_field->tapClearButton());
  EXPECT_EQ(real(), u"");
  EXPECT_EQ(shown(), u"");
}

TEST_F(TextFieldTest, EditingBeginsOnAnEmptyFieldInMaskedMode) {
  m_field->setMySecureTextEntry(true);
  m_field->setMyText(zString("stored").get());
  EXPECT_EQ(shown(), bullets(6));
  ASSERT_TRUE(m_field->becomeFirstResponder());
  EXPECT_EQ(real(), u"");
  EXPECT_EQ(shown(), u"");
}

TEST_F(TextFieldTest, AComposingKeyboardSeesTheClearTextUntilEditingEnds) {
  masked();
  m_field->insertTextUTF8("pw");
  setLanguage("ja-JP");
  EXPECT_EQ(shown(), u"pw");
  m_field->insertText(stringOf(u"\u3042").get());
  EXPECT_EQ(real(), u"pw\u3042");
  pass(5);
  EXPECT_EQ(shown(), u"pw\u3042");
  ASSERT_TRUE(m_field->resignFirstResponder());
  EXPECT_EQ(shown(), bullets(3));
  EXPECT_EQ(real(), u"pw\u3042");
}

TEST_F(TextFieldTest, SwitchingBackToALatinKeyboardMasksAtOnce) {
  masked();
  setLanguage("zh-Hant");
  m_field->insertText(stringOf(u"\u4F60").get());
  EXPECT_EQ(shown(), u"\u4F60");
  setLanguage("en-US");
  EXPECT_EQ(shown(), bullets(1));
  EXPECT_EQ(real(), u"\u4F60");
}

TEST_F(TextFieldTest, OutsideMaskedModeItIsAPlainField) {
  m_field->setMyText(zString("given").get());
  ASSERT_TRUE(m_field->becomeFirstResponder());
  m_field->insertTextUTF8("!");
  pass(3);
  EXPECT_EQ(shown(), u"given!");
  EXPECT_EQ(real(), u"given");
}

TEST_F(TextFieldTest, ThePlaceholderTogglesItsLeadingBlank) {
  m_field->setPlaceholder(zString("enter password").get());
  ASSERT_TRUE(m_field->becomeFirstResponder());
  EXPECT_EQ(zUTF8(m_field->placeholder().get()), " enter password");
  // A tap elsewhere ends the edit.
  ASSERT_TRUE(m_field->resignFirstResponder());
  EXPECT_EQ(zUTF8(m_field->placeholder().get()), "enter password");
  // Return ends the edit and toggles once more, so the blank stays.
  ASSERT_TRUE(m_field->becomeFirstResponder());
  ASSERT_TRUE(m_field->pressReturn());
  EXPECT_FALSE(m_field->isEditing());
  EXPECT_EQ(zUTF8(m_field->placeholder().get()), " enter password");
  // No placeholder stays none.
  m_field->setPlaceholder(nullptr);
  ASSERT_TRUE(m_field->becomeFirstResponder());
  ASSERT_TRUE(m_field->resignFirstResponder());
  EXPECT_EQ(zUTF8(m_field->placeholder().get()), "");
}

// Random keys, paste, clear and keyboard switches on the real field: the
// real text is always what a plain field would hold, the field shows
// bullets of the same length (the clear text while composing), and nothing
// typed stays readable for more than two seconds.
TEST_F(TextFieldTest, RandomEditingMatchesAPlainField) {
  std::mt19937 random(1802);
  const std::u16string pieces[] = {u"k", u"Q", u"\u00FC", u"\U0001F511", u"\U0001D11E", u"a\U0001F600b", u"\u3042"};
  m_field->setClearButtonMode(UITextFieldViewMode::kWhileEditing);
  // In a window of its own, so both fields edit at once.
  ZSmartPtr<UIWindow> other = UIWindow::create({0, 0, 320, 480});
  ZSmartPtr<UITextField> plain = UITextField::create({0, 0, 200, 40});
  other->addSubview(plain.get());
  for (int run = 0; run < 20; ++run) {
    m_field->resignFirstResponder();
    m_field->setMySecureTextEntry(true);
    ASSERT_TRUE(m_field->becomeFirstResponder());
    ASSERT_TRUE(plain->becomeFirstResponder());
    plain->setText(zString("").get());
    bool composing = false;
    double sinceType = 100;
    for (int step = 0; step < 150; ++step) {
      const int action = static_cast<int>(random() % 10);
      const std::u16string piece = pieces[random() % std::size(pieces)];
      // A caret between whole characters, where a person can put it.
      const std::u16string before = unitsOf(plain->text().get());
      int64_t caret = static_cast<int64_t>(random() % (before.size() + 1));
      if (caret > 0 && caret < static_cast<int64_t>(before.size()) &&
          (before[static_cast<size_t>(caret)] & 0xFC00) == 0xDC00) {
        --caret;
      }
      // Both fields take every key the same way.
      auto both = [&](auto&& key) {
        key(plain.get());
        key(m_field.get());
      };
      if (action <= 2) {
        both([&](UITextField* field) { field->insertText(stringOf(piece).get()); });
        sinceType = 0;
      } else if (action == 3) {
        UIPasteboard::generalPasteboard()->setString(stringOf(piece + piece).get());
        both([](UITextField* field) { field->paste(); });
        sinceType = 0;
      } else if (action == 4) {
        both([](UITextField* field) { field->deleteBackward(); });
      } else if (action == 5) {
        plain->setText(zString("").get());
        m_field->tapClearButton();
      } else if (action == 6) {
        composing = !composing;
        setLanguage(composing ? "zh-Hans" : "en-US");
      } else if (action == 7) {
        both([&](UITextField* field) { field->setSelectedRange({caret, 0}); });
      } else {
        const double step = (random() % 5) * 0.5;
        pass(step);
        sinceType += step;
      }
      const std::u16string expected = unitsOf(plain->text().get());
      ASSERT_EQ(real(), expected) << "run " << run << " step " << step;
      const std::u16string seen = shown();
      ASSERT_EQ(seen.size(), expected.size());
      if (composing) {
        ASSERT_EQ(seen, expected);
      } else if (sinceType >= CYTextMasking::kRevealSeconds) {
        ASSERT_EQ(seen, bullets(expected.size())) << "run " << run << " step " << step;
      } else {
        for (size_t i = 0; i < seen.size(); ++i)
          ASSERT_TRUE(seen[i] == CYTextMasking::kBullet || seen[i] == expected[i]);
      }
    }
    setLanguage("en-US");
    ASSERT_TRUE(m_field->resignFirstResponder());
    EXPECT_EQ(shown(), bullets(unitsOf(plain->text().get()).size()));
  }
}

}  // namespace
