// How a computer record is stored: its synced part, its device-local part and
// its keychain item.

#include <mutex>

#include "app/settings/RFBServerSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kTunnelNeedStoreAuth[] = "ssh.tunnelNeedStoreAuth";

}  // namespace

ZSmartPtr<ZMutableArray> RFBServerSettings::syncedKeys() { return ZMutableArray::create(); }

ZSmartPtr<ZMutableArray> RFBServerSettings::localKeys() { return ZMutableArray::create(); }

ZSmartPtr<ZMutableDictionary> RFBServerSettings::syncedValues() { return ZMutableDictionary::create(); }

ZSmartPtr<ZMutableDictionary> RFBServerSettings::localValues() { return ZMutableDictionary::create(); }

ZSmartPtr<ZData> RFBServerSettings::syncedDictionary() { return nullptr; }

ZSmartPtr<ZData> RFBServerSettings::localDictionary() { return nullptr; }

ZSmartPtr<ZMutableDictionary> RFBServerSettings::fullDictionary() { return dictionaryCopy(); }

ZSmartPtr<ZMutableDictionary> RFBServerSettings::rawDictionary() { return dictionaryCopy(); }

void RFBServerSettings::collectSecrets(ZMutableDictionary* secrets) {}

ZSmartPtr<ZDictionary> RFBServerSettings::keychainDictionary(const ZString* uid) { return nullptr; }

void RFBServerSettings::loadSecretsFromKeychain() {}

void RFBServerSettings::ensureSecretsLoaded() {
  {
    std::lock_guard lock(recordMutex());
    if (m_secretsLoaded) return;
  }
  // The keychain is read without the lock held.
  loadSecretsFromKeychain();
  std::lock_guard lock(recordMutex());
  m_secretsLoaded = true;
}

void RFBServerSettings::reloadSecretsIfLoaded() {}

void RFBServerSettings::saveSecretsToKeychain() {}

void RFBServerSettings::removeSecretsFromKeychain() {}

bool RFBServerSettings::tunnelNeedStoreAuth() const {
  ZSmartPtr<ZNumber> flag = dictionaryObjectAs<ZNumber>(zString(kTunnelNeedStoreAuth).get());
  return flag && flag->boolValue();
}

void RFBServerSettings::setTunnelNeedStoreAuth(bool needStoreAuth) {
  std::lock_guard lock(recordMutex());
  markSecretsChanged();
  setDictionaryObject(ZNumber::numberWithBool(needStoreAuth).get(), zString(kTunnelNeedStoreAuth).get());
}

void RFBServerSettings::clearAllCredentials() {}

void RFBServerSettings::dropUnsavedCredentials() {}

ZSmartPtr<ZString> RFBServerSettings::keychainLabel() { return nullptr; }

ZSmartPtr<ZString> RFBServerSettings::keychainAccountForUid(const ZString* uid) { return nullptr; }
