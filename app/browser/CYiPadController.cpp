#include "app/browser/CYiPadController.h"

#include "platform/UIKit/UIHostSettings.h"

ZSmartPtr<CYiPadController> CYiPadController::create(CYDispatcher* dispatcher, CYServerListView* serverListView,
                                                     MCYDispatcherScene* scene) {
  return ZSmartPtr<CYiPadController>(new CYiPadController(dispatcher, serverListView, scene));
}

CYiPadController::CYiPadController(CYDispatcher* dispatcher, CYServerListView* serverListView,
                                   MCYDispatcherScene* scene)
    : m_dispatcher(dispatcher), m_serverListView(serverListView), m_connector(CYConnector::create(dispatcher, scene)) {
  const ZSmartPtr<CYServerList> serverList = m_connector->serverList();
  m_panelController =
      CYPanelController::create(serverListView, m_connector.get(), CYPanelController::storedSelection());
  m_panelController->setDelegate(this);
  m_panelNav = UINavigationController::createWithRootViewController(m_panelController.get());
  m_rightController = CYiPadContainerController::create(m_connector.get(), serverListView, dispatcher);
  m_rightNav = UINavigationController::createWithRootViewController(m_rightController.get());
  setViewControllers({m_panelNav, m_rightNav});
  // The panel has pulled a stored selection back into its rows already.
  showPanelSelection();
  if (UIHostSettings::current().idiom == kUIUserInterfaceIdiomPad)
    setPreferredDisplayMode(UISplitViewControllerDisplayMode::kAllVisible);
  m_spotlight = CYSpotlightIndexer::create(serverList.get());
  serverListView->m_viewUpdated.addSelector(this,
                                            [this](CYServerListView*, CYNetScannerView* view) { didUpdateView(view); });
  serverListView->m_scannerListUpdated.addSelector(this, [this](CYServerListView*) { didUpdateScannerList(); });
  serverListView->m_scanningStarted.addSelector(
      this, [this](CYServerListView*, CYNetScannerView* view) { didStartScanning(view); });
  serverListView->m_scanningStopped.addSelector(
      this, [this](CYServerListView*, CYNetScannerView* view) { didStopScanning(view); });
  if (serverList) serverList->startLocalScan();
  setDelegate(this);
}

CYiPadController::~CYiPadController() {
  m_serverListView->m_viewUpdated.removeTarget(this);
  m_serverListView->m_scannerListUpdated.removeTarget(this);
  m_serverListView->m_scanningStarted.removeTarget(this);
  m_serverListView->m_scanningStopped.removeTarget(this);
}

void CYiPadController::showPanelSelection() {
  const UIIndexPath path = m_panelController->currentIndexPath();
  const int32_t kind = CYPanelController::scannerKindFromIndexPath(path);
  m_rightController->setScannerKind(kind, kind == CYScannerCell::kKindGroup ? path.row : 0);
}

bool CYiPadController::collapseSecondaryViewControllerOntoPrimaryViewController(UISplitViewController*,
                                                                                UIViewController*, UIViewController*) {
  m_panelController->setIsCollapsed(true);
  return false;
}

ZSmartPtr<UIViewController> CYiPadController::separateSecondaryViewControllerFromPrimaryViewController(
    UISplitViewController*, UIViewController*) {
  m_panelController->setIsCollapsed(false);
  return m_rightNav;
}

void CYiPadController::panelDidSelectScannerKind(CYPanelController* panel, int32_t kind, int64_t index) {
  m_rightController->setScannerKind(kind, index);
  if (panel->isCollapsed() && m_panelNav->viewControllers().size() == 1)
    m_panelNav->pushViewController(m_rightNav.get(), true);
}

void CYiPadController::didUpdateView(CYNetScannerView* view) {
  const ZSmartPtr<CYNetScanner> scanner = view ? view->scanner() : nullptr;
  m_panelController->didUpdateScanner(scanner.get());
  m_rightController->didUpdateScanner(scanner.get());
  if (scanner && !scanner->isDiscoveryScanner()) m_spotlight->scheduleReindex();
}

void CYiPadController::didUpdateScannerList() {
  m_panelController->didUpdateStoredScannerList();
  // The views were replaced: the right pane follows the panel's selection,
  // which may have moved back from a deleted group, with the new view.
  const UIIndexPath path = m_panelController->currentIndexPath();
  const int32_t kind = CYPanelController::scannerKindFromIndexPath(path);
  const int64_t index = kind == CYScannerCell::kKindGroup ? path.row : 0;
  const ZSmartPtr<CYNetScannerView> current =
      m_serverListView->viewForScanner(m_rightController->scannerByKind(kind, index).get());
  if (kind != m_rightController->scannerKind() || index != m_rightController->scannerIndex() ||
      current.get() != m_rightController->scannerView())
    m_rightController->setScannerKind(kind, index);
}

void CYiPadController::didStartScanning(CYNetScannerView* view) {
  const ZSmartPtr<CYNetScanner> scanner = view ? view->scanner() : nullptr;
  m_rightController->didStartScanning(scanner.get());
}

void CYiPadController::didStopScanning(CYNetScannerView* view) {
  const ZSmartPtr<CYNetScanner> scanner = view ? view->scanner() : nullptr;
  m_rightController->didStopScanning(scanner.get());
}
