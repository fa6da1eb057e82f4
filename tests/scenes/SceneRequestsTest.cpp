// Outside requests: the failure texts of links, the confirmation every link
// asks for, stored links that cannot change the stored computer, cloud
// login redirects, quick actions, search results and pending uids.

#include <gtest/gtest.h>

#include "app/app-settings-ui/CYCloudLoginRedirect.h"
#include "foundation/ZNotificationCenter.h"
#include "foundation/ZStringUTF8.h"
#include "tests/scenes/SceneTestSupport.h"

namespace scenes_test {
namespace {

ZSmartPtr<ZArray> urls(const std::string& address) {
  const ZSmartPtr<ZURL> url = ZURL::createWithString(zString(address).get());
  return url ? ZArray::createWithObject(url.get()) : ZArray::create();
}

class RequestTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    m_scene = connect();
    ASSERT_TRUE(m_scene);
    activate(m_scene);
  }
  bool alertUp() {
    return m_driver.runUntil([&] { return m_driver.alert().has_value(); }, 2);
  }

  CYScene* m_scene = nullptr;
};

struct LinkFailure {
  const char* url;
  const char* message;
};

class LinkFailureTest : public RequestTest, public testing::WithParamInterface<LinkFailure> {};

TEST_P(LinkFailureTest, EndsInOneURLErrorWithItsReasonAndNothingPending) {
  m_scene->sceneOpenURLs(urls(GetParam().url).get());
  ASSERT_TRUE(alertUp()) << GetParam().url;
  EXPECT_EQ(m_driver.alert()->title, "URL Error");
  EXPECT_EQ(m_driver.alert()->message, GetParam().message);
  EXPECT_EQ(m_driver.alert()->actions, (std::vector<std::string>{"OK"}));
  EXPECT_FALSE(m_scene->pendingOpenURL());
  EXPECT_FALSE(m_scene->dispatcher()->hasActiveConnection());
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkFailureTest,
    testing::Values(LinkFailure{"http://example.com/desk", "URL http://example.com/desk cannot be opened"},
                    LinkFailure{"VNC://127.0.0.1", "URL VNC://127.0.0.1 cannot be opened"},
                    LinkFailure{"vnc://stored", "You have to specify 'byName' parameter"},
                    LinkFailure{"vnc://STORED?name=office", "You have to specify 'byName' parameter"},
                    LinkFailure{"calyra://stored?byName=nobody", "The computer 'nobody' not found"},
                    LinkFailure{"calyra://somehost", "URL must contain 'type' parameter"}));

TEST_F(RequestTest, AOneOffLinkAsksBeforeConnectingAndCancelStartsNothing) {
  m_scene->sceneOpenURLs(urls("vnc://127.0.0.1:5999").get());
  ASSERT_TRUE(alertUp());
  EXPECT_EQ(m_driver.alert()->title, "Open Link");
  EXPECT_EQ(m_driver.alert()->message, "Connect to 127.0.0.1:5999?");
  EXPECT_EQ(m_driver.alert()->actions, (std::vector<std::string>{"Cancel", "Connect"}));
  ASSERT_TRUE(m_driver.tapAlertAction("Cancel"));
  m_driver.advance(1);
  EXPECT_FALSE(m_driver.alert());
  EXPECT_FALSE(m_scene->dispatcher()->hasActiveConnection());
}

TEST_F(RequestTest, AOneOffLinkConnectsOnlyAfterConnectAndIsNeverSaved) {
  m_scene->sceneOpenURLs(urls("vnc://127.0.0.1:1").get());
  ASSERT_TRUE(alertUp());
  ASSERT_TRUE(m_driver.tapAlertAction("Connect"));
  ASSERT_TRUE(m_driver.runUntil(
      [&] { return m_driver.alert() && m_driver.alert()->message == "Connecting to 127.0.0.1:1..."; }));
  const ZSmartPtr<RFBServerSettings> copy = m_scene->dispatcher()->settingsCopy();
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->boolForKey(zString("settings.doNotSaveSettings").get()));
}

TEST_F(RequestTest, AGsauthRedirectOfAnySchemeStartsNoConnection) {
  for (const char* redirect : {"calyra://gsauth/#access_token=a", "https://GSAUTH/#state=x", "vnc://gsauth"}) {
    m_scene->sceneOpenURLs(urls(redirect).get());
    m_driver.advance(0.5);
    EXPECT_FALSE(m_driver.alert()) << redirect;
    EXPECT_FALSE(m_scene->pendingOpenURL()) << redirect;
    EXPECT_FALSE(m_scene->dispatcher()->hasActiveConnection()) << redirect;
  }
}

// Counts the redirects handed to the login screen.
class GotAuthCounter {
 public:
  GotAuthCounter() {
    ZNotificationCenter::defaultCenter()->addObserverWithTargetSelector(
        this,
        [this](ZNotification* notification) {
          ++count;
          last = zCast<ZDictionary>(notification->object());
        },
        zString(kCYGSGotAuthNotification).get(), nullptr);
  }
  ~GotAuthCounter() {
    ZNotificationCenter::defaultCenter()->removeObserverWithTargetSelector(
        this, zString(kCYGSGotAuthNotification).get(), nullptr);
  }
  int count = 0;
  ZSmartPtr<ZDictionary> last;
};

TEST_F(RequestTest, ALoginRedirectIsHandedOnOnlyWhenItAnswersThePendingLogin) {
  GotAuthCounter got;
  CYCloudLoginRedirect::cancel();
  m_scene->sceneOpenURLs(urls("calyra://gsauth/#access_token=forged&state=abc").get());
  EXPECT_EQ(got.count, 0) << "no login is pending";

  const std::string state = CYCloudLoginRedirect::begin();
  ASSERT_EQ(state.size(), 32u);
  for (const std::string& fragment : {std::string("access_token=forged"), std::string("access_token=forged&state=abc"),
                                      "access_token=forged&state=" + state.substr(0, 31)}) {
    m_scene->sceneOpenURLs(urls("calyra://gsauth/#" + fragment).get());
    EXPECT_EQ(got.count, 0) << fragment;
  }
  EXPECT_TRUE(CYCloudLoginRedirect::isPending()) << "a wrong answer leaves the login pending";

  m_scene->sceneOpenURLs(urls("calyra://gsauth/#access_token=real&state=" + state).get());
  ASSERT_EQ(got.count, 1);
  ASSERT_TRUE(got.last);
  EXPECT_EQ(text(zCast<ZString>(got.last->objectForKey(zString("access_token").get())).get()), "real");
  m_scene->sceneOpenURLs(urls("calyra://gsauth/#access_token=again&state=" + state).get());
  EXPECT_EQ(got.count, 1) << "a second copy of the answer is not taken";
}

TEST_F(RequestTest, AnUnknownUIDEndsInCannotFind) {
  const ZSmartPtr<UIApplicationShortcutItem> item = UIApplicationShortcutItem::create(
      zString(kCYShortcutItemType).get(), zString("gone").get(), nullptr, kUIApplicationShortcutIconTypePlay,
      ZDictionary::createWithObjectForKey(zString("NO-SUCH-UID").get(), zString(kCYShortcutItemUIDKey).get()).get());
  bool handled = false;
  m_host->performShortcutItem(windowScene(0), item.get(), [&](bool done) { handled = done; });
  EXPECT_TRUE(handled);
  background(m_scene);
  activate(m_scene);
  ASSERT_TRUE(alertUp());
  EXPECT_EQ(m_driver.alert()->title, "Error");
  EXPECT_EQ(m_driver.alert()->message, "Cannot find the specified computer or connection");
  EXPECT_EQ(m_driver.alert()->styles, (std::vector<UIAlertActionStyle>{kUIAlertActionStyleCancel}));
  EXPECT_FALSE(m_scene->pendingServerUID());
}

ZSmartPtr<UIApplicationShortcutItem> shortcutFor(const char* uid) {
  return UIApplicationShortcutItem::create(
      zString(kCYShortcutItemType).get(), zString(uid).get(), nullptr, kUIApplicationShortcutIconTypePlay,
      ZDictionary::createWithObjectForKey(zString(uid).get(), zString(kCYShortcutItemUIDKey).get()).get());
}

TEST_F(RequestTest, AQuickActionConnectsAtTheNextActivationWithoutAsking) {
  store("FIRST", "first", "127.0.0.1", 1);
  store("DESK", "desk", "127.0.0.2", 1);
  m_host->performShortcutItem(windowScene(0), shortcutFor("FIRST").get(), nullptr);
  // A newer one replaces the one not started yet.
  m_host->performShortcutItem(windowScene(0), shortcutFor("DESK").get(), nullptr);
  EXPECT_EQ(text(m_scene->pendingServerUID().get()), "DESK");
  background(m_scene);
  activate(m_scene);
  ASSERT_TRUE(m_driver.runUntil([&] { return m_driver.alert() && m_driver.alert()->title == "desk"; }));
  EXPECT_EQ(m_driver.alert()->message, "Connecting to 127.0.0.2:1...");
  EXPECT_FALSE(m_scene->pendingServerUID());
}

ZSmartPtr<NSUserActivity> searchResult(const char* uid) {
  ZSmartPtr<NSUserActivity> activity = NSUserActivity::create(zString(kCYSearchableItemActionType).get());
  activity->setUserInfo(
      ZDictionary::createWithObjectForKey(zString(uid).get(), zString(kCYSearchableItemActivityIdentifier).get())
          .get());
  return activity;
}

TEST_F(RequestTest, ASearchResultWhileActiveConnectsAtOnce) {
  store("DESK", "desk", "127.0.0.2", 1);
  EXPECT_TRUE(m_scene->sceneContinueUserActivity(searchResult("DESK").get()));
  ASSERT_TRUE(m_driver.runUntil([&] { return m_driver.alert() && m_driver.alert()->title == "desk"; }));
  EXPECT_TRUE(m_scene->dispatcher()->hasActiveConnection());
}

TEST_F(RequestTest, AnotherActivityTypeIsNotTakenAndChangesNothing) {
  store("DESK", "desk", "127.0.0.2", 1);
  ZSmartPtr<NSUserActivity> activity = NSUserActivity::create(zString("com.example.other").get());
  activity->setUserInfo(
      ZDictionary::createWithObjectForKey(zString("DESK").get(), zString(kCYSearchableItemActivityIdentifier).get())
          .get());
  EXPECT_FALSE(m_scene->sceneContinueUserActivity(activity.get()));
  EXPECT_FALSE(m_scene->pendingServerUID());
  m_driver.advance(0.5);
  EXPECT_FALSE(m_driver.alert());
}

TEST_F(RequestTest, ACloudUIDWithoutACloudAccountIsNotAvailable) {
  ASSERT_TRUE(cloudScanner());
  cloudScanner()->setAccountInUse(false);
  m_host->performShortcutItem(windowScene(0), shortcutFor("0123456789 VNC").get(), nullptr);
  background(m_scene);
  activate(m_scene);
  ASSERT_TRUE(alertUp());
  EXPECT_EQ(m_driver.alert()->title, "Error");
  EXPECT_EQ(m_driver.alert()->message,
            "The computer you're trying to connect is not avaiable now. Please check your Calyra Cloud connection "
            "settings.");
  EXPECT_FALSE(m_scene->pendingServerUID());
}

TEST_F(RequestTest, ACloudUIDWaitsWhileTheAccountGetsReadyAndGoesOnOnceItsListHasLoaded) {
  ASSERT_TRUE(cloudScanner());
  cloudScanner()->setAccountInUse(true);
  m_host->performShortcutItem(windowScene(0), shortcutFor("0123456789 VNC").get(), nullptr);
  for (int activation = 0; activation < 2; ++activation) {
    background(m_scene);
    activate(m_scene);
    m_driver.advance(0.5);
    EXPECT_FALSE(m_driver.alert()) << "activation " << activation;
    EXPECT_EQ(text(m_scene->pendingServerUID().get()), "0123456789 VNC") << "activation " << activation;
  }
  cloudScanner()->fireServers(false, nullptr);
  m_driver.advance(0.5);
  EXPECT_TRUE(m_scene->pendingServerUID()) << "an incomplete list starts nothing";
  // The loaded list has no such computer.
  cloudScanner()->fireServers(true, nullptr);
  ASSERT_TRUE(alertUp());
  EXPECT_EQ(m_driver.alert()->message, "Cannot find the specified computer or connection");
  EXPECT_FALSE(m_scene->pendingServerUID());
}

}  // namespace
}  // namespace scenes_test
