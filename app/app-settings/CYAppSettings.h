#pragma once
// The application-wide preferences. Almost every value lives in the
// app-settings store (ZAppSettings.h) under a fixed key and is saved at once
// after every change; the cloud-storage choice, the lock-screen default and
// the passcode-lock switch live in the user defaults directly, so that they
// never follow a cloud mirror; the proxy password lives in the keychain.
//
// The same object carries the passcode lock and turns the proxy choice into
// the process-wide proxy settings. Used from the main thread.

#include <array>
#include <cstdint>
#include <functional>

#include "foundation/ZObject.h"

class CYPasscodeProbe;
class CYServerListCloud;
class ZAppSettings;
class ZKeychain;
class ZProxySettings;
class ZString;
class ZUserDefaults;

// Posted with no object and {kCYiOSAppSettingKey: the key} when the viewer's
// screen-awake or scroll direction setting changes.
extern ZString* const kCYiOSAppSettingDidChangeNotification;
extern ZString* const kCYiOSAppSettingKey;
// Posted with no object and no information when grouping changes.
extern ZString* const kAppSettingOrganizeByGroupNotification;

// How a store value is kept.
enum class CYAppSettingKind { kBool, kInt32, kInt64, kDouble, kString };

// The settings kept in the app-settings store, in table order.
enum class CYAppSetting {
  kServerListSortMode,
  kViewerDisplayAlwaysOn,
  kViewerScrollInverted,
  kViewerCursorScale,
  kTouchpadMode,
  kViewMode,
  kMouseScrollSensitivity,
  kMouseSensitivity,
  kAutoreconnect,
  kUsingDevelGS,
  kProxyMode,
  kProxyHost,
  kProxyPort,
  kProxyUsername,
  kOrganizeByGroups,
  kMasterPasswordSeconds,
  kShowHiddenFilesInVELAFT,
  kOfferSavingCredentialsByDefault,
  kUploadConnInfo,
  kSyncClipboardByDefault,
  kEnableHEVC,
  kGsURL,
  kCount
};

struct CYAppSettingEntry {
  CYAppSetting setting;
  const char* key;
  CYAppSettingKind kind;
  // For numbers and flags; strings default to none.
  double defaultValue;
};

inline constexpr std::array<CYAppSettingEntry, static_cast<size_t>(CYAppSetting::kCount)> kCYAppSettingsTable{{
    {CYAppSetting::kServerListSortMode, "kCYAppSettingServerListSortMode", CYAppSettingKind::kInt64, 0},
    {CYAppSetting::kViewerDisplayAlwaysOn, "displayOnInViewer", CYAppSettingKind::kBool, 1},
    {CYAppSetting::kViewerScrollInverted, "kCYAppSettingScrollInverted", CYAppSettingKind::kBool, 0},
    // A stored 0 reads as 1 as well.
    {CYAppSetting::kViewerCursorScale, "kCYAppSettingCursorScale", CYAppSettingKind::kInt32, 1},
    {CYAppSetting::kTouchpadMode, "kCYAppSettingTouchpadMode", CYAppSettingKind::kBool, 1},
    {CYAppSetting::kViewMode, "kCYAppSettingServerListViewMode", CYAppSettingKind::kInt64, 0},
    {CYAppSetting::kMouseScrollSensitivity, "kCYAppSettingMouseScrollSensitivity", CYAppSettingKind::kDouble, 1.0},
    {CYAppSetting::kMouseSensitivity, "kCYAppSettingMouseSensitivity", CYAppSettingKind::kDouble, 1.0},
    {CYAppSetting::kAutoreconnect, "kCYAppSettingAutoReconnect", CYAppSettingKind::kBool, 1},
    // Kept for older installations; nothing reads it.
    {CYAppSetting::kUsingDevelGS, "kCYAppSettingUseDevelGS", CYAppSettingKind::kBool, 0},
    // 0 the system's proxy settings, 1 no proxy, 2 a SOCKS proxy of the user's.
    {CYAppSetting::kProxyMode, "kCYAppSettingProxyMode", CYAppSettingKind::kInt64, 0},
    {CYAppSetting::kProxyHost, "kCYAppSettingProxyHost", CYAppSettingKind::kString, 0},
    {CYAppSetting::kProxyPort, "kCYAppSettingProxyPort", CYAppSettingKind::kInt32, 0},
    {CYAppSetting::kProxyUsername, "kCYAppSettingProxyUsername", CYAppSettingKind::kString, 0},
    {CYAppSetting::kOrganizeByGroups, "kCYAppSettingOrganizeByGroups", CYAppSettingKind::kBool, 0},
    // Seconds after which the passcode is asked again; 0 asks at once.
    {CYAppSetting::kMasterPasswordSeconds, "kCYAppSettingMasterPasswordSeconds", CYAppSettingKind::kInt64, 0},
    {CYAppSetting::kShowHiddenFilesInVELAFT, "kCYAppSettingShowHiddenFilesInVELAFT", CYAppSettingKind::kBool, 0},
    {CYAppSetting::kOfferSavingCredentialsByDefault, "kCYAppSettingOfferSavingCredentialsByDefault",
     CYAppSettingKind::kBool, 1},
    {CYAppSetting::kUploadConnInfo, "kCYAppSettingUploadConnInfo", CYAppSettingKind::kBool, 1},
    {CYAppSetting::kSyncClipboardByDefault, "kCYAppSettingSyncCB", CYAppSettingKind::kBool, 1},
    {CYAppSetting::kEnableHEVC, "kCYAppSettingEnableHEVC", CYAppSettingKind::kBool, 0},
    // None: the built-in cloud service.
    {CYAppSetting::kGsURL, "gsURL", CYAppSettingKind::kString, 0},
}};

// The keys kept in the user defaults directly.
inline constexpr char kCYAppSettingCloudStorageType[] = "kCYAppSettingCloudStorageType";
inline constexpr char kCYAppSettingCloudStorageTypeNone[] = "kCYAppSettingCloudStorageType_None";
inline constexpr char kCYAppSettingCloudStorageTypeCYCloud[] = "kCYAppSettingCloudStorageType_CYCloud";
// Read only: the synchronisation switch of older versions.
inline constexpr char kCYAppSettingCloudSyncServers[] = "kCYAppSettingCloudSyncServers";
inline constexpr char kCYAppSettingLockScreenByDefault[] = "kCYAppSettingLockScreenByDefault";
inline constexpr char kCYAppSettingPasscodeLock[] = "kCYAppSettingPasscodeLock";
// The keychain account of the proxy password; also the store key under which
// older versions kept it in the clear.
inline constexpr char kCYAppSettingProxyPassword[] = "kCYAppSettingProxyPassword";
inline constexpr char kCYPasscodeProbeAccount[] = "fingerprintKeychainEntry";

inline constexpr int32_t kCYCloudStorageNone = 0;
inline constexpr int32_t kCYCloudStorageCYCloud = 3;

class CYAppSettings : public ZObject {
 public:
  static constexpr char kClassName[] = "CYAppSettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYAppSettings, ZObject>(this, name); }

  // The one object of the application, over the shared store, user
  // defaults, keychain and passcode probe; made on first use and kept.
  static ZSmartPtr<CYAppSettings> appSettings();
  // An object of its own over these; null when any is missing.
  static ZSmartPtr<CYAppSettings> create(ZAppSettings* store, ZUserDefaults* defaults, ZKeychain* keychain,
                                         CYPasscodeProbe* probe);

  static const CYAppSettingEntry& entryOf(CYAppSetting setting) {
    return kCYAppSettingsTable[static_cast<size_t>(setting)];
  }

  // Kept from now on: it gets the cloud URL and the reconnects.
  void setServerList(CYServerListCloud* serverList);

  // Generic access through the table: the value as the typed getter reads
  // it (defaults included), as a ZNumber or ZString; null for an absent
  // string.
  ZSmartPtr<ZObject> valueOf(CYAppSetting setting);

  int64_t serverListSortMode();
  void setServerListSortMode(int64_t mode);
  bool isViewerDisplayAlwaysOn();
  void setIsViewerDisplayAlwaysOn(bool flag);
  bool isViewerScrollInverted();
  void setIsViewerScrollInverted(bool flag);
  int32_t viewerCursorScale();
  void setViewerCursorScale(int32_t scale);
  static const char* viewerBackground() { return "cy_viewer_background_07.png"; }
  int32_t cloudStorageType();
  void setCloudStorageType(int32_t type);
  bool isLockScreenByDefault();
  void setIsLockScreenByDefault(bool flag);
  bool isTouchpadMode();
  void setIsTouchpadMode(bool flag);
  int32_t viewMode();
  void setViewMode(int32_t mode);
  double mouseScrollSensitivity();
  void setMouseScrollSensitivity(double value);
  double mouseSensitivity();
  void setMouseSensitivity(double value);
  bool isAutoreconnect();
  void setIsAutoreconnect(bool flag);
  bool isUsingDevelGS();
  void setIsUsingDevelGS(bool flag);
  int32_t proxyMode();
  void setProxyMode(int32_t mode);
  ZSmartPtr<ZString> proxyHost();
  void setProxyHost(ZString* host);
  int32_t proxyPort();
  void setProxyPort(int32_t port);
  ZSmartPtr<ZString> proxyUsername();
  void setProxyUsername(ZString* user);
  // In the keychain; a password of an older version found in the store moves
  // there on first reading.
  ZSmartPtr<ZString> proxyPassword();
  // Null removes it.
  void setProxyPassword(ZString* password);
  bool organizeByGroups();
  void setOrganizeByGroups(bool flag);
  int32_t masterPasswordSeconds();
  void setMasterPasswordSeconds(int32_t seconds);
  bool showHiddenFilesInVELAFT();
  void setShowHiddenFilesInVELAFT(bool flag);
  bool offerSavingCredentialsByDefault();
  void setOfferSavingCredentialsByDefault(bool flag);
  bool uploadConnInfo();
  void setUploadConnInfo(bool flag);
  bool syncClipboardByDefault();
  void setSyncClipboardByDefault(bool flag);
  bool enableHEVC();
  void setEnableHEVC(bool flag);
  ZSmartPtr<ZString> gsURL();
  // Null removes the custom URL; the server list, when set, gets the URL in
  // use from now on.
  void setGsURL(ZString* url);
  bool isClipboardEnabled() const { return m_isClipboardEnabled; }
  void setIsClipboardEnabled(bool flag) { m_isClipboardEnabled = flag; }

  void postSettingChanged(const ZString* key);

  // The passcode lock: on when its switch is on and the device has a
  // passcode.
  bool hasPasscodeLock();
  bool hasMasterPasswordOrPasscodeLock() { return hasPasscodeLock(); }
  void setPasscodeLock(bool flag);
  void resetMasterPasswordOrPasscodeLock() { setPasscodeLock(false); }
  bool hasPasscodeOnDevice();
  bool addPasscodeKeychain();
  void removePasscodeKeychain();
  int32_t readKeychainItem(bool allowUserInterface);
  // Asks the user to authenticate, blocking this thread while the system
  // asks, then calls the completion on the main thread: true on success.
  void passcodeAuthenticate(std::function<void(bool)> completion);

  // The proxy settings for proxyMode(); null for an unknown mode, or mode 0
  // without system settings.
  ZSmartPtr<ZProxySettings> buildProxySettings();
  // Makes them the current proxy settings (null clears them) and reconnects
  // the server list's cloud session.
  void applyProxySettings();

 private:
  CYAppSettings(ZAppSettings* store, ZUserDefaults* defaults, ZKeychain* keychain, CYPasscodeProbe* probe);

  bool boolValue(CYAppSetting setting);
  int32_t intValue(CYAppSetting setting);
  double doubleValue(CYAppSetting setting);
  ZSmartPtr<ZString> stringValue(CYAppSetting setting);
  // Store, then save.
  void setBoolValue(CYAppSetting setting, bool flag);
  void setIntValue(CYAppSetting setting, int64_t value);
  void setDoubleValue(CYAppSetting setting, double value);
  void setStringValue(CYAppSetting setting, ZString* value);
  // Stores and announces a viewer flag only when it changes.
  void setAnnouncedFlag(CYAppSetting setting, bool flag);

  bool deviceBool(const char* key);
  void setDeviceValue(const char* key, ZObject* value);

  const ZSmartPtr<ZAppSettings> m_store;
  const ZSmartPtr<ZUserDefaults> m_defaults;
  const ZSmartPtr<ZKeychain> m_keychain;
  const ZSmartPtr<CYPasscodeProbe> m_probe;
  ZSmartPtr<CYServerListCloud> m_serverList;
  bool m_isClipboardEnabled = false;
};
