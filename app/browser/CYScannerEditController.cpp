#include "app/browser/CYScannerEditController.h"

#include "app/app-settings-ui/CYAppSettingsController.h"
#include "app/app-settings/CYAppSettings.h"
#include "app/discovery/CYNetScannerLocal.h"
#include "app/settings-ui/CYSettingsCells.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr int64_t kSortRows = 3;

ZSmartPtr<ZString> localized(const char* text) { return ZString::localized(text); }

}  // namespace

ZSmartPtr<CYScannerEditController> CYScannerEditController::create(CYServerListView* serverListView, int32_t group) {
  if (!serverListView) return nullptr;
  return ZSmartPtr<CYScannerEditController>(new CYScannerEditController(serverListView, group));
}

CYScannerEditController::CYScannerEditController(CYServerListView* serverListView, int32_t group)
    : UITableViewController(UITableViewStyle::kGrouped),
      m_serverListView(serverListView),
      m_viewSectionIndex(group == 0 ? 0 : -1),
      m_sortSectionIndex(group == 0 ? 1 : 0),
      m_lanSectionIndex(group == 0 ? -1 : 1) {
  setTitle(localized(group == 0 ? "Computers" : "Nearby").get());
}

int64_t CYScannerEditController::numberOfRowsInSection(UITableView*, int64_t section) {
  if (section == m_sortSectionIndex) return kSortRows;
  return section == m_viewSectionIndex || section == m_lanSectionIndex ? 1 : 0;
}

ZSmartPtr<ZString> CYScannerEditController::titleForHeaderInSection(UITableView*, int64_t section) {
  if (section == m_viewSectionIndex) return localized("View");
  if (section == m_sortSectionIndex) return localized("Sort Mode");
  if (section == m_lanSectionIndex) return localized("Scanner");
  return nullptr;
}

ZSmartPtr<UITableViewCell> CYScannerEditController::cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) {
  if (indexPath.section == m_sortSectionIndex) return sortCell(table, indexPath.row);
  if (indexPath.section == m_viewSectionIndex) {
    return switchCell(table, "ViewCell", "Organize by groups", CYAppSettings::appSettings()->organizeByGroups(),
                      &CYScannerEditController::organizeByGroupsToggle, "organizeByGroupsToggle:");
  }
  const ZSmartPtr<CYNetScanner> lan = m_serverListView->serverList()->localScanner();
  const bool useLAN = lan && lan->boolForKey(zString(CYNetScannerLocal::kUnifiedUseLANKey).get());
  return switchCell(table, "NetCell", "Use LAN scanner", useLAN, &CYScannerEditController::useLANToggle,
                    "useLANToggle:");
}

ZSmartPtr<UITableViewCell> CYScannerEditController::switchCell(UITableView* table, const char* identifier,
                                                               const char* title, bool on,
                                                               void (CYScannerEditController::*action)(UISwitch*),
                                                               const char* name) {
  ZSmartPtr<CYSwitchCell> cell = zCast<CYSwitchCell>(table->dequeueReusableCellWithIdentifier(identifier).get());
  if (!cell) {
    cell = CYSwitchCell::create(UITableViewCellStyle::kSubtitle, identifier);
    cell->setSelectionStyle(UITableViewCellSelectionStyle::kNone);
    cell->textLabel()->setText(localized(title).get());
    cell->theSwitch()->addTarget(this, action, name, kUIControlEventValueChanged);
  }
  cell->theSwitch()->setOn(on);
  return cell;
}

ZSmartPtr<UITableViewCell> CYScannerEditController::sortCell(UITableView* table, int64_t row) {
  ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier("SortCell");
  if (!cell) cell = UITableViewCell::create(UITableViewCellStyle::kSubtitle, "SortCell");
  const ZSmartPtr<ZArray> titles = CYAppSettingsController::sortModeTitles();
  const bool titled = titles && row >= 0 && static_cast<uint64_t>(row) < titles->count();
  cell->textLabel()->setText(titled ? titles->objectAtIndexAs<ZString>(static_cast<uint64_t>(row)).get() : nullptr);
  cell->detailTextLabel()->setText(zString("").get());
  const bool checked = CYAppSettings::appSettings()->serverListSortMode() == row;
  cell->setAccessoryType(checked ? UITableViewCellAccessoryType::kCheckmark : UITableViewCellAccessoryType::kNone);
  return cell;
}

void CYScannerEditController::didSelectRowAtIndexPath(UITableView* table, UIIndexPath indexPath) {
  table->deselectRowAtIndexPath(indexPath);
  // Only the sort rows choose anything; the switch rows act through their
  // switches.
  if (indexPath.section != m_sortSectionIndex || indexPath.row < 0 || indexPath.row >= kSortRows) return;
  CYAppSettings::appSettings()->setServerListSortMode(indexPath.row);
  m_serverListView->setSortMode(static_cast<int32_t>(indexPath.row), false);
  table->reloadRowsAtIndexPaths({{m_sortSectionIndex, 0}, {m_sortSectionIndex, 1}, {m_sortSectionIndex, 2}});
}

void CYScannerEditController::organizeByGroupsToggle(UISwitch* sender) {
  CYAppSettings::appSettings()->setOrganizeByGroups(sender->isOn());
}

void CYScannerEditController::useLANToggle(UISwitch* sender) {
  const ZSmartPtr<CYNetScanner> lan = m_serverListView->serverList()->localScanner();
  if (!lan) return;
  lan->setBoolForKey(sender->isOn(), zString(CYNetScannerLocal::kUnifiedUseLANKey).get());
  lan->refresh();
}
