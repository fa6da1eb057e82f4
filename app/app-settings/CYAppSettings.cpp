#include "app/app-settings/CYAppSettings.h"

#include <mutex>

#include "app/app-settings/CYAppSettingsConfiguration.h"
#include "app/app-settings/CYPasscodeProbe.h"
#include "app/app-settings/CYServerListCloud.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNotificationCenter.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZUserDefaults.h"
#include "http/ZAppSettings.h"
#include "security/ZKeychain.h"

namespace {

ZString* makeConstant(const char* text) { return ZString::createWithUTF8String(text).detach(); }

ZSmartPtr<ZString> keyOf(CYAppSetting setting) { return zString(CYAppSettings::entryOf(setting).key); }

}  // namespace

ZString* const kCYiOSAppSettingDidChangeNotification = makeConstant("kCYiOSAppSettingDidChangeNotification");
ZString* const kCYiOSAppSettingKey = makeConstant("kCYiOSAppSettingKey");
ZString* const kAppSettingOrganizeByGroupNotification = makeConstant("kAppSettingOrganizeByGroupNotification");

CYAppSettings::CYAppSettings(ZAppSettings* store, ZUserDefaults* defaults, ZKeychain* keychain, CYPasscodeProbe* probe)
    : m_store(store), m_defaults(defaults), m_keychain(keychain), m_probe(probe) {}

ZSmartPtr<CYAppSettings> CYAppSettings::create(ZAppSettings* store, ZUserDefaults* defaults, ZKeychain* keychain,
                                               CYPasscodeProbe* probe) {
  if (!store || !defaults || !keychain || !probe) return nullptr;
  return ZSmartPtr<CYAppSettings>(new CYAppSettings(store, defaults, keychain, probe));
}

ZSmartPtr<CYAppSettings> CYAppSettings::appSettings() {
  static ZSmartPtr<CYAppSettings> s_settings;
  static std::once_flag s_once;
  std::call_once(s_once, [] {
    s_settings = create(ZAppSettings::shared().get(), ZUserDefaults::shared().get(), ZKeychain::shared().get(),
                        CYPasscodeProbe::shared().get());
  });
  return s_settings;
}

void CYAppSettings::setServerList(CYServerListCloud* serverList) {
  m_serverList = ZSmartPtr<CYServerListCloud>(serverList);
}

// Reading store values.

bool CYAppSettings::boolValue(CYAppSetting setting) {
  const CYAppSettingEntry& entry = entryOf(setting);
  ZSmartPtr<ZString> key = zString(entry.key);
  if (entry.defaultValue == 0) return ZAppSettings::boolForKey(m_store.get(), key.get());
  ZSmartPtr<ZObject> value = m_store->objectForKey(key.get());
  if (ZSmartPtr<ZNumber> number = zCast<ZNumber>(value)) return ZAppSettings::boolOf(number.get());
  return true;
}

int32_t CYAppSettings::intValue(CYAppSetting setting) {
  return ZAppSettings::intForKey(m_store.get(), keyOf(setting).get());
}

double CYAppSettings::doubleValue(CYAppSetting setting) {
  const CYAppSettingEntry& entry = entryOf(setting);
  ZSmartPtr<ZNumber> number = ZAppSettings::numberForKey(m_store.get(), zString(entry.key).get());
  return number ? number->doubleValue() : entry.defaultValue;
}

ZSmartPtr<ZString> CYAppSettings::stringValue(CYAppSetting setting) {
  return ZAppSettings::stringForKey(m_store.get(), keyOf(setting).get());
}

ZSmartPtr<ZObject> CYAppSettings::valueOf(CYAppSetting setting) {
  switch (entryOf(setting).kind) {
    case CYAppSettingKind::kBool: return ZNumber::numberWithBool(boolValue(setting));
    case CYAppSettingKind::kInt32:
    case CYAppSettingKind::kInt64:
      return ZNumber::numberWithInt(setting == CYAppSetting::kViewerCursorScale ? viewerCursorScale()
                                                                                : intValue(setting));
    case CYAppSettingKind::kDouble: return ZNumber::numberWithDouble(doubleValue(setting));
    case CYAppSettingKind::kString: return stringValue(setting);
  }
  return nullptr;
}

// Writing store values: each change is saved at once.

void CYAppSettings::setBoolValue(CYAppSetting setting, bool flag) {
  ZAppSettings::setBool(m_store.get(), flag, keyOf(setting).get());
  m_store->synchronize();
}

void CYAppSettings::setIntValue(CYAppSetting setting, int64_t value) {
  if (entryOf(setting).kind == CYAppSettingKind::kInt64)
    ZAppSettings::setInteger(m_store.get(), value, keyOf(setting).get());
  else
    ZAppSettings::setInt(m_store.get(), static_cast<int32_t>(value), keyOf(setting).get());
  m_store->synchronize();
}

void CYAppSettings::setDoubleValue(CYAppSetting setting, double value) {
  ZAppSettings::setDouble(m_store.get(), value, keyOf(setting).get());
  m_store->synchronize();
}

void CYAppSettings::setStringValue(CYAppSetting setting, ZString* value) {
  m_store->setObjectForKey(value, keyOf(setting).get());
  m_store->synchronize();
}

void CYAppSettings::setAnnouncedFlag(CYAppSetting setting, bool flag) {
  if (boolValue(setting) == flag) return;
  setBoolValue(setting, flag);
  postSettingChanged(keyOf(setting).get());
}

void CYAppSettings::postSettingChanged(const ZString* key) {
  ZSmartPtr<ZMutableDictionary> info = ZMutableDictionary::create();
  if (key) info->setObjectForKey(const_cast<ZString*>(key), kCYiOSAppSettingKey);
  ZNotificationCenter::defaultCenter()->postNotification(kCYiOSAppSettingDidChangeNotification, nullptr, info.get());
}

// The device values, in the user defaults directly.

bool CYAppSettings::deviceBool(const char* key) {
  ZSmartPtr<ZNumber> number = zCast<ZNumber>(m_defaults->objectForKey(zString(key).get()));
  return number && number->boolValue();
}

void CYAppSettings::setDeviceValue(const char* key, ZObject* value) {
  m_defaults->setObjectForKey(value, zString(key).get());
  m_defaults->synchronize();
}

int32_t CYAppSettings::cloudStorageType() {
  if (ZSmartPtr<ZObject> type = m_defaults->objectForKey(zString(kCYAppSettingCloudStorageType).get())) {
    ZSmartPtr<ZString> name = zCast<ZString>(type);
    return name && name->isEqual(zString(kCYAppSettingCloudStorageTypeNone).get()) ? kCYCloudStorageNone
                                                                                   : kCYCloudStorageCYCloud;
  }
  // Before the storage choice, an installation that had switched
  // synchronisation off kept its computers on the device.
  ZSmartPtr<ZObject> older = m_defaults->objectForKey(zString(kCYAppSettingCloudSyncServers).get());
  if (!older) return kCYCloudStorageCYCloud;
  return deviceBool(kCYAppSettingCloudSyncServers) ? kCYCloudStorageCYCloud : kCYCloudStorageNone;
}

void CYAppSettings::setCloudStorageType(int32_t type) {
  setDeviceValue(
      kCYAppSettingCloudStorageType,
      zString(type != kCYCloudStorageNone ? kCYAppSettingCloudStorageTypeCYCloud : kCYAppSettingCloudStorageTypeNone)
          .get());
}

bool CYAppSettings::isLockScreenByDefault() { return deviceBool(kCYAppSettingLockScreenByDefault); }

void CYAppSettings::setIsLockScreenByDefault(bool flag) {
  setDeviceValue(kCYAppSettingLockScreenByDefault, ZNumber::numberWithBool(flag).get());
}

// The properties.

int64_t CYAppSettings::serverListSortMode() { return intValue(CYAppSetting::kServerListSortMode); }
void CYAppSettings::setServerListSortMode(int64_t mode) { setIntValue(CYAppSetting::kServerListSortMode, mode); }
bool CYAppSettings::isViewerDisplayAlwaysOn() { return boolValue(CYAppSetting::kViewerDisplayAlwaysOn); }
void CYAppSettings::setIsViewerDisplayAlwaysOn(bool flag) {
  setAnnouncedFlag(CYAppSetting::kViewerDisplayAlwaysOn, flag);
}
bool CYAppSettings::isViewerScrollInverted() { return boolValue(CYAppSetting::kViewerScrollInverted); }
void CYAppSettings::setIsViewerScrollInverted(bool flag) {
  setAnnouncedFlag(CYAppSetting::kViewerScrollInverted, flag);
}

int32_t CYAppSettings::viewerCursorScale() {
  const int32_t scale = intValue(CYAppSetting::kViewerCursorScale);
  return scale == 0 ? 1 : scale;
}
void CYAppSettings::setViewerCursorScale(int32_t scale) { setIntValue(CYAppSetting::kViewerCursorScale, scale); }

bool CYAppSettings::isTouchpadMode() { return boolValue(CYAppSetting::kTouchpadMode); }
void CYAppSettings::setIsTouchpadMode(bool flag) { setBoolValue(CYAppSetting::kTouchpadMode, flag); }
int32_t CYAppSettings::viewMode() { return intValue(CYAppSetting::kViewMode); }
void CYAppSettings::setViewMode(int32_t mode) { setIntValue(CYAppSetting::kViewMode, mode); }
double CYAppSettings::mouseScrollSensitivity() { return doubleValue(CYAppSetting::kMouseScrollSensitivity); }
void CYAppSettings::setMouseScrollSensitivity(double value) {
  setDoubleValue(CYAppSetting::kMouseScrollSensitivity, value);
}
double CYAppSettings::mouseSensitivity() { return doubleValue(CYAppSetting::kMouseSensitivity); }
void CYAppSettings::setMouseSensitivity(double value) { setDoubleValue(CYAppSetting::kMouseSensitivity, value); }
bool CYAppSettings::isAutoreconnect() { return boolValue(CYAppSetting::kAutoreconnect); }
void CYAppSettings::setIsAutoreconnect(bool flag) { setBoolValue(CYAppSetting::kAutoreconnect, flag); }
bool CYAppSettings::isUsingDevelGS() { return boolValue(CYAppSetting::kUsingDevelGS); }
void CYAppSettings::setIsUsingDevelGS(bool flag) { setBoolValue(CYAppSetting::kUsingDevelGS, flag); }
int32_t CYAppSettings::proxyMode() { return intValue(CYAppSetting::kProxyMode); }
void CYAppSettings::setProxyMode(int32_t mode) { setIntValue(CYAppSetting::kProxyMode, mode); }
ZSmartPtr<ZString> CYAppSettings::proxyHost() { return stringValue(CYAppSetting::kProxyHost); }
void CYAppSettings::setProxyHost(ZString* host) { setStringValue(CYAppSetting::kProxyHost, host); }
int32_t CYAppSettings::proxyPort() { return intValue(CYAppSetting::kProxyPort); }
void CYAppSettings::setProxyPort(int32_t port) { setIntValue(CYAppSetting::kProxyPort, port); }
ZSmartPtr<ZString> CYAppSettings::proxyUsername() { return stringValue(CYAppSetting::kProxyUsername); }
void CYAppSettings::setProxyUsername(ZString* user) { setStringValue(CYAppSetting::kProxyUsername, user); }

bool CYAppSettings::organizeByGroups() { return boolValue(CYAppSetting::kOrganizeByGroups); }
void CYAppSettings::setOrganizeByGroups(bool flag) {
  setBoolValue(CYAppSetting::kOrganizeByGroups, flag);
  ZNotificationCenter::defaultCenter()->postNotification(kAppSettingOrganizeByGroupNotification, nullptr, nullptr);
}

int32_t CYAppSettings::masterPasswordSeconds() { return intValue(CYAppSetting::kMasterPasswordSeconds); }
void CYAppSettings::setMasterPasswordSeconds(int32_t seconds) {
  setIntValue(CYAppSetting::kMasterPasswordSeconds, seconds);
}
bool CYAppSettings::showHiddenFilesInVELAFT() { return boolValue(CYAppSetting::kShowHiddenFilesInVELAFT); }
void CYAppSettings::setShowHiddenFilesInVELAFT(bool flag) {
  setBoolValue(CYAppSetting::kShowHiddenFilesInVELAFT, flag);
}
bool CYAppSettings::offerSavingCredentialsByDefault() {
  return boolValue(CYAppSetting::kOfferSavingCredentialsByDefault);
}
void CYAppSettings::setOfferSavingCredentialsByDefault(bool flag) {
  setBoolValue(CYAppSetting::kOfferSavingCredentialsByDefault, flag);
}
bool CYAppSettings::uploadConnInfo() { return boolValue(CYAppSetting::kUploadConnInfo); }
void CYAppSettings::setUploadConnInfo(bool flag) { setBoolValue(CYAppSetting::kUploadConnInfo, flag); }
bool CYAppSettings::syncClipboardByDefault() { return boolValue(CYAppSetting::kSyncClipboardByDefault); }
void CYAppSettings::setSyncClipboardByDefault(bool flag) { setBoolValue(CYAppSetting::kSyncClipboardByDefault, flag); }
bool CYAppSettings::enableHEVC() { return boolValue(CYAppSetting::kEnableHEVC); }
void CYAppSettings::setEnableHEVC(bool flag) { setBoolValue(CYAppSetting::kEnableHEVC, flag); }

ZSmartPtr<ZString> CYAppSettings::gsURL() { return stringValue(CYAppSetting::kGsURL); }

void CYAppSettings::setGsURL(ZString* url) {
  m_store->setObjectForKey(url, keyOf(CYAppSetting::kGsURL).get());
  if (m_serverList) m_serverList->setCloudURL(url ? url : zString(kCYCloudServiceBaseURL).get());
  m_store->synchronize();
}
