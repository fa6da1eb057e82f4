#pragma once
// The delegate the platform makes for each window scene: it makes the
// scene's window and its CYScene, takes the computer a new-window activity
// names, and passes every scene callback on to the CYScene.

#include "app/launch/CYScene.h"
#include "foundation/ZClassFactory.h"
#include "platform/UIKit/UIWindowScene.h"

class CYScene13 final : public UIObject, public MUIWindowSceneDelegate {
 public:
  static constexpr char kClassName[] = "CYScene13";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYScene13, UIObject, MUIWindowSceneDelegate>(this, name); }

  void sceneWillConnectToSession(UIWindowScene* scene, UISceneSession* session,
                                 UISceneConnectionOptions* options) override;
  void sceneDidDisconnect(UIWindowScene* scene) override;
  void sceneWillEnterForeground(UIWindowScene* scene) override;
  void sceneDidBecomeActive(UIWindowScene* scene) override;
  void sceneWillResignActive(UIWindowScene* scene) override;
  void sceneDidEnterBackground(UIWindowScene* scene) override;
  void sceneOpenURLContexts(UIWindowScene* scene, const std::vector<ZSmartPtr<UIOpenURLContext>>& contexts) override;
  void windowScenePerformActionForShortcutItem(UIWindowScene* scene, UIApplicationShortcutItem* item,
                                               std::function<void(bool)> completion) override;
  void sceneContinueUserActivity(UIWindowScene* scene, NSUserActivity* activity) override;

  CYScene* scene() const { return m_scene.get(); }

 private:
  friend class ZClassRegistration<CYScene13>;
  CYScene13() = default;

  UIWeakPtr<UIWindowScene> m_uiScene;
  ZSmartPtr<CYScene> m_scene;
};
