#pragma once
// One window of the application: it owns the window, the window's
// connection flow (its dispatcher), its list model and the root screen of
// the computer browser (the tablet's or the phone's), and it receives the
// window's life cycle and what is asked of it from outside: links, quick
// actions, search results and the activity that opens a computer in a new
// window. Requests wait until the scene may act on them: after the master
// password, once the running connection is closed, and for a computer of the
// cloud account once its list has loaded.
//
// Each activation either asks for the master password (the lock view covers
// the window until the answer is right) or goes on at once: a pending link
// or computer, What's New once per version, resuming the paused connection,
// a waiting push message or the rating prompt. The scene also shows the
// server list's cloud storage and cloud keychain alerts.
//
// A link is never trusted: it opens a stored computer only as a copy with
// the view and display parameters it names (never its address, ports,
// tunnel, gateway or credentials), and every connection a link starts is
// confirmed first. A cloud login redirect is handed on only when it answers
// the login the application is waiting for.
//
// Main thread only.

#include <cstdint>
#include <functional>

#include "app/launch/CYAppDelegate.h"
#include "app/launch/CYAppRater.h"
#include "app/launch/CYLockScreenView.h"
#include "app/launch/MCYAppScene.h"
#include "app/serverlist/CYServerListView.h"
#include "app/shell/CYDispatcher.h"
#include "cloudkeychain/ZKeychainCloud.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZURL.h"
#include "platform/UIKit/UIWindow.h"

class CYScene final : public UIObject, public MCYAppScene, public MCYDispatcherScene, public MCYLockScreenViewDelegate {
 public:
  static constexpr char kClassName[] = "CYScene";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYScene, UIObject, MCYAppScene, MCYDispatcherScene, MCYLockScreenViewDelegate>(this, name);
  }

  static ZSmartPtr<CYScene> create();
  ~CYScene() override;

  // --- The window's root
  // Makes the dispatcher, the list model and the root screen over the
  // application's server list, and shows them in the window.
  void initWithWindow(UIWindow* window) override;
  ZSmartPtr<UIViewController> mainController() override { return m_mainController; }
  CYDispatcher* dispatcher() const { return m_dispatcher.get(); }
  CYServerListView* serverListView() const { return m_serverListView.get(); }
  UIViewController* rootController() const { return m_rootController.get(); }
  UIWindow* window() const { return m_window.get(); }
  bool hasRetina() const;
  // Seconds on the main loop's clock of the last activation; -1 while
  // inactive.
  double appearTS() const { return m_appearTS; }
  ZSmartPtr<ZString> pendingServerUID() const { return m_pendingServerUID; }
  void setPendingServerUID(const ZString* uid) { m_pendingServerUID.reset(const_cast<ZString*>(uid)); }
  uint64_t pendingServerOptions() const { return m_pendingServerOptions; }
  void setPendingServerOptions(uint64_t options) { m_pendingServerOptions = options; }
  ZSmartPtr<ZURL> pendingOpenURL() const { return m_pendingOpenURL; }
  bool isMasterPasswordRequired() const { return m_isMasterPasswordRequired; }
  bool isScreenLocked() const { return m_isScreenLocked; }
  CYLockScreenView* lockScreenView() const { return m_lockScreenView.get(); }

  // The session screen goes up from the main controller, full screen.
  void transitionToViewController(UIViewController* controller, bool animated,
                                  std::function<void()> completion) override;
  void transitionBack(std::function<void()> completion) override;

  // --- Life cycle
  void sceneDidDisconnect();
  void sceneWillEnterForeground() override;
  void sceneDidBecomeActive() override;
  void sceneWillResignActive() override;
  void sceneDidEnterBackground() override;

  // --- Outside requests
  void sceneOpenURLs(ZArray* urls) override;
  void handleOpenURL(const ZURL* url);
  void performActionForShortcutItem(UIApplicationShortcutItem* item, std::function<void(bool)> completion) override;
  bool sceneContinueUserActivity(NSUserActivity* activity) override;
  bool startConnectionWithUID(const ZString* uid, uint64_t options);
  void startPendingUID();
  void didUpdateCloudConnectionState(CYServerList* serverList, bool isLoaded);

  // --- The master password and the scene's alerts
  void lockScreenViewClicked() override;
  void lockScreen();
  void unlockScreen();
  void lockScreenIfMasterPassword();
  void postActiveActions();
  void continueAfterMasterPassword();
  void masterPasswordOKNotification();
  void whatsNewDone();
  bool showPushIfExists();
  void showPushAlert(const ZString* message);
  void checkShowNotification() override;
  void checkAlertDisplay() override;
  void serverListCloudStorageError(CYServerList* serverList, int32_t result, ZString* message);
  void keychainStatusChange(MKeychainCloud* keychain);

  // Whether some scene has yet to ask for the master password since a scene
  // was made or went to the background (shared by every scene).
  static bool isAskMasterPasswordPending() { return s_askMasterPasswordPending; }

 private:
  friend class ZClassRegistration<CYScene>;
  CYScene();

  CYAppDelegate* appDelegate() const;
  CYAppSettings* appSettings() const;
  bool isProtected() const;
  void bindServerList();
  void unbindServerList();
  // "Connect to <host>:<port>?" with Cancel and Connect; Connect starts it.
  void confirmLinkConnection(RFBServerSettings* settings, uint32_t options);
  void connect(RFBServerSettings* settings, uint64_t options);
  void wrongUrlAlert(const ZString* text);
  void errorAlert(const ZString* message);
  void presentAlert(const char* title, const ZString* message, const char* button, UIAlertActionStyle style);
  void presentOnTop(UIViewController* controller);
  void showWhatsNew();

  ZSmartPtr<CYDispatcher> m_dispatcher;
  ZSmartPtr<UIViewController> m_mainController;
  ZSmartPtr<CYAppRater> m_appRater;
  ZSmartPtr<ZURL> m_pendingOpenURL;
  ZSmartPtr<ZString> m_pendingServerUID;
  uint64_t m_pendingServerOptions = 0;
  bool m_isAppActive = false;
  bool m_isMasterPasswordRequired = true;
  ZSmartPtr<UIViewController> m_rootController;
  bool m_isScreenLocked = false;
  ZSmartPtr<CYLockScreenView> m_lockScreenView;
  double m_appearTS = -1.0;
  ZSmartPtr<CYServerListView> m_serverListView;
  ZSmartPtr<UIWindow> m_window;
  static inline bool s_askMasterPasswordPending = false;
  // What the listeners were bound to, to unbind them.
  ZSmartPtr<CYServerList> m_serverList;
  ZSmartPtr<ZKeychainCloud> m_cloudKeychain;
};
