// The group list screens' edits: new groups, an edited group, a group
// deleted or moved. Each writes the groups file once (and uploads the groups
// where the account allows it) and tells the list models.

#include "app/discovery/CYNetScanner.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZStringUTF8.h"

void CYServerList::applyGroupScanners(const ZArray* scanners) {
  bool addedGroup = false;
  for (uint64_t index = 0; scanners && index < scanners->count(); ++index) {
    auto* scanner = zCastBorrowed<CYNetScanner>(scanners->objectAtIndexNoRetain(index));
    if (scanner && addScanner(scanner) != ZArray::kNotFound) addedGroup = true;
  }
  m_listChanged.fire(this);
  if (addedGroup) saveGroups();
}

void CYServerList::updateGroup(CYNetScanner* scanner) {
  if (!scanner) return;
  if (isLocalScanner(scanner)) {
    m_localScanner.reset(scanner);
    return;
  }
  const uint64_t index = m_groups->indexOfObject(scanner);
  if (index != ZArray::kNotFound) replaceGroupScanner(scanner, index);
}

void CYServerList::replaceGroupScanner(CYNetScanner* scanner, uint64_t index) {
  ZSmartPtr<CYNetScanner> old = m_groups->objectAtIndexAs<CYNetScanner>(index);
  if (old.get() != scanner) {
    detachScanner(old.get());
    old->stop();
    bindScanner(scanner);
    m_groups->replaceObjectAtIndexWithObject(index, scanner);
  }
  if (m_scannerChanged.count() > 0) m_scannerChanged.fire(this, scanner);
  saveGroups();
}

void CYServerList::deleteGroup(uint64_t index) {
  ZSmartPtr<CYNetScanner> group = m_groups->objectAtIndexAs<CYNetScanner>(index);
  detachScanner(group.get());
  group->stop();
  m_groups->removeObjectAtIndex(index);
  m_listChanged.fire(this);
  ZSmartPtr<ZString> uid = group->uid();
  ZSmartPtr<ZMutableSet> affected = ZMutableSet::create();
  for (uint64_t at = 0; uid && at < m_servers->count(); ++at) {
    auto* stored = zCastBorrowed<RFBServerSettings>(m_servers->objectAtIndexNoRetain(at));
    ZSmartPtr<ZArray> groups = stored ? stored->categories() : nullptr;
    if (!groups || !groups->containsObject(uid.get())) continue;
    ZSmartPtr<ZMutableArray> kept = ZMutableArray::createWithArray(groups.get());
    kept->removeObject(uid.get());
    stored->setCategories(kept.get());
    affected->addObject(zString(kAllServersUID).get());
    for (uint64_t member = 0; member < kept->count(); ++member)
      affected->addObject(kept->objectAtIndexNoRetain(member));
    writeServerFile(stored);
  }
  refreshLocalScanner();
  refreshGroupScanners(affected.get(), true);
  saveGroups();
}

void CYServerList::moveGroup(uint64_t from, uint64_t to) {
  ZSmartPtr<ZObject> group = m_groups->objectAtIndex(from);
  m_groups->removeObjectAtIndex(from);
  m_groups->insertObjectAtIndex(group.get(), to);
  m_listChanged.fire(this);
  saveGroups();
}
