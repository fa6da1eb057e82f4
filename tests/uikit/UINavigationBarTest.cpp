// The navigation bar: drawn over the top of the navigation controller's view,
// its items answering the window's touches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZString.h"
#include "platform/UIKit/UINavigationController.h"
#include "platform/UIKit/UINavigationItem.h"
#include "tests/support/UIDriver.h"
#include "tests/support/ViewGolden.h"
#include "tests/uikit/RectCheck.h"
#include "tests/uikit/WindowPoint.h"

namespace {

ZSmartPtr<ZString> text(const char* utf8) { return ZString::createWithUTF8String(utf8); }

class Recorder final : public UIObject {
 public:
  static constexpr char kClassName[] = "Recorder";
  ZClassName className() const override { return kClassName; }
  void add(UIBarButtonItem*) { calls.push_back("add"); }
  void edit(UIBarButtonItem*) { calls.push_back("edit"); }
  std::vector<std::string> calls;
};

class UINavigationBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root->setTitle(text("Computers").get());
    m_add = UIBarButtonItem::createWithSystemItem(kUIBarButtonSystemItemAdd,
                                                  UITargetAction::make(m_recorder.get(), &Recorder::add, "add:"));
    m_edit = UIBarButtonItem::createWithTitle(text("Edit").get(), kUIBarButtonItemStylePlain,
                                              UITargetAction::make(m_recorder.get(), &Recorder::edit, "edit:"));
    m_root->navigationItem()->setRightBarButtonItem(m_add.get());
    m_root->navigationItem()->setLeftBarButtonItem(m_edit.get());
    m_driver.show(m_navigation.get());
  }
  UINavigationBar* bar() const { return m_navigation->navigationBar(); }

  UIDriver m_driver;
  ZSmartPtr<Recorder> m_recorder{new Recorder};
  ZSmartPtr<UIViewController> m_root = UIViewController::create();
  ZSmartPtr<UINavigationController> m_navigation = UINavigationController::createWithRootViewController(m_root.get());
  ZSmartPtr<UIBarButtonItem> m_add, m_edit;
};

TEST_F(UINavigationBarTest, LiesOverTheTopAndLeavesTheContentItsFrame) {
  ASSERT_TRUE(bar());
  const ZRect view = m_navigation->view()->bounds();
  EXPECT_EQ(bar()->frame().y, 0);
  EXPECT_EQ(bar()->frame().width, view.width);
  EXPECT_EQ(bar()->frame().height, m_navigation->view()->safeAreaInsets().top + UINavigationBar::kHeight);
  EXPECT_TRUE(sameRect(m_root->view()->frame(), view)) << "the content keeps the whole view";
  EXPECT_EQ(m_navigation->view()->subviews().back().get(), bar()) << "the bar is above the content";
  EXPECT_EQ(std::string(bar()->shownTitle()->utf8String()), "Computers");
}

TEST_F(UINavigationBarTest, ATapOnAnItemSendsItsActionAndADragOffDoesNot) {
  UIButton* add = bar()->buttonForItem(m_add.get());
  UIButton* edit = bar()->buttonForItem(m_edit.get());
  ASSERT_TRUE(add && edit);
  EXPECT_GT(add->convertPointToWindow({0, 0}).x, edit->convertPointToWindow({0, 0}).x) << "right item on the right";
  m_driver.tap({centreInWindow(add)});
  m_driver.tap({centreInWindow(edit)});
  m_driver.touch(9, kUITouchPhaseBegan, centreInWindow(add));
  m_driver.touch(9, kUITouchPhaseMoved, {centreInWindow(add).x, 500});
  m_driver.touch(9, kUITouchPhaseEnded, {centreInWindow(add).x, 500});
  EXPECT_EQ(m_recorder->calls, (std::vector<std::string>{"add", "edit"}));
}

TEST_F(UINavigationBarTest, ADisabledItemSendsNothing) {
  m_add->setEnabled(false);
  m_root->navigationItem()->setRightBarButtonItem(m_add.get());
  m_driver.tap({centreInWindow(bar()->buttonForItem(m_add.get()))});
  EXPECT_TRUE(m_recorder->calls.empty());
}

TEST_F(UINavigationBarTest, FollowsItemChangesAndTheTopOfTheStack) {
  const ZSmartPtr<UIBarButtonItem> done = UIBarButtonItem::createWithSystemItem(
      kUIBarButtonSystemItemDone, UITargetAction::make(m_recorder.get(), &Recorder::edit, "edit:"));
  m_root->navigationItem()->setLeftBarButtonItem(done.get());
  EXPECT_FALSE(bar()->buttonForItem(m_edit.get()));
  ASSERT_TRUE(bar()->buttonForItem(done.get()));

  const ZSmartPtr<UIViewController> detail = UIViewController::create();
  detail->setTitle(text("Office").get());
  m_navigation->pushViewController(detail.get(), false);
  m_driver.pump();
  EXPECT_EQ(std::string(bar()->shownTitle()->utf8String()), "Office");
  EXPECT_FALSE(bar()->buttonForItem(done.get()));
  ASSERT_TRUE(bar()->backButton());
  EXPECT_EQ(std::string(bar()->backButton()->currentTitle()->utf8String()), "‹ Computers");

  m_driver.tap({centreInWindow(bar()->backButton())});
  m_driver.advance(1);
  EXPECT_EQ(m_navigation->topViewController(), m_root.get()) << "back pops";
  EXPECT_EQ(std::string(bar()->shownTitle()->utf8String()), "Computers");
  EXPECT_FALSE(bar()->backButton());
}

TEST_F(UINavigationBarTest, Golden) {
  const ZRect f = bar()->frame();
  bar()->setFrame({0, 0, 600, f.height});
  golden::expectViewMatchesGolden(bar(), "uikit/navigation_bar");
}

}  // namespace
