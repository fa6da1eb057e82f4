// Alerts drawn over the dimmed window, their buttons answering its touches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZString.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UIAlertView.h"
#include "tests/support/UIDriver.h"
#include "tests/support/ViewGolden.h"
#include "tests/uikit/WindowPoint.h"

namespace {

ZSmartPtr<ZString> text(const char* utf8) { return ZString::createWithUTF8String(utf8); }

class UIAlertViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_driver.show(m_root.get());
    m_alert = UIAlertController::create(text("Delete “Office”?").get(), text("Its password goes too.").get(),
                                        kUIAlertControllerStyleAlert);
    m_cancel = UIAlertAction::create(text("Cancel").get(), kUIAlertActionStyleCancel,
                                     [this](UIAlertAction*) { m_ran.push_back("cancel"); });
    m_delete = UIAlertAction::create(text("Delete").get(), kUIAlertActionStyleDestructive,
                                     [this](UIAlertAction*) { m_ran.push_back("delete"); });
    m_alert->addAction(m_cancel.get());
    m_alert->addAction(m_delete.get());
  }
  void present() {
    m_root->presentViewController(m_alert.get(), true, nullptr);
    m_driver.advance(1);
    ASSERT_TRUE(m_driver.alert());
  }
  UIAlertView* view() const { return static_cast<UIAlertView*>(m_alert->view()->castTo(UIAlertView::kClassName)); }

  UIDriver m_driver;
  ZSmartPtr<UIViewController> m_root = UIViewController::create();
  ZSmartPtr<UIAlertController> m_alert;
  ZSmartPtr<UIAlertAction> m_cancel, m_delete;
  std::vector<std::string> m_ran;
};

TEST_F(UIAlertViewTest, ATapOnAButtonRunsItsHandlerOnceTheAlertHasGone) {
  present();
  ASSERT_TRUE(view());
  UIButton* remove = view()->buttonForAction(m_delete.get());
  ASSERT_TRUE(remove);
  m_driver.tap({centreInWindow(remove)});
  m_driver.advance(1);
  EXPECT_EQ(m_ran, std::vector<std::string>{"delete"});
  EXPECT_FALSE(m_driver.alert());
  EXPECT_EQ(m_driver.alertsPresented(), 0);
}

TEST_F(UIAlertViewTest, TheCancelButtonComesLastAndATapOutsideTheBoxDoesNothing) {
  present();
  UIButton* cancel = view()->buttonForAction(m_cancel.get());
  UIButton* remove = view()->buttonForAction(m_delete.get());
  ASSERT_TRUE(cancel && remove);
  EXPECT_GT(cancel->frame().y, remove->frame().y);
  const ZRect box = view()->boxRect();
  EXPECT_NEAR(box.x + box.width / 2, m_alert->view()->bounds().width / 2, 1) << "centred";
  m_driver.tap({{box.x / 2, box.y / 2}});
  m_driver.advance(1);
  EXPECT_TRUE(m_ran.empty());
  EXPECT_TRUE(m_driver.alert()) << "the dimmed window keeps the alert up";
  m_driver.tap({centreInWindow(cancel)});
  m_driver.advance(1);
  EXPECT_EQ(m_ran, std::vector<std::string>{"cancel"});
}

TEST_F(UIAlertViewTest, ADisabledActionsButtonRunsNothing) {
  m_delete->setEnabled(false);
  present();
  m_driver.tap({centreInWindow(view()->buttonForAction(m_delete.get()))});
  m_driver.advance(1);
  EXPECT_TRUE(m_ran.empty());
  EXPECT_TRUE(m_driver.alert());
}

TEST_F(UIAlertViewTest, Golden) {
  present();
  golden::expectViewMatchesGolden(m_alert->view(), "uikit/alert_two_actions");
}

}  // namespace
