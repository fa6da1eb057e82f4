#include "platform/UIKit/UISceneHost.h"

#include <algorithm>

#include "foundation/ZClassFactory.h"
#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIWindow.h"

namespace {

constexpr char kTag[] = "UISceneHost";

ZSmartPtr<MUIWindowSceneDelegate> makeDelegate(UISceneSession* session, const ZDictionary* options) {
  const ZSmartPtr<MUIApplicationDelegate> appDelegate = UIApplication::sharedApplication()->delegate();
  const ZSmartPtr<UISceneConfiguration> configuration =
      appDelegate
          ? appDelegate->configurationForConnectingSceneSession(UIApplication::sharedApplication(), session, options)
          : nullptr;
  if (!configuration || !configuration->delegateClassName()) {
    zLog(kTag, nullptr, 1, "no scene configuration for %Z: no scene is made", session);
    return nullptr;
  }
  const std::string name = zUTF8(configuration->delegateClassName());
  ZSmartPtr<MUIWindowSceneDelegate> delegate =
      zCast<MUIWindowSceneDelegate>(ZClassFactory::shared()->createInstance(0, name.c_str(), 0));
  if (!delegate) zLog(kTag, nullptr, 1, "no scene delegate is registered under \"%s\"", name.c_str());
  return delegate;
}

}  // namespace

UISceneHost::~UISceneHost() {
  while (!m_scenes.empty()) disconnect(m_scenes.back().get());
  if (m_isActivator) UIApplication::sharedApplication()->setSceneActivator(nullptr);
}

ZSmartPtr<UIWindowScene> UISceneHost::connect(NSUserActivity* activity, const ZURL* url) {
  const ZSmartPtr<UISceneSession> session = UISceneSession::create(zString(kUIWindowSceneSessionRoleApplication).get());
  const ZSmartPtr<MUIWindowSceneDelegate> delegate = makeDelegate(session.get(), nullptr);
  if (!delegate) return nullptr;
  const ZSmartPtr<UIWindowScene> scene = UIWindowScene::create(session.get(), delegate.get());
  const ZSmartPtr<UISceneConnectionOptions> options = UISceneConnectionOptions::create();
  if (activity) options->userActivities.emplace_back(activity);
  if (url) options->URLContexts.push_back(UIOpenURLContext::create(url));
  m_scenes.push_back(scene);
  delegate->sceneWillConnectToSession(scene.get(), session.get(), options.get());
  scene->setActivationState(kUISceneActivationStateForegroundInactive);
  delegate->sceneWillEnterForeground(scene.get());
  claimWindows(scene.get());
  return scene;
}

void UISceneHost::activate(UIWindowScene* scene) {
  MUIWindowSceneDelegate* delegate = scene->delegate();
  if (!delegate || scene->activationState() == kUISceneActivationStateForegroundActive) return;
  if (scene->activationState() == kUISceneActivationStateBackground) {
    scene->setActivationState(kUISceneActivationStateForegroundInactive);
    delegate->sceneWillEnterForeground(scene);
  }
  scene->setActivationState(kUISceneActivationStateForegroundActive);
  touch(scene);
  delegate->sceneDidBecomeActive(scene);
  claimWindows(scene);
}

void UISceneHost::deactivate(UIWindowScene* scene) {
  MUIWindowSceneDelegate* delegate = scene->delegate();
  if (!delegate || scene->activationState() != kUISceneActivationStateForegroundActive) return;
  scene->setActivationState(kUISceneActivationStateForegroundInactive);
  delegate->sceneWillResignActive(scene);
}

void UISceneHost::background(UIWindowScene* scene) {
  MUIWindowSceneDelegate* delegate = scene->delegate();
  if (!delegate || scene->activationState() == kUISceneActivationStateBackground) return;
  deactivate(scene);
  scene->setActivationState(kUISceneActivationStateBackground);
  delegate->sceneDidEnterBackground(scene);
}

void UISceneHost::disconnect(UIWindowScene* scene) {
  const ZSmartPtr<UIWindowScene> held(scene);
  if (MUIWindowSceneDelegate* delegate = scene->delegate()) {
    background(scene);
    scene->setActivationState(kUISceneActivationStateUnattached);
    delegate->sceneDidDisconnect(scene);
    scene->dropDelegate();
  }
  std::erase(m_activationOrder, scene);
  m_windows.erase(scene);
  std::erase_if(m_scenes, [scene](const ZSmartPtr<UIWindowScene>& held) { return held.get() == scene; });
}

void UISceneHost::openURL(UIWindowScene* scene, const ZURL* url) {
  if (MUIWindowSceneDelegate* delegate = scene->delegate())
    delegate->sceneOpenURLContexts(scene, {UIOpenURLContext::create(url)});
}

void UISceneHost::performShortcutItem(UIWindowScene* scene, UIApplicationShortcutItem* item,
                                      std::function<void(bool)> completion) {
  if (MUIWindowSceneDelegate* delegate = scene->delegate()) {
    delegate->windowScenePerformActionForShortcutItem(scene, item, std::move(completion));
  } else if (completion) {
    completion(false);
  }
}

void UISceneHost::continueUserActivity(UIWindowScene* scene, NSUserActivity* activity) {
  if (MUIWindowSceneDelegate* delegate = scene->delegate()) delegate->sceneContinueUserActivity(scene, activity);
}

UIWindowScene* UISceneHost::newestActiveScene() const {
  for (auto it = m_activationOrder.rbegin(); it != m_activationOrder.rend(); ++it) {
    if ((*it)->activationState() == kUISceneActivationStateForegroundActive) return *it;
  }
  return m_activationOrder.empty() ? nullptr : m_activationOrder.back();
}

void UISceneHost::touch(UIWindowScene* scene) {
  std::erase(m_activationOrder, scene);
  m_activationOrder.push_back(scene);
}

UIWindowScene* UISceneHost::sceneOfWindow(const UIWindow* window) const {
  for (const auto& [scene, windows] : m_windows) {
    for (const UIWeakPtr<UIWindow>& each : windows)
      if (each.refersTo(window)) return const_cast<UIWindowScene*>(scene);
  }
  return nullptr;
}

void UISceneHost::claimWindows(UIWindowScene* scene) {
  for (const ZSmartPtr<UIWindow>& window : UIApplication::sharedApplication()->windows())
    if (!sceneOfWindow(window.get())) m_windows[scene].emplace_back(window.get());
}

void UISceneHost::installAsSceneActivator() {
  m_isActivator = true;
  UIApplication::sharedApplication()->setSceneActivator(
      [this](UISceneSession*, NSUserActivity* activity, const ZDictionary*, std::function<void(int32_t)> failed) {
        const ZSmartPtr<UIWindowScene> scene = connect(activity);
        if (!scene) {
          failed(kUISceneHostNoDelegate);
          return;
        }
        activate(scene.get());
      });
}
