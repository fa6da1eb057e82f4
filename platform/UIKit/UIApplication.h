#pragma once
// The application object: its windows (the key one among them), its
// delegate, the badge on its icon, its quick actions, the opening of URLs in
// other applications, the requests for new scenes and the registration for
// push notifications. One per process, on the main thread.

#include <functional>
#include <vector>

#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZURL.h"
#include "platform/UIKit/UIApplicationShortcutItem.h"
#include "platform/UIKit/UIRemoteNotifications.h"
#include "platform/UIKit/UIResponder.h"
#include "platform/UIKit/UIScene.h"

class UIApplication;

// What the application's delegate answers, each on the main thread; what a
// delegate leaves alone does nothing (or answers NO, or no configuration).
class MUIApplicationDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUIApplicationDelegate";
  using InterfaceParent = MObject;

  virtual bool didFinishLaunching(UIApplication*, const ZDictionary* /*options*/) { return true; }
  virtual ZSmartPtr<UISceneConfiguration> configurationForConnectingSceneSession(UIApplication*, UISceneSession*,
                                                                                 const ZDictionary* /*options*/) {
    return nullptr;
  }
  virtual bool openURL(UIApplication*, const ZURL*, const ZDictionary* /*options*/) { return false; }
  virtual void willResignActive(UIApplication*) {}
  virtual void didEnterBackground(UIApplication*) {}
  virtual void willEnterForeground(UIApplication*) {}
  virtual void didBecomeActive(UIApplication*) {}
  virtual void willTerminate(UIApplication*) {}
  virtual void didReceiveMemoryWarning(UIApplication*) {}
  virtual void performActionForShortcutItem(UIApplication*, UIApplicationShortcutItem*,
                                            std::function<void(bool)> completion) {
    if (completion) completion(false);
  }
  virtual bool continueUserActivity(UIApplication*, NSUserActivity*) { return false; }
  virtual void didRegisterUserNotificationSettings(UIApplication*, UIUserNotificationType /*granted*/) {}
  virtual void didRegisterForRemoteNotifications(UIApplication*, const ZData* /*deviceToken*/) {}
  virtual void didFailToRegisterForRemoteNotifications(UIApplication*, int32_t /*error*/) {}
  virtual void didReceiveRemoteNotification(UIApplication*, ZDictionary* /*payload*/) {}
};

class UIApplication : public UIResponder {
 public:
  static constexpr char kClassName[] = "UIApplication";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIApplication, UIResponder>(this, name); }

  // Opens a URL in another application: whether it was opened. Called on the
  // main thread; its answer may come from another thread.
  using URLOpener = std::function<void(const ZURL* url, std::function<void(bool opened)> done)>;

  static UIApplication* sharedApplication();

  // Held weakly.
  ZSmartPtr<MUIApplicationDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MUIApplicationDelegate* delegate) { m_delegate = UIWeakPtr<MUIApplicationDelegate>(delegate); }

  // The key window, or null; windows are held weakly.
  UIWindow* keyWindow() const;
  void setKeyWindow(UIWindow* window);
  std::vector<ZSmartPtr<UIWindow>> windows() const;

  // Whether the screen stays lit without input.
  bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
  void setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled = disabled; }

  // The hardware events the host makes (UIHardwareEvents.h) come here; the
  // application's own handler, when one is set, takes them. Touches go to
  // their window instead (UIWindow::sendTouches).
  using EventHandler = std::function<void(UIObject* event)>;
  void sendEvent(UIObject* event) {
    if (m_eventHandler) m_eventHandler(event);
  }
  void setEventHandler(EventHandler handler) { m_eventHandler = std::move(handler); }

  int64_t applicationIconBadgeNumber() const { return m_badge; }
  void setApplicationIconBadgeNumber(int64_t number) { m_badge = number; }

  // Hands the URL to the opener; the completion (may be empty) runs on the
  // main thread in a later turn with whether it was opened. A URL without a
  // scheme is not opened.
  void openURL(const ZURL* url, std::function<void(bool opened)> completion);
  // The host's way of opening URLs (null: the desktop's own, xdg-open).
  void setURLOpener(URLOpener opener);

  // The quick actions on the icon, in order.
  const std::vector<ZSmartPtr<UIApplicationShortcutItem>>& shortcutItems() const { return m_shortcutItems; }
  void setShortcutItems(std::vector<ZSmartPtr<UIApplicationShortcutItem>> items) { m_shortcutItems = std::move(items); }

  // Asks for a scene: the session to bring back (null: a new one) with the
  // activity it is to continue. The host connects it; an error it reports
  // goes to the handler (may be empty) on the main thread. Without a host
  // that makes scenes, the request fails with kUISceneActivationUnavailable.
  static constexpr int32_t kUISceneActivationUnavailable = -7;
  using SceneActivator = std::function<void(UISceneSession* session, NSUserActivity* activity,
                                            const ZDictionary* options, std::function<void(int32_t error)> failed)>;
  void requestSceneSessionActivation(UISceneSession* session, NSUserActivity* activity, const ZDictionary* options,
                                     std::function<void(int32_t error)> errorHandler);
  void setSceneActivator(SceneActivator activator) { m_sceneActivator = std::move(activator); }

  // Push registration through the platform's service (see
  // UIRemoteNotifications.h).
  void registerUserNotificationTypes(UIUserNotificationType types);
  void registerForRemoteNotifications();
  // The service used from now on (null: the registered one).
  void setRemoteNotificationService(UIRemoteNotificationService* service) { m_pushService.reset(service); }

 private:
  UIApplication() = default;

  UIWeakPtr<MUIApplicationDelegate> m_delegate;
  UIWeakPtr<UIWindow> m_keyWindow;
  std::vector<UIWeakPtr<UIWindow>> m_windows;
  int64_t m_badge = 0;
  bool m_idleTimerDisabled = false;
  EventHandler m_eventHandler;
  URLOpener m_opener;
  std::vector<ZSmartPtr<UIApplicationShortcutItem>> m_shortcutItems;
  SceneActivator m_sceneActivator;
  ZSmartPtr<UIRemoteNotificationService> m_pushService;
};
