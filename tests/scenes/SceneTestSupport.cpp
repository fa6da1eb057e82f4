#include "tests/scenes/SceneTestSupport.h"

#include "app/launch/CYAppRater.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZUserDefaults.h"
#include "platform/UIKit/UIApplication.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/FakeScanners.h"

namespace scenes_test {

int32_t PasscodeProbe::readItem(const ZString*, const ZString*, bool allowUserInterface, const ZString*) {
  if (!allowUserInterface) return kCYKeychainStatusInteractionNotAllowed;
  ++prompts;
  return authenticates ? kCYKeychainStatusSuccess : kCYKeychainStatusItemNotFound;
}

namespace {

ZUserDefaults* defaults() { return ZUserDefaults::shared().get(); }

void forget(const char* key) { defaults()->removeObjectForKey(zString(key).get()); }

}  // namespace

void SceneTest::SetUp() {
  for (const char* key : {CYAppRater::kTotalWorkTimeKey, CYAppRater::kNeverAskKey, CYAppRater::kStorePageKey,
                          kCYConnectHistoryDefaultsKey})
    forget(key);
  setWhatsNewShown(true);
  // The cloud account's list as the test fires it.
  test_doubles::FakeCloudScanner::install();
  launch_test::TestServerList::s_session =
      ZSmartPtr<launch_test::RecordingSession>(new launch_test::RecordingSession());
  m_probe = ZSmartPtr<PasscodeProbe>(new PasscodeProbe());
  m_store = ZAppSettingsXDG::create(defaults(), ZClassFactory::create().get());
  m_settings =
      CYAppSettings::create(m_store.get(), defaults(), test_doubles::FakeKeychain::create().get(), m_probe.get());
  m_settings->setPasscodeLock(false);
  m_settings->setMasterPasswordSeconds(0);
  CYAppSettings::appSettings()->setIsLockScreenByDefault(false);
  CYAppSettings::appSettings()->setIsAutoreconnect(false);
  m_delegate = CYAppDelegate::create(CYAppBundle{kZBundleIdentifier, kVersion}, launch_test::testRegistry().get(),
                                     m_settings.get());
  UIApplication::sharedApplication()->setDelegate(m_delegate.get());
  ASSERT_EQ(m_delegate->startUp(UIApplication::sharedApplication()), kZResultOK);
  m_host = std::make_unique<UISceneHost>();
  m_driver.pump();
}

void SceneTest::TearDown() {
  m_driver.advance(1);
  m_driver.observe(nullptr);
  m_host.reset();
  m_driver.pump();
  m_settings->setPasscodeLock(false);
  UIApplication::sharedApplication()->setDelegate(nullptr);
  m_delegate = nullptr;
  launch_test::TestServerList::s_session = nullptr;
  test_doubles::FakeCloudScanner::reset();
}

CYScene* SceneTest::connect(NSUserActivity* activity) {
  const ZSmartPtr<UIWindowScene> windowScene = m_host->connect(activity);
  if (!windowScene) return nullptr;
  CYScene* scene = sceneOf(windowScene.get());
  if (scene) m_driver.observe(scene->window());
  m_driver.pump();
  return scene;
}

CYScene* SceneTest::sceneOf(UIWindowScene* windowScene) {
  auto* delegate = windowScene ? zCastBorrowed<CYScene13>(windowScene->delegate()) : nullptr;
  return delegate ? delegate->scene() : nullptr;
}

UIWindowScene* SceneTest::windowSceneOf(CYScene* scene) const {
  for (const ZSmartPtr<UIWindowScene>& windowScene : m_host->scenes()) {
    if (sceneOf(windowScene.get()) == scene) return windowScene.get();
  }
  return nullptr;
}

void SceneTest::activate(CYScene* scene) {
  m_host->activate(windowSceneOf(scene));
  m_driver.observe(scene->window());
  m_driver.pump();
}

void SceneTest::background(CYScene* scene) {
  m_host->background(windowSceneOf(scene));
  m_driver.pump();
}

void SceneTest::protect() { m_settings->setPasscodeLock(true); }

void SceneTest::setWhatsNewShown(bool shown) {
  if (shown) {
    defaults()->setObjectForKey(zString(kVersion).get(), zString(kCYWhatsNewVersionShownKey).get());
  } else {
    forget(kCYWhatsNewVersionShownKey);
  }
}

ZSmartPtr<RFBServerSettings> SceneTest::store(const char* uid, const char* name, const char* host, int64_t port) {
  ZSmartPtr<RFBServerSettings> record =
      RFBServerSettings::createWithType(zString(RFBServerSettings::kConnectionTypeVNC).get(), zString(name).get(),
                                        zString(host).get(), serverList()->scannerKeychain());
  record->setPort(static_cast<int32_t>(port));
  record->setServerUid(zString(uid).get());
  serverList()->addOrUpdateServer(record.get(), false, nullptr);
  return record;
}

}  // namespace scenes_test
