#pragma once
// The scene of the one window on systems before scenes, as the delegate
// forwards the application's life cycle to it. The shell registers it under
// kCYSceneClassName; without one the delegate makes no scene and forwards
// nothing.

#include <functional>

#include "foundation/ZArray.h"
#include "platform/UIKit/UIApplicationShortcutItem.h"
#include "platform/UIKit/UIScene.h"
#include "platform/UIKit/UIWindow.h"

class MCYAppScene : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYAppScene";
  using InterfaceParent = MObject;

  virtual void initWithWindow(UIWindow* window) = 0;
  virtual void sceneOpenURLs(ZArray* urls) = 0;
  virtual void sceneWillResignActive() = 0;
  virtual void sceneDidEnterBackground() = 0;
  virtual void sceneWillEnterForeground() = 0;
  virtual void sceneDidBecomeActive() = 0;
  virtual void performActionForShortcutItem(UIApplicationShortcutItem* item, std::function<void(bool)> completion) = 0;
  virtual bool sceneContinueUserActivity(NSUserActivity* activity) = 0;
  // Shows the newest pending notification unless a connection is active.
  virtual void checkShowNotification() = 0;
};
