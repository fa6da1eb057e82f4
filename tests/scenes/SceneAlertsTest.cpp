// Each activation: the master password across windows, What's New once per
// version, push messages, the rating prompt on the virtual clock, and the
// server list's cloud storage and cloud keychain alerts.

#include <gtest/gtest.h>

#include "app/launch/CYAppRater.h"
#include "app/launch/CYWebViewController.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZUserDefaults.h"
#include "platform/UIKit/UINavigationController.h"
#include "tests/scenes/SceneTestSupport.h"

namespace scenes_test {
namespace {

// --- The master password

TEST_F(SceneTest, TwoWindowsAskForThePasscodeOnceAndOneAnswerUnlocksBoth) {
  protect();
  CYScene* first = connect();
  CYScene* second = connect();
  EXPECT_TRUE(first->isScreenLocked());
  EXPECT_TRUE(second->isScreenLocked());
  activate(first);
  activate(second);
  m_driver.advance(1);
  EXPECT_EQ(m_probe->prompts, 1);
  EXPECT_FALSE(first->isScreenLocked());
  EXPECT_FALSE(second->isScreenLocked());

  // Both to the background and back, past the grace time: asked once again.
  background(first);
  background(second);
  EXPECT_TRUE(first->isScreenLocked());
  EXPECT_TRUE(second->isScreenLocked());
  m_driver.advance(2);
  activate(first);
  activate(second);
  m_driver.advance(1);
  EXPECT_EQ(m_probe->prompts, 2);
  EXPECT_FALSE(first->isScreenLocked());
  EXPECT_FALSE(second->isScreenLocked());
}

TEST_F(SceneTest, AWrongPasscodeKeepsTheLockAndATapAsksAgain) {
  protect();
  CYScene* scene = connect();
  m_probe->authenticates = false;
  activate(scene);
  m_driver.advance(1);
  EXPECT_EQ(m_probe->prompts, 1);
  EXPECT_TRUE(scene->isScreenLocked());
  m_driver.advance(5);
  EXPECT_EQ(m_probe->prompts, 1) << "nothing asks again by itself";
  m_probe->authenticates = true;
  scene->lockScreenView()->touchEnded();
  m_driver.pump();
  EXPECT_EQ(m_probe->prompts, 2);
  EXPECT_FALSE(scene->isScreenLocked());
}

TEST_F(SceneTest, AnInactiveSceneContinuesAtItsNextActivationAfterTheAnswer) {
  protect();
  CYScene* active = connect();
  CYScene* waiting = connect();
  activate(active);
  m_driver.advance(1);
  EXPECT_FALSE(active->isMasterPasswordRequired());
  EXPECT_FALSE(waiting->isMasterPasswordRequired()) << "the answer counts for every scene";
  EXPECT_TRUE(waiting->isScreenLocked()) << "an inactive scene is uncovered only when it becomes active";
  activate(waiting);
  EXPECT_FALSE(waiting->isScreenLocked());
  EXPECT_EQ(m_probe->prompts, 1);
}

TEST_F(SceneTest, AnUnprotectedApplicationIsNeverLocked) {
  CYScene* scene = connect();
  EXPECT_FALSE(scene->isScreenLocked());
  activate(scene);
  background(scene);
  EXPECT_FALSE(scene->isScreenLocked());
  EXPECT_EQ(m_probe->prompts, 0);
}

// --- What's New

TEST_F(SceneTest, WhatsNewIsShownOncePerVersion) {
  setWhatsNewShown(false);
  CYScene* scene = connect();
  activate(scene);
  ASSERT_TRUE(m_driver.runUntil([&] { return m_driver.presentedStack().size() == 2; }, 2));
  auto* navigation = zCastBorrowed<UINavigationController>(m_driver.presentedStack().back());
  ASSERT_TRUE(navigation);
  ASSERT_TRUE(m_driver.runUntil([&] { return !navigation->isBeingPresented(); }, 2));
  auto* page = zCastBorrowed<CYWebViewController>(navigation->topViewController());
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->isModal());
  EXPECT_EQ(text(page->title()), "What's New");
  EXPECT_EQ(navigation->modalPresentationStyle(), kUIModalPresentationFormSheet);
  EXPECT_EQ(text(page->URL()->absoluteString().get()), "https://calyra.invalid/whatsnew?version=7.1");
  ASSERT_TRUE(m_driver.tapBarButton("Done"));
  ASSERT_TRUE(m_driver.runUntil([&] { return m_driver.presentedStack().size() == 1; }, 2));
  EXPECT_EQ(
      text(zCast<ZString>(ZUserDefaults::shared()->objectForKey(zString(kCYWhatsNewVersionShownKey).get())).get()),
      kVersion);
  background(scene);
  activate(scene);
  m_driver.advance(1);
  EXPECT_EQ(m_driver.presentedStack().size(), 1u) << "not again for this version";
}

TEST_F(SceneTest, AnotherVersionShowsWhatsNewAgain) {
  ZUserDefaults::shared()->setObjectForKey(zString("7.0").get(), zString(kCYWhatsNewVersionShownKey).get());
  CYScene* scene = connect();
  activate(scene);
  EXPECT_TRUE(m_driver.runUntil([&] { return m_driver.presentedStack().size() == 2; }, 2));
}

TEST_F(SceneTest, ALinkThatComesWhileWhatsNewIsUpIsAskedAboutOverIt) {
  setWhatsNewShown(false);
  CYScene* scene = connect();
  activate(scene);
  ASSERT_TRUE(m_driver.runUntil(
      [&] { return m_driver.presentedStack().size() == 2 && !m_driver.presentedStack().back()->isBeingPresented(); },
      2));
  scene->sceneOpenURLs(
      ZArray::createWithObject(ZURL::createWithString(zString("vnc://127.0.0.1:5999").get()).get()).get());
  ASSERT_TRUE(m_driver.runUntil([&] { return m_driver.alert().has_value(); }, 2)) << "the link was lost";
  EXPECT_EQ(m_driver.alert()->message, "Connect to 127.0.0.1:5999?");
}

// --- Push messages

ZSmartPtr<ZDictionary> pushWithAlert(const char* message) {
  const ZSmartPtr<ZDictionary> aps =
      ZDictionary::createWithObjectForKey(zString(message).get(), zString("alert").get());
  return ZDictionary::createWithObjectForKey(aps.get(), zString("aps").get());
}

TEST_F(SceneTest, APushMessageWithoutAConnectionIsShownAtOnce) {
  CYScene* scene = connect();
  activate(scene);
  m_delegate->didReceiveRemoteNotification(UIApplication::sharedApplication(), pushWithAlert("Hello").get());
  ASSERT_TRUE(m_driver.runUntil([&] { return m_driver.alert().has_value(); }, 2));
  EXPECT_EQ(m_driver.alert()->title, "Calyra");
  EXPECT_EQ(m_driver.alert()->message, "Hello");
  EXPECT_EQ(m_driver.alert()->actions, (std::vector<std::string>{"Cancel"}));
}

TEST_F(SceneTest, APushWithoutApsShowsNothingAndClearsTheBadge) {
  CYScene* scene = connect();
  activate(scene);
  UIApplication::sharedApplication()->setApplicationIconBadgeNumber(3);
  m_delegate->didReceiveRemoteNotification(
      UIApplication::sharedApplication(),
      ZDictionary::createWithObjectForKey(zString("x").get(), zString("other").get()).get());
  m_driver.advance(1);
  EXPECT_FALSE(m_driver.alert());
  EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 0);
}

TEST_F(SceneTest, APushThatCameWhileInactiveIsShownAtTheNextActivation) {
  CYScene* scene = connect();
  m_delegate->didReceiveRemoteNotification(UIApplication::sharedApplication(), pushWithAlert("Later").get());
  activate(scene);
  ASSERT_TRUE(m_driver.runUntil([&] { return m_driver.alert().has_value(); }, 2));
  EXPECT_EQ(m_driver.alert()->message, "Later");
}

// --- The rating prompt

class RatingTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ZUserDefaults::shared()->setObjectForKey(zString("https://store.calyra.invalid/rate").get(),
                                             zString(CYAppRater::kStorePageKey).get());
    m_scene = connect();
  }
  // Hours pass at once: nothing else is due meanwhile.
  void pass(double seconds) {
    m_driver.clock()->advance(seconds);
    m_driver.pump();
  }
  // A stretch of use of that many seconds, then a quiet activation.
  void use(double seconds) {
    activate(m_scene);
    pass(seconds);
    background(m_scene);
    activate(m_scene);
    m_driver.pump();
  }
  bool prompted() {
    return m_driver.runUntil([&] { return m_driver.alert() && m_driver.alert()->title == "One Small Thing"; }, 1, 0);
  }

  CYScene* m_scene = nullptr;
};

TEST_F(RatingTest, ExactlyTwoHoursDoesNotPromptOneSecondMoreDoes) {
  use(7200);
  EXPECT_FALSE(prompted());
  background(m_scene);
  use(1);
  ASSERT_TRUE(prompted());
  EXPECT_EQ(m_driver.alert()->message,
            "Calyra development is driven by your feedback. If you have a second, please rate us on AppStore.");
  EXPECT_EQ(m_driver.alert()->actions, (std::vector<std::string>{"I will rate!", "Not now", "Never ask me again"}));
  ASSERT_TRUE(m_driver.tapAlertAction("I will rate!"));
  m_driver.advance(1);
  EXPECT_EQ(m_driver.openedURLs(), (std::vector<std::string>{"https://store.calyra.invalid/rate"}));
  background(m_scene);
  use(8000);
  EXPECT_FALSE(prompted()) << "never again after rating";
}

TEST_F(RatingTest, NotNowStartsTheCountAgain) {
  use(7300);
  ASSERT_TRUE(prompted());
  ASSERT_TRUE(m_driver.tapAlertAction("Not now"));
  m_driver.advance(1);
  background(m_scene);
  use(7000);
  EXPECT_FALSE(prompted());
  background(m_scene);
  use(300);
  EXPECT_TRUE(prompted());
}

TEST_F(RatingTest, TwoActiveWindowsCountTheTimeOnce) {
  CYScene* other = connect();
  activate(m_scene);
  activate(other);
  pass(4000);
  background(other);
  pass(3000);
  background(m_scene);
  activate(m_scene);
  EXPECT_FALSE(prompted()) << "7000 s of use, not 11000";
}

TEST_F(RatingTest, AWindowThatWasNeverActiveAddsNoTimeWhenItLeaves) {
  CYScene* other = connect();
  activate(m_scene);
  pass(4000);
  background(m_scene);
  pass(4000);
  // Never active, so it ends no stretch of use.
  background(other);
  activate(m_scene);
  EXPECT_FALSE(prompted()) << "4000 s of use, not 8000";
}

TEST_F(RatingTest, WithoutAStorePageThereIsNoPrompt) {
  ZUserDefaults::shared()->removeObjectForKey(zString(CYAppRater::kStorePageKey).get());
  use(8000);
  EXPECT_FALSE(prompted());
}

// --- The server list's alerts

TEST_F(SceneTest, ACloudStorageErrorShowsTheStoragesOwnMessage) {
  connect();
  serverList()->m_storageError.fire(serverList(), -1, zString("the disk is full").get());
  ASSERT_TRUE(m_driver.runUntil([&] { return m_driver.alert().has_value(); }, 2));
  EXPECT_EQ(m_driver.alert()->title, "Error");
  EXPECT_EQ(m_driver.alert()->message, "There is a problem with cloud sync: the disk is full");
  EXPECT_EQ(m_driver.alert()->actions, (std::vector<std::string>{"Close"}));
  EXPECT_EQ(m_driver.alert()->styles, (std::vector<UIAlertActionStyle>{kUIAlertActionStyleCancel}));
}

// A cloud keychain in the state the test gives it.
class KeychainInState final : public ZObject, public MKeychainCloud {
 public:
  static constexpr char kClassName[] = "KeychainInState";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<KeychainInState, ZObject, MKeychainCloud>(this, name); }
  explicit KeychainInState(int32_t state) : m_state(state) {}
  int32_t attachStorage(ZCloudFileStorage*, const ZString*) override { return 0; }
  int32_t state() override { return m_state; }
  bool hasPassword() override { return false; }
  int32_t setPassword(const ZString*, uint32_t) override { return 0; }
  bool checkPassword(const ZString*) override { return false; }
  int32_t changePassword(const ZString*) override { return 0; }
  int32_t removeCloudFiles() override { return 0; }
  int64_t itemCount() override { return -1; }

 private:
  const int32_t m_state;
};

struct KeychainCase {
  int32_t state;
  const char* message;  // null: no alert
};

class KeychainStateTest : public SceneTest, public testing::WithParamInterface<KeychainCase> {};

TEST_P(KeychainStateTest, StatesFiveAndSevenSwitchTheCloudKeychainOffAndSaySo) {
  connect();
  ASSERT_TRUE(serverList()->cloudKeychain());
  serverList()->setCloudKeychainPassword(zString("sync password").get(), false);
  const bool hadPassword = serverList()->cloudKeychainPassword() != nullptr;
  const ZSmartPtr<KeychainInState> keychain(new KeychainInState(GetParam().state));
  serverList()->cloudKeychain()->m_stateChangedListeners.fire(keychain.get());
  if (!GetParam().message) {
    m_driver.advance(1);
    EXPECT_FALSE(m_driver.alert());
    EXPECT_EQ(serverList()->cloudKeychainPassword() != nullptr, hadPassword);
    return;
  }
  ASSERT_TRUE(m_driver.runUntil([&] { return m_driver.alert().has_value(); }, 2));
  EXPECT_EQ(m_driver.alert()->title, "Error");
  EXPECT_EQ(m_driver.alert()->message, GetParam().message);
  EXPECT_EQ(m_driver.alert()->actions, (std::vector<std::string>{"OK"}));
  EXPECT_FALSE(serverList()->cloudKeychainPassword()) << "the cloud keychain stays on";
}

INSTANTIATE_TEST_SUITE_P(
    States, KeychainStateTest,
    testing::Values(KeychainCase{kZKeychainCloudStateWrongPassword,
                                 "Calyra cloud keychain password was changed externally. Please go to Calyra settings "
                                 "and reenable cloud keychain sync."},
                    KeychainCase{kZKeychainCloudStateNewerVersion,
                                 "You're using newer version of Calyra cloud keychain on the other device(s). Please "
                                 "upgrade Calyra on this device."},
                    KeychainCase{kZKeychainCloudStateActive, nullptr},
                    KeychainCase{kZKeychainCloudStatePasswordNeeded, nullptr}));

}  // namespace
}  // namespace scenes_test
