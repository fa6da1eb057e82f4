// Each activation of a scene: the master password and the lock view, then
// the pending request, What's New, the paused connection, a waiting push
// message or the rating prompt; and the server list's cloud alerts.

#include "app/launch/CYScene.h"
#include "app/launch/CYWebViewController.h"
#include "app/launch/ZeOSVersion.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZUserDefaults.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIBarButtonItem.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UINavigationController.h"

namespace {

ZSmartPtr<ZString> localized(const char* text) { return ZString::localized(text, ""); }

ZSmartPtr<ZString> whatsNewVersionShown() {
  const ZSmartPtr<ZUserDefaults> defaults = ZUserDefaults::shared();
  return defaults ? zCast<ZString>(defaults->objectForKey(zString(kCYWhatsNewVersionShownKey).get())) : nullptr;
}

}  // namespace

bool CYScene::isProtected() const {
  CYAppSettings* settings = appSettings();
  return settings && settings->hasMasterPasswordOrPasscodeLock();
}

// --- The lock view

void CYScene::lockScreenIfMasterPassword() {
  if (m_isMasterPasswordRequired && isProtected()) lockScreen();
}

void CYScene::lockScreen() {
  if (m_isScreenLocked || !m_window) return;
  if (!m_lockScreenView) {
    m_lockScreenView = CYLockScreenView::create();
    m_lockScreenView->setDelegate(this);
  }
  const ZRect bounds = m_window->bounds();
  m_lockScreenView->setFrame({0, 0, bounds.width, bounds.height});
  m_window->addSubview(m_lockScreenView.get());
  m_window->bringSubviewToFront(m_lockScreenView.get());
  m_isScreenLocked = true;
}

void CYScene::unlockScreen() {
  if (!m_isScreenLocked) return;
  m_lockScreenView->removeFromSuperview();
  m_isScreenLocked = false;
}

void CYScene::lockScreenViewClicked() {
  if (CYAppDelegate* delegate = appDelegate()) delegate->askMasterPassword();
}

void CYScene::masterPasswordOKNotification() {
  m_isMasterPasswordRequired = false;
  if (m_isAppActive) continueAfterMasterPassword();
}

// --- Activation

void CYScene::postActiveActions() {
  if (m_appRater) m_appRater->sceneBecomeActive(this);
  CYAppDelegate* delegate = appDelegate();
  if (m_isMasterPasswordRequired && isProtected() && delegate && delegate->timeToAskMasterPassword()) {
    // One prompt for all the scenes coming back together; the others wait
    // for its answer or a tap on their lock view.
    if (s_askMasterPasswordPending) {
      delegate->askMasterPasswordDelayed();
      s_askMasterPasswordPending = false;
    }
    return;
  }
  m_isMasterPasswordRequired = false;
  continueAfterMasterPassword();
}

void CYScene::continueAfterMasterPassword() {
  if (!m_isMasterPasswordRequired) unlockScreen();
  // Nothing waiting is acted on while the password is still due.
  if (m_isMasterPasswordRequired || !m_dispatcher) return;
  const UIWeakPtr<CYScene> weak(this);
  if (m_pendingOpenURL) {
    m_dispatcher->closeActiveConnection([weak] {
      const ZSmartPtr<CYScene> self = weak.lock();
      if (!self || !self->m_pendingOpenURL) return;
      const ZSmartPtr<ZURL> url = std::move(self->m_pendingOpenURL);
      self->handleOpenURL(url.get());
    });
    return;
  }
  if (m_pendingServerUID) {
    m_dispatcher->closeActiveConnection([weak] {
      if (const ZSmartPtr<CYScene> self = weak.lock()) self->startPendingUID();
    });
    return;
  }
  const ZSmartPtr<ZString> shown = whatsNewVersionShown();
  const ZSmartPtr<ZString> current = ZeOSVersion::bundleVersion();
  // What's New never covers a running connection: that one resumes.
  if (m_dispatcher->hasActiveConnection()) {
    m_dispatcher->resumeActiveConnection();
  } else if (shown && shown->isEqual(current.get())) {
    checkAlertDisplay();
  } else {
    showWhatsNew();
  }
}

void CYScene::showWhatsNew() {
  const ZSmartPtr<CYWebViewController> page =
      CYWebViewController::create(CYWebViewController::whatsNewLink().get(), false);
  page->setTitle(ZString::createWithCFormat(zUTF8(localized("What's New").get()).c_str(), "Calyra").get());
  page->navigationItem()->setLeftBarButtonItem(
      UIBarButtonItem::createWithSystemItem(kUIBarButtonSystemItemDone,
                                            UITargetAction::make(this, &CYScene::whatsNewDone, "whatsNewDone"))
          .get());
  const ZSmartPtr<UINavigationController> navigation = UINavigationController::createWithRootViewController(page.get());
  if (UIDevice::currentDevice()->userInterfaceIdiom() == kUIUserInterfaceIdiomPad) {
    navigation->setModalTransitionStyle(kUIModalTransitionStyleCoverVertical);
    navigation->setModalPresentationStyle(kUIModalPresentationFormSheet);
  }
  m_mainController->presentViewController(navigation.get(), true, nullptr);
}

void CYScene::whatsNewDone() {
  if (const ZSmartPtr<ZUserDefaults> defaults = ZUserDefaults::shared()) {
    defaults->setObjectForKey(ZeOSVersion::bundleVersion().get(), zString(kCYWhatsNewVersionShownKey).get());
    defaults->synchronize();
  }
  m_mainController->dismissViewControllerAnimated(true, nullptr);
  // A connection that came up in the meantime was paused with the window.
  if (m_dispatcher && m_dispatcher->hasActiveConnection()) m_dispatcher->resumeActiveConnection();
}

// --- Push messages and the rating prompt

bool CYScene::showPushIfExists() {
  CYAppDelegate* delegate = appDelegate();
  const ZSmartPtr<ZDictionary> notification = delegate ? delegate->popNotification() : nullptr;
  if (!notification) return false;
  const ZSmartPtr<ZDictionary> aps = zCast<ZDictionary>(notification->objectForKey(zString("aps").get()));
  if (!aps) {
    UIApplication::sharedApplication()->setApplicationIconBadgeNumber(0);
    return false;
  }
  const ZSmartPtr<ZString> message = zCast<ZString>(aps->objectForKey(zString("alert").get()));
  showPushAlert(message.get());
  return true;
}

void CYScene::showPushAlert(const ZString* message) {
  const ZSmartPtr<UIAlertController> alert =
      UIAlertController::create(zString("Calyra").get(), message, kUIAlertControllerStyleAlert);
  alert->addAction(UIAlertAction::create(localized("Cancel").get(), kUIAlertActionStyleCancel, nullptr).get());
  presentOnTop(alert.get());
}

void CYScene::checkShowNotification() {
  if (m_dispatcher && !m_dispatcher->hasActiveConnection()) showPushIfExists();
}

void CYScene::checkAlertDisplay() {
  if (!showPushIfExists() && m_appRater) m_appRater->checkAskToRate(m_mainController.get());
}

// --- The server list's alerts

void CYScene::presentOnTop(UIViewController* controller) {
  if (!m_mainController) return;
  // Over whatever screen is up (What's New, an editor), so that nothing the
  // scene has to say is refused for want of a free presenter.
  UIViewController* top = m_mainController.get();
  while (top->presentedViewController() && !top->presentedViewController()->isBeingDismissed())
    top = top->presentedViewController();
  top->presentViewController(controller, true, nullptr);
}

void CYScene::presentAlert(const char* title, const ZString* message, const char* button, UIAlertActionStyle style) {
  if (!m_mainController) return;
  const ZSmartPtr<UIAlertController> alert =
      UIAlertController::create(localized(title).get(), message, kUIAlertControllerStyleAlert);
  alert->addAction(UIAlertAction::create(localized(button).get(), style, nullptr).get());
  presentOnTop(alert.get());
}

void CYScene::errorAlert(const ZString* message) { presentAlert("Error", message, "OK", kUIAlertActionStyleDefault); }

void CYScene::serverListCloudStorageError(CYServerList*, int32_t, ZString* message) {
  const ZSmartPtr<ZString> text = ZString::createWithCFormat(
      zUTF8(localized("There is a problem with cloud sync: %@").get()).c_str(), message ? message : zString("").get());
  presentAlert("Error", text.get(), "Close", kUIAlertActionStyleCancel);
}

void CYScene::keychainStatusChange(MKeychainCloud* keychain) {
  if (!keychain || !m_serverList) return;
  const int32_t state = keychain->state();
  const char* text = nullptr;
  if (state == kZKeychainCloudStateWrongPassword) {
    text =
        "Calyra cloud keychain password was changed externally. Please go to Calyra settings and reenable cloud "
        "keychain sync.";
  } else if (state == kZKeychainCloudStateNewerVersion) {
    text =
        "You're using newer version of Calyra cloud keychain on the other device(s). Please upgrade Calyra on this "
        "device.";
  }
  if (!text) return;
  m_serverList->setCloudKeychainPassword(nullptr, false);
  errorAlert(localized(text).get());
}
