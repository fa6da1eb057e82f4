#pragma once
// What the scene tests share: the application started headless in a home
// folder of the test's own, with settings over a scripted passcode probe,
// and the scene host that connects windows and moves them through their
// life cycle, as the platform would.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app-settings/CYAppSettings.h"
#include "app/app-settings/CYPasscodeProbe.h"
#include "app/launch/CYAppDelegate.h"
#include "app/launch/CYScene.h"
#include "app/launch/CYScene13.h"
#include "platform/Foundation/ZAppSettingsXDG.h"
#include "platform/UIKit/UISceneHost.h"
#include "tests/launch/LaunchTestSupport.h"
#include "tests/support/FakeScanners.h"
#include "tests/support/UIDriver.h"

namespace scenes_test {

using launch_test::text;

// The system's passcode prompt: it counts the prompts and answers as told.
class PasscodeProbe final : public CYPasscodeProbe {
 public:
  int32_t readItem(const ZString*, const ZString*, bool allowUserInterface, const ZString*) override;
  bool addItem(const ZString*, const ZString*, const char*, uint64_t) override { return true; }
  void removeItem(const ZString*, const ZString*) override {}
  bool authenticates = true;
  int prompts = 0;
};

// The bundle version the tests' application is.
inline constexpr char kVersion[] = "7.1";

class SceneTest : public testing::Test {
 protected:
  explicit SceneTest(const UIHostSettings& host = UIHostSettings::pad()) : m_driver(host) {}
  void SetUp() override;
  void TearDown() override;

  // Connects a window (for the activity) and lets the driver read it.
  CYScene* connect(NSUserActivity* activity = nullptr);
  UIWindowScene* windowScene(size_t index) const { return m_host->scenes().at(index).get(); }
  static CYScene* sceneOf(UIWindowScene* windowScene);
  void activate(CYScene* scene);
  void background(CYScene* scene);
  UIWindowScene* windowSceneOf(CYScene* scene) const;
  // Protects the application with the passcode lock.
  void protect();
  // Marks What's New as seen for this version (or forgets it).
  static void setWhatsNewShown(bool shown);
  // A stored VNC computer.
  ZSmartPtr<RFBServerSettings> store(const char* uid, const char* name, const char* host, int64_t port);
  CYServerList* serverList() const { return m_delegate->serverList().get(); }
  test_doubles::FakeCloudScanner* cloudScanner() const {
    return zCastBorrowed<test_doubles::FakeCloudScanner>(serverList()->cloudScanner().get());
  }
  std::string screenshotsFolder() const { return (m_home.dataFolder() / "screenshots").string(); }

  UIDriver m_driver;
  launch_test::TestHome m_home;
  ZSmartPtr<PasscodeProbe> m_probe;
  ZSmartPtr<ZAppSettingsXDG> m_store;
  ZSmartPtr<CYAppSettings> m_settings;
  ZSmartPtr<CYAppDelegate> m_delegate;
  std::unique_ptr<UISceneHost> m_host;
};

}  // namespace scenes_test
