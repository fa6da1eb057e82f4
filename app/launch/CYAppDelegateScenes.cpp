// The delegate's life-cycle entry points, the scene configuration, push
// registration with the pending notifications, the master-password timing
// and the cloud removal confirmation.

#include "app/discovery/CYNetScannerInet.h"
#include "app/launch/CYAppDelegate.h"
#include "foundation/ZClock.h"
#include "foundation/ZLogger.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UINotificationCenter.h"
#include "platform/UIKit/UIPerform.h"

namespace {

constexpr char kTag[] = "CYAppDelegate";
constexpr char kAskMasterPasswordSelector[] = "askMasterPassword";
constexpr double kMasterPasswordDelay = 0.3;

ZSmartPtr<ZString> localized(const char* text) { return ZString::localized(text, ""); }

int64_t monotonicMicroseconds() { return static_cast<int64_t>(ZRunLoop::mainLoop()->clock()->now() * 1e6); }

bool isText(const ZString* value, const char* text) { return value && zUTF8(value) == text; }

}  // namespace

// --- Life cycle: before scenes the one scene gets it, with scenes nothing.

ZSmartPtr<UISceneConfiguration> CYAppDelegate::configurationForConnectingSceneSession(UIApplication*,
                                                                                      UISceneSession* session,
                                                                                      const ZDictionary* options) {
  zLog(kTag, nullptr, 2, "new %Z, %Z", session, options);
  // No scene is made for an external display.
  if (!session || isText(session->role(), kUIWindowSceneSessionRoleExternalDisplay)) return nullptr;
  ZSmartPtr<UISceneConfiguration> configuration = UISceneConfiguration::create(
      zString(kCYSceneConfigurationName).get(), zString(kUIWindowSceneSessionRoleApplication).get());
  configuration->setSceneClassName(zString(kUIWindowSceneClassName).get());
  configuration->setDelegateClassName(zString(kCYSceneDelegateClassName).get());
  return configuration;
}

bool CYAppDelegate::openURL(UIApplication*, const ZURL* url, const ZDictionary*) {
  if (!hasScenes() && m_scene && url) {
    const ZSmartPtr<ZArray> urls = ZArray::createWithObject(const_cast<ZURL*>(url));
    m_scene->sceneOpenURLs(urls.get());
  }
  return true;
}

void CYAppDelegate::willResignActive(UIApplication*) {
  if (!hasScenes() && m_scene) m_scene->sceneWillResignActive();
}

void CYAppDelegate::didEnterBackground(UIApplication*) {
  if (!hasScenes() && m_scene) m_scene->sceneDidEnterBackground();
}

void CYAppDelegate::willEnterForeground(UIApplication*) {
  if (!hasScenes() && m_scene) m_scene->sceneWillEnterForeground();
}

void CYAppDelegate::didBecomeActive(UIApplication*) {
  if (!hasScenes() && m_scene) m_scene->sceneDidBecomeActive();
}

void CYAppDelegate::didReceiveMemoryWarning(UIApplication*) { zLog(kTag, nullptr, 2, "[CYAppDelegate] MEMWARN!"); }

void CYAppDelegate::performActionForShortcutItem(UIApplication*, UIApplicationShortcutItem* item,
                                                 std::function<void(bool)> completion) {
  if (!hasScenes() && m_scene) {
    m_scene->performActionForShortcutItem(item, std::move(completion));
  } else if (completion) {
    completion(false);
  }
}

bool CYAppDelegate::continueUserActivity(UIApplication*, NSUserActivity* activity) {
  return !hasScenes() && m_scene && m_scene->sceneContinueUserActivity(activity);
}

// --- Push notifications

void CYAppDelegate::registerPush(UIApplication* application) {
  application->setApplicationIconBadgeNumber(0);
  m_gsConnection.reset(m_serverList ? m_serverList->cloudSession() : nullptr);
  application->registerUserNotificationTypes(kUIUserNotificationTypeBadge | kUIUserNotificationTypeSound |
                                             kUIUserNotificationTypeAlert);
}

void CYAppDelegate::didRegisterUserNotificationSettings(UIApplication* application, UIUserNotificationType granted) {
  m_pushTypes = granted;
  if (granted != 0) {
    application->registerForRemoteNotifications();
  } else {
    setPushToken(nullptr, 0);
  }
}

void CYAppDelegate::didRegisterForRemoteNotifications(UIApplication*, const ZData* deviceToken) {
  setPushToken(deviceToken ? ZData::hexString(deviceToken).get() : nullptr, m_pushTypes);
}

void CYAppDelegate::didFailToRegisterForRemoteNotifications(UIApplication*, int32_t error) {
  zLog(kTag, nullptr, 2, "no push token: %d.", error);
  setPushToken(nullptr, 0);
}

void CYAppDelegate::setPushToken(const ZString* token, uint64_t types) {
  if (!m_gsConnection) {
    zLog(kTag, nullptr, 3, "no cloud session takes the push token.");
    return;
  }
  m_gsConnection->setPushToken(token, types);
}

void CYAppDelegate::didReceiveRemoteNotification(UIApplication*, ZDictionary* payload) {
  if (!payload) return;
  m_pendingNotifications->addObject(payload);
  // With scenes, the scene activated last shows it; without one, the scenes
  // show it when they next check.
  const ZSmartPtr<MCYAppScene> scene = hasScenes() ? m_activeScene.lock() : m_scene;
  if (scene) scene->checkShowNotification();
}

ZSmartPtr<ZDictionary> CYAppDelegate::popNotification() {
  if (m_pendingNotifications->count() == 0) return nullptr;
  ZSmartPtr<ZDictionary> newest = zCast<ZDictionary>(m_pendingNotifications->lastObject());
  m_pendingNotifications->removeAllObjects();
  return newest;
}

// --- Master password

bool CYAppDelegate::timeToAskMasterPassword() const {
  // Due at once until a check has succeeded, however long the clock has run.
  if (m_lastMasterPassTS == 0) return true;
  const int64_t seconds = (monotonicMicroseconds() - m_lastMasterPassTS) / 1000000;
  return seconds > m_settings->masterPasswordSeconds();
}

void CYAppDelegate::askMasterPasswordDelayed() {
  uiCancelPreviousPerformRequests(this, kAskMasterPasswordSelector);
  uiPerformAfterDelay(this, kAskMasterPasswordSelector, kMasterPasswordDelay,
                      [](CYAppDelegate* self) { self->askMasterPassword(); });
}

void CYAppDelegate::askMasterPassword() {
  if (!m_settings->hasPasscodeLock()) return;
  zLog(kTag, nullptr, 2, "asking master password");
  const UIWeakPtr<CYAppDelegate> weak(this);
  m_settings->passcodeAuthenticate([weak](bool authenticated) {
    const ZSmartPtr<CYAppDelegate> self = weak.lock();
    if (!self || !authenticated) return;
    // A clock reading of 0 would read as "never checked".
    self->m_lastMasterPassTS = std::max<int64_t>(monotonicMicroseconds(), 1);
    UINotificationCenter::defaultCenter()->postNotification(zString(kCYNotificationMasterPasswordOK).get(), nullptr,
                                                            nullptr);
  });
}

bool CYAppDelegate::isDarkMode() const {
  const ZSmartPtr<UIWindow> window = m_mainWindow.lock();
  return hasScenes() && window && window->userInterfaceStyle() == kUIUserInterfaceStyleDark;
}

// --- Cloud removal

void CYAppDelegate::deleteCloudAlert(const ZString* machineUID, UIViewController* controller) {
  if (!controller || !machineUID) return;
  const ZSmartPtr<UIAlertController> alert = UIAlertController::create(
      localized("Please Confirm").get(),
      localized("Your Calyra Cloud account will be removed from Trusted Users list on this machine. You will not be "
                "able to connect remotely without the Access Code.")
          .get(),
      kUIAlertControllerStyleAlert);
  const UIWeakPtr<CYAppDelegate> weak(this);
  alert->addAction(
      UIAlertAction::create(localized("Confirm Deletion").get(), kUIAlertActionStyleDestructive,
                            [weak, uid = ZSmartPtr<ZString>(const_cast<ZString*>(machineUID))](UIAlertAction*) {
                              const ZSmartPtr<CYAppDelegate> self = weak.lock();
                              const ZSmartPtr<CYNetScannerInet> scanner =
                                  self && self->m_serverList ? self->m_serverList->cloudScanner() : nullptr;
                              if (!scanner) return;
                              const ZSmartPtr<ZArray> uids = ZArray::createWithObject(uid.get());
                              scanner->removeMachine(uids.get());
                            })
          .get());
  alert->addAction(UIAlertAction::create(localized("Cancel").get(), kUIAlertActionStyleCancel, nullptr).get());
  controller->presentViewController(alert.get(), true, nullptr);
}
