#pragma once
// The host's side of scenes: it connects a scene for a new session (asking
// the application's delegate for the configuration and making the delegate
// class that names, by its registered name), moves scenes through their
// life cycle and hands them URLs, quick actions and user activities, always
// calling the scene's delegate in the order the platform does:
//   connect:    willConnectToSession, willEnterForeground (now inactive)
//   activate:   [willEnterForeground when in the background,] didBecomeActive
//   deactivate: willResignActive (inactive, still in the foreground)
//   background: [willResignActive when active,] didEnterBackground
//   disconnect: [the background steps,] didDisconnect, and the scene goes.
// A step that does not apply in the scene's state does nothing.
//
// As the application's scene activator it connects and activates a scene for
// every activation request. Main thread only.

#include <map>
#include <vector>

#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIWindowScene.h"

class UISceneHost final {
 public:
  // An error of a request that makes no scene: the delegate gave no
  // configuration, or its delegate class is not registered.
  static constexpr int32_t kUISceneHostNoDelegate = -8;

  UISceneHost() = default;
  ~UISceneHost();
  UISceneHost(const UISceneHost&) = delete;
  UISceneHost& operator=(const UISceneHost&) = delete;

  // A new scene in the foreground, inactive; null (with the cause logged)
  // when no delegate could be made for it.
  ZSmartPtr<UIWindowScene> connect(NSUserActivity* activity = nullptr, const ZURL* url = nullptr);
  void activate(UIWindowScene* scene);
  void deactivate(UIWindowScene* scene);
  void background(UIWindowScene* scene);
  void disconnect(UIWindowScene* scene);

  void openURL(UIWindowScene* scene, const ZURL* url);
  void performShortcutItem(UIWindowScene* scene, UIApplicationShortcutItem* item, std::function<void(bool)> completion);
  void continueUserActivity(UIWindowScene* scene, NSUserActivity* activity);

  // The connected scenes, oldest first.
  const std::vector<ZSmartPtr<UIWindowScene>>& scenes() const { return m_scenes; }
  // The scene that became active last and is still active, else the one
  // active last among those connected; null without scenes.
  UIWindowScene* newestActiveScene() const;

  // The scene whose delegate made the window: a window the application first
  // shows while a scene connects or becomes active belongs to that scene.
  // Null for a window of no scene.
  UIWindowScene* sceneOfWindow(const UIWindow* window) const;

  // Makes this host the application's scene activator (until it goes).
  void installAsSceneActivator();

 private:
  void touch(UIWindowScene* scene);
  // The application's windows that no scene has yet become the scene's.
  void claimWindows(UIWindowScene* scene);

  std::vector<ZSmartPtr<UIWindowScene>> m_scenes;
  // Scenes in the order they last became active, newest last.
  std::vector<UIWindowScene*> m_activationOrder;
  std::map<const UIWindowScene*, std::vector<UIWeakPtr<UIWindow>>> m_windows;
  bool m_isActivator = false;
};
