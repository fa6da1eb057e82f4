// The scene's root (window, dispatcher, list model, root screen), its
// listeners and its life cycle.

#include "app/launch/CYScene.h"

#include "app/browser/CYiPadController.h"
#include "app/browser/CYiPhoneController.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZClock.h"
#include "foundation/ZLogger.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UINotificationCenter.h"
#include "platform/UIKit/UIScreen.h"

namespace {

constexpr char kTag[] = "CYScene";

// Systems before scenes make the one window's scene by this name.
ZClassRegistration<CYScene> s_registration(kCYSceneClassName);

double now() { return ZRunLoop::mainLoop()->clock()->now(); }

}  // namespace

ZSmartPtr<CYScene> CYScene::create() { return ZSmartPtr<CYScene>(new CYScene()); }

CYScene::CYScene() = default;

CYScene::~CYScene() {
  UINotificationCenter::defaultCenter()->removeObserver(this);
  unbindServerList();
}

CYAppDelegate* CYScene::appDelegate() const {
  const ZSmartPtr<MUIApplicationDelegate> delegate = UIApplication::sharedApplication()->delegate();
  // The application holds its delegate for its whole life.
  return delegate ? zCastBorrowed<CYAppDelegate>(delegate.get()) : nullptr;
}

CYAppSettings* CYScene::appSettings() const {
  CYAppDelegate* delegate = appDelegate();
  return delegate ? delegate->appSettings().get() : CYAppSettings::appSettings().get();
}

void CYScene::initWithWindow(UIWindow* window) {
  CYAppDelegate* delegate = appDelegate();
  if (!delegate || !delegate->serverList()) {
    zLog(kTag, nullptr, 1, "no application delegate with a server list: the window stays empty.");
    return;
  }
  delegate->setMainWindow(window);
  m_serverList = delegate->serverList();
  m_dispatcher = CYDispatcher::create(m_serverList.get(), this);
  m_serverListView = ZSmartPtr<CYServerListView>(new CYServerListView(m_serverList.get()));
  m_serverListView->setSortMode(static_cast<int32_t>(appSettings()->serverListSortMode()), false);
  if (UIDevice::currentDevice()->userInterfaceIdiom() == kUIUserInterfaceIdiomPad) {
    m_rootController = CYiPadController::create(m_dispatcher.get(), m_serverListView.get(), this);
  } else {
    m_rootController = CYiPhoneController::create(m_dispatcher.get(), m_serverListView.get(), this);
  }
  m_window.reset(window);
  window->setRootViewController(m_rootController.get());
  window->makeKeyAndVisible();
  m_mainController = m_rootController;
  m_isAppActive = false;
  m_isMasterPasswordRequired = true;
  lockScreenIfMasterPassword();
  m_appRater = CYAppRater::appRater();
  bindServerList();
  s_askMasterPasswordPending = true;
  UINotificationCenter::defaultCenter()->addObserver(
      this, zString(kCYNotificationMasterPasswordOK).get(), nullptr,
      [](CYScene* self, ZNotification*) { self->masterPasswordOKNotification(); });
  m_appearTS = -1.0;
}

void CYScene::bindServerList() {
  const UIWeakPtr<CYScene> weak(this);
  m_serverList->m_cloudListChanged.addSelector(this, [weak](CYServerList* list, bool isLoaded) {
    if (const ZSmartPtr<CYScene> self = weak.lock()) self->didUpdateCloudConnectionState(list, isLoaded);
  });
  m_serverList->m_storageError.addSelector(this, [weak](CYServerList* list, int32_t result, ZString* message) {
    if (const ZSmartPtr<CYScene> self = weak.lock()) self->serverListCloudStorageError(list, result, message);
  });
  m_cloudKeychain = m_serverList->cloudKeychain();
  if (m_cloudKeychain) {
    m_cloudKeychain->m_stateChangedListeners.addSelector(this, [weak](MKeychainCloud* keychain) {
      if (const ZSmartPtr<CYScene> self = weak.lock()) self->keychainStatusChange(keychain);
    });
  }
}

void CYScene::unbindServerList() {
  if (m_serverList) {
    m_serverList->m_cloudListChanged.removeTarget(this);
    m_serverList->m_storageError.removeTarget(this);
  }
  if (m_cloudKeychain) m_cloudKeychain->m_stateChangedListeners.removeTarget(this);
}

bool CYScene::hasRetina() const {
  const UIScreen* screen = m_window ? m_window->screen() : nullptr;
  return screen && screen->scale() > 1.5;
}

void CYScene::transitionToViewController(UIViewController* controller, bool animated,
                                         std::function<void()> completion) {
  MCYDispatcherScene::transitionToViewController(controller, animated, std::move(completion));
}

void CYScene::transitionBack(std::function<void()> completion) {
  if (!m_mainController || !m_mainController->presentedViewController()) {
    if (completion) completion();
    return;
  }
  m_mainController->dismissViewControllerAnimated(false, std::move(completion));
}

// --- Life cycle

void CYScene::sceneDidDisconnect() { zLog(kTag, nullptr, 2, "sceneDidDisconnect"); }

void CYScene::sceneWillEnterForeground() { zLog(kTag, nullptr, 2, "sceneWillEnterForeground"); }

void CYScene::sceneDidBecomeActive() {
  m_isAppActive = true;
  if (CYAppDelegate* delegate = appDelegate()) delegate->setActiveScene(this);
  postActiveActions();
  m_appearTS = now();
}

void CYScene::sceneWillResignActive() {
  zLog(kTag, nullptr, 2, "sceneWillResignActive");
  m_isAppActive = false;
  m_appearTS = -1.0;
}

void CYScene::sceneDidEnterBackground() {
  m_isMasterPasswordRequired = true;
  lockScreenIfMasterPassword();
  s_askMasterPasswordPending = true;
  if (m_dispatcher) m_dispatcher->pauseActiveConnection();
  if (m_appRater) m_appRater->sceneResignActive(this);
}
