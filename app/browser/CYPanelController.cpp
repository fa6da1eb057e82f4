#include "app/browser/CYPanelController.h"

#include <algorithm>

#include "app/discovery/CYNetScannerInet.h"
#include "app/discovery/CYNetScannerLocal.h"
#include "app/discovery/CYNetScannerStored.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZUserDefaults.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UINavigationController.h"

namespace {

int64_t readInteger(ZUserDefaults* defaults, const char* key) {
  const ZSmartPtr<ZNumber> value = defaults ? zCast<ZNumber>(defaults->objectForKey(zString(key).get())) : nullptr;
  return value ? value->longLongValue() : 0;
}

}  // namespace

ZSmartPtr<CYPanelController> CYPanelController::create(CYServerListView* serverListView, CYConnector* connector,
                                                       UIIndexPath selection) {
  return ZSmartPtr<CYPanelController>(new CYPanelController(serverListView, connector, selection));
}

CYPanelController::CYPanelController(CYServerListView* serverListView, CYConnector* connector, UIIndexPath selection)
    : UITableViewController(UITableViewStyle::kPlain),
      m_serverListView(serverListView),
      m_serverList(serverListView->serverList()),
      m_cloudScanner(m_serverList ? m_serverList->cloudScanner() : nullptr) {
  if (m_cloudScanner)
    m_cloudScanner->m_connectionStateCallback.addSelector(this, [this] { didUpdateConnectionState(); });
  didUpdateConnectionState();
  setRightBarItem(kUIBarButtonSystemItemEdit);
  navigationItem()->setLeftBarButtonItem(
      UIBarButtonItem::createWithTitle(
          ZString::localized("Settings").get(), kUIBarButtonItemStyleBordered,
          UITargetAction::make(connector, &CYConnector::settingsClicked, "settingsClicked:"))
          .get());
  tableView()->setRowHeight(kRowHeight);
  tableView()->setTableFooterView(UIView::create({}).get());
  setClearsSelectionOnViewWillAppear(false);
  const UIIndexPath path = clamped(selection);
  m_currentSection = path.section;
  m_currentIndex = path.row;
  m_currentScanner = scannerForIndexPath(path);
}

CYPanelController::~CYPanelController() {
  if (m_cloudScanner) m_cloudScanner->m_connectionStateCallback.removeTarget(this);
}

UIIndexPath CYPanelController::storedSelection() {
  const ZSmartPtr<ZUserDefaults> defaults = ZUserDefaults::shared();
  return {readInteger(defaults.get(), kSelectedSectionKey), readInteger(defaults.get(), kSelectedRowKey)};
}

int32_t CYPanelController::scannerKindFromIndexPath(UIIndexPath path) {
  if (path.section != kInetSection) return CYScannerCell::kKindGroup;
  switch (path.row) {
    case 0: return CYScannerCell::kKindCloud;
    case 1: return CYScannerCell::kKindQuickConnect;
    case 2: return CYScannerCell::kKindNearby;
    default: return CYScannerCell::kKindGroup;
  }
}

int64_t CYPanelController::groupCount() const {
  const ZSmartPtr<ZMutableArray> groups = m_serverList ? m_serverList->groups() : nullptr;
  return groups ? static_cast<int64_t>(groups->count()) : 0;
}

UIIndexPath CYPanelController::clamped(UIIndexPath path) const {
  if (path.section == kStoredSection && path.row >= 0) {
    if (groupCount() == 0) return {kInetSection, 0};
    return {kStoredSection, std::min(path.row, groupCount() - 1)};
  }
  if (path.section == kInetSection && path.row >= 0 && path.row <= 2) return path;
  return {kInetSection, 0};
}

ZSmartPtr<CYNetScanner> CYPanelController::scannerForIndexPath(UIIndexPath path) const {
  if (!m_serverList) return nullptr;
  if (path.section == kStoredSection) {
    if (path.row < 0 || path.row >= groupCount()) return nullptr;
    return zCast<CYNetScanner>(m_serverList->groups()->objectAtIndex(static_cast<uint64_t>(path.row)));
  }
  if (path.section == kInetSection && path.row == 2) return m_serverList->localScanner();
  return nullptr;
}

UIIndexPath CYPanelController::indexPathForScanner(const CYNetScanner* scanner) const {
  if (!scanner) return UIIndexPath::notFound();
  if (scanner->isDiscoveryScanner() == 1) return {kInetSection, 2};
  if (scanner->isDiscoveryScanner() != 0) return UIIndexPath::notFound();
  for (int64_t row = 0; row < groupCount(); ++row) {
    const ZSmartPtr<ZObject> group = m_serverList->groups()->objectAtIndex(static_cast<uint64_t>(row));
    if (group && group->isEqual(scanner)) return {kStoredSection, row};
  }
  return UIIndexPath::notFound();
}

bool CYPanelController::hasSettingsForm(CYNetScanner* scanner) {
  if (!scanner) return false;
  const ZSmartPtr<ZMutableArray> items = scanner->buildItems(zString(CYNetScannerLocal::kModelKind).get(), nullptr);
  return items && items->count() > 0;
}

void CYPanelController::setIsCollapsed(bool collapsed) {
  m_isCollapsed = collapsed;
  tableView()->reloadData();
  updateSelection();
}

// --- The table

int64_t CYPanelController::numberOfRowsInSection(UITableView* table, int64_t section) {
  if (section == kInetSection) return 3;
  if (section == kStoredSection) return groupCount() + (table->isEditing() ? 1 : 0);
  return 0;
}

ZSmartPtr<ZString> CYPanelController::titleForHeaderInSection(UITableView*, int64_t section) {
  return section == kStoredSection ? ZString::localized("Groups") : nullptr;
}

ZSmartPtr<UITableViewCell> CYPanelController::cellForRowAtIndexPath(UITableView* table, UIIndexPath path) {
  if (path.section == kStoredSection && path.row == groupCount()) {
    ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier(kAddCellIdentifier);
    if (!cell) cell = UITableViewCell::create(UITableViewCellStyle::kDefault, kAddCellIdentifier);
    cell->textLabel()->setText(ZString::localized("Add Group").get());
    cell->setEditingAccessoryType(UITableViewCellAccessoryType::kDisclosureIndicator);
    return cell;
  }
  ZSmartPtr<CYScannerCell> cell =
      zCast<CYScannerCell>(table->dequeueReusableCellWithIdentifier(kScannerCellIdentifier));
  if (!cell) cell = CYScannerCell::create(kScannerCellIdentifier);
  const int32_t kind = scannerKindFromIndexPath(path);
  const ZSmartPtr<CYNetScanner> scanner = scannerForIndexPath(path);
  cell->setScannerKind(kind, m_serverListView->viewForScanner(scanner.get()).get());
  if (kind == CYScannerCell::kKindCloud) cell->setAccountStatus(currentConnStatus().get());
  if (table->isEditing()) {
    const bool editable = hasSettingsForm(scanner.get());
    cell->setEditingAccessoryType(editable ? UITableViewCellAccessoryType::kDisclosureIndicator
                                           : UITableViewCellAccessoryType::kNone);
    cell->setSelectionStyle(editable ? UITableViewCellSelectionStyle::kDefault : UITableViewCellSelectionStyle::kNone);
  } else {
    cell->setAccessoryType(m_isCollapsed ? UITableViewCellAccessoryType::kDisclosureIndicator
                                         : UITableViewCellAccessoryType::kNone);
    cell->setSelectionStyle(UITableViewCellSelectionStyle::kDefault);
  }
  return cell;
}

void CYPanelController::didSelectRowAtIndexPath(UITableView* table, UIIndexPath path) {
  if (!table->isEditing()) {
    m_currentScanner = scannerForIndexPath(path);
    m_currentSection = path.section;
    m_currentIndex = path.row;
    const int32_t kind = scannerKindFromIndexPath(path);
    if (const ZSmartPtr<MCYPanelControllerDelegate> delegate = m_delegate.lock())
      delegate->panelDidSelectScannerKind(this, kind, kind == CYScannerCell::kKindGroup ? path.row : 0);
    rememberSelection();
    return;
  }
  if (path.section == kStoredSection && path.row == groupCount()) {
    addGroupClicked();
    return;
  }
  // What was selected before stays selected: an edit is no choice of list.
  updateSelection();
  const ZSmartPtr<CYNetScanner> scanner = scannerForIndexPath(path);
  if (!hasSettingsForm(scanner.get())) return;
  m_editedSection = path.section;
  m_editedScannerIndex = path.row;
  if (scanner->isDiscoveryScanner() != 0)
    pushEditor(scanner.get(), "Edit Scanner", false, false);
  else
    pushEditor(scanner.get(), "Edit Group", groupCount() >= 2, false);
}

void CYPanelController::rememberSelection() const {
  const ZSmartPtr<ZUserDefaults> defaults = ZUserDefaults::shared();
  if (!defaults) return;
  defaults->setObjectForKey(ZNumber::numberWithLongLong(m_currentSection).get(), zString(kSelectedSectionKey).get());
  defaults->setObjectForKey(ZNumber::numberWithLongLong(m_currentIndex).get(), zString(kSelectedRowKey).get());
  defaults->synchronize();
}

bool CYPanelController::canMoveRowAtIndexPath(UITableView*, UIIndexPath path) {
  const int64_t groups = groupCount();
  return path.section == kStoredSection && groups >= 2 && path.row >= 1 && path.row <= groups - 1;
}

UIIndexPath CYPanelController::targetIndexPathForMoveFromRowAtIndexPath(UITableView*, UIIndexPath from,
                                                                        UIIndexPath proposed) {
  const bool inGroups = from.section == kStoredSection && proposed.section == kStoredSection;
  return inGroups && proposed.row >= 1 && proposed.row <= groupCount() - 1 ? proposed : from;
}

void CYPanelController::moveRowAtIndexPath(UITableView*, UIIndexPath from, UIIndexPath to) {
  m_serverList->moveGroup(static_cast<uint64_t>(from.row), static_cast<uint64_t>(to.row));
}

UITableViewCellEditingStyle CYPanelController::editingStyleForRowAtIndexPath(UITableView*, UIIndexPath path) {
  return path.section == kStoredSection && path.row == groupCount() ? UITableViewCellEditingStyle::kInsert
                                                                    : UITableViewCellEditingStyle::kNone;
}

// --- Selection and editing

void CYPanelController::viewWillAppear(bool animated) {
  UITableViewController::viewWillAppear(animated);
  updateSelection();
}

void CYPanelController::viewDidAppear(bool animated) {
  UITableViewController::viewDidAppear(animated);
  updateSelection();
}

void CYPanelController::updateSelection() {
  UITableView* table = tableView();
  const UIIndexPath current = currentIndexPath();
  if (table->indexPathForSelectedRow() != current) table->selectRowAtIndexPath(current, false);
}

void CYPanelController::updateSelectionStyle(bool editing) {
  const UITableViewCellSelectionStyle style =
      editing ? UITableViewCellSelectionStyle::kNone : UITableViewCellSelectionStyle::kDefault;
  for (const UIIndexPath path :
       {UIIndexPath{kInetSection, 0}, UIIndexPath{kInetSection, 1}, UIIndexPath{kStoredSection, 0}})
    if (UITableViewCell* cell = tableView()->cellForRowAtIndexPath(path)) cell->setSelectionStyle(style);
}

void CYPanelController::setRightBarItem(int32_t systemItem) {
  const bool editing = systemItem == kUIBarButtonSystemItemDone;
  navigationItem()->setRightBarButtonItem(
      UIBarButtonItem::createWithSystemItem(
          systemItem, editing ? UITargetAction::make(this, &CYPanelController::editDoneClicked, "editDoneClicked:")
                              : UITargetAction::make(this, &CYPanelController::editClicked, "editClicked:"))
          .get());
}

void CYPanelController::editClicked() {
  UITableView* table = tableView();
  table->beginUpdates();
  setEditing(true, true);
  table->insertRowsAtIndexPaths({{kStoredSection, groupCount()}});
  updateSelectionStyle(true);
  table->endUpdates();
  // The rows show their editing accessories.
  table->reloadData();
  updateSelection();
  table->setAllowsSelectionDuringEditing(true);
  setRightBarItem(kUIBarButtonSystemItemDone);
}

void CYPanelController::editDoneClicked() { finishEdit(true); }

void CYPanelController::finishEdit(bool animated) {
  UITableView* table = tableView();
  if (!table->isEditing()) return;
  if (animated) {
    table->beginUpdates();
    setEditing(false, true);
    table->deleteRowsAtIndexPaths({{kStoredSection, groupCount()}});
    updateSelectionStyle(false);
    table->endUpdates();
  } else {
    setEditing(false, false);
  }
  table->reloadData();
  table->selectRowAtIndexPath(currentIndexPath(), animated);
  setRightBarItem(kUIBarButtonSystemItemEdit);
}

void CYPanelController::addGroupClicked() {
  m_editedScannerIndex = -1;
  m_editedSection = kStoredSection;
  const ZSmartPtr<CYNetScannerStored> group = CYNetScannerStored::create(m_serverList.get(), nullptr, nullptr);
  pushEditor(group.get(), "New Group", false, true);
}

void CYPanelController::pushEditor(CYNetScanner* scanner, const char* title, bool deletable, bool activateResponder) {
  const ZSmartPtr<CYSettingsController> editor =
      CYSettingsController::create(scanner, zString(CYNetScannerLocal::kModelKind).get(), nullptr, nullptr);
  if (!editor) return;
  editor->setTitle(ZString::localized(title).get());
  editor->setShowsDeleteButton(deletable);
  if (deletable) editor->setDeleteButtonTitle(ZString::localized("Delete Group").get());
  editor->setActivateResponderOnViewAppear(activateResponder);
  editor->setDelegate(this);
  if (UINavigationController* navigation = navigationController()) navigation->pushViewController(editor.get(), true);
}

// --- The settings editor's answers

void CYPanelController::settingsControllerDidCancel(CYSettingsController*) {
  finishEdit(false);
  if (UINavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void CYPanelController::settingsControllerDidFinish(CYSettingsController* editor) {
  finishEdit(false);
  const ZSmartPtr<CYNetScanner> scanner = zCast<CYNetScanner>(editor->settings().get());
  if (scanner) {
    if (m_editedScannerIndex == -1)
      m_serverList->applyGroupScanners(ZArray::createWithObject(scanner.get()).get());
    else
      m_serverList->updateGroup(scanner.get());
    const ZSmartPtr<ZMutableArray> errors = scanner->validate();
    if (!errors || errors->count() == 0) scanner->startScanning();
  }
  tableView()->reloadData();
  updateSelection();
  if (UINavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void CYPanelController::settingsControllerAskDelete(CYSettingsController*) {
  const ZSmartPtr<UIAlertController> alert = UIAlertController::create(
      ZString::localized("Confirmation").get(), ZString::localized("Do you really want to delete group?").get(),
      kUIAlertControllerStyleAlert);
  alert->addAction(UIAlertAction::create(ZString::localized("Cancel").get(), kUIAlertActionStyleCancel, nullptr).get());
  const UIWeakPtr<CYPanelController> weak(this);
  alert->addAction(
      UIAlertAction::create(ZString::localized("Delete").get(), kUIAlertActionStyleDestructive, [weak](UIAlertAction*) {
        const ZSmartPtr<CYPanelController> self = weak.lock();
        if (!self) return;
        self->m_serverList->deleteGroup(static_cast<uint64_t>(self->m_editedScannerIndex));
        self->didUpdateStoredScannerList();
        if (UINavigationController* navigation = self->navigationController())
          navigation->popViewControllerAnimated(true);
      }).get());
  presentViewController(alert.get(), true, nullptr);
}

// --- Events

void CYPanelController::didUpdateScanner(CYNetScanner* scanner) {
  const UIIndexPath path = indexPathForScanner(scanner);
  if (!path.found()) return;
  auto* cell = zCastBorrowed<CYScannerCell>(tableView()->cellForRowAtIndexPath(path));
  if (!cell) return;
  cell->setScannerKind(scanner->isDiscoveryScanner() == 1 ? CYScannerCell::kKindNearby : CYScannerCell::kKindGroup,
                       m_serverListView->viewForScanner(scanner).get());
  cell->setEditingAccessoryType(hasSettingsForm(scanner) ? UITableViewCellAccessoryType::kDisclosureIndicator
                                                         : UITableViewCellAccessoryType::kNone);
}

void CYPanelController::didUpdateStoredScannerList() {
  if (m_currentSection == kStoredSection && m_currentIndex >= groupCount()) {
    if (groupCount() > 0) {
      m_currentIndex = groupCount() - 1;
    } else {
      m_currentSection = kInetSection;
      m_currentIndex = 0;
    }
  }
  tableView()->reloadData();
  updateSelection();
}

ZSmartPtr<ZString> CYPanelController::currentConnStatus() const {
  if (m_serverList && m_cloudScanner && m_serverList->hasCloudLogin()) {
    if (ZSmartPtr<ZString> text = CYNetScannerInet::statusText(m_cloudScanner->statusCode())) return text;
  }
  return zString("");
}

void CYPanelController::didUpdateConnectionState() {
  if (!isViewLoaded()) return;
  auto* cell = zCastBorrowed<CYScannerCell>(tableView()->cellForRowAtIndexPath({kInetSection, 0}));
  if (cell) cell->setAccountStatus(currentConnStatus().get());
}
