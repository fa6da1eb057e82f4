#include "app/browser/CYGridController.h"

#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIColor.h"

ZSmartPtr<CYGridController> CYGridController::create(CYNetScannerView* scannerView, CYDispatcher* dispatcher,
                                                     UISearchBar* searchBar, MCYiPadContainer* parent) {
  return ZSmartPtr<CYGridController>(new CYGridController(scannerView, dispatcher, searchBar, parent));
}

CYGridController::CYGridController(CYNetScannerView* scannerView, CYDispatcher* dispatcher, UISearchBar* searchBar,
                                   MCYiPadContainer* parent)
    : m_detail(scannerView, dispatcher ? dispatcher->serverList().get() : nullptr, searchBar, parent),
      m_servers(m_detail.snapshot()) {}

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
  m_servers = m_detail.snapshot();
  if (!m_gridView) return;
  m_gridView->reloadData();
  updateRefreshView(true);
}

void CYGridController::updateRefreshView(bool) {
  if (!m_gridView) return;
  ZSmartPtr<CYNetScanner> scanner = m_detail.scanner();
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
  if (m_detail.shows(scanner)) updateData();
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
  ZSmartPtr<CYNetScanner> scanner = m_detail.scanner();
  const uint64_t row = static_cast<uint64_t>(indexPath.row);
  if (hasServers() && indexPath.row >= 0 && row < m_servers->count()) {
    ZSmartPtr<CYCommonSettings> record = m_servers->objectAtIndexAs<CYCommonSettings>(row);
    ZSmartPtr<CYGridCell> cell =
        zCast<CYGridCell>(grid->dequeueReusableCellWithIdentifier(zString(kServerCellID).get()));
    if (!cell) {
      cell = CYGridCell::create(zString(kServerCellID).get(), this, scanner.get());
      cell->setDelegate(this);
    }
    cell->updateSettings(record.get(), m_detail.isStored(record.get()));
    cell->updateScanner(scanner.get());
    return cell;
  }
  ZSmartPtr<ZString> message = m_detail.emptyListMessage();
  if (ZSmartPtr<CYGridMessageCell> cell =
          zCast<CYGridMessageCell>(grid->dequeueReusableCellWithIdentifier(zString(kMessageCellID).get()))) {
    cell->setMessage(message.get());
    return cell;
  }
  return CYGridMessageCell::create(zString(kMessageCellID).get(), message.get());
}

void CYGridController::serverListItemScreenClicked(MCYServerListItem* item) { m_detail.screenClicked(this, item); }

void CYGridController::serverListItemDisclosureClicked(MCYServerListItem* item) {
  m_detail.disclosureClicked(this, item);
}

void CYGridController::scrollViewDidScroll(UIScrollView* view) { m_detail.scrolled(view, m_refreshView.get()); }

void CYGridController::scrollViewDidEndDragging(UIScrollView*, bool) {
  CYiPadDetail::endedDragging(m_refreshView.get());
}

void CYGridController::refreshViewDidRequestUpdate(CYRefreshView*) { m_detail.refresh(); }

void CYGridController::refreshViewDidCancelUpdate(CYRefreshView*) {
  m_detail.cancelRefresh();
  updateData();
}
