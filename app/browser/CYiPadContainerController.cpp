#include "app/browser/CYiPadContainerController.h"

#include "app/app-settings-ui/CYAppSettingsController.h"
#include "app/app-settings-ui/CYInetController.h"
#include "app/app-settings-ui/CYInetLogin.h"
#include "app/app-settings/CYAppSettings.h"
#include "app/browser/CYFormController.h"
#include "app/browser/CYGridController.h"
#include "app/browser/CYScannerCell.h"
#include "app/browser/CYiPadListController.h"
#include "app/connection/CYGSConnection.h"
#include "app/discovery/CYNetScannerForm.h"
#include "app/serverlist/MCYGSSession.h"
#include "app/shell/CYAppIdentity.h"
#include "app/shell/CYQCController.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIActivityIndicatorView.h"
#include "platform/UIKit/UINavigationController.h"

ZSmartPtr<CYiPadContainerController> CYiPadContainerController::create(CYConnector* connector,
                                                                       CYServerListView* serverListView,
                                                                       CYDispatcher* dispatcher) {
  return ZSmartPtr<CYiPadContainerController>(new CYiPadContainerController(connector, serverListView, dispatcher));
}

CYiPadContainerController::CYiPadContainerController(CYConnector* connector, CYServerListView* serverListView,
                                                     CYDispatcher* dispatcher)
    : m_connector(connector), m_serverListView(serverListView), m_dispatcher(dispatcher) {
  const ZSmartPtr<CYAppSettings> settings = CYAppSettings::appSettings();
  m_isGrid = settings && settings->viewMode() == 1;
  navigationItem()->setLeftItemsSupplementBackButton(true);
  ZNotificationCenter::defaultCenter()->addObserverWithTargetSelector(
      this, [this](ZNotification* notification) { gotGSAuth(notification); }, zString(kCYGSGotAuthNotification).get(),
      nullptr);
}

CYiPadContainerController::~CYiPadContainerController() {
  ZNotificationCenter::defaultCenter()->removeObserverWithTargetSelector(this, nullptr, nullptr);
  if (m_childController) {
    m_childController->willMoveToParentViewController(nullptr);
    m_childController->removeFromParentViewController();
  }
}

// --- Choosing the child

ZSmartPtr<CYNetScanner> CYiPadContainerController::scannerByKind(int32_t kind, int64_t index) const {
  const ZSmartPtr<CYServerList> serverList = m_connector->serverList();
  if (!serverList) return nullptr;
  if (kind == CYScannerCell::kKindGroup) {
    const ZSmartPtr<ZMutableArray> groups = serverList->groups();
    if (!groups || index < 0 || static_cast<uint64_t>(index) >= groups->count()) return nullptr;
    return zCast<CYNetScanner>(groups->objectAtIndex(static_cast<uint64_t>(index)));
  }
  if (kind == CYScannerCell::kKindNearby) return serverList->localScanner();
  return nullptr;
}

bool CYiPadContainerController::showsEmptyForm(CYNetScanner* scanner) const {
  const ZSmartPtr<CYNetScannerView> view = m_serverListView->viewForScanner(scanner);
  if (!scanner || !view) return false;
  const ZSmartPtr<ZMutableArray> servers = view->servers();
  const ZSmartPtr<CYNetScannerForm> form =
      scanner->emptyListForm(view->searchText().get(), servers ? servers->count() : 0);
  const ZSmartPtr<ZString> key = form ? form->key() : nullptr;
  if (!key) return false;
  const std::string text = zUTF8(key.get());
  return text == CYNetScannerForm::kKeyStoredMainNoComputers ||
         text == CYNetScannerForm::kKeyStoredMainLoggedNoComputers;
}

bool CYiPadContainerController::isListOrGridController(int32_t kind, int64_t index) const {
  if (kind < CYScannerCell::kKindNearby) return false;
  const ZSmartPtr<CYNetScanner> scanner = scannerByKind(kind, index);
  if (!scanner || !m_serverListView->viewForScanner(scanner.get())) return false;
  return !showsEmptyForm(scanner.get());
}

ZSmartPtr<UIViewController> CYiPadContainerController::newController(int32_t kind, int64_t index) {
  if (isListOrGridController(kind, index)) {
    m_isListOrGridController = true;
    const ZSmartPtr<CYNetScannerView> view = m_serverListView->viewForScanner(scannerByKind(kind, index).get());
    if (m_isGrid) {
      const ZSmartPtr<CYDispatcher> dispatcher = m_dispatcher.lock();
      return CYGridController::create(view.get(), dispatcher.get(), m_iPadSearchBar.get(), this);
    }
    return CYiPadListController::create(view.get(), m_serverListView.get(), m_iPadSearchBar.get(), this);
  }
  m_isListOrGridController = false;
  switch (kind) {
    case CYScannerCell::kKindNearby:
    case CYScannerCell::kKindGroup: {
      const ZSmartPtr<CYNetScanner> scanner = m_scannerView ? m_scannerView->scanner() : nullptr;
      if (!scanner || !showsEmptyForm(scanner.get())) return nullptr;
      const ZSmartPtr<CYServerList> serverList = m_connector->serverList();
      const ZSmartPtr<CYFormController> form =
          CYFormController::create(zCast<CYGSConnection>(serverList ? serverList->cloudSession() : nullptr).get());
      form->setViewDelegate(this);
      return form;
    }
    case CYScannerCell::kKindQuickConnect: return CYQCController::create(m_dispatcher.lock().get());
    case CYScannerCell::kKindCloud: return CYInetController::create(m_connector->serverList().get());
    default: return nullptr;
  }
}

void CYiPadContainerController::setScannerKind(int32_t kind, int64_t index) {
  if (kind != m_scannerKind || index != m_scannerIndex) {
    m_scannerKind = kind;
    m_scannerIndex = index;
    if (m_iPadSearchBar) m_iPadSearchBar->resignFirstResponder();
  }
  // The model replaces its views when the groups change: the child is built
  // on the current one, never on one that no longer follows its scanner.
  m_scannerView = m_serverListView->viewForScanner(scannerByKind(kind, index).get());
  if (m_isViewLoaded) removeChild();
  m_childController = newController(kind, index);
  if (auto* child = zCastBorrowed<MCYContainerController>(m_childController.get()))
    child->setDelegate(m_connector.get());
  if (m_isViewLoaded) addChild();
  const ZSmartPtr<CYNetScanner> scanner = m_scannerView ? m_scannerView->scanner() : nullptr;
  m_isRefreshing = scanner && scanner->isScanning();
  buildNavBar();
}

void CYiPadContainerController::viewDidLoad() {
  addChild();
  m_isViewLoaded = true;
  UIViewController::viewDidLoad();
}

void CYiPadContainerController::addChild() {
  UIViewController* child = m_childController.get();
  if (!child) return;
  child->willMoveToParentViewController(this);
  addChildViewController(child);
  UIView* container = view();
  child->view()->setFrame(container->bounds());
  child->view()->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  container->addSubview(child->view());
  child->didMoveToParentViewController(this);
}

void CYiPadContainerController::removeChild() {
  const ZSmartPtr<UIViewController> child = m_childController;
  if (!child) return;
  child->willMoveToParentViewController(nullptr);
  child->removeFromParentViewController();
  if (UIView* shown = child->viewIfLoaded()) shown->removeFromSuperview();
  m_childController = nullptr;
}

// --- The bar

void CYiPadContainerController::buildNavBar() {
  UINavigationItem* item = navigationItem();
  std::vector<ZSmartPtr<UIBarButtonItem>> left, right;
  if (m_scannerKind == CYScannerCell::kKindGroup)
    left.push_back(UIBarButtonItem::createWithSystemItem(
        kUIBarButtonSystemItemAdd, UITargetAction::make(this, &CYiPadContainerController::addClicked, "addClicked:")));
  item->setLeftBarButtonItems(std::move(left));
  item->setTitle(nullptr);
  if (m_childController && m_isListOrGridController) {
    if (m_isRefreshing) {
      const ZSmartPtr<UIActivityIndicatorView> spinner =
          UIActivityIndicatorView::create(UIActivityIndicatorViewStyle::kGray);
      spinner->startAnimating();
      right.push_back(UIBarButtonItem::createWithCustomView(spinner.get()));
    }
    m_iPadSearchBar = UISearchBar::create({0, 0, kFilterWidth, 30});
    m_iPadSearchBar->setDelegate(this);
    m_iPadSearchBar->setPlaceholder(ZString::localized("Filter").get());
    m_iPadSearchBar->setText(zString("").get());
    if (const ZSmartPtr<ZString> text = m_scannerView ? m_scannerView->searchText() : nullptr)
      m_iPadSearchBar->setText(text.get());
    right.push_back(UIBarButtonItem::createWithCustomView(m_iPadSearchBar.get()));
    right.push_back(UIBarButtonItem::createWithTitle(
        ZString::localized("View").get(), kUIBarButtonItemStyleBordered,
        UITargetAction::make(this, &CYiPadContainerController::viewClicked, "viewClicked:")));
  } else if (m_scannerKind == CYScannerCell::kKindQuickConnect) {
    item->setTitle(ZString::localized("Quick Connect").get());
  } else if (m_scannerKind == CYScannerCell::kKindCloud) {
    item->setTitle(ZString::localized("Calyra Account").get());
    if (auto* page = zCastBorrowed<CYInetController>(m_childController.get()))
      right.push_back(UIBarButtonItem::createWithSystemItem(
          kUIBarButtonSystemItemRefresh,
          UITargetAction::make(page, &CYInetController::refreshClicked, "refreshClicked")));
  } else {
    m_iPadSearchBar = nullptr;
  }
  item->setRightBarButtonItems(std::move(right));
}

void CYiPadContainerController::addClicked() {
  if (!m_scannerView) return;
  m_connector->addClicked(m_childController.get(), m_scannerView->scanner().get());
}

void CYiPadContainerController::noServersViewAddClicked() { addClicked(); }

void CYiPadContainerController::noServersViewLoginClicked() {
  if (!m_inetLogin) m_inetLogin = CYInetLogin::create(m_connector->serverList().get());
  m_inetLogin->presentCloudLogin(this);
}

void CYiPadContainerController::gotGSAuth(ZNotification* notification) {
  if (!m_inetLogin) return;
  const ZSmartPtr<CYInetLogin> login = std::move(m_inetLogin);
  login->gotLogin(zCastBorrowed<ZDictionary>(notification ? notification->object() : nullptr));
}

void CYiPadContainerController::viewClicked(UIBarButtonItem* item) {
  const ZSmartPtr<CYNetScanner> scanner = m_scannerView ? m_scannerView->scanner() : nullptr;
  const bool inet = scanner && zUTF8(scanner->type().get()) == CYNetScanner::kTypeInet;
  const ZSmartPtr<ZArray> titles =
      inet ? CYAppSettingsController::sortModeTitlesInet() : CYAppSettingsController::sortModeTitles();
  const ZSmartPtr<CYAppSettings> settings = CYAppSettings::appSettings();
  const ZSmartPtr<CYViewOptsController> options =
      CYViewOptsController::create(titles.get(), CYAppSettingsController::sortModeValues().get(),
                                   settings ? settings->serverListSortMode() : 0, !m_isGrid);
  options->setDelegate(this);
  const ZSmartPtr<UINavigationController> navigation =
      UINavigationController::createWithRootViewController(options.get());
  navigation->setModalPresentationStyle(kUIModalPresentationPopover);
  UIPopoverPresentationController* popover = navigation->popoverPresentationController();
  popover->setBarButtonItem(item);
  popover->setDelegate(this);
  presentViewController(navigation.get(), true, nullptr);
}

void CYiPadContainerController::optsControllerSortChanged(CYViewOptsController*, int64_t sortRow) {
  if (const ZSmartPtr<CYAppSettings> settings = CYAppSettings::appSettings()) settings->setServerListSortMode(sortRow);
  m_serverListView->setSortMode(static_cast<int32_t>(sortRow), false);
}

void CYiPadContainerController::optsControllerModeChanged(CYViewOptsController*, bool isList) {
  if (isList == !m_isGrid) return;
  m_isGrid = !isList;
  if (const ZSmartPtr<CYAppSettings> settings = CYAppSettings::appSettings()) settings->setViewMode(m_isGrid ? 1 : 0);
  setScannerKind(m_scannerKind, m_scannerIndex);
}

void CYiPadContainerController::searchBarTextDidChange(UISearchBar*, const ZString* text) {
  m_serverListView->setSearchText(text);
}

void CYiPadContainerController::searchBarSearchButtonClicked(UISearchBar* bar) { bar->resignFirstResponder(); }

// --- Scanner events

void CYiPadContainerController::didUpdateScanner(CYNetScanner* scanner) {
  const ZSmartPtr<CYNetScanner> shown = m_scannerView ? m_scannerView->scanner() : nullptr;
  if (!shown || !scanner || !shown->isEqual(scanner)) return;
  m_scannerView = m_serverListView->viewForScanner(scanner);
  if (isListOrGridController(m_scannerKind, m_scannerIndex) == m_isListOrGridController) {
    if (auto* child = zCastBorrowed<MCYContainerController>(m_childController.get())) child->updateScanner(scanner);
  } else {
    setScannerKind(m_scannerKind, m_scannerIndex);
  }
  if (!scanner->canRefresh()) stopRefresh();
}

void CYiPadContainerController::didStartScanning(CYNetScanner* scanner) {
  const ZSmartPtr<CYNetScanner> shown = m_scannerView ? m_scannerView->scanner() : nullptr;
  if (!shown || !scanner || !shown->isEqual(scanner)) return;
  if (auto* child = zCastBorrowed<MCYiPadDetailController>(m_childController.get())) child->startScanning(scanner);
  if (!m_isRefreshing) {
    m_isRefreshing = true;
    buildNavBar();
  }
}

void CYiPadContainerController::didStopScanning(CYNetScanner* scanner) {
  const ZSmartPtr<CYNetScanner> shown = m_scannerView ? m_scannerView->scanner() : nullptr;
  if (!shown || !scanner || !shown->isEqual(scanner)) return;
  if (auto* child = zCastBorrowed<MCYiPadDetailController>(m_childController.get())) child->stopScanning(scanner);
  stopRefresh();
}

void CYiPadContainerController::stopRefresh() {
  if (!m_isRefreshing) return;
  m_isRefreshing = false;
  buildNavBar();
}
