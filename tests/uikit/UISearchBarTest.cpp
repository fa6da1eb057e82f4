#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZString.h"
#include "platform/UIKit/UISearchBar.h"
#include "platform/UIKit/UIWindow.h"

namespace {

class SearchWatcher final : public UIObject, public MUISearchBarDelegate {
 public:
  static constexpr char kClassName[] = "SearchWatcher";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<SearchWatcher, UIObject, MUISearchBarDelegate>(this, name);
  }

  bool searchBarShouldBeginEditing(UISearchBar*) override { return calls.push_back("shouldBegin"), allowBegin; }
  void searchBarTextDidBeginEditing(UISearchBar*) override { calls.push_back("didBegin"); }
  void searchBarTextDidEndEditing(UISearchBar*) override { calls.push_back("didEnd"); }
  void searchBarTextDidChange(UISearchBar*, const ZString* text) override {
    calls.push_back(std::string("text ") + text->utf8String());
  }
  void searchBarSearchButtonClicked(UISearchBar*) override { calls.push_back("search"); }

  std::vector<std::string> calls;
  bool allowBegin = true;
};

class UISearchBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_window->addSubview(m_bar.get());
    m_bar->setDelegate(m_watcher.get());
  }

  ZSmartPtr<UIWindow> m_window = UIWindow::create({0, 0, 320, 480});
  ZSmartPtr<UISearchBar> m_bar = UISearchBar::create({0, 0, 300, 56});
  ZSmartPtr<SearchWatcher> m_watcher{new SearchWatcher};
};

TEST_F(UISearchBarTest, TypingReportsEachNewTextAndReturnIsTheSearchButton) {
  ASSERT_TRUE(m_bar->becomeFirstResponder());
  m_bar->textField()->insertTextUTF8("ab");
  m_bar->textField()->deleteBackward();
  m_bar->textField()->pressReturn();
  ASSERT_TRUE(m_bar->resignFirstResponder());
  EXPECT_EQ(m_watcher->calls,
            (std::vector<std::string>{"shouldBegin", "didBegin", "text ab", "text a", "search", "didEnd"}));
  EXPECT_STREQ(m_bar->text()->utf8String(), "a");
}

TEST_F(UISearchBarTest, TextSetByCodeReportsNothingAndARefusedBeginKeepsTheBarIdle) {
  m_bar->setText(ZString::createWithUTF8String("mac").get());
  m_watcher->allowBegin = false;
  EXPECT_FALSE(m_bar->becomeFirstResponder());
  EXPECT_FALSE(m_bar->isEditing());
  EXPECT_EQ(m_watcher->calls, (std::vector<std::string>{"shouldBegin"}));
  EXPECT_STREQ(m_bar->text()->utf8String(), "mac");
}

TEST_F(UISearchBarTest, TheFieldSpansTheBarInsideItsMarginsAndTheBarOutlivesNoDelegate) {
  EXPECT_DOUBLE_EQ(m_bar->textField()->frame().x, 8);
  EXPECT_DOUBLE_EQ(m_bar->textField()->frame().width, 284);
  EXPECT_DOUBLE_EQ(m_bar->sizeThatFits({100, 100}).height, 56);
  m_watcher = nullptr;
  ASSERT_TRUE(m_bar->becomeFirstResponder());
  EXPECT_TRUE(m_bar->textField()->insertTextUTF8("x"));
}

}  // namespace
