// Windows: each scene's root over the one server list, the root screen by
// idiom, the life cycle in the platform's order, and the activity a new
// window is opened for.

#include <gtest/gtest.h>

#include "app/browser/CYiPadController.h"
#include "app/browser/CYiPhoneController.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "tests/scenes/SceneTestSupport.h"
#include "tests/support/LogCapture.h"

namespace scenes_test {
namespace {

TEST_F(SceneTest, TwoWindowsHaveTheirOwnDispatcherAndListModelOverTheOneServerList) {
  CYScene* first = connect();
  CYScene* second = connect();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->dispatcher(), second->dispatcher());
  EXPECT_NE(first->serverListView(), second->serverListView());
  EXPECT_EQ(first->dispatcher()->serverList().get(), serverList());
  EXPECT_EQ(second->serverListView()->serverList().get(), serverList());
  EXPECT_NE(first->window(), second->window());
  EXPECT_EQ(first->window()->rootViewController(), first->mainController().get());
  auto* root = zCastBorrowed<MCYRootController>(first->rootController());
  ASSERT_TRUE(root);
  EXPECT_EQ(root->dispatcher(), first->dispatcher());
  EXPECT_EQ(root->serverListView(), first->serverListView());
  EXPECT_TRUE(second->window()->isKeyWindow()) << "the newest window is made key";
}

TEST_F(SceneTest, TheListModelTakesTheSortModeOfTheSettings) {
  m_settings->setServerListSortMode(2);
  CYScene* scene = connect();
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->serverListView()->sortMode(), 2);
  EXPECT_FALSE(scene->serverListView()->isDescending());
}

struct IdiomCase {
  UIHostSettings host;
  const char* rootClass;
};

class SceneIdiomTest : public SceneTest, public testing::WithParamInterface<IdiomCase> {
 protected:
  SceneIdiomTest() : SceneTest(GetParam().host) {}
};

TEST_P(SceneIdiomTest, TheRootScreenFollowsTheIdiomOnly) {
  CYScene* scene = connect();
  ASSERT_TRUE(scene);
  EXPECT_STREQ(scene->rootController()->className(), GetParam().rootClass);
}

UIHostSettings narrowPad() {
  UIHostSettings host = UIHostSettings::pad();
  // A narrow split-screen window of a tablet is still a tablet.
  host.screenBounds = {0, 0, 320, 768};
  return host;
}

INSTANTIATE_TEST_SUITE_P(Idioms, SceneIdiomTest,
                         testing::Values(IdiomCase{UIHostSettings::pad(), CYiPadController::kClassName},
                                         IdiomCase{narrowPad(), CYiPadController::kClassName},
                                         IdiomCase{UIHostSettings::phone(), CYiPhoneController::kClassName}));

TEST_F(SceneTest, TheLifeCycleReachesTheSceneInThePlatformsOrder) {
  LogCapture log;
  CYScene* scene = connect();
  ASSERT_TRUE(scene);
  activate(scene);
  background(scene);
  activate(scene);
  m_host->disconnect(windowScene(0));
  const std::string lines = log.text();
  // The delegate's own lines: each names the scene after the step.
  const std::vector<std::string> order = {
      "willConnectToSession begin", "willConnectToSession end: ", "sceneWillEnterForeground: ", "sceneDidBecomeActive ",
      "sceneWillResignActive ",     "sceneDidEnterBackground ",   "sceneWillEnterForeground: ", "sceneDidBecomeActive ",
      "sceneWillResignActive ",     "sceneDidEnterBackground ",   "sceneDidDisconnect "};
  size_t at = 0;
  for (const std::string& step : order) {
    const size_t found = lines.find(step, at);
    ASSERT_NE(found, std::string::npos) << step << " after offset " << at << " in\n" << lines;
    at = found + 1;
  }
}

TEST_F(SceneTest, AppearTimeIsSetOnlyWhileActive) {
  CYScene* scene = connect();
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->appearTS(), -1.0);
  m_driver.advance(5);
  activate(scene);
  EXPECT_GE(scene->appearTS(), 5.0);
  m_host->deactivate(windowScene(0));
  EXPECT_EQ(scene->appearTS(), -1.0);
  activate(scene);
  background(scene);
  EXPECT_EQ(scene->appearTS(), -1.0);
}

ZSmartPtr<NSUserActivity> openActivity(const char* uid, int64_t options) {
  ZSmartPtr<NSUserActivity> activity = NSUserActivity::create(zString(cyOpenConnectionActivityType()).get());
  ZSmartPtr<ZMutableDictionary> info = ZMutableDictionary::create();
  if (uid) info->setObjectForKey(zString(uid).get(), zString(kCYActivityUIDKey).get());
  info->setObjectForKey(ZNumber::numberWithLongLong(options).get(), zString(kCYActivityOptionsKey).get());
  activity->setUserInfo(info.get());
  return activity;
}

TEST_F(SceneTest, ANewWindowsActivityNamesItsPendingComputerAndOptions) {
  CYScene* scene = connect(openActivity("DESK", 0x20000).get());
  ASSERT_TRUE(scene);
  EXPECT_EQ(text(scene->pendingServerUID().get()), "DESK");
  EXPECT_EQ(scene->pendingServerOptions(), 0x20000u);
}

TEST_F(SceneTest, ANewWindowConnectsItsComputerAtItsFirstActivationWithoutAsking) {
  store("DESK", "desk", "127.0.0.2", 1);
  CYScene* scene = connect(openActivity("DESK", 0).get());
  ASSERT_TRUE(scene);
  activate(scene);
  ASSERT_TRUE(m_driver.runUntil([&] { return m_driver.alert().has_value(); }, 2));
  EXPECT_EQ(m_driver.alert()->title, "desk");
  EXPECT_EQ(m_driver.alert()->message, "Connecting to 127.0.0.2:1...");
  EXPECT_FALSE(scene->pendingServerUID());
}

TEST_F(SceneTest, AnActivityWithoutAUIDLeavesNothingPending) {
  CYScene* scene = connect(openActivity(nullptr, 0x20000).get());
  ASSERT_TRUE(scene);
  EXPECT_FALSE(scene->pendingServerUID());
  EXPECT_EQ(scene->pendingServerOptions(), 0u);
  CYScene* plain = connect();
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->pendingServerUID());
  EXPECT_EQ(plain->pendingServerOptions(), 0u);
}

TEST_F(SceneTest, ASceneActivationRequestConnectsAndActivatesAWindow) {
  m_host->installAsSceneActivator();
  int32_t failure = 0;
  UIApplication::sharedApplication()->requestSceneSessionActivation(nullptr, openActivity("DESK", 0).get(), nullptr,
                                                                    [&](int32_t error) { failure = error; });
  m_driver.pump();
  EXPECT_EQ(failure, 0);
  ASSERT_EQ(m_host->scenes().size(), 1u);
  EXPECT_EQ(windowScene(0)->activationState(), kUISceneActivationStateForegroundActive);
}

TEST_F(SceneTest, TheNewestActiveSceneIsTheOneActivatedLast) {
  CYScene* first = connect();
  CYScene* second = connect();
  activate(second);
  activate(first);
  EXPECT_EQ(sceneOf(m_host->newestActiveScene()), first);
  background(first);
  EXPECT_EQ(sceneOf(m_host->newestActiveScene()), second);
}

}  // namespace
}  // namespace scenes_test
