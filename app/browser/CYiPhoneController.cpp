#include "app/browser/CYiPhoneController.h"

#include "app/app-settings-ui/CYAppSettingsController.h"
#include "app/app-settings/CYAppSettings.h"
#include "app/browser/CYScannerEditController.h"
#include "app/shell/CYQCController.h"
#include "foundation/ZNotificationCenter.h"
#include "foundation/ZStringUTF8.h"

namespace {

ZSmartPtr<ZString> localized(const char* text) { return ZString::localized(text); }

void setTab(UIViewController* controller, const char* title, const char* image) {
  if (title) controller->tabBarItem()->setTitle(localized(title).get());
  controller->tabBarItem()->setImage(UIImage::imageNamed(image).get());
}

}  // namespace

ZSmartPtr<CYiPhoneController> CYiPhoneController::create(CYDispatcher* dispatcher, CYServerListView* serverListView,
                                                         MCYDispatcherScene* scene) {
  ZSmartPtr<CYiPhoneController> root(new CYiPhoneController(dispatcher, serverListView, scene));
  root->buildTabs();
  root->bindListeners();
  root->m_spotlight = CYSpotlightIndexer::create(serverListView->serverList().get());
  // The LAN scan starts once, after every listener is in place.
  serverListView->serverList()->startLocalScan();
  return root;
}

CYiPhoneController::CYiPhoneController(CYDispatcher* dispatcher, CYServerListView* serverListView,
                                       MCYDispatcherScene* scene)
    : m_dispatcher(dispatcher), m_serverListView(serverListView), m_connector(CYConnector::create(dispatcher, scene)) {}

CYiPhoneController::~CYiPhoneController() {
  m_serverListView->m_viewUpdated.removeTarget(this);
  m_serverListView->m_scannerListUpdated.removeTarget(this);
  ZNotificationCenter::defaultCenter()->removeObserverWithTargetSelector(this, nullptr, nullptr);
}

void CYiPhoneController::buildTabs() {
  m_controllers.push_back(storedController());
  m_controllers.push_back(nearbyController());
  const ZSmartPtr<UINavigationController> connectTab =
      UINavigationController::createWithRootViewController(qcController().get());
  setTab(connectTab.get(), "Connect", "icon_ios_qc.png");
  m_controllers.push_back(connectTab);
  const ZSmartPtr<CYAppSettingsController> settings = CYAppSettingsController::create(m_dispatcher->serverList().get());
  const ZSmartPtr<UINavigationController> settingsTab =
      UINavigationController::createWithRootViewController(settings.get());
  setTab(settingsTab.get(), nullptr, "icon_ios_settings.png");
  m_controllers.push_back(settingsTab);
  setViewControllers(m_controllers);
}

void CYiPhoneController::bindListeners() {
  const UIWeakPtr<CYiPhoneController> weak(this);
  m_serverListView->m_viewUpdated.addSelector(this, [weak](CYServerListView*, CYNetScannerView* view) {
    if (const ZSmartPtr<CYiPhoneController> self = weak.lock()) self->serverListViewDidUpdateView(view);
  });
  m_serverListView->m_scannerListUpdated.addSelector(this, [weak](CYServerListView*) {
    if (const ZSmartPtr<CYiPhoneController> self = weak.lock()) self->serverListViewDidUpdateScannerList();
  });
  ZNotificationCenter::defaultCenter()->addObserverWithTargetSelector(
      this,
      [weak](ZNotification*) {
        if (const ZSmartPtr<CYiPhoneController> self = weak.lock()) self->appSettingOrganizeByGroupsNotification();
      },
      kAppSettingOrganizeByGroupNotification, nullptr);
}

ZSmartPtr<UIBarButtonItem> CYiPhoneController::viewButton(void (CYiPhoneController::*action)(UIBarButtonItem*),
                                                          const char* name) {
  return UIBarButtonItem::createWithTitle(localized("View").get(), kUIBarButtonItemStyleBordered,
                                          UITargetAction::make(this, action, name));
}

// --- Tabs

ZSmartPtr<UIViewController> CYiPhoneController::createStored() {
  ZSmartPtr<UIViewController> root;
  if (CYAppSettings::appSettings()->organizeByGroups()) {
    m_groupStored = CYGroupViewController::create(m_serverListView.get(), m_dispatcher.get(), m_connector.get());
    m_groupStored->setDelegate(m_connector.get());
    root = m_groupStored;
  } else {
    const ZSmartPtr<ZMutableArray> groups = m_serverListView->serverList()->groups();
    const ZSmartPtr<CYNetScanner> all = groups->count() > 0 ? groups->objectAtIndexAs<CYNetScanner>(0) : nullptr;
    const ZSmartPtr<CYNetScannerView> view = m_serverListView->viewForScanner(all.get());
    m_singleStored = CYListViewController::create(view.get(), m_serverListView.get());
    if (!m_singleStored) return UIViewController::create();
    m_singleStored->setDelegate(m_connector.get());
    root = m_singleStored;
  }
  root->navigationItem()->setLeftBarButtonItem(
      viewButton(&CYiPhoneController::settingsStoredClicked, "settingsStoredClicked:").get());
  setTab(root.get(), "Computers", "icon_ios_stored.png");
  return root;
}

ZSmartPtr<UINavigationController> CYiPhoneController::storedController() {
  const ZSmartPtr<UIViewController> root = createStored();
  m_navStored = UINavigationController::createWithRootViewController(root.get());
  setTab(m_navStored.get(), "Computers", "icon_ios_stored.png");
  return m_navStored;
}

ZSmartPtr<UINavigationController> CYiPhoneController::nearbyController() {
  const ZSmartPtr<CYNetScanner> lan = m_serverListView->serverList()->localScanner();
  const ZSmartPtr<CYNetScannerView> view = m_serverListView->viewForScanner(lan.get());
  m_nearbyController = CYListViewController::create(view.get(), m_serverListView.get());
  ZSmartPtr<UIViewController> root = m_nearbyController;
  if (m_nearbyController) {
    m_nearbyController->setTitle(localized("Nearby Computers").get());
    m_nearbyController->setDelegate(m_connector.get());
    m_nearbyController->navigationItem()->setRightBarButtonItems({});
  } else {
    root = UIViewController::create();
  }
  root->navigationItem()->setLeftBarButtonItem(
      viewButton(&CYiPhoneController::editScannersClicked, "editScannersClicked:").get());
  setTab(root.get(), "Nearby", "icon_ios_nearby.png");
  const ZSmartPtr<UINavigationController> navigation = UINavigationController::createWithRootViewController(root.get());
  setTab(navigation.get(), "Nearby", "icon_ios_nearby.png");
  return navigation;
}

ZSmartPtr<UIViewController> CYiPhoneController::qcController() {
  const ZSmartPtr<CYQCController> qc = CYQCController::create(m_dispatcher.get());
  setTab(qc.get(), "Connect", "icon_ios_qc.png");
  return qc;
}

// --- View options

void CYiPhoneController::editScanners(int32_t group) {
  const ZSmartPtr<CYScannerEditController> options = CYScannerEditController::create(m_serverListView.get(), group);
  if (!options) return;
  options->navigationItem()->setLeftBarButtonItem(
      UIBarButtonItem::createWithSystemItem(
          kUIBarButtonSystemItemDone,
          UITargetAction::make(this, &CYiPhoneController::editScannersDone, "editScannersDone:"))
          .get());
  const ZSmartPtr<UINavigationController> navigation =
      UINavigationController::createWithRootViewController(options.get());
  presentViewController(navigation.get(), true, nullptr);
}

void CYiPhoneController::settingsStoredClicked(UIBarButtonItem*) { editScanners(kGroupComputers); }

void CYiPhoneController::editScannersClicked(UIBarButtonItem*) { editScanners(kGroupNearby); }

void CYiPhoneController::editScannersDone(UIBarButtonItem*) { dismissViewControllerAnimated(true, nullptr); }

// --- The option and the list model

bool CYiPhoneController::storedMatchesOption() const {
  const bool byGroups = CYAppSettings::appSettings()->organizeByGroups();
  return m_groupStored ? byGroups : (!m_singleStored || !byGroups);
}

void CYiPhoneController::appSettingOrganizeByGroupsNotification() {
  if (storedMatchesOption()) return;
  m_groupStored = nullptr;
  m_singleStored = nullptr;
  m_controllers[0] = storedController();
  setViewControllers(m_controllers);
}

void CYiPhoneController::serverListViewDidUpdateView(CYNetScannerView* view) {
  const ZSmartPtr<CYNetScanner> scanner = view ? view->scanner() : nullptr;
  if (scanner && !scanner->isDiscoveryScanner() && m_spotlight) m_spotlight->scheduleReindex();
}

void CYiPhoneController::serverListViewDidUpdateScannerList() {
  if (!m_groupStored) {
    if (m_singleStored) m_singleStored->updateData();
    return;
  }
  m_groupStored->updateStoredScannerList();
  auto* top = zCastBorrowed<CYListViewController>(m_navStored->topViewController());
  const ZSmartPtr<CYNetScanner> shown = top ? top->scanner() : nullptr;
  if (shown && m_serverListView->serverList()->groups()->indexOfObject(shown.get()) == ZArray::kNotFound)
    m_navStored->popViewControllerAnimated(true);
}
