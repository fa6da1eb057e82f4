// Operations on stored computers: saving, inserting, deleting, groups,
// credentials, thumbnails, the connect history and the lookups.

#include <string>
#include "app/discovery/ZNetIfaceList.h"
#include "app/serverlist/CYCloudComputer.h"
#include "app/serverlist/CYItemFileName.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/RFBServerSettings.h"

#include "cloudkeychain/ZKeychainCloud.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZFileStorage.h"

namespace files = cy_item_files;

namespace {

constexpr char kDoNotSave[] = "settings.doNotSaveSettings";
constexpr char kIsSubsetting[] = "settings.isSubsetting";
// Names repeat with " 1" up to " 9998" before the name itself is given back.
constexpr int kUniqueNameAttempts = 9999;

void addGroupsOf(ZMutableSet* set, const ZArray* groups) {
  for (uint64_t index = 0; groups && index < groups->count(); ++index) {
    set->addObject(groups->objectAtIndexNoRetain(index));
  }
}

// Names compare case-insensitively the same way in every locale: the ASCII
// letters fold here, before the locale's case mapping could turn "I" into a
// dotless "ı", and other letters by the case mapping.
ZSmartPtr<ZString> foldedName(const ZString* name) {
  if (!name) return nullptr;
  std::u16string text(name->characters(), static_cast<size_t>(name->length()));
  bool ascii = true;
  for (char16_t& unit : text) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + (u'a' - u'A'));
    ascii = ascii && unit < 0x80;
  }
  ZSmartPtr<ZString> folded = ZString::createWithBytes(text.data(), text.size() * 2, kZStringEncodingUTF16LE);
  return ascii ? folded : ZSmartPtr<ZString>(folded->lowercaseString());
}

}  // namespace

// --- The uid and name indexes

void CYServerList::invalidateIndex() { m_indexedCount = UINT64_MAX; }

void CYServerList::indexElement(uint64_t index, bool replaceEntries) {
  ZObject* element = m_servers->objectAtIndexNoRetain(index);
  auto* record = zCastBorrowed<CYCommonSettings>(element);
  if (!record) return;
  ZSmartPtr<ZNumber> position = ZNumber::numberWithUnsignedLongLong(index);
  ZSmartPtr<ZString> uid = record->serverUid();
  if (uid && (replaceEntries || !m_uidIndex->objectForKey(uid.get()))) m_uidIndex->setObjectForKey(position, uid);
  auto* stored = zCastBorrowed<RFBServerSettings>(element);
  if (!stored || !stored->isKnownConnectionType()) return;
  ZSmartPtr<ZString> name = foldedName(stored->name().get());
  if (name && (replaceEntries || !m_nameIndex->objectForKey(name.get()))) m_nameIndex->setObjectForKey(position, name);
}

void CYServerList::rebuildIndexIfStale() {
  if (m_indexedCount == m_servers->count()) return;
  m_uidIndex->removeAllObjects();
  m_nameIndex->removeAllObjects();
  // Backwards, so the first record of a uid or name is the one kept.
  for (uint64_t index = m_servers->count(); index-- > 0;) indexElement(index, true);
  m_indexedCount = m_servers->count();
}

void CYServerList::appendServer(CYCommonSettings* record) {
  const bool fresh = m_indexedCount == m_servers->count();
  m_servers->addObject(record);
  if (!fresh) return;
  // An append keeps a fresh index fresh without a rebuild.
  indexElement(m_servers->count() - 1, false);
  m_indexedCount = m_servers->count();
}

uint64_t CYServerList::indexedPosition(ZMutableDictionary* index, const ZString* key, bool byName) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    rebuildIndexIfStale();
    ZSmartPtr<ZNumber> position = zCast<ZNumber>(index->objectForKey(key));
    if (!position) return ZArray::kNotFound;
    const uint64_t at = position->unsignedLongLongValue();
    auto* record =
        at < m_servers->count() ? zCastBorrowed<CYCommonSettings>(m_servers->objectAtIndexNoRetain(at)) : nullptr;
    ZSmartPtr<ZString> own;
    if (record) own = byName ? foldedName(record->name().get()) : record->serverUid();
    if (own && own->isEqual(key)) return at;
    // The record at that place changed behind the index.
    invalidateIndex();
  }
  return ZArray::kNotFound;
}

uint64_t CYServerList::indexOfServerWithUID(const ZString* uid) {
  if (!uid || !m_servers) return ZArray::kNotFound;
  return indexedPosition(m_uidIndex.get(), uid, false);
}

ZSmartPtr<CYCommonSettings> CYServerList::serverWithUID(const ZString* uid) {
  const uint64_t index = indexOfServerWithUID(uid);
  return index == ZArray::kNotFound ? nullptr : m_servers->objectAtIndexAs<CYCommonSettings>(index);
}

ZSmartPtr<CYCommonSettings> CYServerList::knownServerWithUID(const ZString* uid) {
  if (ZSmartPtr<CYCommonSettings> stored = serverWithUID(uid)) return stored;
  ZSmartPtr<ZArray> found = localServerSettings();
  for (uint64_t index = 0; uid && found && index < found->count(); ++index) {
    auto* record = zCastBorrowed<CYCommonSettings>(found->objectAtIndexNoRetain(index));
    ZSmartPtr<ZString> own = record ? record->serverUid() : nullptr;
    if (own && own->isEqual(uid)) return ZSmartPtr<CYCommonSettings>(record);
  }
  return nullptr;
}

ZSmartPtr<CYCommonSettings> CYServerList::serverWithMachineUID(const ZString* machineUID) {
  for (uint64_t index = 0; machineUID && index < m_servers->count(); ++index) {
    auto* cloud = zCastBorrowed<CYCloudSettings>(m_servers->objectAtIndexNoRetain(index));
    if (!cloud) continue;
    ZSmartPtr<ZString> own = cloud->agentMachineUID();
    if (own && own->isEqual(machineUID)) return ZSmartPtr<CYCommonSettings>(cloud);
  }
  return nullptr;
}

ZSmartPtr<RFBServerSettings> CYServerList::serverWithName(const ZString* name) {
  ZSmartPtr<ZString> folded = foldedName(name);
  if (!folded || !m_servers) return nullptr;
  const uint64_t index = indexedPosition(m_nameIndex.get(), folded.get(), true);
  return index == ZArray::kNotFound ? nullptr : m_servers->objectAtIndexAs<RFBServerSettings>(index);
}

ZSmartPtr<ZString> CYServerList::uniqueServerName(const ZString* name, const ZString* uid) {
  if (!name) return nullptr;
  ZSmartPtr<RFBServerSettings> holder = serverWithName(name);
  if (!holder) return ZSmartPtr<ZString>(const_cast<ZString*>(name));
  ZSmartPtr<ZString> holderUID = holder->serverUid();
  if (uid && holderUID && holderUID->isEqual(uid)) return ZSmartPtr<ZString>(const_cast<ZString*>(name));
  for (int attempt = 1; attempt < kUniqueNameAttempts; ++attempt) {
    ZSmartPtr<ZString> candidate = zString(zUTF8(name) + " " + std::to_string(attempt));
    if (!serverWithName(candidate.get())) return candidate;
  }
  return ZSmartPtr<ZString>(const_cast<ZString*>(name));
}

ZSmartPtr<ZMutableArray> CYServerList::serversInGroup(const ZString* groupUID) {
  if (!groupUID || zIsText(groupUID, kAllServersUID)) return m_servers;
  ZSmartPtr<ZMutableArray> members = ZMutableArray::create();
  for (uint64_t index = 0; index < m_servers->count(); ++index) {
    ZObject* element = m_servers->objectAtIndexNoRetain(index);
    auto* record = zCastBorrowed<CYCommonSettings>(element);
    if (record && record->categories()->containsObject(groupUID)) members->addObject(element);
  }
  return members;
}

bool CYServerList::groupHasServers(const ZString* groupUID) {
  if (!groupUID || zIsText(groupUID, kAllServersUID)) return m_servers->count() > 0;
  for (uint64_t index = 0; index < m_servers->count(); ++index) {
    auto* record = zCastBorrowed<CYCommonSettings>(m_servers->objectAtIndexNoRetain(index));
    if (record && record->categories()->containsObject(groupUID)) return true;
  }
  return false;
}

ZKeychain* CYServerList::scannerKeychain() { return m_cloudKeychain.get(); }

ZSmartPtr<ZDictionary> CYServerList::hostTable() { return m_addressAliases; }

uint64_t CYServerList::groupCount() { return m_groups ? m_groups->count() : 0; }

bool CYServerList::isCloudLoggedIn() { return m_cloudScanner && m_cloudScanner->isLoggedIn(); }

uint64_t CYServerList::serverCount() const { return m_servers ? m_servers->count() : 0; }

ZSmartPtr<ZString> CYServerList::thumbnailPath(const ZString* uid) {
  if (!m_screenshotStorage || !files::isSafeItemUID(uid)) return nullptr;
  return m_screenshotStorage->pathForName(zString("thumb_" + zUTF8(uid) + ".png").get(), false);
}

ZSmartPtr<ZMutableArray> CYServerList::networkInterfaces() {
  ZSmartPtr<ZNetIfaceList> list = ZNetIfaceList::create();
  return list ? list->interfaces(false) : nullptr;
}

ZSmartPtr<ZDictionary> CYServerList::interfaceWithName(const ZString* name) {
  ZSmartPtr<ZMutableArray> interfaces = networkInterfaces();
  for (uint64_t index = 0; name && interfaces && index < interfaces->count(); ++index) {
    ZSmartPtr<ZDictionary> record = interfaces->objectAtIndexAs<ZDictionary>(index);
    ZSmartPtr<ZString> own = record ? record->stringForKey(zString("name").get()) : nullptr;
    if (own && own->isEqual(name)) return record;
  }
  return nullptr;
}

// --- Changing computers

void CYServerList::saveServerSettings(CYCommonSettings* record) {
  if (auto* cloud = zCastBorrowed<CYCloudComputer>(record)) {
    saveCloudComputer(cloud);
    return;
  }
  auto* settings = zCastBorrowed<RFBServerSettings>(record);
  if (!settings) return;
  if (settings->boolForKey(zString(kIsSubsetting).get())) {
    writeSubsettings(settings);
    return;
  }
  if (settings->boolForKey(zString(kDoNotSave).get())) return;
  bool changed = false;
  addOrUpdateServer(settings, true, &changed);
  if (changed) writeServerFile(settings);
}

bool CYServerList::insertServers(const ZArray* servers, bool notify) {
  ZSmartPtr<ZMutableSet> affected = ZMutableSet::create();
  affected->addObject(zString(kAllServersUID).get());
  bool appended = false;
  for (uint64_t index = 0; servers && index < servers->count(); ++index) {
    auto* record = zCastBorrowed<RFBServerSettings>(servers->objectAtIndexNoRetain(index));
    if (!record) continue;
    appendServer(record);
    addGroupsOf(affected.get(), record->categories().get());
    appended = true;
  }
  refreshGroupScanners(affected.get(), notify);
  return appended;
}

void CYServerList::deleteServer(const ZString* uid) {
  if (!uid) return;
  deleteServers(ZArray::createWithObject(const_cast<ZString*>(uid)).get(), true);
  refreshLocalScanner();
}

void CYServerList::setServerGroup(const ZArray* groups, const ZString* uid, bool notify) {
  const uint64_t index = indexOfServerWithUID(uid);
  if (index == ZArray::kNotFound) return;
  // A computer of the cloud account changes its groups through the account.
  auto* settings = zCastBorrowed<RFBServerSettings>(m_servers->objectAtIndexNoRetain(index));
  if (!settings) return;
  ZSmartPtr<ZMutableSet> affected = ZMutableSet::create();
  affected->addObject(zString(kAllServersUID).get());
  addGroupsOf(affected.get(), settings->categories().get());
  addGroupsOf(affected.get(), groups);
  settings->setCategories(groups);
  writeServerFile(settings);
  refreshGroupScanners(affected.get(), notify);
}

void CYServerList::forgetServerCredentials(const ZString* uid) {
  ZSmartPtr<RFBServerSettings> settings = zCast<RFBServerSettings>(serverWithUID(uid));
  if (settings) {
    settings->clearAllCredentials();
    writeServerFile(settings.get());
  } else if ((settings = serverMatchingAddress(uid))) {
    settings->clearAllCredentials();
    writeSubsettings(settings.get());
  }
}

void CYServerList::saveThumbnail(const ZData* image, CYCommonSettings* record) {
  if (!image || !record || !m_screenshotStorage) return;
  ZSmartPtr<ZString> uid = record->serverUid();
  if (record->boolForKey(zString(kIsSubsetting).get())) {
    ZSmartPtr<CYCommonSettings> cloud = serverWithMachineUID(record->agentMachineUID().get());
    uid = cloud ? cloud->serverUid() : nullptr;
  }
  if (!files::isSafeItemUID(uid.get())) return;
  m_screenshotStorage->writeData(image, zString("thumb_" + zUTF8(uid.get()) + ".png").get());
}

// --- Connect history

bool CYServerList::historyEntryResolves(const ZString* uid) {
  ZSmartPtr<CYServerInfoConnection> connection;
  if (isCloudServerUID(uid, &connection)) {
    // A VELA connection is reached through the cloud whatever the list
    // holds right now.
    if (zIsText(connection->type().get(), RFBServerSettings::kConnectionTypeCYP)) return true;
    if (cloudComputerForSubsettingsUID(uid)) return true;
  }
  return serverWithUID(uid) != nullptr;
}

void CYServerList::addToConnectHistory(const ZString* uid) {
  if (!uid || !historyEntryResolves(uid)) return;
  m_connectHistory->removeObject(uid);
  m_connectHistory->insertObjectAtIndex(const_cast<ZString*>(uid), 0);
  while (m_connectHistory->count() > kConnectHistoryLength) m_connectHistory->removeLastObject();
  m_connectHistoryChanged.fire(this, m_connectHistory.get());
}

ZSmartPtr<ZMutableArray> CYServerList::connectHistoryEntries(bool* dropped) {
  if (dropped) *dropped = false;
  ZSmartPtr<ZMutableArray> entries = ZMutableArray::create();
  for (uint64_t index = 0; index < m_connectHistory->count(); ++index) {
    auto* uid = zCastBorrowed<ZString>(m_connectHistory->objectAtIndexNoRetain(index));
    if (uid && historyEntryResolves(uid)) {
      entries->addObject(uid);
    } else if (dropped) {
      *dropped = true;
    }
  }
  return entries;
}

void CYServerList::pruneConnectHistory(bool notify) {
  bool dropped = false;
  ZSmartPtr<ZMutableArray> entries = connectHistoryEntries(&dropped);
  if (dropped && notify) m_connectHistoryChanged.fire(this, entries.get());
}

// --- One file by name

void CYServerList::loadFileNamed(const ZString* name) {
  if (files::hasExtension(name, files::kComputer)) {
    loadServerFile(name, true);
  } else if (files::hasExtension(name, files::kSSHServer)) {
    loadSSHServerFile(name, true);
  } else if (files::hasExtension(name, files::kRDGateway)) {
    loadRDGatewayFile(name, true);
  } else if (files::hasExtension(name, files::kCommonCredential)) {
    loadCommonCredentialFile(name, true);
  } else if (files::hasExtension(name, files::kSubsettings)) {
    reloadSubsettings(name->lastPathComponent()->stringByDeletingPathExtension().get());
  }
}
