#include "app/browser/CYiPadDetail.h"

#include "app/discovery/CYNetScannerForm.h"
#include "foundation/ZStringUTF8.h"

namespace {

ZSmartPtr<MCYContainerControllerDelegate> delegateOf(UIViewController* screen) {
  auto* container = screen ? zCastBorrowed<MCYContainerController>(screen) : nullptr;
  return container ? container->delegate() : nullptr;
}

}  // namespace

CYiPadDetail::CYiPadDetail(CYNetScannerView* scannerView, CYServerList* serverList, UISearchBar* searchBar,
                           MCYiPadContainer* parent)
    : m_scannerView(scannerView), m_serverList(serverList), m_searchBar(searchBar), m_parent(parent) {}

ZSmartPtr<CYNetScanner> CYiPadDetail::scanner() const { return m_scannerView ? m_scannerView->scanner() : nullptr; }

bool CYiPadDetail::shows(const CYNetScanner* scanner) const {
  ZSmartPtr<CYNetScanner> shown = this->scanner();
  return scanner && shown && shown->isEqual(scanner);
}

ZSmartPtr<ZArray> CYiPadDetail::snapshot() const {
  ZSmartPtr<ZMutableArray> live = m_scannerView ? m_scannerView->servers() : nullptr;
  return live ? zCopyAs<ZArray>(live.get()) : ZArray::create();
}

bool CYiPadDetail::isStored(CYCommonSettings* record) const {
  ZSmartPtr<ZString> uid = record ? record->serverUid() : nullptr;
  return m_serverList && uid && m_serverList->indexOfServerWithUID(uid.get()) != ZArray::kNotFound;
}

ZSmartPtr<ZString> CYiPadDetail::emptyListMessage() const {
  ZSmartPtr<CYNetScanner> scanner = this->scanner();
  ZSmartPtr<ZString> searchText = m_scannerView ? m_scannerView->searchText() : nullptr;
  ZSmartPtr<CYNetScannerForm> form = scanner ? scanner->emptyListForm(searchText.get(), 0) : nullptr;
  ZSmartPtr<ZString> message = form ? form->text() : nullptr;
  if (!message && form) message = form->key();
  return message ? message : zString("");
}

void CYiPadDetail::resignSearchBar() const {
  if (m_searchBar) m_searchBar->resignFirstResponder();
}

void CYiPadDetail::screenClicked(UIViewController* screen, MCYServerListItem* item) const {
  resignSearchBar();
  ZSmartPtr<CYCommonSettings> record = item ? item->settings() : nullptr;
  ZSmartPtr<MCYContainerControllerDelegate> delegate = delegateOf(screen);
  if (delegate && record) delegate->serverScreenClicked(screen, record.get());
}

void CYiPadDetail::disclosureClicked(UIViewController* screen, MCYServerListItem* item) const {
  resignSearchBar();
  ZSmartPtr<CYCommonSettings> record = item ? item->settings() : nullptr;
  ZSmartPtr<MCYContainerControllerDelegate> delegate = delegateOf(screen);
  if (delegate && record) delegate->serverDisclosureClicked(screen, record.get(), scanner().get());
}

ZSmartPtr<UIContextMenuConfiguration> CYiPadDetail::menuConfiguration(UIViewController* screen,
                                                                      CYCommonSettings* record, CYNetScanner* scanner) {
  if (!record) return nullptr;
  UIWeakPtr<UIViewController> weakScreen(screen);
  ZSmartPtr<CYCommonSettings> heldRecord(record);
  ZSmartPtr<CYNetScanner> heldScanner(scanner);
  return UIContextMenuConfiguration::create([weakScreen, heldRecord, heldScanner]() -> ZSmartPtr<UIMenu> {
    ZSmartPtr<UIViewController> shown = weakScreen.lock();
    ZSmartPtr<MCYContainerControllerDelegate> delegate = delegateOf(shown.get());
    return delegate ? delegate->menuForSettings(shown.get(), heldRecord.get(), heldScanner.get()) : nullptr;
  });
}

void CYiPadDetail::scrolled(UIScrollView* view, CYRefreshView* header) const {
  if (header) header->scrollViewDidScroll();
  if (view && view->isDragging()) resignSearchBar();
}

void CYiPadDetail::endedDragging(CYRefreshView* header) {
  if (header) header->scrollViewDidEndDraging();
}

void CYiPadDetail::refresh() const {
  if (ZSmartPtr<CYNetScanner> scanner = this->scanner()) scanner->refresh();
}

void CYiPadDetail::cancelRefresh() const {
  if (ZSmartPtr<CYNetScanner> scanner = this->scanner()) scanner->stopScanning();
  if (ZSmartPtr<MCYiPadContainer> parent = m_parent.lock()) parent->stopRefresh();
}
