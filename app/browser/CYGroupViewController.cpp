#include "app/browser/CYGroupViewController.h"

#include "app/browser/CYListViewController.h"
#include "app/browser/CYScannerCell.h"
#include "app/discovery/CYNetScannerInet.h"
#include "app/discovery/CYNetScannerStored.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UINavigationController.h"

namespace {

constexpr char kModelKind[] = "kNetScannerModel";

ZSmartPtr<ZString> localized(const char* text) { return ZString::localized(text); }

}  // namespace

ZSmartPtr<CYGroupViewController> CYGroupViewController::create(CYServerListView* serverListView,
                                                               CYDispatcher* dispatcher, CYConnector* connector) {
  if (!serverListView) return nullptr;
  ZSmartPtr<CYGroupViewController> screen(new CYGroupViewController(serverListView, dispatcher, connector));
  screen->bindListeners();
  screen->didUpdateConnectionState();
  screen->updateEditButton();
  return screen;
}

CYGroupViewController::CYGroupViewController(CYServerListView* serverListView, CYDispatcher* dispatcher,
                                             CYConnector* connector)
    : UITableViewController(UITableViewStyle::kPlain),
      m_serverListView(serverListView),
      m_dispatcher(dispatcher),
      m_connector(connector) {
  UITableView* table = tableView();
  table->setRowHeight(kRowHeight);
  // A footer of its own ends the separators at the last row.
  table->setTableFooterView(UIView::create({0, 0, 320, 1}).get());
  table->setAllowsSelectionDuringEditing(true);
}

CYGroupViewController::~CYGroupViewController() {
  if (m_cloudScanner) m_cloudScanner->m_connectionStateCallback.removeTarget(this);
  m_serverListView->m_viewUpdated.removeTarget(this);
}

void CYGroupViewController::bindListeners() {
  const UIWeakPtr<CYGroupViewController> weak(this);
  m_cloudScanner = m_serverListView->serverList()->cloudScanner();
  if (m_cloudScanner) {
    m_cloudScanner->m_connectionStateCallback.addSelector(this, [weak] {
      if (const ZSmartPtr<CYGroupViewController> self = weak.lock()) self->didUpdateConnectionState();
    });
  }
  m_serverListView->m_viewUpdated.addSelector(this, [weak](CYServerListView*, CYNetScannerView* view) {
    const ZSmartPtr<CYGroupViewController> self = weak.lock();
    if (!self || !view) return;
    const ZSmartPtr<CYNetScanner> scanner = view->scanner();
    const uint64_t row = scanner ? self->groups()->indexOfObject(scanner.get()) : ZArray::kNotFound;
    if (row == ZArray::kNotFound) return;
    UITableViewCell* cell = self->tableView()->cellForRowAtIndexPath({0, static_cast<int64_t>(row)});
    if (cell) self->configureGroupCell(cell, scanner.get(), view);
  });
}

void CYGroupViewController::didUpdateConnectionState() {
  const ZSmartPtr<ZString> status =
      CYListViewController::cloudStatusTitle(m_serverListView->serverList().get(), m_cloudScanner.get());
  setTitle(status ? status.get() : localized("Groups").get());
}

void CYGroupViewController::updateStoredScannerList() { tableView()->reloadData(); }

ZSmartPtr<CYNetScanner> CYGroupViewController::groupAt(int64_t row) const {
  const ZSmartPtr<ZMutableArray> all = groups();
  if (row < 0 || static_cast<uint64_t>(row) >= all->count()) return nullptr;
  return zCast<CYNetScanner>(all->objectAtIndex(static_cast<uint64_t>(row)).get());
}

bool CYGroupViewController::isEditable(CYNetScanner* group) {
  const ZSmartPtr<ZMutableArray> items = group ? group->buildItems(zString(kModelKind).get(), nullptr) : nullptr;
  return items && items->count() > 0;
}

// --- Rows

int64_t CYGroupViewController::numberOfRowsInSection(UITableView*, int64_t) {
  const int64_t rows = groupCount() + (isEditing() ? 1 : 0);
  return rows > 0 ? rows : 1;
}

void CYGroupViewController::configureGroupCell(UITableViewCell* cell, CYNetScanner* group, CYNetScannerView* view) {
  if (CYScannerCell* scannerCell = zCastBorrowed<CYScannerCell>(cell))
    scannerCell->setScannerKind(CYScannerCell::kKindGroup, view);
  if (!isEditing()) {
    cell->setAccessoryType(UITableViewCellAccessoryType::kDisclosureIndicator);
    cell->setSelectionStyle(UITableViewCellSelectionStyle::kDefault);
    return;
  }
  const bool editable = isEditable(group);
  cell->setAccessoryType(editable ? UITableViewCellAccessoryType::kDisclosureIndicator
                                  : UITableViewCellAccessoryType::kNone);
  cell->setSelectionStyle(editable ? UITableViewCellSelectionStyle::kDefault : UITableViewCellSelectionStyle::kNone);
}

ZSmartPtr<UITableViewCell> CYGroupViewController::cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) {
  const ZSmartPtr<CYNetScanner> group = groupAt(indexPath.row);
  if (!group) {
    ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier("addCell");
    if (!cell) cell = UITableViewCell::create(UITableViewCellStyle::kDefault, "addCell");
    cell->textLabel()->setText(localized("Add Group").get());
    cell->setAccessoryType(UITableViewCellAccessoryType::kDisclosureIndicator);
    return cell;
  }
  const char* identifier = isEditing() ? "EditScannerCell" : "ScannerCell";
  ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier(identifier);
  if (!cell) cell = CYScannerCell::create(identifier);
  configureGroupCell(cell.get(), group.get(), m_serverListView->viewForScanner(group.get()).get());
  return cell;
}

UITableViewCellEditingStyle CYGroupViewController::editingStyleForRowAtIndexPath(UITableView*, UIIndexPath indexPath) {
  // Groups are deleted from their own form, never by a swipe.
  return indexPath.row >= groupCount() ? UITableViewCellEditingStyle::kInsert : UITableViewCellEditingStyle::kNone;
}

// --- Editing

void CYGroupViewController::updateEditButton() {
  navigationItem()->setRightBarButtonItem(
      UIBarButtonItem::createWithTitle(localized("Edit").get(), kUIBarButtonItemStyleBordered,
                                       UITargetAction::make(this, &CYGroupViewController::editClicked, "editClicked:"))
          .get());
}

void CYGroupViewController::editClicked(UIBarButtonItem*) {
  if (!isEditing()) {
    UITableView* table = tableView();
    table->beginUpdates();
    setEditing(true, true);
    table->insertRowsAtIndexPaths({{0, groupCount()}});
    table->endUpdates();
  }
  navigationItem()->setRightBarButtonItem(
      UIBarButtonItem::createWithTitle(localized("Done").get(), kUIBarButtonItemStyleBordered,
                                       UITargetAction::make(this, &CYGroupViewController::doneClicked, "doneClicked:"))
          .get());
}

void CYGroupViewController::doneClicked(UIBarButtonItem*) {
  if (isEditing()) {
    UITableView* table = tableView();
    table->beginUpdates();
    setEditing(false, true);
    table->deleteRowsAtIndexPaths({{0, groupCount()}});
    table->endUpdates();
  }
  updateEditButton();
}

bool CYGroupViewController::canMoveRowAtIndexPath(UITableView*, UIIndexPath indexPath) {
  return groupCount() >= 2 && indexPath.row >= 1 && indexPath.row < groupCount();
}

UIIndexPath CYGroupViewController::targetIndexPathForMoveFromRowAtIndexPath(UITableView*, UIIndexPath from,
                                                                            UIIndexPath proposed) {
  // "All Computers" stays first, and the add row last.
  if (proposed.row < 1 || proposed.row >= groupCount()) return from;
  return proposed;
}

void CYGroupViewController::moveRowAtIndexPath(UITableView*, UIIndexPath from, UIIndexPath to) {
  m_serverListView->serverList()->moveGroup(static_cast<uint64_t>(from.row), static_cast<uint64_t>(to.row));
}

// --- Selection

void CYGroupViewController::didSelectRowAtIndexPath(UITableView* table, UIIndexPath indexPath) {
  table->deselectRowAtIndexPath(indexPath);
  UINavigationController* navigation = navigationController();
  const ZSmartPtr<CYNetScanner> group = groupAt(indexPath.row);
  if (!isEditing()) {
    const ZSmartPtr<CYNetScannerView> view = group ? m_serverListView->viewForScanner(group.get()) : nullptr;
    const ZSmartPtr<CYListViewController> list =
        view ? CYListViewController::create(view.get(), m_serverListView.get()) : nullptr;
    if (!list || !navigation) return;
    list->setDelegate(m_delegate.lock().get());
    navigation->pushViewController(list.get(), true);
    return;
  }
  if (!group) {
    addGroupClicked();
    return;
  }
  m_editedScannerIndex = indexPath.row;
  if (!isEditable(group.get()) || !navigation) return;
  const ZSmartPtr<CYSettingsController> editor =
      CYSettingsController::create(group.get(), zString(kModelKind).get(), nullptr, nullptr);
  if (!editor) return;
  editor->setShowsDeleteButton(true);
  editor->setDeleteButtonTitle(groupCount() < 2 ? nullptr : localized("Delete Group").get());
  editor->setTitle(localized("Edit Group").get());
  editor->setDelegate(this);
  navigation->pushViewController(editor.get(), true);
}

void CYGroupViewController::addGroupClicked() {
  UINavigationController* navigation = navigationController();
  const ZSmartPtr<CYNetScannerStored> group =
      CYNetScannerStored::create(m_serverListView->serverList().get(), nullptr, nullptr);
  const ZSmartPtr<CYSettingsController> editor =
      group ? CYSettingsController::create(group.get(), zString(kModelKind).get(), nullptr, nullptr) : nullptr;
  if (!editor || !navigation) return;
  m_editedScannerIndex = -1;
  editor->setTitle(localized("New Group").get());
  editor->setDelegate(this);
  editor->setActivateResponderOnViewAppear(true);
  navigation->pushViewController(editor.get(), true);
}

void CYGroupViewController::popEditor() {
  if (UINavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void CYGroupViewController::settingsControllerDidFinish(CYSettingsController* editor) {
  const ZSmartPtr<CYNetScanner> group = zCast<CYNetScanner>(editor->settings().get());
  if (group) {
    CYServerList* list = m_serverListView->serverList().get();
    if (m_editedScannerIndex == -1) {
      list->applyGroupScanners(ZArray::createWithObject(group.get()).get());
    } else {
      list->updateGroup(group.get());
    }
    const ZSmartPtr<ZMutableArray> errors = group->validate();
    if (!errors || errors->count() == 0) group->startScanning();
  }
  tableView()->reloadData();
  popEditor();
}

void CYGroupViewController::settingsControllerDidCancel(CYSettingsController*) { popEditor(); }

void CYGroupViewController::settingsControllerAskDelete(CYSettingsController*) {
  const ZSmartPtr<UIAlertController> alert =
      UIAlertController::create(localized("Confirmation").get(), localized("Do you really want to delete group?").get(),
                                kUIAlertControllerStyleAlert);
  alert->addAction(UIAlertAction::create(localized("Cancel").get(), kUIAlertActionStyleCancel, nullptr).get());
  const UIWeakPtr<CYGroupViewController> weak(this);
  alert->addAction(
      UIAlertAction::create(localized("Delete").get(), kUIAlertActionStyleDestructive, [weak](UIAlertAction*) {
        if (const ZSmartPtr<CYGroupViewController> self = weak.lock()) self->deleteEditedGroup();
      }).get());
  presentViewController(alert.get(), true, nullptr);
}

void CYGroupViewController::deleteEditedGroup() {
  // An index taken before the groups changed under the form names nothing.
  if (m_editedScannerIndex >= 1 && m_editedScannerIndex < groupCount())
    m_serverListView->serverList()->deleteGroup(static_cast<uint64_t>(m_editedScannerIndex));
  tableView()->reloadData();
  popEditor();
}
