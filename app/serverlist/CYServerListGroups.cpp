// Groups, scanners and matching discovered computers with stored ones.

#include "app/discovery/CYNetScanner.h"
#include "app/discovery/CYNetScannerInet.h"
#include "app/discovery/CYNetScannerLocal.h"
#include "app/discovery/CYNetScannerStored.h"
#include "app/serverlist/CYCloudComputer.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZCloudFileStorage.h"
#include "http/ZFileStorage.h"
#include "network/ZSocketAddress.h"

namespace {

constexpr const char* kTypeKey = CYNetScanner::kTypeKey;
constexpr const char* kTypeStored = CYNetScanner::kTypeStored;
constexpr const char* kTypeUnified = CYNetScanner::kTypeUnified;
constexpr const char* kTypeBonjour = CYNetScanner::kTypeBonjour;
constexpr const char* kGroupUIDKey = CYNetScanner::kStoredCategoryUIDKey;
constexpr const char* kGroupNameKey = CYNetScanner::kStoredCategoryNameKey;

void addGroupsOf(ZMutableSet* set, CYCommonSettings* record) {
  ZSmartPtr<ZArray> groups = record->categories();
  for (uint64_t index = 0; index < groups->count(); ++index) set->addObject(groups->objectAtIndexNoRetain(index));
}

ZSmartPtr<ZString> addressText(const CYServerInfo* info) {
  ZSmartPtr<ZSocketAddress> address = info->address();
  return address ? address->stringValue() : nullptr;
}

bool offersOn(const CYServerInfo* info, RFBServerSettings* settings) {
  ZSmartPtr<ZString> type = settings->connectionType();
  return type && info->hasConnectionType(type.get(), settings->port()) != ZArray::kNotFound;
}

}  // namespace

// --- Scanner wiring

bool CYServerList::isLocalScanner(CYNetScanner* scanner) const {
  return scanner && (scanner->isDiscoveryScanner() != 0);
}

void CYServerList::bindScanner(CYNetScanner* scanner) {
  scanner->m_scanStartedCallback.addSelector(this, [this](CYNetScanner* sender) { scanStarted(sender); });
  scanner->m_serversUpdatedCallback.addSelector(
      this, [this](CYNetScanner* sender, ZArray* records) { scanResultsReceived(sender, records); });
  scanner->m_scanFinishedCallback.addSelector(this, [this](CYNetScanner* sender) { scanFinished(sender); });
}

uint64_t CYServerList::addScanner(CYNetScanner* scanner) {
  bindScanner(scanner);
  if ((scanner->isDiscoveryScanner() != 0)) return ZArray::kNotFound;
  m_groups->addObject(scanner);
  return m_groups->count() - 1;
}

void CYServerList::detachScanner(CYNetScanner* scanner) {
  scanner->m_scanStartedCallback.removeTarget(this);
  scanner->m_serversUpdatedCallback.removeTarget(this);
  scanner->m_scanFinishedCallback.removeTarget(this);
}

void CYServerList::stopScanners() {
  if (m_groups) {
    for (uint64_t index = 0; index < m_groups->count(); ++index) {
      zCastBorrowed<CYNetScanner>(m_groups->objectAtIndexNoRetain(index))->stopScanning();
    }
  }
  if (m_localScanner) m_localScanner->stopScanning();
  if (m_cloudScanner) {
    m_cloudScanner->stop();
    m_cloudScanner->m_serversCallback.removeTarget(this);
    m_cloudScanner->m_groupsCallback.removeTarget(this);
  }
  if (m_groups) {
    for (uint64_t index = 0; index < m_groups->count(); ++index) {
      auto* scanner = zCastBorrowed<CYNetScanner>(m_groups->objectAtIndexNoRetain(index));
      detachScanner(scanner);
      scanner->stop();
    }
  }
  if (m_localScanner) {
    detachScanner(m_localScanner.get());
    m_localScanner->stop();
  }
}

void CYServerList::startLocalScan() {
  if (m_localScanner) m_localScanner->startScanning();
}

ZSmartPtr<ZMutableArray> CYServerList::scannersOfKind(int32_t kind) {
  if (kind == kScannersGroups) return m_groups;
  if (kind == kScannersLocal && m_localScanner) return ZMutableArray::createWithObject(m_localScanner.get());
  return nullptr;
}

ZSmartPtr<ZArray> CYServerList::localServerSettings() {
  auto* local = zCastBorrowed<CYNetScannerLocal>(m_localScanner.get());
  return local ? local->servers() : nullptr;
}

// --- Groups

void CYServerList::loadGroups() {
  for (uint64_t index = 0; index < m_groups->count(); ++index) {
    auto* scanner = zCastBorrowed<CYNetScanner>(m_groups->objectAtIndexNoRetain(index));
    detachScanner(scanner);
    scanner->stop();
  }
  m_groups->removeAllObjects();
  ZSmartPtr<ZString> allTitle = ZString::localized("All Computers", "All computers scanner");
  addScanner(CYNetScannerStored::create(this, zString(kAllServersUID).get(), allTitle.get()).get());
  ZSmartPtr<ZArray> entries;
  if (m_devicePropertiesStorage) {
    ZSmartPtr<ZData> data = m_devicePropertiesStorage->readData(zString(kGroupsFileName).get());
    if (data) entries = zCast<ZArray>(ZPropertyList::readBinaryData(data.get()));
  }
  if (!entries && m_storage) {
    ZSmartPtr<ZData> data = m_storage->readData(zString(kSharedGroupsFileName).get());
    if (data) entries = zCast<ZArray>(ZPropertyList::readBinaryData(data.get()));
  }
  for (uint64_t index = 0; entries && index < entries->count(); ++index) {
    auto* entry = zCastBorrowed<ZDictionary>(entries->objectAtIndexNoRetain(index));
    if (!entry || !zIsText(entry->stringForKey(zString(kTypeKey).get()).get(), kTypeStored)) continue;
    ZSmartPtr<ZString> uid = entry->stringForKey(zString(kGroupUIDKey).get());
    // The pseudo-group is element 0 and only there.
    if (!uid || zIsText(uid.get(), kAllServersUID)) continue;
    ZSmartPtr<ZString> name = entry->stringForKey(zString(kGroupNameKey).get());
    addScanner(CYNetScannerStored::create(this, uid.get(), name.get()).get());
  }
}

int32_t CYServerList::saveGroups() {
  if (!m_devicePropertiesStorage) return kZResultNotFound;
  ZSmartPtr<ZMutableArray> entries = ZMutableArray::create();
  for (uint64_t index = 0; index < m_groups->count(); ++index) {
    auto* scanner = zCastBorrowed<CYNetScannerStored>(m_groups->objectAtIndexNoRetain(index));
    if (!scanner || zIsText(scanner->uid().get(), kAllServersUID)) continue;
    entries->addObject(scanner->settingsDictionary());
  }
  ZSmartPtr<ZData> data = ZPropertyListWriter::dataWithObject(entries.get());
  if (!data) return kZResultFail;
  const int32_t written = m_devicePropertiesStorage->writeData(data.get(), zString(kGroupsFileName).get());
  if (mayEditCloudGroups()) uploadGroups(nullptr);
  return written;
}

ZSmartPtr<CYNetScannerStored> CYServerList::groupWithUID(const ZString* uid) {
  for (uint64_t index = 0; uid && index < m_groups->count(); ++index) {
    auto* scanner = zCastBorrowed<CYNetScannerStored>(m_groups->objectAtIndexNoRetain(index));
    ZSmartPtr<ZString> own = scanner ? scanner->uid() : nullptr;
    if (own && own->isEqual(uid)) return ZSmartPtr<CYNetScannerStored>(scanner);
  }
  return nullptr;
}

ZSmartPtr<ZMutableArray> CYServerList::groupNamesForUIDs(const ZArray* uids) {
  ZSmartPtr<ZMutableArray> names = ZMutableArray::create();
  for (uint64_t index = 0; uids && index < uids->count(); ++index) {
    auto* uid = zCastBorrowed<ZString>(uids->objectAtIndexNoRetain(index));
    if (!uid || zIsText(uid, kAllServersUID)) continue;
    ZSmartPtr<CYNetScannerStored> group = groupWithUID(uid);
    ZSmartPtr<ZString> name = group ? group->groupName() : nullptr;
    if (name) names->addObject(name);
  }
  return names;
}

ZSmartPtr<ZMutableArray> CYServerList::groupUIDs() {
  ZSmartPtr<ZMutableArray> uids = ZMutableArray::create();
  for (uint64_t index = 1; index < m_groups->count(); ++index) {
    ZSmartPtr<ZString> uid = zCastBorrowed<CYNetScanner>(m_groups->objectAtIndexNoRetain(index))->uid();
    if (uid) uids->addObject(uid);
  }
  return uids;
}

ZSmartPtr<ZMutableArray> CYServerList::groupsForCloud() {
  ZSmartPtr<ZMutableArray> groups = ZMutableArray::create();
  for (uint64_t index = 0; index < m_groups->count(); ++index) {
    auto* scanner = zCastBorrowed<CYNetScannerStored>(m_groups->objectAtIndexNoRetain(index));
    ZSmartPtr<ZString> uid = scanner ? scanner->uid() : nullptr;
    if (!uid || zIsText(uid.get(), kAllServersUID)) continue;
    ZSmartPtr<ZString> name = scanner->groupName();
    groups->addObject(
        ZDictionary::createWithObjectsAndKeys(uid, zString("uid"), name ? name : zString(""), zString("name")));
  }
  return groups;
}

void CYServerList::refreshGroupScanners(const ZSet* groupUIDs, bool notify) {
  if (!notify || !groupUIDs) return;
  for (uint64_t index = 0; index < m_groups->count(); ++index) {
    auto* scanner = zCastBorrowed<CYNetScanner>(m_groups->objectAtIndexNoRetain(index));
    ZSmartPtr<ZString> uid = scanner->uid();
    if (uid && groupUIDs->containsObject(uid.get())) m_scannerChanged.fire(this, scanner);
  }
}

// --- Matching discovered computers

bool CYServerList::serverMatchesDiscovered(RFBServerSettings* settings, CYServerInfo* info,
                                           CYServerInfoConnection* connection) {
  ZSmartPtr<ZString> address = settings->address();
  if (!address) return false;
  ZSmartPtr<ZString> discovered = addressText(info);
  ZSmartPtr<ZString> host = info->host();
  if (!(discovered && discovered->isEqual(address.get())) && !(host && host->isEqual(address.get()))) return false;
  if (!connection) return offersOn(info, settings);
  ZSmartPtr<ZString> type = settings->connectionType();
  return type && connection->type() && connection->type()->isEqual(type.get()) &&
         connection->port() == settings->port();
}

void CYServerList::refreshLocalScanner() {
  if (m_localScanner) processLocalScanner(m_localScanner.get());
}

void CYServerList::processLocalScanner(CYNetScanner* scanner) {
  auto* local = zCastBorrowed<CYNetScannerLocal>(scanner);
  if (local) matchLocalResults(local->scanResults().get());
  m_scannerChanged.fire(this, scanner);
}

void CYServerList::matchLocalResults(const ZArray* records) {
  ZSmartPtr<ZMutableSet> affected = ZMutableSet::create();
  for (uint64_t index = 0; records && index < records->count(); ++index) {
    auto* info = zCastBorrowed<CYServerInfo>(records->objectAtIndexNoRetain(index));
    if (!info) continue;
    ZSmartPtr<ZMutableArray> connections = info->connections();
    ZSmartPtr<ZString> cloudID = info->cloudComputerID();
    for (uint64_t at = 0; connections && at < connections->count(); ++at) {
      auto* connection = zCastBorrowed<CYServerInfoConnection>(connections->objectAtIndexNoRetain(at));
      if (!connection) continue;
      if (cloudID) {
        if (ZSmartPtr<CYCommonSettings> cloud = serverWithMachineUID(cloudID.get())) {
          connection->setStoredServerUid(cloud->serverUid().get());
          continue;
        }
      }
      RFBServerSettings* match = nullptr;
      for (uint64_t i = 0; i < m_servers->count() && !match; ++i) {
        auto* stored = zCastBorrowed<RFBServerSettings>(m_servers->objectAtIndexNoRetain(i));
        if (stored && stored->isKnownConnectionType() && serverMatchesDiscovered(stored, info, connection))
          match = stored;
      }
      connection->setStoredServerUid(match ? match->serverUid().get() : nullptr);
      if (match) addGroupsOf(affected.get(), match);
    }
  }
  linkDiscoveredServers(false, records, affected.get());
  refreshGroupScanners(affected.get(), true);
}

void CYServerList::linkDiscoveredServers(bool reset, const ZArray* records, ZMutableSet* groupUIDs) {
  for (uint64_t i = 0; i < m_servers->count(); ++i) {
    auto* stored = zCastBorrowed<RFBServerSettings>(m_servers->objectAtIndexNoRetain(i));
    if (!stored) continue;
    CYServerInfo* matched = nullptr;
    if (stored->isKnownConnectionType()) {
      for (uint64_t index = 0; records && index < records->count() && !matched; ++index) {
        auto* info = zCastBorrowed<CYServerInfo>(records->objectAtIndexNoRetain(index));
        ZSmartPtr<ZMutableArray> connections = info ? info->connections() : nullptr;
        for (uint64_t at = 0; connections && at < connections->count() && !matched; ++at) {
          auto* connection = zCastBorrowed<CYServerInfoConnection>(connections->objectAtIndexNoRetain(at));
          if (serverMatchesDiscovered(stored, info, connection)) matched = info;
        }
      }
    }
    bool touched = false;
    if (matched) {
      stored->setScannedServerInfo(matched);
      touched = true;
    } else if (reset && stored->agentMachineUID()) {
      touched = stored->scannedServerInfo() != nullptr;
      stored->setScannedServerInfo(nullptr);
    }
    if (touched && groupUIDs) {
      groupUIDs->addObject(zString(kAllServersUID).get());
      addGroupsOf(groupUIDs, stored);
    }
  }
}

void CYServerList::refreshGroup(const ZString* groupUID, const ZArray* records) {
  ZSmartPtr<CYNetScannerStored> group = groupWithUID(groupUID);
  if (!group) return;
  ZSmartPtr<ZMutableArray> members = serversInGroup(groupUID);
  for (uint64_t i = 0; i < members->count(); ++i) {
    auto* stored = zCastBorrowed<RFBServerSettings>(members->objectAtIndexNoRetain(i));
    if (!stored || stored->agentMachineUID()) continue;
    ZSmartPtr<ZString> address = stored->address();
    CYServerInfo* matched = nullptr;
    for (uint64_t index = 0; address && records && index < records->count() && !matched; ++index) {
      auto* info = zCastBorrowed<CYServerInfo>(records->objectAtIndexNoRetain(index));
      ZSmartPtr<ZString> host = info ? info->host() : nullptr;
      if (host && host->isEqual(address.get()) && offersOn(info, stored)) matched = info;
    }
    stored->setScannedServerInfo(matched);
  }
  m_scannerChanged.fire(this, group.get());
}

void CYServerList::updateAddressAliases(const ZArray* records) {
  for (uint64_t index = 0; records && index < records->count(); ++index) {
    auto* info = zCastBorrowed<CYServerInfo>(records->objectAtIndexNoRetain(index));
    ZSmartPtr<ZString> host = info ? info->host() : nullptr;
    ZSmartPtr<ZString> text = info ? addressText(info) : nullptr;
    if (host && text && !text->isEqual(host.get())) {
      m_addressAliases->setObjectForKey(ZArray::createWithObject(text.get()), host);
    }
  }
  if (m_addressAliasesChanged.count() > 0) m_addressAliasesChanged.fire(this, m_addressAliases.get());
}

// --- Scanner events

void CYServerList::scanStarted(CYNetScanner* scanner) {
  m_scannerResultsChanged.fire(this, scanner);
  if (!isLocalScanner(scanner)) {
    refreshGroup(scanner->uid().get(), nullptr);
    return;
  }
  if (auto* local = zCastBorrowed<CYNetScannerLocal>(scanner)) local->scanResults()->removeAllObjects();
  processLocalScanner(scanner);
}

void CYServerList::scanResultsReceived(CYNetScanner* scanner, ZArray* records) {
  if (!isLocalScanner(scanner)) {
    refreshGroup(scanner->uid().get(), records);
    return;
  }
  if (auto* local = zCastBorrowed<CYNetScannerLocal>(scanner)) {
    ZSmartPtr<ZMutableArray> results = local->scanResults();
    results->removeAllObjects();
    results->addObjectsFromArray(records);
  }
  processLocalScanner(scanner);
  ZSmartPtr<ZString> type = scanner->type();
  if (zIsText(type.get(), kTypeBonjour) || zIsText(type.get(), kTypeUnified)) updateAddressAliases(records);
}

void CYServerList::scanFinished(CYNetScanner* scanner) {
  m_scannerChanged.fire(this, scanner);
  m_scannerStateChanged.fire(this, scanner);
}

void CYServerList::cloudComputersReceived(bool loaded, ZArray* records) {
  m_cloudListComplete = loaded;
  ZSmartPtr<ZMutableSet> affected = ZMutableSet::create();
  for (uint64_t index = m_servers->count(); index-- > 0;) {
    auto* cloud = zCastBorrowed<CYCloudSettings>(m_servers->objectAtIndexNoRetain(index));
    if (!cloud) continue;
    addGroupsOf(affected.get(), cloud);
    m_servers->removeObjectAtIndex(index);
    invalidateIndex();
  }
  linkDiscoveredServers(true, records, affected.get());
  affected->addObject(zString(kAllServersUID).get());
  appendCloudComputers(records, affected.get());
  refreshGroupScanners(affected.get(), true);
  refreshLocalScanner();
  importOldSettings();
  m_cloudListChanged.fire(this, loaded);
}
