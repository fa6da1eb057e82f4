#pragma once
// Window scenes and their delegates: what the system hands a scene when it
// connects (the user activities, URLs and quick action it was opened for),
// the URLs opened later, and the delegate's life-cycle calls. The scene keeps
// its delegate alive (the delegate in turn keeps whatever it made); the
// session outlives neither.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/ZURL.h"
#include "platform/UIKit/UIApplicationShortcutItem.h"
#include "platform/UIKit/UIObject.h"
#include "platform/UIKit/UIScene.h"

class UIWindowScene;

using UISceneActivationState = int32_t;
inline constexpr UISceneActivationState kUISceneActivationStateUnattached = -1;
inline constexpr UISceneActivationState kUISceneActivationStateForegroundActive = 0;
inline constexpr UISceneActivationState kUISceneActivationStateForegroundInactive = 1;
inline constexpr UISceneActivationState kUISceneActivationStateBackground = 2;

// One URL the scene is asked to open.
class UIOpenURLContext final : public UIObject {
 public:
  static constexpr char kClassName[] = "UIOpenURLContext";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIOpenURLContext, UIObject>(this, name); }

  static ZSmartPtr<UIOpenURLContext> create(const ZURL* url) {
    return ZSmartPtr<UIOpenURLContext>(new UIOpenURLContext(url));
  }
  ZSmartPtr<ZURL> URL() const { return m_url; }

 private:
  explicit UIOpenURLContext(const ZURL* url) : m_url(const_cast<ZURL*>(url)) {}

  const ZSmartPtr<ZURL> m_url;
};

// What a scene was connected for; any part may be empty.
class UISceneConnectionOptions final : public UIObject {
 public:
  static constexpr char kClassName[] = "UISceneConnectionOptions";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UISceneConnectionOptions, UIObject>(this, name); }

  static ZSmartPtr<UISceneConnectionOptions> create() {
    return ZSmartPtr<UISceneConnectionOptions>(new UISceneConnectionOptions());
  }

  std::vector<ZSmartPtr<NSUserActivity>> userActivities;
  std::vector<ZSmartPtr<UIOpenURLContext>> URLContexts;
  ZSmartPtr<UIApplicationShortcutItem> shortcutItem;

 private:
  UISceneConnectionOptions() = default;
};

// The calls a window scene's delegate gets, in the order the host makes
// them; what a delegate leaves alone does nothing.
class MUIWindowSceneDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUIWindowSceneDelegate";
  using InterfaceParent = MObject;

  virtual void sceneWillConnectToSession(UIWindowScene*, UISceneSession*, UISceneConnectionOptions*) {}
  virtual void sceneDidDisconnect(UIWindowScene*) {}
  virtual void sceneWillEnterForeground(UIWindowScene*) {}
  virtual void sceneDidBecomeActive(UIWindowScene*) {}
  virtual void sceneWillResignActive(UIWindowScene*) {}
  virtual void sceneDidEnterBackground(UIWindowScene*) {}
  virtual void sceneOpenURLContexts(UIWindowScene*, const std::vector<ZSmartPtr<UIOpenURLContext>>&) {}
  virtual void windowScenePerformActionForShortcutItem(UIWindowScene*, UIApplicationShortcutItem*,
                                                       std::function<void(bool)> completion) {
    if (completion) completion(false);
  }
  virtual void sceneContinueUserActivity(UIWindowScene*, NSUserActivity*) {}
};

class UIWindowScene final : public UIObject {
 public:
  static constexpr char kClassName[] = "UIWindowScene";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIWindowScene, UIObject>(this, name); }

  static ZSmartPtr<UIWindowScene> create(UISceneSession* session, MUIWindowSceneDelegate* delegate) {
    return ZSmartPtr<UIWindowScene>(new UIWindowScene(session, delegate));
  }

  UISceneSession* session() const { return m_session.get(); }
  MUIWindowSceneDelegate* delegate() const { return m_delegate.get(); }
  UISceneActivationState activationState() const { return m_state; }
  // Set by the host only, as it calls the delegate.
  void setActivationState(UISceneActivationState state) { m_state = state; }
  // The scene lets go of its delegate once it is disconnected.
  void dropDelegate() { m_delegate.reset(); }

 private:
  UIWindowScene(UISceneSession* session, MUIWindowSceneDelegate* delegate) : m_session(session), m_delegate(delegate) {}

  const ZSmartPtr<UISceneSession> m_session;
  ZSmartPtr<MUIWindowSceneDelegate> m_delegate;
  UISceneActivationState m_state = kUISceneActivationStateUnattached;
};
