#include "app/settings-ui/CYSettingsGroupsController.h"

#include "app/discovery/CYNetScannerStored.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kCellID[] = "gcell";

}  // namespace

CYSettingsGroupsController::CYSettingsGroupsController(const ZArray* groups, CYServerList* serverList)
    : UITableViewController(UITableViewStyle::kGrouped),
      m_groups(ZMutableArray::createWithArray(groups)),
      m_serverList(serverList),
      m_categoryUIDs(serverList ? ZSmartPtr<ZArray>(serverList->groupUIDs()) : ZArray::create()) {}

ZSmartPtr<CYSettingsGroupsController> CYSettingsGroupsController::create(const ZArray* groups,
                                                                         CYServerList* serverList) {
  ZSmartPtr<CYSettingsGroupsController> list(new CYSettingsGroupsController(groups, serverList));
  list->setTitle(ZString::localized("Select Groups").get());
  return list;
}

int64_t CYSettingsGroupsController::numberOfRowsInSection(UITableView*, int64_t section) {
  return section == 0 ? static_cast<int64_t>(m_categoryUIDs->count()) : 0;
}

ZSmartPtr<UITableViewCell> CYSettingsGroupsController::cellForRowAtIndexPath(UITableView* table,
                                                                             UIIndexPath indexPath) {
  ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier(kCellID);
  if (!cell) cell = UITableViewCell::create(UITableViewCellStyle::kDefault, kCellID);
  ZSmartPtr<ZString> uid = m_categoryUIDs->objectAtIndexAs<ZString>(static_cast<uint64_t>(indexPath.row));
  ZSmartPtr<CYNetScannerStored> group = uid && m_serverList ? m_serverList->groupWithUID(uid.get()) : nullptr;
  ZSmartPtr<ZString> name = group ? group->groupName() : nullptr;
  cell->textLabel()->setText(name ? name.get() : zString("").get());
  cell->setAccessoryType(uid && m_groups->containsObject(uid.get()) ? UITableViewCellAccessoryType::kCheckmark
                                                                    : UITableViewCellAccessoryType::kNone);
  cell->setSelectionStyle(UITableViewCellSelectionStyle::kNone);
  return cell;
}

void CYSettingsGroupsController::didSelectRowAtIndexPath(UITableView* table, UIIndexPath indexPath) {
  ZSmartPtr<ZString> uid = m_categoryUIDs->objectAtIndexAs<ZString>(static_cast<uint64_t>(indexPath.row));
  if (!uid) return;
  if (m_groups->containsObject(uid.get())) {
    m_groups->removeObject(uid.get());
  } else {
    m_groups->addObject(uid);
  }
  // In the server list's order, without the uids of groups that are gone.
  ZSmartPtr<ZMutableArray> ordered = ZMutableArray::create();
  ZArrayIterator groups(m_categoryUIDs.get());
  while (ZSmartPtr<ZObject> group = groups.next()) {
    if (m_groups->containsObject(group.get())) ordered->addObject(group);
  }
  m_groups = ordered;
  table->reloadData();
  if (ZSmartPtr<MCYSettingsGroupsControllerDelegate> delegate = this->delegate()) {
    delegate->groupsControllerSelectedGroups(this, m_groups.get());
  }
}
