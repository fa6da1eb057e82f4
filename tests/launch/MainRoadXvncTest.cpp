// The main road with a real server: the application started headless, a
// stored VNC computer on an Xvnc that the test starts on loopback (security
// None), and a tap through the connector: the dispatcher's "Connecting to"
// alert, then the connection logged in.

#include <gtest/gtest.h>

#include "app/app-settings/CYAppSettings.h"
#include "app/shell/CYConnector.h"
#include "app/shell/CYDispatcher.h"
#include "tests/launch/ConnectorTestSupport.h"
#include "tests/launch/LaunchTestSupport.h"
#include "tests/support/XvncPeer.h"

namespace launch_test {
namespace {

TEST(MainRoad, ATapOnAStoredVNCComputerConnectsAndLogsIn) {
  if (XvncPeer::program().empty()) GTEST_SKIP() << "Xvnc is not installed";
  XvncPeer peer;
  ASSERT_TRUE(peer.start());
  UIDriver driver;
  TestHome home;
  CYAppSettings::appSettings()->setIsLockScreenByDefault(false);
  CYAppSettings::appSettings()->setIsAutoreconnect(false);
  const ZSmartPtr<CYAppDelegate> delegate =
      CYAppDelegate::create(CYAppBundle{kZBundleIdentifier, "7.1"}, testRegistry().get());
  ASSERT_EQ(delegate->startUp(UIApplication::sharedApplication()), kZResultOK);
  CYServerList* list = delegate->serverList().get();

  ZSmartPtr<RFBServerSettings> record =
      RFBServerSettings::createWithType(zString(RFBServerSettings::kConnectionTypeVNC).get(), zString("desk").get(),
                                        zString("127.0.0.1").get(), list->scannerKeychain());
  record->setPort(static_cast<int32_t>(peer.port()));
  record->setServerUid(zString("XVNC").get());
  list->addOrUpdateServer(record.get(), false, nullptr);

  const ZSmartPtr<TestScene> scene(new TestScene());
  const ZSmartPtr<UIViewController> listScreen = UIViewController::create();
  const ZSmartPtr<UINavigationController> navigation =
      UINavigationController::createWithRootViewController(listScreen.get());
  scene->setMainController(navigation.get());
  driver.show(navigation.get());
  const ZSmartPtr<CYDispatcher> dispatcher = CYDispatcher::create(list, scene.get());
  const ZSmartPtr<CYConnector> connector = CYConnector::create(dispatcher.get(), scene.get());

  LogCapture log;
  connector->serverScreenClicked(listScreen.get(), list->serverWithUID(zString("XVNC").get()).get());
  const std::string connecting = "Connecting to 127.0.0.1:" + std::to_string(peer.port()) + "...";
  ASSERT_TRUE(driver.runUntil([&] { return driver.alert() && driver.alert()->message == connecting; }))
      << testing::PrintToString(driver.presentedClasses());
  EXPECT_EQ(driver.alert()->title, "desk");
  ASSERT_TRUE(driver.runUntil([&] { return log.text().find("connection state 14.") != std::string::npos; }, 30, 30))
      << log.text();
  EXPECT_TRUE(dispatcher->hasActiveConnection());
  EXPECT_EQ(text(dispatcher->settingsCopy()->serverUid().get()), "XVNC");
  const ZSmartPtr<ZMutableArray> history = list->connectHistory();
  ASSERT_TRUE(history && history->count() == 1);
  EXPECT_EQ(text(history->objectAtIndexAs<ZString>(0).get()), "XVNC");
  dispatcher->stopViewerAnimated(false);
  driver.advance(1);
}

}  // namespace
}  // namespace launch_test
