// The main road from the phone's list to a real server: a stored VNC
// computer on an Xvnc that the test starts on loopback (security None) is
// tapped in All Computers, the scene's connector hands it to the dispatcher,
// which puts up its "Connecting to" alert and logs in.

#include <gtest/gtest.h>

#include "app/app-settings/CYAppSettings.h"
#include "app/browser/CYListViewController.h"
#include "app/shell/CYConnector.h"
#include "app/shell/CYDispatcher.h"
#include "tests/browserphone/PhoneWorld.h"
#include "tests/support/DispatcherScene.h"
#include "tests/support/LogCapture.h"
#include "tests/support/XvncPeer.h"

namespace phone_test {
namespace {

TEST(MainRoad, ATapOnTheStoredComputersRowConnectsThroughTheConnectorAndLogsIn) {
  if (XvncPeer::program().empty()) GTEST_SKIP() << "Xvnc is not installed";
  XvncPeer peer;
  ASSERT_TRUE(peer.start());
  CYAppSettings::appSettings()->setIsLockScreenByDefault(false);
  CYAppSettings::appSettings()->setIsAutoreconnect(false);
  PhoneWorld world;
  ZSmartPtr<RFBServerSettings> record = world.store("XVNC", "desk", "127.0.0.1");
  record->setPort(static_cast<int32_t>(peer.port()));
  world.list()->addOrUpdateServer(record.get(), true, nullptr);
  world.driver().pump();

  const ZSmartPtr<TestScene> scene(new TestScene());
  const ZSmartPtr<CYDispatcher> dispatcher = CYDispatcher::create(world.list(), scene.get());
  const ZSmartPtr<CYConnector> connector = CYConnector::create(dispatcher.get(), scene.get());
  const ZSmartPtr<CYListViewController> list =
      CYListViewController::create(world.viewOf(world.group(0)), world.model());
  list->setDelegate(connector.get());
  const ZSmartPtr<UINavigationController> navigation = UINavigationController::createWithRootViewController(list.get());
  scene->setMainController(navigation.get());
  world.driver().show(navigation.get());

  LogCapture log;
  ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 1);
  ASSERT_TRUE(list->tableView()->tapRow({0, 0}));
  const std::string connecting = "Connecting to 127.0.0.1:" + std::to_string(peer.port()) + "...";
  UIDriver& driver = world.driver();
  ASSERT_TRUE(driver.runUntil([&] { return driver.alert() && driver.alert()->message == connecting; }))
      << testing::PrintToString(driver.presentedClasses());
  EXPECT_EQ(driver.alert()->title, "desk");
  ASSERT_TRUE(driver.runUntil([&] { return log.text().find("connection state 14.") != std::string::npos; }, 30, 30))
      << log.text();
  EXPECT_TRUE(dispatcher->hasActiveConnection());
  EXPECT_EQ(text(dispatcher->settingsCopy()->serverUid().get()), "XVNC");
  dispatcher->stopViewerAnimated(false);
  driver.advance(1);
}

}  // namespace
}  // namespace phone_test
