#include "app/browser/CYListViewController.h"

#include "app/browser/CYListRemoval.h"
#include "app/discovery/CYNetScannerForm.h"
#include "app/discovery/CYNetScannerInet.h"
#include "app/serverlist/MCYGSSession.h"
#include "app/shell/CYAppIdentity.h"
#include "app/shell/CYConnectorSupport.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIActivityIndicatorView.h"

namespace {

constexpr char kCellServer[] = "cellServer";
constexpr char kCellMessage[] = "cellMessage";
constexpr char kCellForm[] = "cellForm";

using cy_connector::isText;

bool hasKey(const CYNetScannerForm* form, const char* key) { return isText(form->key().get(), key); }

// The stored scanner answers these only for an empty list without a search.
bool isWelcomeForm(const CYNetScannerForm* form) {
  return form && (hasKey(form, CYNetScannerForm::kKeyStoredMainNoComputers) ||
                  hasKey(form, CYNetScannerForm::kKeyStoredMainLoggedNoComputers));
}

}  // namespace

ZSmartPtr<CYListViewController> CYListViewController::create(CYNetScannerView* scannerView,
                                                             CYServerListView* serverListView) {
  if (!scannerView || !serverListView) return nullptr;
  ZSmartPtr<CYListViewController> screen(new CYListViewController(scannerView, serverListView));
  screen->bindListeners();
  screen->didUpdateConnectionState();
  screen->reloadServers();
  screen->updateView();
  return screen;
}

CYListViewController::CYListViewController(CYNetScannerView* scannerView, CYServerListView* serverListView)
    : m_serverListView(serverListView),
      m_scannerView(scannerView),
      m_scannedServers(ZMutableArray::create()),
      m_tableView(UITableView::create({0, 0, 320, 480}, UITableViewStyle::kPlain)),
      m_searchController(UISearchController::create()) {
  const ZSmartPtr<CYNetScanner> own = scanner();
  m_group = own ? own->isDiscoveryScanner() : 1;
  m_tableView->setDelegate(this);
  m_tableView->setDataSource(this);
  m_tableView->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  // A footer of its own ends the separators at the last row.
  m_tableView->setTableFooterView(UIView::create({0, 0, 320, 1}).get());
  m_tableView->setRowHeight(kServerRowHeight);
  m_searchController->setSearchResultsUpdater(this);
  m_searchController->setSearchBarDelegate(this);
  m_searchController->setHidesNavigationBarDuringPresentation(true);
  m_searchController->setObscuresBackgroundDuringPresentation(false);
  if (m_group == 0) {
    navigationItem()->setRightBarButtonItem(
        UIBarButtonItem::createWithSystemItem(
            kUIBarButtonSystemItemAdd, UITargetAction::make(this, &CYListViewController::addClicked, "addClicked:"))
            .get());
  }
}

CYListViewController::~CYListViewController() { unbindListeners(); }

void CYListViewController::bindListeners() {
  const UIWeakPtr<CYListViewController> weak(this);
  // Without a cloud computer list (agent connections not allowed) there is
  // no account state to follow, and the title stays the scanner's.
  m_cloudScanner = serverList()->cloudScanner();
  if (m_cloudScanner) {
    m_cloudScanner->m_connectionStateCallback.addSelector(this, [weak] {
      if (const ZSmartPtr<CYListViewController> self = weak.lock()) self->didUpdateConnectionState();
    });
  }
  m_serverListView->m_scanningStarted.addSelector(this, [weak](CYServerListView*, CYNetScannerView* view) {
    const ZSmartPtr<CYListViewController> self = weak.lock();
    if (self && view == self->m_scannerView.get()) self->updateRefreshView();
  });
  m_serverListView->m_scanningStopped.addSelector(this, [weak](CYServerListView*, CYNetScannerView* view) {
    const ZSmartPtr<CYListViewController> self = weak.lock();
    if (self && view == self->m_scannerView.get()) self->updateRefreshView();
  });
  m_serverListView->m_viewUpdated.addSelector(this, [weak](CYServerListView*, CYNetScannerView* view) {
    const ZSmartPtr<CYListViewController> self = weak.lock();
    if (!self || !view) return;
    const ZSmartPtr<CYNetScanner> reported = view->scanner();
    const ZSmartPtr<CYNetScanner> own = self->scanner();
    if (!reported || !own || !reported->isEqual(own.get())) return;
    self->m_scannerView.reset(view);
    self->updateData();
  });
  ZNotificationCenter::defaultCenter()->addObserverWithTargetSelector(
      this,
      [weak](ZNotification* notification) {
        if (const ZSmartPtr<CYListViewController> self = weak.lock()) self->gotGSAuth(notification);
      },
      zString(kCYGSGotAuthNotification).get(), nullptr);
}

void CYListViewController::unbindListeners() {
  ZNotificationCenter::defaultCenter()->removeObserverWithTargetSelector(this, nullptr, nullptr);
  if (m_cloudScanner) m_cloudScanner->m_connectionStateCallback.removeTarget(this);
  m_serverListView->m_scanningStarted.removeTarget(this);
  m_serverListView->m_scanningStopped.removeTarget(this);
  m_serverListView->m_viewUpdated.removeTarget(this);
}

ZSmartPtr<CYNetScanner> CYListViewController::scanner() const { return m_scannerView->scanner(); }

uint64_t CYListViewController::reloadServers() {
  m_scannedServers->removeAllObjects();
  if (const ZSmartPtr<ZMutableArray> servers = m_scannerView->servers())
    m_scannedServers->addObjectsFromArray(servers.get());
  return m_scannedServers->count();
}

void CYListViewController::updateData() {
  reloadServers();
  updateView();
  updateRefreshView();
}

ZSmartPtr<CYCommonSettings> CYListViewController::serverAt(int64_t row) const {
  if (row < 0 || static_cast<uint64_t>(row) >= m_scannedServers->count()) return nullptr;
  return zCast<CYCommonSettings>(m_scannedServers->objectAtIndex(static_cast<uint64_t>(row)).get());
}

CYNoServersView* CYListViewController::noServersView() const { return zCastBorrowed<CYNoServersView>(viewIfLoaded()); }

void CYListViewController::showView(UIView* view) {
  UIView* shown = viewIfLoaded();
  if (shown == view) return;
  const ZSmartPtr<UIView> old(shown);
  if (UIView* holder = old ? old->superview() : nullptr) {
    view->setFrame(old->frame());
    holder->insertSubviewAbove(view, old.get());
    old->removeFromSuperview();
  }
  setView(view);
}

void CYListViewController::updateView() {
  const ZSmartPtr<CYNetScanner> own = scanner();
  const ZSmartPtr<CYNetScannerForm> form =
      own ? own->emptyListForm(m_scannerView->searchText().get(), m_scannerView->servers()->count()) : nullptr;
  if (isWelcomeForm(form.get())) {
    navigationItem()->setSearchController(nullptr);
    MCYGSSession* session = serverList()->cloudSession();
    const ZSmartPtr<ZString> login = session ? session->userEmail() : nullptr;
    const ZSmartPtr<CYNoServersView> noServers = CYNoServersView::create(login.get(), this);
    noServers->setDelegate(this);
    showView(noServers.get());
    return;
  }
  navigationItem()->setSearchController(m_searchController.get());
  showView(m_tableView.get());
  updateTableCellHeight();
  m_tableView->reloadData();
  updateRefreshView();
}

void CYListViewController::updateTableCellHeight() {
  m_tableView->setRowHeight(m_scannedServers->count() > 0 ? kServerRowHeight : kMessageRowHeight);
}

// --- Rows

int64_t CYListViewController::numberOfRowsInSection(UITableView*, int64_t) {
  const uint64_t count = m_scannedServers->count();
  return count > 0 ? static_cast<int64_t>(count) : 1;
}

ZSmartPtr<UITableViewCell> CYListViewController::cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) {
  if (m_scannedServers->count() > 0) {
    const ZSmartPtr<CYCommonSettings> record = serverAt(indexPath.row);
    ZSmartPtr<CYServerListCell> cell =
        zCast<CYServerListCell>(table->dequeueReusableCellWithIdentifier(kCellServer).get());
    if (!cell) cell = CYServerListCell::create(kCellServer, serverList().get());
    const bool isStored = record && serverList()->indexOfServerWithUID(record->serverUid().get()) != ZArray::kNotFound;
    cell->updateSettings(record.get(), isStored);
    cell->setDelegate(this);
    return cell;
  }
  const ZSmartPtr<CYNetScanner> own = scanner();
  const ZSmartPtr<CYNetScannerForm> form =
      own ? own->emptyListForm(m_scannerView->searchText().get(), m_scannerView->servers()->count()) : nullptr;
  const ZSmartPtr<ZString> text = form ? form->text() : nullptr;
  if (text) {
    ZSmartPtr<CYServerListMessageCell> cell =
        zCast<CYServerListMessageCell>(table->dequeueReusableCellWithIdentifier(kCellMessage).get());
    if (!cell) return CYServerListMessageCell::create(kCellMessage, text.get());
    cell->updateMessage(text.get());
    return cell;
  }
  ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier(kCellForm);
  return cell ? cell : CYServerListViewCell::create(kCellForm, nullptr);
}

void CYListViewController::didSelectRowAtIndexPath(UITableView* table, UIIndexPath indexPath) {
  table->deselectRowAtIndexPath(indexPath);
  const ZSmartPtr<CYCommonSettings> record = serverAt(indexPath.row);
  const ZSmartPtr<MCYContainerControllerDelegate> to = m_delegate.lock();
  if (record && to) to->serverScreenClicked(this, record.get());
}

void CYListViewController::serverListItemScreenClicked(MCYServerListItem* item) {
  const ZSmartPtr<MCYContainerControllerDelegate> to = m_delegate.lock();
  const ZSmartPtr<CYCommonSettings> record = item ? item->settings() : nullptr;
  if (to && record) to->serverScreenClicked(this, record.get());
}

void CYListViewController::serverListItemDisclosureClicked(MCYServerListItem* item) {
  const ZSmartPtr<MCYContainerControllerDelegate> to = m_delegate.lock();
  const ZSmartPtr<CYCommonSettings> record = item ? item->settings() : nullptr;
  if (to && record) to->serverDisclosureClicked(this, record.get(), scanner().get());
}

void CYListViewController::addClicked(UIBarButtonItem*) { noServersViewAddClicked(); }

void CYListViewController::noServersViewAddClicked() {
  if (const ZSmartPtr<MCYContainerControllerDelegate> to = m_delegate.lock()) to->addClicked(this, scanner().get());
}

// --- Swipe to delete

bool CYListViewController::canEditRowAtIndexPath(UITableView*, UIIndexPath) {
  return m_group == 0 && m_scannedServers->count() > 0;
}

void CYListViewController::commitEditingStyle(UITableView* table, UITableViewCellEditingStyle style,
                                              UIIndexPath indexPath) {
  if (style != UITableViewCellEditingStyle::kDelete || !canEditRowAtIndexPath(table, indexPath)) return;
  cyRemoveFromList(serverList().get(), scanner().get(), serverAt(indexPath.row).get(), this);
}

// --- Search

void CYListViewController::updateSearchResultsForSearchController(UISearchController* controller) {
  searchTextDidChange(controller->searchBar()->text().get());
}

void CYListViewController::searchTextDidChange(const ZString* text) {
  m_tableView->setEditing(false);
  m_serverListView->setSearchTextForView(text, m_scannerView.get());
}

// --- Scans

void CYListViewController::updateRefreshView() {
  if (!m_isViewVisible) return;
  const ZSmartPtr<CYNetScanner> own = scanner();
  if (own && own->canRefresh()) {
    if (!m_refreshControl) {
      m_refreshControl = UIRefreshControl::create();
      m_refreshControl->addTarget(this, &CYListViewController::refreshViewDidRequestUpdate,
                                  "refreshViewDidRequestUpdate:", kUIControlEventValueChanged);
      m_tableView->setRefreshControl(m_refreshControl.get());
    }
    if (own->isScanning() && !m_isRefreshing) beginRefreshing();
    if (!own->isScanning() && m_isRefreshing) endRefreshing();
    return;
  }
  if (m_refreshControl) {
    m_tableView->setRefreshControl(nullptr);
    m_refreshControl.reset();
  }
  // A scan shown before the scanner lost its rescan ends with it.
  endRefreshing();
}

void CYListViewController::refreshViewDidRequestUpdate(UIRefreshControl* control) {
  const ZSmartPtr<CYNetScanner> own = scanner();
  const bool canRefresh = own && own->canRefresh();
  if (m_isRefreshing) {
    endRefreshing();
    if (canRefresh) own->stopScanning();
    updateData();
  } else {
    beginRefreshing();
    if (canRefresh) own->refresh();
  }
  // The scan shows only as the bar's activity indicator.
  if (control) control->endRefreshing();
}

void CYListViewController::beginRefreshing() {
  m_isRefreshing = true;
  startActivity();
}

void CYListViewController::endRefreshing() {
  m_isRefreshing = false;
  stopActivity();
}

void CYListViewController::startActivity() {
  if (m_isActivityAdded) return;
  const ZSmartPtr<UIActivityIndicatorView> spinner =
      UIActivityIndicatorView::create(UIActivityIndicatorViewStyle::kGray);
  spinner->startAnimating();
  std::vector<ZSmartPtr<UIBarButtonItem>> items{UIBarButtonItem::createWithCustomView(spinner.get())};
  for (const ZSmartPtr<UIBarButtonItem>& item : navigationItem()->rightBarButtonItems()) items.push_back(item);
  navigationItem()->setRightBarButtonItems(std::move(items));
  m_isActivityAdded = true;
}

void CYListViewController::stopActivity() {
  if (!m_isActivityAdded) return;
  std::vector<ZSmartPtr<UIBarButtonItem>> items = navigationItem()->rightBarButtonItems();
  if (!items.empty()) items.erase(items.begin());
  navigationItem()->setRightBarButtonItems(std::move(items));
  m_isActivityAdded = false;
}

// --- Title and the cloud login

ZSmartPtr<ZString> CYListViewController::cloudStatusTitle(CYServerList* serverList, CYNetScannerInet* cloudScanner) {
  if (!cloudScanner || !serverList->hasCloudLogin()) return nullptr;
  return CYNetScannerInet::statusText(cloudScanner->statusCode());
}

void CYListViewController::didUpdateConnectionState() {
  if (const ZSmartPtr<ZString> status = cloudStatusTitle(serverList().get(), m_cloudScanner.get())) {
    setTitle(status.get());
    return;
  }
  const ZSmartPtr<CYNetScanner> own = scanner();
  setTitle(own ? own->title().get() : nullptr);
}

void CYListViewController::noServersViewLoginClicked() {
  if (!m_inetLogin) m_inetLogin = CYInetLogin::create(serverList().get());
  m_inetLogin->presentCloudLogin(this);
}

void CYListViewController::gotGSAuth(ZNotification* notification) {
  if (!m_inetLogin) return;
  // Held while it runs: the login may bring this screen's last computer.
  const ZSmartPtr<CYInetLogin> login = std::move(m_inetLogin);
  login->gotLogin(zCastBorrowed<ZDictionary>(notification ? notification->object() : nullptr));
}

// --- Appearance

void CYListViewController::viewWillAppear(bool) {
  m_tableView->reloadData();
  m_isViewVisible = true;
}

void CYListViewController::viewDidAppear(bool) { updateRefreshView(); }

void CYListViewController::viewWillDisappear(bool) { m_isViewVisible = false; }
