#include "app/browser/CYGridController.h"

#include "app/discovery/CYNetScannerForm.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIColor.h"

namespace {

// The text an empty grid shows: the form's text, else its key.
ZSmartPtr<ZString> emptyListMessage(CYNetScanner* scanner, const ZString* searchText) {
  ZSmartPtr<CYNetScannerForm> form = scanner ? scanner->emptyListForm(searchText, 0) : nullptr;
  ZSmartPtr<ZString> message = form ? form->text() : nullptr;
  if (!message && form) message = form->key();
  return message ? message : zString("");
}

}  // namespace

ZSmartPtr<CYGridController> CYGridController::create(CYNetScannerView* scannerView, CYDispatcher* dispatcher,
                                                     UISearchBar* searchBar, MCYiPadContainer* parent) {
  return ZSmartPtr<CYGridController>(new CYGridController(scannerView, dispatcher, searchBar, parent));
}

CYGridController::CYGridController(CYNetScannerView* scannerView, CYDispatcher* dispatcher, UISearchBar* searchBar,
                                   MCYiPadContainer* parent)
    : m_scannerView(scannerView),
      m_serverList(dispatcher ? dispatcher->serverList() : nullptr),
      m_searchBar(searchBar),
      m_parent(parent) {
  takeSnapshot();
}

ZSmartPtr<CYNetScanner> CYGridController::scanner() const { return m_scannerView ? m_scannerView->scanner() : nullptr; }

void CYGridController::takeSnapshot() {
  ZSmartPtr<ZMutableArray> live = m_scannerView ? m_scannerView->servers() : nullptr;
  m_servers = live ? zCopyAs<ZArray>(live.get()) : ZArray::create();
}

void CYGridController::loadView() {
  m_gridView = CYGridView::create({});
  m_gridView->setGridDelegate(this);
  m_gridView->setDataSource(this);
  m_gridView->setDelegate(this);
  m_gridView->setMinCellSize({kThumbWidth, 1});
  m_gridView->setFullWidthHeight(kFullWidthHeight);
  m_gridView->setVerticalSpacing(kVerticalSpacing);
  m_gridView->setMinHorizontalSpacing(kMinHorizontalSpacing);
  m_gridView->setGridContentInset(kContentInset);
  m_gridView->setBackgroundColor(UIColor::systemBackgroundColor().get());
  m_gridView->setCellSize(sizeForThumbSize());
  setView(m_gridView.get());
  updateRefreshView(false);
  m_isViewLoaded = true;
}

void CYGridController::updateData() {
  takeSnapshot();
  if (!m_gridView) return;
  m_gridView->reloadData();
  updateRefreshView(true);
}

void CYGridController::updateRefreshView(bool) {
  if (!m_gridView) return;
  ZSmartPtr<CYNetScanner> scanner = this->scanner();
  if (scanner && scanner->canRefresh()) {
    if (!m_refreshView) {
      m_refreshView = CYRefreshView::create({0, -kRefreshHeight, view()->bounds().width, kRefreshHeight});
      m_gridView->addSubview(m_refreshView.get());
      m_refreshView->setDelegate(this);
    }
    if (!m_refreshView->refreshing() && scanner->isScanning()) {
      m_refreshView->beginRefreshing();
    } else if (m_refreshView->refreshing() && !scanner->isScanning()) {
      m_refreshView->endRefreshing();
    }
  } else if (m_refreshView) {
    m_refreshView->removeFromSuperview();
    m_refreshView.reset();
  }
}

void CYGridController::updateScanner(CYNetScanner* scanner) {
  ZSmartPtr<CYNetScanner> shown = this->scanner();
  if (scanner && shown && shown->isEqual(scanner)) updateData();
}

void CYGridController::startScanning(CYNetScanner*) {
  if (m_refreshView) m_refreshView->beginRefreshing();
}

void CYGridController::stopScanning(CYNetScanner*) {
  if (m_refreshView) m_refreshView->endRefreshing();
}

int64_t CYGridController::cyGridViewNumberOfCellsInSection(CYGridView*, int64_t) {
  return hasServers() ? static_cast<int64_t>(m_servers->count()) : 1;
}

ZSmartPtr<CYGridViewCell> CYGridController::cyGridViewCellForIndexPath(CYGridView* grid, UIIndexPath indexPath) {
  ZSmartPtr<CYNetScanner> scanner = this->scanner();
  const uint64_t row = static_cast<uint64_t>(indexPath.row);
  if (hasServers() && indexPath.row >= 0 && row < m_servers->count()) {
    ZSmartPtr<CYCommonSettings> record = m_servers->objectAtIndexAs<CYCommonSettings>(row);
    ZSmartPtr<CYGridCell> cell =
        zCast<CYGridCell>(grid->dequeueReusableCellWithIdentifier(zString(kServerCellID).get()));
    if (!cell) {
      cell = CYGridCell::create(zString(kServerCellID).get(), this, scanner.get());
      cell->setDelegate(this);
    }
    ZSmartPtr<ZString> uid = record ? record->serverUid() : nullptr;
    const bool isStored = m_serverList && uid && m_serverList->indexOfServerWithUID(uid.get()) != ZArray::kNotFound;
    cell->updateSettings(record.get(), isStored);
    cell->updateScanner(scanner.get());
    return cell;
  }
  ZSmartPtr<ZString> message =
      emptyListMessage(scanner.get(), m_scannerView ? m_scannerView->searchText().get() : nullptr);
  if (ZSmartPtr<CYGridMessageCell> cell =
          zCast<CYGridMessageCell>(grid->dequeueReusableCellWithIdentifier(zString(kMessageCellID).get()))) {
    cell->setMessage(message.get());
    return cell;
  }
  return CYGridMessageCell::create(zString(kMessageCellID).get(), message.get());
}

void CYGridController::resignSearchBar() {
  if (m_searchBar) m_searchBar->resignFirstResponder();
}

void CYGridController::serverListItemScreenClicked(MCYServerListItem* item) {
  resignSearchBar();
  ZSmartPtr<CYCommonSettings> record = item ? item->settings() : nullptr;
  ZSmartPtr<MCYContainerControllerDelegate> delegate = this->delegate();
  if (delegate && record) delegate->serverScreenClicked(this, record.get());
}

void CYGridController::serverListItemDisclosureClicked(MCYServerListItem* item) {
  resignSearchBar();
  ZSmartPtr<CYCommonSettings> record = item ? item->settings() : nullptr;
  ZSmartPtr<MCYContainerControllerDelegate> delegate = this->delegate();
  if (delegate && record) delegate->serverDisclosureClicked(this, record.get(), scanner().get());
}

void CYGridController::scrollViewDidScroll(UIScrollView* view) {
  if (m_refreshView) m_refreshView->scrollViewDidScroll();
  if (view && view->isDragging()) resignSearchBar();
}

void CYGridController::scrollViewDidEndDragging(UIScrollView*, bool) {
  if (m_refreshView) m_refreshView->scrollViewDidEndDraging();
}

void CYGridController::refreshViewDidRequestUpdate(CYRefreshView*) {
  if (ZSmartPtr<CYNetScanner> scanner = this->scanner()) scanner->refresh();
}

void CYGridController::refreshViewDidCancelUpdate(CYRefreshView*) {
  if (ZSmartPtr<CYNetScanner> scanner = this->scanner()) scanner->stopScanning();
  if (ZSmartPtr<MCYiPadContainer> parent = m_parent.lock()) parent->stopRefresh();
  updateData();
}
