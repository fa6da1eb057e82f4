#include "app/browser/CYiPadListController.h"

#include "app/browser/MCYDeleteCloudAlert.h"
#include "app/discovery/CYNetScannerForm.h"
#include "app/settings/CYCloudSettings.h"
#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIApplication.h"

namespace {

constexpr char kTag[] = "CYServerList";

// The text an empty list shows: the form's text, else its key.
ZSmartPtr<ZString> emptyListMessage(CYNetScanner* scanner, const ZString* searchText) {
  ZSmartPtr<CYNetScannerForm> form = scanner ? scanner->emptyListForm(searchText, 0) : nullptr;
  ZSmartPtr<ZString> message = form ? form->text() : nullptr;
  if (!message && form) message = form->key();
  return message ? message : zString("");
}

}  // namespace

ZSmartPtr<CYiPadListController> CYiPadListController::create(CYNetScannerView* scannerView,
                                                             CYServerListView* serverListView, UISearchBar* searchBar,
                                                             MCYiPadContainer* parent) {
  return ZSmartPtr<CYiPadListController>(new CYiPadListController(scannerView, serverListView, searchBar, parent));
}

CYiPadListController::CYiPadListController(CYNetScannerView* scannerView, CYServerListView* serverListView,
                                           UISearchBar* searchBar, MCYiPadContainer* parent)
    : m_serverListView(serverListView),
      m_serverList(serverListView ? serverListView->serverList() : nullptr),
      m_scannerView(scannerView),
      m_searchBar(searchBar),
      m_parent(parent) {
  takeSnapshot();
  setTitle(zString("Calyra").get());
}

UITableView* CYiPadListController::tableView() { return zCastBorrowed<UITableView>(view()); }

ZSmartPtr<CYNetScanner> CYiPadListController::scanner() const {
  return m_scannerView ? m_scannerView->scanner() : nullptr;
}

void CYiPadListController::takeSnapshot() {
  ZSmartPtr<ZMutableArray> live = m_scannerView ? m_scannerView->servers() : nullptr;
  m_servers = live ? zCopyAs<ZArray>(live.get()) : ZArray::create();
}

ZSmartPtr<CYCommonSettings> CYiPadListController::recordAt(int64_t row) const {
  if (row < 0 || static_cast<uint64_t>(row) >= m_servers->count()) return nullptr;
  return m_servers->objectAtIndexAs<CYCommonSettings>(static_cast<uint64_t>(row));
}

void CYiPadListController::loadView() {
  ZSmartPtr<UITableView> table = UITableView::create({}, UITableViewStyle::kPlain);
  table->setDataSource(this);
  table->setDelegate(this);
  table->setRowHeight(hasServers() ? kServerRowHeight : kMessageRowHeight);
  // An empty footer: no separators under the last row.
  table->setTableFooterView(UIView::create({}).get());
  table->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  setView(table.get());
  // The platform's table loads its rows on its first layout; this one is
  // told.
  table->reloadData();
}

void CYiPadListController::viewWillAppear(bool animated) {
  m_isViewVisible = true;
  UIViewController::viewWillAppear(animated);
  updateRefreshView(false);
}

void CYiPadListController::viewWillDisappear(bool animated) {
  m_isViewVisible = false;
  UIViewController::viewWillDisappear(animated);
}

void CYiPadListController::didReceiveMemoryWarning() { zLog(kTag, nullptr, 2, "[CYServerList] MEMWARN!"); }

void CYiPadListController::updateData() {
  takeSnapshot();
  UITableView* table = tableView();
  table->setRowHeight(hasServers() ? kServerRowHeight : kMessageRowHeight);
  table->reloadData();
  updateRefreshView(true);
}

void CYiPadListController::updateRefreshView(bool animated) {
  if (!m_isViewVisible) return;
  ZSmartPtr<CYNetScanner> scanner = this->scanner();
  if (scanner && scanner->canRefresh()) {
    if (!m_refreshView) {
      UITableView* table = tableView();
      m_refreshView = CYRefreshView::create({0, -kRefreshHeight, table->bounds().width, kRefreshHeight});
      table->addSubview(m_refreshView.get());
      m_refreshView->setDelegate(this);
    }
    if (!m_refreshView->isUpdating() && scanner->isScanning()) {
      m_refreshView->startUpdating(animated);
    } else if (m_refreshView->isUpdating() && !scanner->isScanning()) {
      m_refreshView->stopUpdating(animated);
    }
  } else if (m_refreshView) {
    m_refreshView->removeFromSuperview();
    m_refreshView.reset();
  }
}

void CYiPadListController::updateScanner(CYNetScanner* scanner) {
  ZSmartPtr<CYNetScanner> shown = this->scanner();
  if (!scanner || !shown || !shown->isEqual(scanner)) return;
  // The list model replaces its views when the groups change: look the
  // scanner up again rather than keep a view that no longer follows it.
  if (ZSmartPtr<CYNetScannerView> fresh = m_serverListView ? m_serverListView->viewForScanner(scanner) : nullptr)
    m_scannerView = fresh;
  updateData();
}

void CYiPadListController::startScanning(CYNetScanner*) { updateRefreshView(true); }

void CYiPadListController::stopScanning(CYNetScanner*) { updateData(); }

int64_t CYiPadListController::numberOfRowsInSection(UITableView*, int64_t) {
  return hasServers() ? static_cast<int64_t>(m_servers->count()) : 1;
}

ZSmartPtr<UITableViewCell> CYiPadListController::cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) {
  if (hasServers()) {
    ZSmartPtr<CYCommonSettings> record = recordAt(indexPath.row);
    ZSmartPtr<CYServerListCell> cell = zCast<CYServerListCell>(table->dequeueReusableCellWithIdentifier(kServerCellID));
    if (!cell) cell = CYServerListCell::create(kServerCellID, m_serverList.get());
    ZSmartPtr<ZString> uid = record ? record->serverUid() : nullptr;
    const bool isStored = m_serverList && uid && m_serverList->indexOfServerWithUID(uid.get()) != ZArray::kNotFound;
    cell->updateSettings(record.get(), isStored);
    cell->setDelegate(this);
    return cell;
  }
  ZSmartPtr<ZString> message =
      emptyListMessage(scanner().get(), m_scannerView ? m_scannerView->searchText().get() : nullptr);
  if (ZSmartPtr<CYServerListMessageCell> cell =
          zCast<CYServerListMessageCell>(table->dequeueReusableCellWithIdentifier(kMessageCellID))) {
    cell->updateMessage(message.get());
    return cell;
  }
  return CYServerListMessageCell::create(kMessageCellID, message.get());
}

bool CYiPadListController::canEditRowAtIndexPath(UITableView*, UIIndexPath) {
  ZSmartPtr<CYNetScanner> scanner = this->scanner();
  ZSmartPtr<ZString> type = scanner ? scanner->type() : nullptr;
  return hasServers() && type && zUTF8(type.get()) == CYNetScanner::kTypeStored;
}

void CYiPadListController::commitEditingStyle(UITableView* table, UITableViewCellEditingStyle style,
                                              UIIndexPath indexPath) {
  if (style != UITableViewCellEditingStyle::kDelete || !canEditRowAtIndexPath(table, indexPath)) return;
  if (ZSmartPtr<CYCommonSettings> record = recordAt(indexPath.row)) deleteRecord(record.get());
}

void CYiPadListController::deleteRecord(CYCommonSettings* record) {
  ZSmartPtr<CYNetScanner> scanner = this->scanner();
  ZSmartPtr<ZString> groupUID = scanner ? scanner->uid() : nullptr;
  ZSmartPtr<ZString> uid = record->serverUid();
  if (!m_serverList || !groupUID || !uid) return;
  // The table stays as it is: the model's change comes back as updateScanner.
  if (zUTF8(groupUID.get()) == CYServerList::kAllServersUID) {
    if (zCastBorrowed<CYCloudSettings>(record)) {
      ZSmartPtr<MUIApplicationDelegate> app = UIApplication::sharedApplication()->delegate();
      if (auto* alert = app ? zCastBorrowed<MCYDeleteCloudAlert>(app.get()) : nullptr)
        alert->deleteCloudAlert(record->agentMachineUID().get(), this);
      return;
    }
    m_serverList->deleteServer(uid.get());
    return;
  }
  // Out of this group only: the computer stays in its others and in All
  // Computers.
  ZSmartPtr<ZMutableArray> groups = ZMutableArray::create();
  if (ZSmartPtr<ZArray> categories = record->categories()) {
    for (uint64_t index = 0; index < categories->count(); ++index) {
      ZSmartPtr<ZObject> group = categories->objectAtIndex(index);
      if (!group->isEqual(groupUID.get())) groups->addObject(group.get());
    }
  }
  m_serverList->setServerGroup(groups.get(), uid.get(), true);
}

void CYiPadListController::didSelectRowAtIndexPath(UITableView*, UIIndexPath indexPath) {
  ZSmartPtr<CYCommonSettings> record = hasServers() ? recordAt(indexPath.row) : nullptr;
  if (!record) return;
  if (ZSmartPtr<MCYContainerControllerDelegate> delegate = this->delegate())
    delegate->serverScreenClicked(this, record.get());
}

ZSmartPtr<UIContextMenuConfiguration> CYiPadListController::contextMenuConfigurationForRowAtIndexPath(
    UITableView*, UIIndexPath indexPath, ZPoint) {
  ZSmartPtr<CYCommonSettings> record = hasServers() ? recordAt(indexPath.row) : nullptr;
  if (!record) return nullptr;
  // The menu is asked for when it shows, of whoever is the delegate then.
  UIWeakPtr<CYiPadListController> weakSelf(this);
  ZSmartPtr<CYNetScanner> scanner = this->scanner();
  return UIContextMenuConfiguration::create([weakSelf, record, scanner]() -> ZSmartPtr<UIMenu> {
    ZSmartPtr<CYiPadListController> self = weakSelf.lock();
    ZSmartPtr<MCYContainerControllerDelegate> delegate = self ? self->delegate() : nullptr;
    return delegate ? delegate->menuForSettings(self.get(), record.get(), scanner.get()) : nullptr;
  });
}

void CYiPadListController::resignSearchBar() {
  if (m_searchBar) m_searchBar->resignFirstResponder();
}

void CYiPadListController::serverListItemScreenClicked(MCYServerListItem* item) {
  resignSearchBar();
  ZSmartPtr<CYCommonSettings> record = item ? item->settings() : nullptr;
  ZSmartPtr<MCYContainerControllerDelegate> delegate = this->delegate();
  if (delegate && record) delegate->serverScreenClicked(this, record.get());
}

void CYiPadListController::serverListItemDisclosureClicked(MCYServerListItem* item) {
  resignSearchBar();
  ZSmartPtr<CYCommonSettings> record = item ? item->settings() : nullptr;
  ZSmartPtr<MCYContainerControllerDelegate> delegate = this->delegate();
  if (delegate && record) delegate->serverDisclosureClicked(this, record.get(), scanner().get());
}

bool CYiPadListController::textFieldShouldReturn(UITextField* field) {
  if (field) field->resignFirstResponder();
  return true;
}

void CYiPadListController::scrollViewDidScroll(UIScrollView* view) {
  if (m_refreshView) m_refreshView->scrollViewDidScroll();
  if (view && view->isDragging()) resignSearchBar();
}

void CYiPadListController::scrollViewDidEndDragging(UIScrollView*, bool) {
  if (m_refreshView) m_refreshView->scrollViewDidEndDraging();
}

void CYiPadListController::refreshViewDidRequestUpdate(CYRefreshView*) {
  if (ZSmartPtr<CYNetScanner> scanner = this->scanner()) scanner->refresh();
}

void CYiPadListController::refreshViewDidCancelUpdate(CYRefreshView*) {
  if (ZSmartPtr<CYNetScanner> scanner = this->scanner()) scanner->stopScanning();
  if (ZSmartPtr<MCYiPadContainer> parent = m_parent.lock()) parent->stopRefresh();
  updateData();
}
