#include "app/browser/CYiPadListController.h"

#include "app/browser/CYListRemoval.h"
#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kTag[] = "CYServerList";

}  // namespace

ZSmartPtr<CYiPadListController> CYiPadListController::create(CYNetScannerView* scannerView,
                                                             CYServerListView* serverListView, UISearchBar* searchBar,
                                                             MCYiPadContainer* parent) {
  return ZSmartPtr<CYiPadListController>(new CYiPadListController(scannerView, serverListView, searchBar, parent));
}

CYiPadListController::CYiPadListController(CYNetScannerView* scannerView, CYServerListView* serverListView,
                                           UISearchBar* searchBar, MCYiPadContainer* parent)
    : m_serverListView(serverListView),
      m_detail(scannerView, serverListView ? serverListView->serverList().get() : nullptr, searchBar, parent),
      m_servers(m_detail.snapshot()) {
  setTitle(zString("Calyra").get());
}

UITableView* CYiPadListController::tableView() { return zCastBorrowed<UITableView>(view()); }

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
  m_servers = m_detail.snapshot();
  UITableView* table = tableView();
  table->setRowHeight(hasServers() ? kServerRowHeight : kMessageRowHeight);
  table->reloadData();
  updateRefreshView(true);
}

void CYiPadListController::updateRefreshView(bool animated) {
  if (!m_isViewVisible) return;
  ZSmartPtr<CYNetScanner> scanner = m_detail.scanner();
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
  if (!m_detail.shows(scanner)) return;
  // The list model replaces its views when the groups change: look the
  // scanner up again rather than keep a view that no longer follows it.
  if (ZSmartPtr<CYNetScannerView> fresh = m_serverListView ? m_serverListView->viewForScanner(scanner) : nullptr)
    m_detail.setScannerView(fresh.get());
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
    if (!cell) cell = CYServerListCell::create(kServerCellID, m_detail.serverList());
    cell->updateSettings(record.get(), m_detail.isStored(record.get()));
    cell->setDelegate(this);
    return cell;
  }
  ZSmartPtr<ZString> message = m_detail.emptyListMessage();
  if (ZSmartPtr<CYServerListMessageCell> cell =
          zCast<CYServerListMessageCell>(table->dequeueReusableCellWithIdentifier(kMessageCellID))) {
    cell->updateMessage(message.get());
    return cell;
  }
  return CYServerListMessageCell::create(kMessageCellID, message.get());
}

bool CYiPadListController::canEditRowAtIndexPath(UITableView*, UIIndexPath) {
  ZSmartPtr<CYNetScanner> scanner = m_detail.scanner();
  ZSmartPtr<ZString> type = scanner ? scanner->type() : nullptr;
  return hasServers() && type && zUTF8(type.get()) == CYNetScanner::kTypeStored;
}

void CYiPadListController::commitEditingStyle(UITableView* table, UITableViewCellEditingStyle style,
                                              UIIndexPath indexPath) {
  if (style != UITableViewCellEditingStyle::kDelete || !canEditRowAtIndexPath(table, indexPath)) return;
  cyRemoveFromList(m_detail.serverList(), m_detail.scanner().get(), recordAt(indexPath.row).get(), this);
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
  return CYiPadDetail::menuConfiguration(this, record.get(), m_detail.scanner().get());
}

void CYiPadListController::serverListItemScreenClicked(MCYServerListItem* item) { m_detail.screenClicked(this, item); }

void CYiPadListController::serverListItemDisclosureClicked(MCYServerListItem* item) {
  m_detail.disclosureClicked(this, item);
}

bool CYiPadListController::textFieldShouldReturn(UITextField* field) {
  if (field) field->resignFirstResponder();
  return true;
}

void CYiPadListController::scrollViewDidScroll(UIScrollView* view) { m_detail.scrolled(view, m_refreshView.get()); }

void CYiPadListController::scrollViewDidEndDragging(UIScrollView*, bool) {
  CYiPadDetail::endedDragging(m_refreshView.get());
}

void CYiPadListController::refreshViewDidRequestUpdate(CYRefreshView*) { m_detail.refresh(); }

void CYiPadListController::refreshViewDidCancelUpdate(CYRefreshView*) {
  m_detail.cancelRefresh();
  updateData();
}
