// The application object's services for the start-up: quick actions, scene
// activation through the host (refused without one, later, on the main
// thread), push registration through the platform's service (the registered
// one grants nothing and fails the token request), scene sessions and
// configurations, user activities, menus and the back item.

#include <gtest/gtest.h>

#include "foundation/ZClassFactory.h"
#include "foundation/ZNumber.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIBarButtonItem.h"
#include "platform/UIKit/UIMenu.h"
#include "platform/UIKit/UINavigationItem.h"
#include "tests/support/UIDriver.h"

namespace {

std::string utf8(const ZString* value) { return value ? value->utf8String() : "(null)"; }
ZSmartPtr<ZString> text(const char* value) { return ZString::createWithUTF8String(value); }

class RecordingDelegate final : public UIObject, public MUIApplicationDelegate {
 public:
  static constexpr char kClassName[] = "RecordingDelegate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<RecordingDelegate, UIObject, MUIApplicationDelegate>(this, name);
  }

  void didRegisterUserNotificationSettings(UIApplication*, UIUserNotificationType granted) override {
    events.push_back("granted " + std::to_string(granted));
  }
  void didRegisterForRemoteNotifications(UIApplication*, const ZData* token) override {
    events.push_back("token " + std::to_string(token ? token->length() : 0));
  }
  void didFailToRegisterForRemoteNotifications(UIApplication*, int32_t error) override {
    events.push_back("failed " + std::to_string(error));
  }
  std::vector<std::string> events;
};

class ApplicationServices : public testing::Test {
 protected:
  void SetUp() override { UIApplication::sharedApplication()->setDelegate(m_delegate.get()); }
  void TearDown() override {
    UIApplication::sharedApplication()->setDelegate(nullptr);
    UIApplication::sharedApplication()->setShortcutItems({});
  }
  UIDriver m_driver;
  ZSmartPtr<RecordingDelegate> m_delegate = ZSmartPtr<RecordingDelegate>(new RecordingDelegate());
};

TEST_F(ApplicationServices, TheRegisteredPushServiceGrantsNothingAndGivesNoToken) {
  UIApplication* application = UIApplication::sharedApplication();
  application->registerUserNotificationTypes(kUIUserNotificationTypeBadge | kUIUserNotificationTypeAlert);
  EXPECT_TRUE(m_delegate->events.empty()) << "answered in a later turn";
  m_driver.pump();
  application->registerForRemoteNotifications();
  m_driver.pump();
  EXPECT_EQ(m_delegate->events,
            (std::vector<std::string>{"granted 0", "failed " + std::to_string(kUIRemoteNotificationsNotAvailable)}));
  EXPECT_TRUE(ZClassFactory::shared()->sharedInstanceOf<UIRemoteNotificationService>()->castTo(
      UIRemoteNotificationServiceUnavailable::kClassName));
}

TEST_F(ApplicationServices, WithoutAHostASceneActivationIsRefusedLater) {
  UIApplication* application = UIApplication::sharedApplication();
  int32_t error = 0;
  application->requestSceneSessionActivation(nullptr, NSUserActivity::create(text("a.b").get()).get(), nullptr,
                                             [&](int32_t code) { error = code; });
  EXPECT_EQ(error, 0);
  m_driver.pump();
  EXPECT_EQ(error, UIApplication::kUISceneActivationUnavailable);
}

TEST_F(ApplicationServices, TheHostGetsTheActivityAndItsFailureReachesTheHandler) {
  UIApplication* application = UIApplication::sharedApplication();
  std::string type;
  application->setSceneActivator(
      [&](UISceneSession*, NSUserActivity* activity, const ZDictionary*, std::function<void(int32_t)> failed) {
        type = utf8(activity->activityType());
        failed(-3);
      });
  int32_t error = 0;
  application->requestSceneSessionActivation(nullptr, NSUserActivity::create(text("a.b").get()).get(), nullptr,
                                             [&](int32_t code) { error = code; });
  m_driver.pump();
  application->setSceneActivator(nullptr);
  EXPECT_EQ(type, "a.b");
  EXPECT_EQ(error, -3);
}

TEST_F(ApplicationServices, ShortcutItemsAreReplacedWholeAndKeepACopyOfTheirUserInfo) {
  ZSmartPtr<ZMutableDictionary> info = ZMutableDictionary::createWithObjectForKey(text("x").get(), text("uid").get());
  UIApplication::sharedApplication()->setShortcutItems({UIApplicationShortcutItem::create(
      text("t").get(), text("one").get(), nullptr, kUIApplicationShortcutIconTypePlay, info.get())});
  info->setObjectForKey(text("changed").get(), text("uid").get());
  const auto& items = UIApplication::sharedApplication()->shortcutItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(utf8(zCastBorrowed<ZString>(items[0]->userInfo()->objectForKey(text("uid").get()).get())), "x");
  UIApplication::sharedApplication()->setShortcutItems({});
  EXPECT_TRUE(UIApplication::sharedApplication()->shortcutItems().empty());
}

TEST_F(ApplicationServices, SessionsHaveTheirOwnIdentifiersAndActivitiesCopyTheirUserInfo) {
  const ZSmartPtr<UISceneSession> first = UISceneSession::create(text(kUIWindowSceneSessionRoleApplication).get());
  const ZSmartPtr<UISceneSession> second = UISceneSession::create(text(kUIWindowSceneSessionRoleApplication).get());
  EXPECT_NE(utf8(first->persistentIdentifier()), utf8(second->persistentIdentifier()));
  ZSmartPtr<ZMutableDictionary> info = ZMutableDictionary::createWithObjectForKey(text("1").get(), text("k").get());
  const ZSmartPtr<NSUserActivity> activity = NSUserActivity::create(text("type").get());
  activity->setUserInfo(info.get());
  info->removeObjectForKey(text("k").get());
  EXPECT_TRUE(activity->userInfo()->objectForKey(text("k").get()));
}

TEST(UIMenuTest, MenusKeepTheirChildrenInOrderWithoutNullsAndActionsRunTheirHandler) {
  int performed = 0;
  const ZSmartPtr<UIAction> action = UIAction::create(text("Go").get(), [&](UIAction*) { ++performed; });
  action->setAttributes(kUIMenuElementAttributesDestructive);
  const ZSmartPtr<UIMenu> inner = UIMenu::create(nullptr, kUIMenuOptionsDisplayInline, {action, nullptr});
  const ZSmartPtr<UIMenu> menu = UIMenu::create(text("Top").get(), 0, {nullptr, inner});
  ASSERT_EQ(menu->children().size(), 1u);
  EXPECT_FALSE(menu->isInline());
  EXPECT_TRUE(inner->isInline());
  ASSERT_EQ(inner->children().size(), 1u);
  static_cast<UIAction*>(inner->children()[0]->castTo(UIAction::kClassName))->perform();
  EXPECT_EQ(performed, 1);
  UIAction::create(nullptr, nullptr)->perform();
}

class Tapped final : public UIObject {
 public:
  void tap() {}
};

TEST(UINavigationItemTest, TheBackItemIsKeptForTheNextScreen) {
  const ZSmartPtr<UINavigationItem> item = UINavigationItem::create();
  EXPECT_FALSE(item->backBarButtonItem());
  const ZSmartPtr<Tapped> target(new Tapped());
  item->setBackBarButtonItem(UIBarButtonItem::createWithTitle(text("Back").get(), kUIBarButtonItemStylePlain,
                                                              UITargetAction::make(target.get(), &Tapped::tap, "tap"))
                                 .get());
  ASSERT_TRUE(item->backBarButtonItem());
  EXPECT_EQ(utf8(item->backBarButtonItem()->title()), "Back");
}

}  // namespace
