// The item files: reading every kind, writing computers, SSH servers, RD
// gateways and shared credentials, deleting computers, and following the
// storage's reports of removed files.

#include "app/discovery/CYNetScannerInet.h"
#include "app/serverlist/CYCloudComputer.h"
#include "app/serverlist/CYItemFileName.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/CYCommonCredential.h"
#include "app/settings/CYSharedKeys.h"
#include "app/settings/RDGServerSettings.h"
#include "app/settings/RDPSettings.h"
#include "app/settings/RFBServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "cloudkeychain/ZKeychainCloud.h"
#include "foundation/ZDate.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZCloudFileStorage.h"
#include "http/ZFileStorage.h"

namespace files = cy_item_files;

namespace {

constexpr char kLogTag[] = "CYServerList";

constexpr char kDoNotSave[] = "settings.doNotSaveSettings";
constexpr char kUseTunnel[] = "ssh.useTunnel";
constexpr char kTunnelUID[] = "ssh.tunnelUID";
constexpr char kTunnelAuthType[] = "ssh.tunnelAuthType";
constexpr char kGatewayEnabled[] = "rdp.tsgEnabled";
constexpr char kGatewayUID[] = "rdpTsg.UID";
constexpr char kCredentialUID[] = "uid";

// What a shared SSH server or RD gateway record holds, secrets included, so
// that a migrated one can be remade over the server list's keychain.
constexpr const char* kSSHServerKeys[] = {kTunnelUID,
                                          "ssh.tunnelHost",
                                          "ssh.tunnelPort",
                                          "ssh.tunnelUsername",
                                          kTunnelAuthType,
                                          "ssh.tunnelPassword",
                                          "ssh.tunnelPublicKeyPassphrase",
                                          "ssh.tunnelPrivateKeyPathContent"};
constexpr const char* kRDGatewayKeys[] = {
    kGatewayUID,       "rdp.tsgHost",     "rdp.tsgPort",        "rdp.tsgDomain",
    "rdp.tsgUsername", "rdp.tsgPassword", "rdp.tsgBypassLocal", "rdp.tsgUseSameCredentials"};

ZSmartPtr<ZDictionary> parsedDictionary(const ZData* data) {
  return data ? zCast<ZDictionary>(ZPropertyList::readBinaryData(data)) : nullptr;
}

ZSmartPtr<ZString> stringIn(const ZDictionary* dictionary, const char* key) {
  return dictionary->objectForKeyAs<ZString>(zString(key).get());
}

// The record remade over another keychain: the listed keys copied, its
// secrets read from that keychain's item where one exists.
template <class Record, size_t N>
ZSmartPtr<Record> remadeOver(Record* record, const char* const (&keys)[N], ZKeychain* keychain) {
  ZSmartPtr<ZMutableDictionary> values = ZMutableDictionary::create();
  for (const char* key : keys) {
    ZSmartPtr<ZString> name = zString(key);
    if (ZSmartPtr<ZObject> value = record->objectForKey(name.get())) values->setObjectForKey(value, name);
  }
  return Record::createWithDictionary(values.get(), keychain);
}

template <class Record>
uint64_t indexOfUID(const ZArray* records, const ZString* uid) {
  if (!records || !uid) return ZArray::kNotFound;
  for (uint64_t index = 0; index < records->count(); ++index) {
    auto* record = zCastBorrowed<Record>(records->objectAtIndexNoRetain(index));
    if (!record) continue;
    ZSmartPtr<ZString> own = record->uid();
    if (own && own->isEqual(uid)) return index;
  }
  return ZArray::kNotFound;
}

void addOrReplace(ZMutableArray* records, uint64_t index, ZObject* record) {
  if (index == ZArray::kNotFound) {
    records->addObject(record);
  } else {
    records->replaceObjectAtIndexWithObject(index, record);
  }
}

void addGroupsOf(ZMutableSet* set, CYCommonSettings* record) {
  ZSmartPtr<ZArray> groups = record->categories();
  for (uint64_t index = 0; index < groups->count(); ++index) set->addObject(groups->objectAtIndexNoRetain(index));
}

}  // namespace

// --- Reading

ZSmartPtr<ZDictionary> CYServerList::readDictionary(const ZString* name) {
  return m_storage ? parsedDictionary(m_storage->readData(name).get()) : nullptr;
}

ZSmartPtr<ZDictionary> CYServerList::readDevicePropertiesDictionary(const ZString* name) {
  return m_devicePropertiesStorage ? parsedDictionary(m_devicePropertiesStorage->readData(name).get()) : nullptr;
}

void CYServerList::loadStoredItems(bool notify) {
  loadGroups();
  ZSmartPtr<ZArray> listing = m_storage ? m_storage->contentsOfFolder(zString(".").get()) : nullptr;
  ZSmartPtr<ZMutableSet> affected = ZMutableSet::create();
  affected->addObject(const_cast<ZString*>(cySharedKey<kAllServersUID>()));
  const uint64_t count = listing ? listing->count() : 0;
  // Shared items first, so that a computer's embedded tunnel or gateway can
  // be matched with one that exists already.
  for (uint64_t index = 0; index < count; ++index) {
    auto* name = zCastBorrowed<ZString>(listing->objectAtIndexNoRetain(index));
    if (files::hasExtension(name, files::kRDGateway)) {
      loadRDGatewayFile(name, notify);
    } else if (files::hasExtension(name, files::kSSHServer)) {
      loadSSHServerFile(name, notify);
    } else if (files::hasExtension(name, files::kCommonCredential)) {
      loadCommonCredentialFile(name, notify);
    }
  }
  for (uint64_t index = 0; index < count; ++index) {
    auto* name = zCastBorrowed<ZString>(listing->objectAtIndexNoRetain(index));
    if (!files::hasExtension(name, files::kComputer)) continue;
    if (ZSmartPtr<ZMutableSet> groups = loadServerFile(name, false)) affected->unionSet(groups.get());
  }
  pruneConnectHistory(notify);
  if (notify) m_listChanged.fire(this);
  refreshGroupScanners(affected.get(), notify);
  refreshLocalScanner();
}

ZSmartPtr<ZMutableSet> CYServerList::loadServerFile(const ZString* name, bool notify) {
  if (!files::hasExtension(name, files::kComputer)) return nullptr;
  ZSmartPtr<ZDictionary> local = readDevicePropertiesDictionary(name);
  ZSmartPtr<ZDictionary> synced = readDictionary(name);
  if (!synced) return nullptr;
  ZSmartPtr<RFBServerSettings> settings = RFBServerSettings::createWithStoredParts(synced.get(), local.get());
  ZSmartPtr<ZString> uid = settings->serverUid();
  if (!files::isSafeItemUID(uid.get())) {
    // The uid is left out of the log: it is whatever the file holds.
    zLog(kLogTag, this, kZLogLevelError, "Skipped a computer file whose uid cannot name a file");
    return nullptr;
  }
  settings->setOwner(m_cloudKeychain.get());
  if (m_sharedGateways) moveEmbeddedGateways(settings.get());
  m_fileNames->setObjectForKey(const_cast<ZString*>(name), uid.get());
  bool changed = false;
  return addOrUpdateServer(settings.get(), notify, &changed);
}

template <class Record, size_t N>
void CYServerList::shareEmbedded(CYSettingsModel* settings, Record* embedded, const char* const (&keys)[N],
                                 ZMutableArray* items, const char* extension, const char* switchKey,
                                 const char* uidKey) {
  ZSmartPtr<Record> item = remadeOver(embedded, keys, m_cloudKeychain.get());
  // Equal gateways get equal uids, so computers that embed the same one
  // share one item.
  ZSmartPtr<ZString> uid = item->contentHash();
  item->setUid(uid.get());
  if (indexOfUID<Record>(items, uid.get()) == ZArray::kNotFound) writeSharedItem(item.get(), extension, items);
  settings->setObjectForKey(ZNumber::numberWithBool(false).get(), zString(switchKey).get());
  settings->setObjectForKey(uid.get(), zString(uidKey).get());
}

void CYServerList::moveEmbeddedGateways(RFBServerSettings* settings) {
  if (settings->boolForKey(cySharedKey<kUseTunnel>())) {
    if (ZSmartPtr<SSHServerSettings> embedded = settings->createSSHServerSettings()) {
      shareEmbedded(settings, embedded.get(), kSSHServerKeys, m_sshServers.get(), files::kSSHServer, kUseTunnel,
                    kTunnelUID);
    }
  }
  auto* rdp = zCastBorrowed<RDPSettings>(settings);
  if (rdp && rdp->boolForKey(cySharedKey<kGatewayEnabled>())) {
    if (ZSmartPtr<RDGServerSettings> embedded = rdp->createRDGServerSettings()) {
      shareEmbedded(settings, embedded.get(), kRDGatewayKeys, m_rdGateways.get(), files::kRDGateway, kGatewayEnabled,
                    kGatewayUID);
    }
  }
}

template <class Record>
ZSmartPtr<Record> CYServerList::readSharedItem(const ZString* name, const char* uidKey, ZMutableArray* items) {
  ZSmartPtr<ZDictionary> dictionary = readDictionary(name);
  if (!dictionary) return nullptr;
  ZSmartPtr<ZString> uid = stringIn(dictionary.get(), uidKey);
  if (!files::isSafeItemUID(uid.get())) return nullptr;
  ZSmartPtr<Record> item = Record::createWithDictionary(dictionary.get(), m_cloudKeychain.get());
  m_fileNames->setObjectForKey(const_cast<ZString*>(name), uid.get());
  addOrReplace(items, indexOfUID<Record>(items, uid.get()), item.get());
  return item;
}

void CYServerList::loadSSHServerFile(const ZString* name, bool notify) {
  ZSmartPtr<SSHServerSettings> server = readSharedItem<SSHServerSettings>(name, kTunnelUID, m_sshServers.get());
  if (!server) return;
  // Older versions kept the private key as a file named by the uid.
  ZSmartPtr<ZString> uid = server->uid();
  if (m_sshKeyStorage && zIsText(server->authType().get(), SSHServerSettings::kAuthTypePublicKey)) {
    if (ZSmartPtr<ZData> key = m_sshKeyStorage->readData(uid.get())) {
      server->setPrivateKeyContent(key.get());
      if (server->saveSecretsToKeychain() == 0) m_sshKeyStorage->removeItem(uid.get());
    }
  }
  if (notify) m_sshServersChanged.fire(this);
}

void CYServerList::loadRDGatewayFile(const ZString* name, bool notify) {
  if (readSharedItem<RDGServerSettings>(name, kGatewayUID, m_rdGateways.get()) && notify)
    m_rdGatewaysChanged.fire(this);
}

void CYServerList::loadCommonCredentialFile(const ZString* name, bool notify) {
  if (!readSharedItem<CYCommonCredential>(name, kCredentialUID, m_commonCredentials.get())) return;
  sortCommonCredentials();
  if (notify) m_commonCredentialsChanged.fire(this);
}

// --- Computers in memory

ZSmartPtr<ZMutableSet> CYServerList::addOrUpdateServer(RFBServerSettings* settings, bool notify, bool* changed) {
  ZSmartPtr<ZMutableSet> affected = ZMutableSet::create();
  if (changed) *changed = false;
  if (settings->boolForKey(cySharedKey<kDoNotSave>())) return affected;
  ZSmartPtr<ZString> uid = settings->serverUid();
  // A uid that cannot name a file is never held: the record could be
  // neither written nor deleted.
  if (!files::isSafeItemUID(uid.get())) return affected;
  affected->addObject(const_cast<ZString*>(cySharedKey<kAllServersUID>()));
  const uint64_t index = indexOfServerWithUID(uid.get());
  if (index == ZArray::kNotFound) {
    // An unsaved discovered computer must not share the uid of a stored one.
    if (ZSmartPtr<CYCommonSettings> found = knownServerWithUID(uid.get())) {
      if (found.get() != settings) found->generateServerUid();
    }
    appendServer(settings);
    addGroupsOf(affected.get(), settings);
  } else {
    ZSmartPtr<CYCommonSettings> old = m_servers->objectAtIndexAs<CYCommonSettings>(index);
    if (old && old->isEqual(settings)) {
      // Unchanged: nothing is written, but the lists still look again.
      if (notify) {
        refreshGroupScanners(affected.get(), true);
        refreshLocalScanner();
      }
      return affected;
    }
    if (old) {
      if (!settings->storeThumbnail()) deleteThumbnails(old.get());
      addGroupsOf(affected.get(), old.get());
      if (!old->categories()->isEqual(settings->categories().get())) addGroupsOf(affected.get(), settings);
    }
    m_servers->replaceObjectAtIndexWithObject(index, settings);
    invalidateIndex();
  }
  if (changed) *changed = true;
  if (notify) {
    refreshGroupScanners(affected.get(), true);
    refreshLocalScanner();
  }
  return affected;
}

// --- Writing

ZSmartPtr<ZString> CYServerList::fileNameForUID(const ZString* uid, const char* extension) {
  if (!uid) return nullptr;
  ZSmartPtr<ZString> recorded = zCast<ZString>(m_fileNames->objectForKey(uid));
  if (recorded && files::hasExtension(recorded.get(), extension)) return recorded;
  ZSmartPtr<ZArray> listing = m_storage ? m_storage->contentsOfFolder(zString(".").get()) : nullptr;
  for (uint64_t index = 0; listing && index < listing->count(); ++index) {
    auto* name = zCastBorrowed<ZString>(listing->objectAtIndexNoRetain(index));
    if (files::namesItem(name, uid, extension)) return ZSmartPtr<ZString>(name);
  }
  return nullptr;
}

void CYServerList::replaceOldFile(const ZString* uid, const ZString* name, const char* extension) {
  ZSmartPtr<ZString> old = fileNameForUID(uid, extension);
  if (old && !old->isEqual(name) && m_storage) m_storage->removeItem(old.get());
  m_fileNames->setObjectForKey(const_cast<ZString*>(name), const_cast<ZString*>(uid));
}

int32_t CYServerList::writeServerFile(RFBServerSettings* settings) {
  ZSmartPtr<ZString> uid = settings->serverUid();
  ZSmartPtr<ZString> name = files::fileNameForUID(uid.get(), files::kComputer);
  if (!name || !m_storage) return kZResultInvalidArguments;
  replaceOldFile(uid.get(), name.get(), files::kComputer);
  ZSmartPtr<ZData> data;
  if (settings->isKnownConnectionType()) {
    settings->dropUnsavedCredentials();
    settings->saveSecretsToKeychain();
    if (m_devicePropertiesStorage) {
      // The device half is a convenience; the synced file is what counts.
      if (ZSmartPtr<ZData> local = settings->localDictionary())
        m_devicePropertiesStorage->writeData(local.get(), name.get());
    }
    data = settings->syncedDictionary();
  } else {
    // Written whole, but without what no file may hold: its secrets and the
    // one-off cloud connect token.
    data = ZPropertyListWriter::dataWithObject(settings->wholeRecordDictionary().get());
  }
  if (!data) return kZResultFail;
  return m_storage->writeData(data.get(), name.get());
}

template <class Record>
int32_t CYServerList::writeSharedItem(Record* item, const char* extension, ZMutableArray* items) {
  ZSmartPtr<ZString> uid = item->uid();
  ZSmartPtr<ZString> name = files::fileNameForUID(uid.get(), extension);
  if (!name || !m_storage) return kZResultInvalidArguments;
  // The list keeps the item whatever the write gives.
  addOrReplace(items, indexOfUID<Record>(items, uid.get()), item);
  if (items == m_commonCredentials.get()) sortCommonCredentials();
  replaceOldFile(uid.get(), name.get(), extension);
  ZSmartPtr<ZData> data = ZPropertyListWriter::dataWithObject(item->storableDictionary().get());
  const int32_t result = data ? m_storage->writeData(data.get(), name.get()) : kZResultFail;
  item->saveSecretsToKeychain();
  return result;
}

int32_t CYServerList::storeSSHServer(SSHServerSettings* server, bool notify) {
  const int32_t result = writeSharedItem(server, files::kSSHServer, m_sshServers.get());
  if (notify && result != kZResultInvalidArguments) m_sshServersChanged.fire(this);
  return result;
}

int32_t CYServerList::storeRDGateway(RDGServerSettings* gateway, bool notify) {
  const int32_t result = writeSharedItem(gateway, files::kRDGateway, m_rdGateways.get());
  if (notify && result != kZResultInvalidArguments) m_rdGatewaysChanged.fire(this);
  return result;
}

int32_t CYServerList::storeCommonCredential(CYCommonCredential* credential) {
  const int32_t result = writeSharedItem(credential, files::kCommonCredential, m_commonCredentials.get());
  if (result != kZResultInvalidArguments) m_commonCredentialsChanged.fire(this);
  return result;
}

void CYServerList::sortCommonCredentials() {
  m_commonCredentials->sortUsingFunction([](ZObject* first, ZObject* second, void*) -> int64_t {
    ZSmartPtr<ZString> a = zCastBorrowed<CYCommonCredential>(first)->name();
    ZSmartPtr<ZString> b = zCastBorrowed<CYCommonCredential>(second)->name();
    if (!a || !b) return a ? 1 : b ? -1 : 0;
    const int folded = a->compareWithOptions(b.get(), kZStringCaseInsensitive);
    return folded != 0 ? folded : a->compare(b.get());
  });
}

// --- Deleting

void CYServerList::deleteServers(const ZArray* uids, bool removeFromStorage) {
  ZSmartPtr<ZMutableSet> doomed = ZMutableSet::create();
  doomed->addObjectsFromArray(uids);
  ZSmartPtr<ZMutableSet> affected = ZMutableSet::create();
  affected->addObject(const_cast<ZString*>(cySharedKey<kAllServersUID>()));
  ZSmartPtr<ZMutableArray> machineIDs = ZMutableArray::create();
  for (uint64_t index = 0; index < m_servers->count();) {
    auto* record = zCastBorrowed<CYCommonSettings>(m_servers->objectAtIndexNoRetain(index));
    ZSmartPtr<ZString> uid = record ? record->serverUid() : nullptr;
    if (!uid || !doomed->containsObject(uid.get())) {
      ++index;
      continue;
    }
    addGroupsOf(affected.get(), record);
    // A computer of the cloud account stays until the account's next list
    // leaves it out.
    auto* stored = zCastBorrowed<RFBServerSettings>(record);
    if (!stored) {
      if (ZSmartPtr<ZString> machineID = record->agentMachineUID()) machineIDs->addObject(machineID);
      ++index;
      continue;
    }
    ZSmartPtr<RFBServerSettings> held(stored);
    m_servers->removeObjectAtIndex(index);
    invalidateIndex();
    deleteServerFiles(held.get(), removeFromStorage);
  }
  if (machineIDs->count() > 0) {
    if (m_cloudScanner) m_cloudScanner->removeMachine(machineIDs.get());
    for (uint64_t index = 0; index < machineIDs->count(); ++index)
      deleteSubsettingsFiles(machineIDs->objectAtIndexAs<ZString>(index).get());
  }
  pruneConnectHistory(true);
  refreshGroupScanners(affected.get(), true);
}

void CYServerList::deleteServerFiles(RFBServerSettings* settings, bool removeFromStorage) {
  settings->removeSecretsFromKeychain();
  deleteThumbnails(settings);
  ZSmartPtr<ZString> uid = settings->serverUid();
  ZSmartPtr<ZString> name = files::fileNameForUID(uid.get(), files::kComputer);
  if (!name) return;
  if (m_sshKeyStorage && m_sshKeyStorage->modificationDate(uid.get())) m_sshKeyStorage->removeItem(uid.get());
  if (m_devicePropertiesStorage) m_devicePropertiesStorage->removeItem(name.get());
  if (!removeFromStorage || !m_storage) return;
  ZSmartPtr<ZString> stored = fileNameForUID(uid.get(), files::kComputer);
  m_storage->removeItem(stored ? stored.get() : name.get());
}

void CYServerList::deleteThumbnails(CYCommonSettings* record) {
  ZSmartPtr<ZString> uid = record->serverUid();
  if (!m_screenshotStorage || !files::isSafeItemUID(uid.get())) return;
  for (const char* prefix : {"thumb_", "screen_"}) {
    m_screenshotStorage->removeItem(zString(prefix + zUTF8(uid.get()) + ".png").get());
  }
}

void CYServerList::removeGatewayWithUID(ZMutableArray* gateways, const ZString* uid) {
  const uint64_t index =
      gateways == m_commonCredentials.get() ? indexOfCommonCredential(gateways, uid) : indexOfGateway(gateways, uid);
  if (index != ZArray::kNotFound) gateways->removeObjectAtIndex(index);
}

void CYServerList::storageFileRemoved(ZString* name) {
  ZSmartPtr<ZString> uid = files::uidFromFileName(name);
  if (!uid) return;
  const char* extension = nullptr;
  if (files::hasExtension(name, files::kComputer)) {
    extension = files::kComputer;
    deleteServers(ZArray::createWithObject(uid.get()).get(), false);
  } else if (files::hasExtension(name, files::kSSHServer)) {
    extension = files::kSSHServer;
    removeGatewayWithUID(m_sshServers.get(), uid.get());
    m_sshServersChanged.fire(this);
  } else if (files::hasExtension(name, files::kRDGateway)) {
    extension = files::kRDGateway;
    removeGatewayWithUID(m_rdGateways.get(), uid.get());
    m_rdGatewaysChanged.fire(this);
  } else if (files::hasExtension(name, files::kCommonCredential)) {
    extension = files::kCommonCredential;
    removeGatewayWithUID(m_commonCredentials.get(), uid.get());
    m_commonCredentialsChanged.fire(this);
  }
  if (!extension || !m_storage) return;
  // An item whose file moved to another name, or that had a copy, survives.
  ZSmartPtr<ZArray> listing = m_storage->contentsOfFolder(zString(".").get());
  for (uint64_t index = 0; listing && index < listing->count(); ++index) {
    auto* other = zCastBorrowed<ZString>(listing->objectAtIndexNoRetain(index));
    if (other && !other->isEqual(name) && files::namesItem(other, uid.get(), extension)) {
      loadFileNamed(other);
      return;
    }
  }
}

// --- Lookups of shared items

uint64_t CYServerList::indexOfGateway(const ZArray* gateways, const ZString* uid) {
  return indexOfUID<CYGatewaySettings>(gateways, uid);
}

uint64_t CYServerList::indexOfCommonCredential(const ZArray* credentials, const ZString* uid) {
  return indexOfUID<CYCommonCredential>(credentials, uid);
}

ZSmartPtr<SSHServerSettings> CYServerList::sshServerWithUID(const ZString* uid) {
  const uint64_t index = indexOfGateway(m_sshServers.get(), uid);
  if (index == ZArray::kNotFound) return nullptr;
  return zCast<SSHServerSettings>(m_sshServers->objectAtIndexNoRetain(index)->copy());
}

ZSmartPtr<RDGServerSettings> CYServerList::rdGatewayWithUID(const ZString* uid) {
  const uint64_t index = indexOfGateway(m_rdGateways.get(), uid);
  if (index == ZArray::kNotFound) return nullptr;
  return zCast<RDGServerSettings>(m_rdGateways->objectAtIndexNoRetain(index)->copy());
}
