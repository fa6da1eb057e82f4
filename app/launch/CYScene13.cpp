#include "app/launch/CYScene13.h"

#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIScreen.h"

namespace {

constexpr char kTag[] = "CYScene13";

ZClassRegistration<CYScene13> s_registration;

}  // namespace

void CYScene13::sceneWillConnectToSession(UIWindowScene* scene, UISceneSession*, UISceneConnectionOptions* options) {
  zLog(kTag, nullptr, 2, "willConnectToSession begin");
  ZSmartPtr<ZString> uid;
  uint64_t connectOptions = 0;
  NSUserActivity* activity =
      options && !options->userActivities.empty() ? options->userActivities.front().get() : nullptr;
  if (const ZSmartPtr<ZDictionary> userInfo = activity ? activity->userInfo() : nullptr) {
    uid = zCast<ZString>(userInfo->objectForKey(zString(kCYActivityUIDKey).get()));
    const ZSmartPtr<ZNumber> number = zCast<ZNumber>(userInfo->objectForKey(zString(kCYActivityOptionsKey).get()));
    if (uid && number) connectOptions = number->unsignedLongLongValue();
  }
  m_uiScene = UIWeakPtr<UIWindowScene>(scene);
  const ZSmartPtr<UIWindow> window = UIWindow::create(UIScreen::mainScreen()->bounds());
  m_scene = CYScene::create();
  m_scene->initWithWindow(window.get());
  m_scene->setPendingServerUID(uid.get());
  m_scene->setPendingServerOptions(uid ? connectOptions : 0);
  zLog(kTag, nullptr, 2, "willConnectToSession end: %p", m_scene.get());
}

void CYScene13::sceneDidDisconnect(UIWindowScene*) {
  zLog(kTag, nullptr, 2, "sceneDidDisconnect %p", m_scene.get());
  if (m_scene) m_scene->sceneDidDisconnect();
}

void CYScene13::sceneWillEnterForeground(UIWindowScene*) {
  zLog(kTag, nullptr, 2, "sceneWillEnterForeground: %p", m_scene.get());
  if (m_scene) m_scene->sceneWillEnterForeground();
}

void CYScene13::sceneDidBecomeActive(UIWindowScene*) {
  zLog(kTag, nullptr, 2, "sceneDidBecomeActive %p", m_scene.get());
  if (m_scene) m_scene->sceneDidBecomeActive();
}

void CYScene13::sceneWillResignActive(UIWindowScene*) {
  zLog(kTag, nullptr, 2, "sceneWillResignActive %p", m_scene.get());
  if (m_scene) m_scene->sceneWillResignActive();
}

void CYScene13::sceneDidEnterBackground(UIWindowScene*) {
  zLog(kTag, nullptr, 2, "sceneDidEnterBackground %p", m_scene.get());
  if (m_scene) m_scene->sceneDidEnterBackground();
}

void CYScene13::sceneOpenURLContexts(UIWindowScene*, const std::vector<ZSmartPtr<UIOpenURLContext>>& contexts) {
  const ZSmartPtr<ZMutableArray> urls = ZMutableArray::create();
  for (const ZSmartPtr<UIOpenURLContext>& context : contexts) {
    if (const ZSmartPtr<ZURL> url = context ? context->URL() : nullptr) urls->addObject(url.get());
  }
  if (m_scene) m_scene->sceneOpenURLs(urls.get());
}

void CYScene13::windowScenePerformActionForShortcutItem(UIWindowScene*, UIApplicationShortcutItem* item,
                                                        std::function<void(bool)> completion) {
  zLog(kTag, nullptr, 2, "performActionForShortcutItem %p", m_scene.get());
  if (m_scene) {
    m_scene->performActionForShortcutItem(item, std::move(completion));
  } else if (completion) {
    completion(false);
  }
}

void CYScene13::sceneContinueUserActivity(UIWindowScene*, NSUserActivity* activity) {
  zLog(kTag, nullptr, 2, "continueUserActivity %p", m_scene.get());
  if (m_scene) m_scene->sceneContinueUserActivity(activity);
}
