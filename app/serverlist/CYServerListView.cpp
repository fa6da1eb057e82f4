#include "app/serverlist/CYServerListView.h"

#include "foundation/ZStringUTF8.h"

CYServerListView::CYServerListView(CYServerList* serverList)
    : m_serverList(serverList), m_views(ZMutableArray::create()) {
  if (m_serverList) {
    m_serverList->m_listChanged.addSelector(this, [this](CYServerList*) { onListChanged(); });
    m_serverList->m_scannerChanged.addSelector(
        this, [this](CYServerList*, CYNetScanner* scanner) { onScannerChanged(scanner); });
    m_serverList->m_scannerResultsChanged.addSelector(
        this, [this](CYServerList*, CYNetScanner* scanner) { onScanStarted(scanner); });
    m_serverList->m_scannerStateChanged.addSelector(
        this, [this](CYServerList*, CYNetScanner* scanner) { onScanStopped(scanner); });
  }
  reloadScannerViews();
}

CYServerListView::~CYServerListView() {
  if (!m_serverList) return;
  m_serverList->m_listChanged.removeTarget(this);
  m_serverList->m_scannerChanged.removeTarget(this);
  m_serverList->m_scannerResultsChanged.removeTarget(this);
  m_serverList->m_scannerStateChanged.removeTarget(this);
}

ZSmartPtr<CYNetScannerView> CYServerListView::viewForScanner(const CYNetScanner* scanner) const {
  for (uint64_t index = 0; scanner && index < m_views->count(); ++index) {
    auto* view = zCastBorrowed<CYNetScannerView>(m_views->objectAtIndexNoRetain(index));
    ZSmartPtr<CYNetScanner> own = view ? view->scanner() : nullptr;
    if (own && scanner->isEqual(own.get())) return ZSmartPtr<CYNetScannerView>(view);
  }
  return nullptr;
}

void CYServerListView::setSortMode(int32_t mode, bool descending) {
  m_sortMode = mode;
  m_descending = descending;
  const ZSmartPtr<ZArray> views = currentViews();
  for (uint64_t index = 0; index < views->count(); ++index) {
    ZSmartPtr<CYNetScannerView> view = views->objectAtIndexAs<CYNetScannerView>(index);
    if (view && view->setSortMode(mode, descending)) m_viewUpdated.fire(this, view.get());
  }
}

ZSmartPtr<ZArray> CYServerListView::currentViews() const {
  // A listener may rebuild the views while one is announced: a call goes
  // through the views it started with.
  return ZArray::createWithArray(m_views.get());
}

void CYServerListView::setSearchText(const ZString* text) {
  m_searchText = ZSmartPtr<ZString>(const_cast<ZString*>(text));
  const ZSmartPtr<ZArray> views = currentViews();
  for (uint64_t index = 0; index < views->count(); ++index) {
    setSearchTextForView(text, views->objectAtIndexAs<CYNetScannerView>(index).get());
  }
}

void CYServerListView::setSearchTextForView(const ZString* text, CYNetScannerView* view) {
  if (!view) return;
  ZSmartPtr<ZString> trimmed = text ? ZSmartPtr<ZString>(text->stringByTrimmingWhitespace()) : zString("");
  ZSmartPtr<ZString> current = view->searchText();
  // A view without a text searches for the empty one.
  if (current ? current->isEqual(trimmed.get()) : trimmed->length() == 0) return;
  view->setSearchText(trimmed.get());
  m_viewUpdated.fire(this, view);
}

void CYServerListView::reloadScannerViews() {
  m_views->removeAllObjects();
  if (!m_serverList) return;
  if (ZSmartPtr<ZMutableArray> groups = m_serverList->groups()) {
    for (uint64_t index = 0; index < groups->count(); ++index) {
      addView(zCastBorrowed<CYNetScanner>(groups->objectAtIndexNoRetain(index)));
    }
  }
  if (ZSmartPtr<CYNetScanner> local = m_serverList->localScanner()) addView(local.get());
}

void CYServerListView::addView(CYNetScanner* scanner) {
  if (!scanner) return;
  ZSmartPtr<CYNetScannerView> view = zNew<CYNetScannerView>();
  view->setSortMode(m_sortMode, m_descending);
  view->setSearchText(m_searchText.get());
  view->setScanner(scanner);
  m_views->addObject(view);
}

void CYServerListView::onListChanged() {
  reloadScannerViews();
  m_scannerListUpdated.fire(this);
}

void CYServerListView::onScannerChanged(CYNetScanner* scanner) {
  ZSmartPtr<CYNetScannerView> view = viewForScanner(scanner);
  if (!view) return;
  view->setScanner(scanner);
  m_viewUpdated.fire(this, view.get());
}

void CYServerListView::onScanStarted(CYNetScanner* scanner) {
  if (ZSmartPtr<CYNetScannerView> view = viewForScanner(scanner)) m_scanningStarted.fire(this, view.get());
}

void CYServerListView::onScanStopped(CYNetScanner* scanner) {
  if (ZSmartPtr<CYNetScannerView> view = viewForScanner(scanner)) m_scanningStopped.fire(this, view.get());
}
