#pragma once
// The application's delegate: the start-up sequence, the one server list for
// the life of the process, the quick actions from the connect history, push
// registration with the notifications waiting for a scene, the
// master-password timing the scenes ask, and the configuration of each new
// scene.
//
// The start-up moves the data folders of older versions from Documents to
// the data folder once (never over anything already there), initialises the
// server list with those folders and the connect history, and starts it; it
// starts no thread. Without a data folder or a registered server list
// nothing can work: the cause is logged and the process ends with status 70
// instead of half starting.
//
// Every entry point runs on the main thread; nothing is locked.

#include <cstdint>
#include <string>

#include "app/app-settings/CYAppSettings.h"
#include "app/browser/MCYDeleteCloudAlert.h"
#include "app/launch/MCYAppScene.h"
#include "app/serverlist/CYServerList.h"
#include "app/serverlist/MCYGSSession.h"
#include "app/shell/CYAppIdentity.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIViewController.h"
#include "platform/UIKit/UIWindow.h"

// The bundle's identity as the start-up hands it on.
struct CYAppBundle {
  std::string identifier = kZBundleIdentifier;
  // "CFBundleVersion".
  std::string version;
};

class CYAppDelegate final : public UIObject, public MUIApplicationDelegate, public MCYDeleteCloudAlert {
 public:
  static constexpr char kClassName[] = "CYAppDelegate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYAppDelegate, UIObject, MUIApplicationDelegate, MCYDeleteCloudAlert>(this, name);
  }

  // The status the process ends with when the start-up cannot go on.
  static constexpr int kExitStartUpFailed = 70;
  // What startUp answers when it cannot go on.
  static constexpr int32_t kResultNoDataFolder = -1;
  static constexpr int32_t kResultNoServerList = -2;
  // The data folders of older versions, moved once from Documents.
  static constexpr const char* kMigratedFolders[] = {"screenshots", "servers", "sshKeys", "deviceProperties"};

  // The server list and the scene of older systems come from the registry,
  // the settings are the application's (null: the process's own).
  static ZSmartPtr<CYAppDelegate> create(const CYAppBundle& bundle, ZClassFactory* registry = nullptr,
                                         CYAppSettings* settings = nullptr);
  ~CYAppDelegate() override;

  // --- The application's entry points
  // The start-up; on failure the process ends with kExitStartUpFailed.
  bool didFinishLaunching(UIApplication* application, const ZDictionary* options) override;
  ZSmartPtr<UISceneConfiguration> configurationForConnectingSceneSession(UIApplication* application,
                                                                         UISceneSession* session,
                                                                         const ZDictionary* options) override;
  bool openURL(UIApplication* application, const ZURL* url, const ZDictionary* options) override;
  void willResignActive(UIApplication* application) override;
  void didEnterBackground(UIApplication* application) override;
  void willEnterForeground(UIApplication* application) override;
  void didBecomeActive(UIApplication* application) override;
  void didReceiveMemoryWarning(UIApplication* application) override;
  void performActionForShortcutItem(UIApplication* application, UIApplicationShortcutItem* item,
                                    std::function<void(bool)> completion) override;
  bool continueUserActivity(UIApplication* application, NSUserActivity* activity) override;
  void didRegisterUserNotificationSettings(UIApplication* application, UIUserNotificationType granted) override;
  void didRegisterForRemoteNotifications(UIApplication* application, const ZData* deviceToken) override;
  void didFailToRegisterForRemoteNotifications(UIApplication* application, int32_t error) override;
  void didReceiveRemoteNotification(UIApplication* application, ZDictionary* payload) override;

  // The start-up sequence itself: kZResultOK, or the failure, logged.
  int32_t startUp(UIApplication* application);
  // Moves the source folder to the destination in one rename, unless the
  // source is no folder or the destination exists; a failed rename is
  // logged by the file manager and otherwise ignored.
  static void migrateFolder(const ZString* source, const ZString* destination);

  // --- Services to the scenes and screens
  ZSmartPtr<CYServerList> serverList() const { return m_serverList; }
  // The application settings the delegate was made with.
  ZSmartPtr<CYAppSettings> appSettings() const { return m_settings; }
  // Where the application keeps its data; null before the start-up.
  ZSmartPtr<ZString> dataFolder() const { return m_dataFolder; }
  ZSmartPtr<UIWindow> mainWindow() const { return m_mainWindow.lock(); }
  void setMainWindow(UIWindow* window) { m_mainWindow = UIWeakPtr<UIWindow>(window); }
  // The newest pending notification, forgetting every pending one; null
  // when none is pending.
  ZSmartPtr<ZDictionary> popNotification();
  // The scene that shows a notification arriving while the application
  // runs, on systems with scenes: the one last activated.
  void setActiveScene(MCYAppScene* scene) { m_activeScene = UIWeakPtr<MCYAppScene>(scene); }
  // Rebuilds the quick actions from the connect history's first four
  // entries.
  void registerShortcutItems();
  void registerPush(UIApplication* application);
  // The server list's connect-history event.
  void serverListDidUpdateConnectHistory(CYServerList* serverList, ZArray* history);
  // Whole seconds since the last successful check, on the main loop's
  // clock, strictly above the settings' interval.
  bool timeToAskMasterPassword() const;
  // askMasterPassword 0.3 s from now, replacing one still pending.
  void askMasterPasswordDelayed();
  // With the passcode lock on, lets the system ask for the passcode.
  void askMasterPassword();
  // Whether the main window shows the dark appearance; never before scenes.
  bool isDarkMode() const;
  // Before the user's account leaves a cloud computer's trusted users.
  void deleteCloudAlert(const ZString* machineUID, UIViewController* controller) override;
  ZSmartPtr<MCYAppScene> scene() const { return m_scene; }
  // The classes of hardware-keyboard and scroll-wheel events, by the names
  // the toolkit registers them under; null when it has none. The older
  // keyboard class does not exist here and stays null.
  ZClassName keyboardEventClass() const { return m_keyboardEventClass; }
  ZClassName keyboardEventClassLegacy() const { return nullptr; }
  ZClassName scrollEventClass() const { return m_scrollEventClass; }
  // Finds those classes; the start-up does it first.
  void resolveHardwareEventClasses();
  uint64_t pushTypes() const { return m_pushTypes; }

 private:
  CYAppDelegate(const CYAppBundle& bundle, ZClassFactory* registry, CYAppSettings* settings);

  bool hasScenes() const;
  ZSmartPtr<ZMutableArray> connectHistoryFromDefaults() const;
  void migrateFolders(const ZString* documents, const ZString* dataFolder) const;
  void initServerList(const ZArray* history);
  void createLegacyScene();
  // The shortcut item of one connect-history entry, or null.
  ZSmartPtr<UIApplicationShortcutItem> shortcutItemForEntry(const ZString* entry) const;
  void setPushToken(const ZString* token, uint64_t types);

  const CYAppBundle m_bundle;
  const ZSmartPtr<ZClassFactory> m_registry;
  ZSmartPtr<CYServerList> m_serverList;
  ZSmartPtr<ZObject> m_serverListCloud;
  ZSmartPtr<MCYAppScene> m_scene;
  uint64_t m_pushTypes = 0;
  ZSmartPtr<MCYGSSession> m_gsConnection;
  ZSmartPtr<CYAppSettings> m_settings;
  ZSmartPtr<ZMutableArray> m_pendingNotifications;
  int64_t m_lastMasterPassTS = 0;
  UIWeakPtr<UIWindow> m_mainWindow;
  UIWeakPtr<MCYAppScene> m_activeScene;
  ZSmartPtr<ZString> m_dataFolder;
  ZClassName m_keyboardEventClass = nullptr;
  ZClassName m_scrollEventClass = nullptr;
};
