// How a computer record is stored: its synced part, its device-local part and
// its keychain item.

#include <mutex>

#include "app/settings/CYGlobalPolicy.h"
#include "app/settings/CYKeychainLogin.h"
#include "app/settings/CYSharedKeys.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZLogger.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kLogTag[] = "RFBServerSettings";

constexpr char kUseTunnel[] = "ssh.useTunnel";
constexpr char kTunnelNeedStoreAuth[] = "ssh.tunnelNeedStoreAuth";
constexpr char kTunnelAuthType[] = "ssh.tunnelAuthType";
constexpr char kAuthTypePassword[] = "ssh.tunnelAuthType.passwordOrInteractive";
constexpr char kAuthTypePublicKey[] = "ssh.tunnelAuthType.publickey";
constexpr char kTunnelPassword[] = "ssh.tunnelPassword";
constexpr char kTunnelPassphrase[] = "ssh.tunnelPublicKeyPassphrase";
constexpr char kPrivateKeyContent[] = "ssh.tunnelPrivateKeyPathContent";
constexpr char kCategoryUID[] = "categoryUID";

// The names of the tunnel's secrets inside the keychain item.
constexpr char kItemPassword[] = "sshPassword";
constexpr char kItemPassphrase[] = "sshPassphrase";
constexpr char kItemPrivateKey[] = "sshPrivateKey";

constexpr char kLabelPrefix[] = "Calyra Computer: ";
constexpr char kOlderAccountPrefix[] = "server_";

// The synced part, in order; the protocol's own keys come after the leading
// group and the agent keys only when the policy allows agent connections.
constexpr const char* kSyncedLeadingKeys[] = {"connectionType", "categories", "serverUid", "name", "address"};
constexpr const char* kSyncedTunnelKeys[] = {kTunnelNeedStoreAuth, kUseTunnel,           "ssh.tunnelHost",
                                             "ssh.tunnelPort",     "ssh.tunnelUsername", "ssh.tunnelUID"};
constexpr const char* kSyncedAgentKeys[] = {"agent.useAgentKind", "agent.port"};
constexpr const char* kSyncedTrailingKeys[] = {"commonCredentialUID", "privacy.storeThumbnail", "notes"};

// The device-local part, in order; the protocol's own keys come after the
// leading group and the key file's path only with the public-key type. The
// key file's contents are a secret of the keychain item and never part of a
// file.
constexpr const char* kLocalLeadingKeys[] = {"generic.appSpecificSettings", "macAddress", "hideLocalCursor",
                                             "alwaysShowCursor"};
constexpr const char* kLocalTunnelKeys[] = {kTunnelAuthType};
constexpr const char* kLocalPublicKeyKeys[] = {"ssh.tunnelPrivateKeyPath"};

// Run-time objects of a discovered computer, which no file can hold.
constexpr const char* kDiscoveredComputerKeys[] = {"scannedServerInfo", "scannedServerInfoConnection"};

constexpr const char* kKnownTypes[] = {RFBServerSettings::kConnectionTypeVNC, RFBServerSettings::kConnectionTypeRDP,
                                       RFBServerSettings::kConnectionTypeCYP};

// Whether the value stored as "connectionType" makes a record the server list
// stores in parts: a known type, or none at all, for which the defaults write
// "connectionTypeVNC".
bool isStoredInParts(const ZObject* type) {
  if (!type) return true;
  const ZString* text = zCastBorrowed<ZString>(const_cast<ZObject*>(type));
  for (const char* known : kKnownTypes) {
    if (zIsText(text, known)) return true;
  }
  return false;
}

// The keys of the synced part; with everyKey, also those the record leaves
// out now (the agent keys under a denying policy).
ZSmartPtr<ZMutableArray> syncedKeyList(RFBServerSettings* record, bool everyKey) {
  ZSmartPtr<ZMutableArray> keys = ZMutableArray::create();
  cyAppendSharedKeys<kSyncedLeadingKeys>(keys.get());
  record->addSyncedKeys(keys.get());
  cyAppendSharedKeys<kSyncedTunnelKeys>(keys.get());
  if (everyKey || CYGlobalPolicy::allowsAgentConnections()) cyAppendSharedKeys<kSyncedAgentKeys>(keys.get());
  cyAppendSharedKeys<kSyncedTrailingKeys>(keys.get());
  return keys;
}

// The keys of the device-local part; with everyKey, also the key file's path
// of other auth types and the key file's contents that older versions kept
// in this part, so that a record read from such a part moves them into its
// keychain item.
ZSmartPtr<ZMutableArray> localKeyList(RFBServerSettings* record, bool everyKey) {
  ZSmartPtr<ZMutableArray> keys = ZMutableArray::create();
  cyAppendSharedKeys<kLocalLeadingKeys>(keys.get());
  record->addLocalKeys(keys.get());
  cyAppendSharedKeys<kLocalTunnelKeys>(keys.get());
  if (everyKey || zIsText(record->stringForKey(cySharedKey<kTunnelAuthType>()).get(), kAuthTypePublicKey)) {
    cyAppendSharedKeys<kLocalPublicKeyKeys>(keys.get());
  }
  if (everyKey) keys->addObject(const_cast<ZString*>(cySharedKey<kPrivateKeyContent>()));
  return keys;
}

// Stores in `values` what the dictionary holds for the keys, in the keys'
// order.
void copyValues(ZMutableDictionary* values, const ZDictionary* dictionary, const ZArray* keys) {
  if (!dictionary) return;
  for (uint64_t index = 0; index < keys->count(); ++index) {
    ZObject* key = keys->objectAtIndexNoRetain(index);
    if (ZSmartPtr<ZObject> value = dictionary->objectForKey(key)) values->setObjectForKey(value.get(), key);
  }
}

// The values the dictionary holds for the keys, in the keys' order.
ZSmartPtr<ZMutableDictionary> valuesOf(const ZDictionary* dictionary, const ZArray* keys) {
  ZSmartPtr<ZMutableDictionary> values = ZMutableDictionary::create();
  copyValues(values.get(), dictionary, keys);
  return values;
}

}  // namespace

// --- Stored parts

ZSmartPtr<ZMutableArray> RFBServerSettings::syncedKeys() { return syncedKeyList(this, false); }

ZSmartPtr<ZMutableArray> RFBServerSettings::localKeys() { return localKeyList(this, false); }

ZSmartPtr<ZMutableDictionary> RFBServerSettings::syncedValues() {
  // The keys and the values are taken together, so a part never mixes the
  // lists of one moment with the values of another.
  std::lock_guard lock(recordMutex());
  ZSmartPtr<ZMutableArray> keys = syncedKeys();
  return withDictionary([&](const ZDictionary* dictionary) { return valuesOf(dictionary, keys.get()); });
}

ZSmartPtr<ZMutableDictionary> RFBServerSettings::localValues() {
  std::lock_guard lock(recordMutex());
  ZSmartPtr<ZMutableArray> keys = localKeys();
  return withDictionary([&](const ZDictionary* dictionary) { return valuesOf(dictionary, keys.get()); });
}

ZSmartPtr<ZData> RFBServerSettings::syncedDictionary() {
  return ZPropertyListWriter::dataWithObject(syncedValues().get());
}

ZSmartPtr<ZData> RFBServerSettings::localDictionary() {
  return ZPropertyListWriter::dataWithObject(localValues().get());
}

ZSmartPtr<ZMutableDictionary> RFBServerSettings::fullDictionary() {
  std::lock_guard lock(recordMutex());
  ZSmartPtr<ZMutableDictionary> full = syncedValues();
  full->addEntriesFromDictionary(localValues().get());
  return full;
}

ZSmartPtr<ZMutableDictionary> RFBServerSettings::rawDictionary() { return dictionaryCopy(); }

ZSmartPtr<ZMutableDictionary> RFBServerSettings::wholeRecordDictionary() {
  ZSmartPtr<ZMutableDictionary> whole = dictionaryCopy();
  ZSmartPtr<ZMutableArray> left = redactedKeys();
  cyAppendSharedKeys<kDiscoveredComputerKeys>(left.get());
  for (uint64_t index = 0; index < left->count(); ++index) whole->removeObjectForKey(left->objectAtIndex(index).get());
  return whole;
}

ZSmartPtr<RFBServerSettings> RFBServerSettings::createWithStoredParts(const ZDictionary* synced,
                                                                      const ZDictionary* local) {
  ZSmartPtr<RFBServerSettings> record = createWithDictionary(synced, local, false);
  if (!synced || !isStoredInParts(synced->objectForKey(cySharedKey<kConnectionTypeKey>()).get())) return record;
  // The class's lists are asked over the values as stored, so that lists
  // which depend on the values keep what a save of them would write.
  ZSmartPtr<ZMutableArray> syncedKeys = syncedKeyList(record.get(), true);
  syncedKeys->addObject(const_cast<ZString*>(cySharedKey<kCategoryUID>()));
  ZSmartPtr<ZMutableArray> localKeys = localKeyList(record.get(), true);
  record->initFilling(false, [&](ZMutableDictionary* dictionary) {
    copyValues(dictionary, synced, syncedKeys.get());
    copyValues(dictionary, local, localKeys.get());
  });
  return record;
}

// --- The keychain item

void RFBServerSettings::collectSecrets(ZMutableDictionary* secrets) {
  if (!secrets) return;
  storeSecrets(secrets);
  // Each value is read through the key lookup, which loads the item first
  // when it has not been read; no lock is held across that.
  ZSmartPtr<ZString> authType = stringForKey(cySharedKey<kTunnelAuthType>());
  const bool publicKey = zIsText(authType.get(), kAuthTypePublicKey);
  if (boolForKey(cySharedKey<kUseTunnel>()) && tunnelNeedStoreAuth()) {
    if (zIsText(authType.get(), kAuthTypePassword)) {
      if (ZSmartPtr<ZString> password = stringForKey(cySharedKey<kTunnelPassword>())) {
        secrets->setObjectForKey(password, zString(kItemPassword));
      }
    } else if (publicKey) {
      if (ZSmartPtr<ZString> passphrase = stringForKey(cySharedKey<kTunnelPassphrase>())) {
        secrets->setObjectForKey(passphrase, zString(kItemPassphrase));
      }
    }
  }
  // The key file's contents are kept whenever the public-key type is chosen,
  // as the device-local part used to keep them; the store-credentials flag
  // is about the passphrase.
  if (publicKey) {
    if (ZSmartPtr<ZData> key = dataForKey(cySharedKey<kPrivateKeyContent>())) {
      secrets->setObjectForKey(key, zString(kItemPrivateKey));
    }
  }
}

ZSmartPtr<ZDictionary> RFBServerSettings::keychainDictionary(const ZString* uid) {
  ZSmartPtr<ZKeychain> keychain = owner();
  if (!keychain || !uid) return nullptr;
  ZSmartPtr<ZData> data = keychain->passwordForService(uid);
  if (!data) data = keychain->passwordForAccount(keychainAccountForUid(uid).get());
  if (!data) return nullptr;
  return zCast<ZDictionary>(ZPropertyList::readBinaryData(data.get()));
}

void RFBServerSettings::loadSecretsFromKeychain() {
  ZSmartPtr<ZDictionary> secrets = keychainDictionary(serverUid().get());
  if (!secrets) return;
  loadSecrets(secrets.get());
  ZSmartPtr<ZString> authType = stringForKey(cySharedKey<kTunnelAuthType>());
  const bool publicKey = zIsText(authType.get(), kAuthTypePublicKey);
  if (boolForKey(cySharedKey<kUseTunnel>()) && tunnelNeedStoreAuth()) {
    if (zIsText(authType.get(), kAuthTypePassword)) {
      if (ZSmartPtr<ZString> password = secrets->objectForKeyAs<ZString>(cySharedKey<kItemPassword>())) {
        setTunnelPassword(password.get());
      }
    } else if (publicKey) {
      if (ZSmartPtr<ZString> passphrase = secrets->objectForKeyAs<ZString>(cySharedKey<kItemPassphrase>())) {
        setTunnelPublicKeyPassphrase(passphrase.get());
      }
    }
  }
  if (publicKey) {
    if (ZSmartPtr<ZData> key = secrets->objectForKeyAs<ZData>(cySharedKey<kItemPrivateKey>())) {
      // Like the tunnel's secret setters: what a load finds is written back
      // on the next save.
      std::lock_guard lock(recordMutex());
      markSecretsChanged();
      setDictionaryObject(key.get(), cySharedKey<kPrivateKeyContent>());
    }
  }
}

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

void RFBServerSettings::reloadSecretsIfLoaded() {
  if (secretsLoaded()) loadSecretsFromKeychain();
}

void RFBServerSettings::saveSecretsToKeychain() {
  ZSmartPtr<ZKeychain> keychain = owner();
  if (!secretsChanged() || !keychain) return;
  ZSmartPtr<ZMutableDictionary> secrets = ZMutableDictionary::create();
  collectSecrets(secrets.get());
  if (secrets->count() == 0) {
    removeSecretsFromKeychain();
    return;
  }
  ZSmartPtr<ZString> uid = serverUid();
  ZSmartPtr<ZData> data = ZPropertyListWriter::dataWithObject(secrets.get());
  ZSmartPtr<ZString> account = loginUser();
  ZSmartPtr<ZString> label = keychainLabel();
  const int32_t result =
      data ? cyWriteKeychainItem(keychain.get(), uid.get(), account.get(), label.get(), data.get()) : kZResultFail;
  // secretsChanged stays YES, so the next save tries again.
  if (result != 0)
    zLog(kLogTag, this, kZLogLevelError, "The keychain item of computer %Z was not written (%d)", uid, result);
}

void RFBServerSettings::removeSecretsFromKeychain() {
  ZSmartPtr<ZKeychain> keychain = owner();
  ZSmartPtr<ZString> uid = serverUid();
  if (!keychain || !uid) return;
  // Either item may be missing, which the keychain answers as a failure.
  keychain->removeItemsForService(uid.get());
  keychain->removePasswordForAccount(keychainAccountForUid(uid.get()).get());
}

bool RFBServerSettings::tunnelNeedStoreAuth() const {
  ZSmartPtr<ZNumber> flag = dictionaryObjectAs<ZNumber>(cySharedKey<kTunnelNeedStoreAuth>());
  return flag && flag->boolValue();
}

void RFBServerSettings::setTunnelNeedStoreAuth(bool needStoreAuth) {
  std::lock_guard lock(recordMutex());
  markSecretsChanged();
  setDictionaryObject(ZNumber::numberWithBool(needStoreAuth).get(), cySharedKey<kTunnelNeedStoreAuth>());
}

void RFBServerSettings::clearAllCredentials() {
  clearCredentials();
  setTunnelNeedStoreAuth(false);
}

void RFBServerSettings::dropUnsavedCredentials() {
  // Marks the secrets changed, so the save rewrites (or deletes) the item
  // without the tunnel's secrets; they stay in the dictionary only.
  if (!tunnelNeedStoreAuth()) setTunnelNeedStoreAuth(false);
}

ZSmartPtr<ZString> RFBServerSettings::keychainLabel() {
  ZSmartPtr<ZString> name = address();
  if (!name) name = agentMachineUID();
  if (!name) return nullptr;
  return zString(kLabelPrefix)->stringByAppendingString(name.get());
}

ZSmartPtr<ZString> RFBServerSettings::keychainAccountForUid(const ZString* uid) {
  if (!uid) return nullptr;
  return zString(kOlderAccountPrefix)->stringByAppendingString(uid);
}
