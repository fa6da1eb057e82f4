// What the server list takes from synchronisation beside the item files: the
// account's groups, merged with the local ones by their time stamp, and the
// secrets other devices changed in the cloud keychain.

#include "app/discovery/CYNetScanner.h"
#include "app/discovery/CYNetScannerInet.h"
#include "app/serverlist/CYServerList.h"
#include "app/serverlist/MCYGSSession.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZAppSettings.h"
#include "http/ZFileStorage.h"
#include "security/ZKeychain.h"

namespace {

// The groups file's entry of one group the account reported; null for an
// entry without a uid text, which no computer could name.
ZSmartPtr<ZDictionary> groupsFileEntry(ZObject* reported) {
  auto* group = zCastBorrowed<ZDictionary>(reported);
  ZSmartPtr<ZString> uid = group ? group->objectForKeyAs<ZString>(zString("uid").get()) : nullptr;
  if (!uid || uid->length() == 0) return nullptr;
  ZSmartPtr<ZString> name = group->objectForKeyAs<ZString>(zString("name").get());
  return ZDictionary::createWithObjectsAndKeys(uid, zString(CYNetScanner::kStoredCategoryUIDKey),
                                               name ? name : zString(""), zString(CYNetScanner::kStoredCategoryNameKey),
                                               zString(CYNetScanner::kTypeStored), zString(CYNetScanner::kTypeKey));
}

}  // namespace

bool CYServerList::mayEditCloudGroups() { return m_cloudScanner && m_cloudSession && m_cloudSession->canEditGroups(); }

void CYServerList::uploadGroups(const ZArray* reported) {
  ZSmartPtr<ZMutableArray> local = groupsForCloud();
  if (reported && local->isEqual(reported)) return;
  m_cloudScanner->updateUserGroups(local.get());
}

void CYServerList::cloudGroupsReceived(ZArray* groups, int64_t timeStamp) {
  ZSmartPtr<ZAppSettings> settings = ZAppSettings::shared();
  ZSmartPtr<ZString> key = zString(kLastCloudGroupsTSKey);
  if (timeStamp == 0) {
    if (mayEditCloudGroups()) uploadGroups(nullptr);
    return;
  }
  ZSmartPtr<ZNumber> taken = settings ? ZAppSettings::numberForKey(settings.get(), key.get()) : nullptr;
  if (taken && taken->longLongValue() >= timeStamp) {
    if (mayEditCloudGroups()) uploadGroups(groups);
    return;
  }
  ZSmartPtr<ZMutableArray> entries = ZMutableArray::create();
  for (uint64_t index = 0; groups && index < groups->count(); ++index) {
    if (ZSmartPtr<ZDictionary> entry = groupsFileEntry(groups->objectAtIndexNoRetain(index))) entries->addObject(entry);
  }
  ZSmartPtr<ZData> data = ZPropertyListWriter::dataWithObject(entries.get());
  const int32_t written = data && m_devicePropertiesStorage
                              ? m_devicePropertiesStorage->writeData(data.get(), zString(kGroupsFileName).get())
                              : kZResultFail;
  loadGroups();
  // Groups that did not reach the file are taken over again with the next
  // report, rather than lost until the account's groups change once more.
  if (written >= 0 && settings) {
    settings->setObjectForKey(ZNumber::numberWithLongLong(timeStamp).get(), key.get());
    settings->synchronize();
  }
  m_listChanged.fire(this);
}

void CYServerList::cloudKeychainItemsChanged(ZArray* items) {
  ZSmartPtr<ZMutableSet> affected = ZMutableSet::create();
  for (uint64_t index = 0; items && index < items->count(); ++index) {
    auto* item = zCastBorrowed<ZDictionary>(items->objectAtIndexNoRetain(index));
    ZSmartPtr<ZString> service = item ? item->objectForKeyAs<ZString>(kZKeychainService) : nullptr;
    if (!service) continue;
    ZSmartPtr<CYCommonSettings> record = serverWithUID(service.get());
    if (!record) {
      reloadSubsettings(service.get());
      continue;
    }
    // A computer of the cloud account keeps its secrets in its subsettings.
    auto* stored = zCastBorrowed<RFBServerSettings>(record.get());
    if (!stored) continue;
    stored->reloadSecretsIfLoaded();
    affected->addObject(zString(kAllServersUID).get());
    ZSmartPtr<ZArray> groups = stored->categories();
    for (uint64_t at = 0; groups && at < groups->count(); ++at) affected->addObject(groups->objectAtIndexNoRetain(at));
  }
  refreshGroupScanners(affected.get(), true);
}
