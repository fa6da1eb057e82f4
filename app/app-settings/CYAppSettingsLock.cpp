// The passcode lock, the proxy password and the proxy hand-over of the
// settings model.

#include "app/app-settings/CYAppSettings.h"
#include "app/app-settings/CYAppSettingsConfiguration.h"
#include "app/app-settings/CYPasscodeProbe.h"
#include "app/app-settings/CYServerListCloud.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZObjectExecutor.h"
#include "foundation/ZSelector.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZUserDefaults.h"
#include "http/ZAppSettings.h"
#include "network/ZProxySettings.h"
#include "network/ZProxySettingsCustom.h"
#include "security/ZKeychain.h"

namespace {

// The proxy password's keychain item.
ZSmartPtr<ZMutableDictionary> proxyPasswordQuery() {
  ZSmartPtr<ZMutableDictionary> query = ZMutableDictionary::create();
  query->setObjectForKey(kZKeychainClassGenericPassword, kZKeychainClass);
  query->setObjectForKey(zString(kCYAppSettingsKeychainService).get(), kZKeychainService);
  query->setObjectForKey(zString(kCYAppSettingProxyPassword).get(), kZKeychainAccount);
  return query;
}

}  // namespace

// The passcode lock.

bool CYAppSettings::hasPasscodeLock() {
  ZSmartPtr<ZNumber> flag = zCast<ZNumber>(m_defaults->objectForKey(zString(kCYAppSettingPasscodeLock).get()));
  return flag && flag->boolValue() && hasPasscodeOnDevice();
}

void CYAppSettings::setPasscodeLock(bool flag) {
  m_defaults->setObjectForKey(ZNumber::numberWithBool(flag).get(), zString(kCYAppSettingPasscodeLock).get());
  m_defaults->synchronize();
}

int32_t CYAppSettings::readKeychainItem(bool allowUserInterface) {
  ZSmartPtr<ZString> prompt = ZString::localized("Authenticate to access Calyra connections");
  return m_probe->readItem(zString(kCYAppSettingsKeychainService).get(), zString(kCYPasscodeProbeAccount).get(),
                           allowUserInterface, prompt.get());
}

bool CYAppSettings::addPasscodeKeychain() {
  return m_probe->addItem(zString(kCYAppSettingsKeychainService).get(), zString(kCYPasscodeProbeAccount).get(),
                          kCYPasscodeProbeMarker, sizeof(kCYPasscodeProbeMarker) - 1);
}

void CYAppSettings::removePasscodeKeychain() {
  m_probe->removeItem(zString(kCYAppSettingsKeychainService).get(), zString(kCYPasscodeProbeAccount).get());
}

bool CYAppSettings::hasPasscodeOnDevice() {
  // With a passcode set, the probe cannot be read without a prompt; any
  // other answer, success included, means there is none.
  const int32_t status = readKeychainItem(false);
  if (status != kCYKeychainStatusItemNotFound) return status == kCYKeychainStatusInteractionNotAllowed;
  // The first check stores the probe. When it cannot be stored the
  // application runs without the lock rather than lock the user out.
  if (!addPasscodeKeychain()) return false;
  return readKeychainItem(false) == kCYKeychainStatusInteractionNotAllowed;
}

void CYAppSettings::passcodeAuthenticate(std::function<void(bool)> completion) {
  const bool authenticated = readKeychainItem(true) == kCYKeychainStatusSuccess;
  if (!completion) return;
  ZSmartPtr<ZSelector> call = ZSelectorMethod<void()>::createPlatform(
      ZSelectorTarget(this), [completion = std::move(completion), authenticated] { completion(authenticated); });
  ZObjectExecutor::performOnMainThread(call.get());
}

// The proxy password: in the keychain only.

ZSmartPtr<ZString> CYAppSettings::proxyPassword() {
  ZSmartPtr<ZData> secret;
  if (m_keychain->copyItemData(proxyPasswordQuery().get(), &secret) == 0 && secret)
    return ZString::createWithData(secret.get(), kZStringEncodingUTF8);
  // Older versions kept it in the store in the clear: it moves to the
  // keychain on first reading, and leaves the store only once it is there.
  ZSmartPtr<ZString> key = zString(kCYAppSettingProxyPassword);
  ZSmartPtr<ZString> older = ZAppSettings::stringForKey(m_store.get(), key.get());
  if (!older) return nullptr;
  ZSmartPtr<ZMutableDictionary> item = proxyPasswordQuery();
  item->setObjectForKey(older->dataUsingEncoding(kZStringEncodingUTF8).get(), kZKeychainData);
  if (m_keychain->setItem(proxyPasswordQuery().get(), item.get()) == 0) {
    m_store->removeObjectForKey(key.get());
    m_store->synchronize();
  }
  return older;
}

void CYAppSettings::setProxyPassword(ZString* password) {
  if (password) {
    ZSmartPtr<ZMutableDictionary> item = proxyPasswordQuery();
    item->setObjectForKey(password->dataUsingEncoding(kZStringEncodingUTF8).get(), kZKeychainData);
    m_keychain->setItem(proxyPasswordQuery().get(), item.get());
  } else {
    m_keychain->deleteItems(proxyPasswordQuery().get());
  }
  m_store->removeObjectForKey(zString(kCYAppSettingProxyPassword).get());
  m_store->synchronize();
}

// The proxy hand-over.

ZSmartPtr<ZProxySettings> CYAppSettings::buildProxySettings() {
  switch (proxyMode()) {
    case 0: return ZProxySettings::create(0);
    case 1: return ZProxySettingsCustom::create();
    case 2: {
      ZSmartPtr<ZProxySettingsCustom> settings = ZProxySettingsCustom::create();
      settings->addProxy(ZProxyInfo::create(zString("socks").get(), proxyHost().get(), proxyPort(),
                                            proxyUsername().get(), proxyPassword().get())
                             .get());
      return settings;
    }
    default: return nullptr;
  }
}

void CYAppSettings::applyProxySettings() {
  ZSmartPtr<ZProxySettings> settings = buildProxySettings();
  ZProxySettings::setCurrent(settings.get());
  if (m_serverList) m_serverList->reconnectCloudIfStarted();
}
