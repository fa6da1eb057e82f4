#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZString.h"
#include "platform/UIKit/UIPasteboard.h"
#include "platform/UIKit/UITextField.h"
#include "platform/UIKit/UIWindow.h"

namespace {

ZSmartPtr<ZString> text(const char* utf8) { return ZString::createWithUTF8String(utf8); }

// Records every delegate call and control event with what it was given.
class Watcher final : public UIObject, public MUITextFieldDelegate {
 public:
  static constexpr char kClassName[] = "Watcher";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Watcher, UIObject, MUITextFieldDelegate>(this, name); }

  bool textFieldShouldBeginEditing(UITextField*) override { return note("shouldBegin"), allowBegin; }
  void textFieldDidBeginEditing(UITextField*) override { note("didBegin"); }
  bool textFieldShouldEndEditing(UITextField*) override { return note("shouldEnd"), true; }
  void textFieldDidEndEditing(UITextField*) override { note("didEnd"); }
  bool shouldChangeCharactersInRange(UITextField*, ZRange range, const ZString* replacement) override {
    note("change " + std::to_string(range.location) + "," + std::to_string(range.length) + " +" +
         std::to_string(replacement->length()));
    return allowChange;
  }
  bool textFieldShouldClear(UITextField*) override { return note("shouldClear"), true; }
  bool textFieldShouldReturn(UITextField*) override { return note("shouldReturn"), true; }
  void editingChanged(UIControl*) { note("editingChanged"); }
  void editingBegan(UIControl*) { note("editingDidBegin"); }
  void editingEnded(UIControl*) { note("editingDidEnd"); }

  void note(std::string call) { calls.push_back(std::move(call)); }

  std::vector<std::string> calls;
  bool allowBegin = true;
  bool allowChange = true;
};

class UITextFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_window->addSubview(m_field.get());
    m_field->setDelegate(m_watcher.get());
    m_field->addTarget(m_watcher.get(), &Watcher::editingChanged, "editingChanged:", kUIControlEventEditingChanged);
    m_field->addTarget(m_watcher.get(), &Watcher::editingBegan, "editingBegan:", kUIControlEventEditingDidBegin);
    m_field->addTarget(m_watcher.get(), &Watcher::editingEnded, "editingEnded:", kUIControlEventEditingDidEnd);
  }
  std::string shown() const { return m_field->text()->utf8String(); }

  ZSmartPtr<UIWindow> m_window = UIWindow::create({0, 0, 320, 480});
  ZSmartPtr<UITextField> m_field = UITextField::create({0, 0, 200, 40});
  ZSmartPtr<Watcher> m_watcher{new Watcher};
};

TEST_F(UITextFieldTest, EditingBeginsAndEndsWithTheFirstResponderInPlatformOrder) {
  ASSERT_TRUE(m_field->becomeFirstResponder());
  EXPECT_TRUE(m_field->isEditing());
  EXPECT_TRUE(m_field->isFirstResponder());
  ASSERT_TRUE(m_field->resignFirstResponder());
  EXPECT_FALSE(m_field->isEditing());
  EXPECT_EQ(m_watcher->calls, (std::vector<std::string>{"shouldBegin", "editingDidBegin", "didBegin", "shouldEnd",
                                                        "editingDidEnd", "didEnd"}));
}

TEST_F(UITextFieldTest, ADelegateThatRefusesKeepsTheFieldFromEditing) {
  m_watcher->allowBegin = false;
  EXPECT_FALSE(m_field->becomeFirstResponder());
  EXPECT_FALSE(m_field->isFirstResponder());
  EXPECT_FALSE(m_field->insertTextUTF8("a")) << "typing needs editing";
  ZSmartPtr<UITextField> outside = UITextField::create();
  EXPECT_FALSE(outside->becomeFirstResponder()) << "no window";
}

TEST_F(UITextFieldTest, EachKeyIsAskedWithItsUTF16RangeAndAPairCountsTwoUnits) {
  ASSERT_TRUE(m_field->becomeFirstResponder());
  m_watcher->calls.clear();
  m_field->insertTextUTF8("a");
  m_field->insertTextUTF8("\xF0\x9F\x94\x91");  // a key emoji: two units
  m_field->insertTextUTF8("b");
  EXPECT_EQ(shown(),
            "a\xF0\x9F\x94\x91"
            "b");
  m_field->setSelectedRange({2, 0});  // inside the pair: moves before it
  EXPECT_EQ(m_field->selectedRange(), (ZRange{1, 0}));
  m_field->setSelectedRange({3, 0});
  m_field->deleteBackward();
  EXPECT_EQ(shown(), "ab");
  EXPECT_EQ(m_field->selectedRange(), (ZRange{1, 0}));
  EXPECT_EQ(m_watcher->calls,
            (std::vector<std::string>{"change 0,0 +1", "editingChanged", "change 1,0 +2", "editingChanged",
                                      "change 3,0 +1", "editingChanged", "change 1,2 +0", "editingChanged"}));
}

TEST_F(UITextFieldTest, ARefusedChangeLeavesTheTextAndSendsNoEvent) {
  m_field->setTextUTF8("abc");
  EXPECT_TRUE(m_watcher->calls.empty()) << "text set by code sends nothing";
  ASSERT_TRUE(m_field->becomeFirstResponder());
  m_watcher->calls.clear();
  m_watcher->allowChange = false;
  EXPECT_FALSE(m_field->insertTextUTF8("d"));
  EXPECT_FALSE(m_field->deleteBackward());
  EXPECT_EQ(shown(), "abc");
  EXPECT_EQ(m_watcher->calls, (std::vector<std::string>{"change 3,0 +1", "change 2,1 +0"}));
  m_field->setSelectedRange({0, 0});
  m_watcher->calls.clear();
  m_watcher->allowChange = true;
  EXPECT_FALSE(m_field->deleteBackward()) << "nothing before the caret";
  EXPECT_TRUE(m_watcher->calls.empty());
}

TEST_F(UITextFieldTest, ThePasteIsOneChangeOverTheSelection) {
  UIPasteboard::generalPasteboard()->setString(text("xyz").get());
  m_field->setTextUTF8("abcd");
  ASSERT_TRUE(m_field->becomeFirstResponder());
  m_field->setSelectedRange({1, 2});
  m_watcher->calls.clear();
  ASSERT_TRUE(m_field->paste());
  EXPECT_EQ(shown(), "axyzd");
  EXPECT_EQ(m_field->selectedRange(), (ZRange{4, 0}));
  EXPECT_EQ(m_watcher->calls, (std::vector<std::string>{"change 1,2 +3", "editingChanged"}));
}

TEST_F(UITextFieldTest, TheClearButtonShowsWhileEditingWithTextAndAsksFirst) {
  m_field->setClearButtonMode(UITextFieldViewMode::kWhileEditing);
  m_field->setTextUTF8("abc");
  EXPECT_FALSE(m_field->isClearButtonVisible());
  ASSERT_TRUE(m_field->becomeFirstResponder());
  EXPECT_TRUE(m_field->isClearButtonVisible());
  m_watcher->calls.clear();
  ASSERT_TRUE(m_field->tapClearButton());
  EXPECT_EQ(shown(), "");
  EXPECT_FALSE(m_field->isClearButtonVisible());
  EXPECT_EQ(m_watcher->calls, (std::vector<std::string>{"shouldClear", "editingChanged"}));
}

TEST_F(UITextFieldTest, ClearingOnBeginAsksTheDelegateAsTheClearButtonDoes) {
  m_field->setClearsOnBeginEditing(true);
  m_field->setTextUTF8("old");
  ASSERT_TRUE(m_field->becomeFirstResponder());
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(m_watcher->calls, (std::vector<std::string>{"shouldBegin", "shouldClear", "editingDidBegin", "didBegin"}));
}

TEST_F(UITextFieldTest, SecureTextShowsABulletPerUnitAndThePlaceholderOnlyWhenEmpty) {
  m_field->setPlaceholder(text("Password").get());
  m_field->setSecureTextEntry(true);
  m_field->setTextUTF8("p\xF0\x9F\x94\x91");
  const ZSmartPtr<ZString> shownText = m_field->displayedText();
  EXPECT_STREQ(shownText->utf8String(), "\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F");
  EXPECT_STREQ(m_field->text()->utf8String(), "p\xF0\x9F\x94\x91");
  EXPECT_STREQ(m_field->placeholder()->utf8String(), "Password");
}

TEST_F(UITextFieldTest, ReturnAsksTheDelegateAndSendsEndOnExit) {
  ZSmartPtr<Watcher> target(new Watcher);
  m_field->addTarget(target.get(), &Watcher::editingEnded, "editingEnded:", kUIControlEventEditingDidEndOnExit);
  EXPECT_FALSE(m_field->pressReturn()) << "not editing";
  ASSERT_TRUE(m_field->becomeFirstResponder());
  m_watcher->calls.clear();
  EXPECT_TRUE(m_field->pressReturn());
  EXPECT_EQ(m_watcher->calls, (std::vector<std::string>{"shouldReturn"}));
  EXPECT_EQ(target->calls, (std::vector<std::string>{"editingDidEnd"}));
}

}  // namespace
