// The dispatcher's session side: the successful login, the session and
// file-transfer screens, the errors with their Reconnect, and the stop with
// what it saves.

#include "app/settings/CYErrorMessages.h"
#include "app/settings/RFBSettings.h"
#include "app/shell/CYDispatcher.h"
#include "foundation/ZData.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZUserDefaults.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIPerform.h"

namespace {

constexpr char kTag[] = "CYDispatcher";

ZSmartPtr<ZString> localized(const char* text) { return ZString::localized(text, ""); }

bool isPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == kUIUserInterfaceIdiomPad; }

bool isMarkedDoNotSave(RFBServerSettings* record) {
  return record->boolForKey(zString("settings.doNotSaveSettings").get());
}

}  // namespace

// --- The scene's transitions, for a scene without its own

void MCYDispatcherScene::transitionToViewController(UIViewController* controller, bool animated,
                                                    std::function<void()> completion) {
  const ZSmartPtr<UIViewController> main = mainController();
  if (!main) return;
  controller->setModalPresentationStyle(kUIModalPresentationFullScreen);
  main->presentViewController(controller, animated, std::move(completion));
}

void MCYDispatcherScene::transitionBack(std::function<void()> completion) {
  const ZSmartPtr<UIViewController> main = mainController();
  if (!main || !main->presentedViewController()) {
    if (completion) uiRunAfterDelay(0, std::move(completion));
    return;
  }
  main->dismissViewControllerAnimated(false, std::move(completion));
}

// --- Successful login and the screens

void CYDispatcher::handleAuthenticated(CYServerConnection* connection) {
  const ZSmartPtr<RFBServerSettings> record = connection->settings();
  if (m_gwNeedStoreAuth && m_serverList) {
    if (const ZSmartPtr<SSHServerSettings> server = connection->sshServer()) m_serverList->saveSSHServer(server.get());
    if (const ZSmartPtr<RDGServerSettings> gateway = connection->rdGateway())
      m_serverList->saveRDGateway(gateway.get());
  }
  if (!isMarkedDoNotSave(record.get()) && m_serverList) m_serverList->saveServerSettings(record.get());
  const ZSmartPtr<CYRemoteConnection> remote = connection->connection();
  if (m_connOptions & kOptionFileTransferOnly) {
    // No session screen: the file-transfer screen follows when the file
    // client is ready.
    if (remote) remote->continueSession();
    return;
  }
  createViewer(connection);
  const ZSmartPtr<RFBServerSettings> current = remote ? remote->currentSettings() : nullptr;
  if (current) applyServerScale(remote.get(), current.get());
  const ZSmartPtr<ZString> name = current ? current->stringForKey(zString("name").get()) : computerName();
  // The session goes on only once the screen exists.
  showCancellableAlert(name.get(), localized("Receiving screen...").get(), kAlertReceivingScreen);
}

void CYDispatcher::applyServerScale(CYRemoteConnection* remote, RFBServerSettings* current) {
  RFBSettings* vnc = zCastBorrowed<RFBSettings>(current);
  const bool scalesOnTheServer = (vnc && vnc->isAppleServer() && vnc->appleServerScalingEnabled()) ||
                                 zIsText(current->connectionType().get(), RFBServerSettings::kConnectionTypeCYP);
  const ZSmartPtr<MCYPRenderer> renderer = remote->renderer();
  if (!scalesOnTheServer || !renderer) return;
  const ZIntRect desktop = renderer->desktopRect();
  if (desktop.width <= 0 || desktop.height <= 0) return;
  // The server sends its screen at the size the viewer starts with.
  const ZSmartPtr<MCYDispatcherScene> scene = m_scene.lock();
  const ZSmartPtr<UIViewController> root = scene ? scene->mainController() : nullptr;
  const ZIntSize initial = CYViewer::initialSizeForFramebufferSize({desktop.width, desktop.height}, root.get());
  remote->setRemoteScale(static_cast<double>(static_cast<float>(initial.width) / static_cast<float>(desktop.width)));
}

void CYDispatcher::createViewer(CYServerConnection* connection) {
  const ZSmartPtr<MCYDispatcherScene> scene = m_scene.lock();
  const ZSmartPtr<UIViewController> root = scene ? scene->mainController() : nullptr;
  m_viewer = CYViewer::create(connection->connection().get(), connection->info().get(), root.get());
  m_viewer->setDispatcher(this);
}

void CYDispatcher::activateViewer() {
  if (!m_viewer) return;
  const ZSmartPtr<MCYDispatcherScene> scene = m_scene.lock();
  if (!scene) return;
  m_isViewerOrFTTransitioning = true;
  m_isViewerOrFTActivated = true;
  const UIWeakPtr<CYDispatcher> weak(this);
  scene->transitionToViewController(m_viewer.get(), false, [weak] {
    const ZSmartPtr<CYDispatcher> self = weak.lock();
    if (!self) return;
    if (!self->needShowTips() || !self->m_viewer) {
      self->finishViewerTransition();
      return;
    }
    const ZSmartPtr<CYViewerTutorialController> tips = CYViewerTutorialController::create();
    tips->setDelegate(self.get());
    tips->setModalTransitionStyle(kUIModalTransitionStyleCoverVertical);
    tips->setModalPresentationStyle(isPad() ? kUIModalPresentationFormSheet : kUIModalPresentationFullScreen);
    self->m_viewer->presentViewController(tips.get(), true, [weak] {
      if (const ZSmartPtr<CYDispatcher> self = weak.lock()) self->finishViewerTransition();
    });
  });
}

void CYDispatcher::finishViewerTransition() {
  m_isViewerOrFTTransitioning = false;
  if (m_stopViewerRequest) {
    stopViewerAnimated(false);
    return;
  }
  // The session draws only once its screen is up.
  if (m_activeConnection) m_activeConnection->continueAfterFBValidated();
}

void CYDispatcher::activateFileTransfer() {
  UIViewController* presenter = this->presenter();
  if (!m_activeConnection || !presenter) return;
  m_ftController = CYFTMainController::create(m_activeConnection->connection().get(), this);
  if (isPad()) {
    m_ftController->setModalTransitionStyle(kUIModalTransitionStyleCoverVertical);
    m_ftController->setModalPresentationStyle(kUIModalPresentationFormSheet);
    m_ftController->setModalInPresentation(true);
  } else {
    m_ftController->setModalPresentationStyle(kUIModalPresentationFullScreen);
  }
  m_isViewerOrFTTransitioning = true;
  m_isViewerOrFTActivated = true;
  const UIWeakPtr<CYDispatcher> weak(this);
  presenter->presentViewController(m_ftController.get(), true, [weak] {
    const ZSmartPtr<CYDispatcher> self = weak.lock();
    if (!self) return;
    self->m_isViewerOrFTTransitioning = false;
    if (self->m_stopViewerRequest) self->stopViewerAnimated(false);
  });
}

bool CYDispatcher::needShowTips() const {
  const ZSmartPtr<ZUserDefaults> defaults = ZUserDefaults::shared();
  const ZSmartPtr<ZNumber> shown =
      defaults ? zCast<ZNumber>(defaults->objectForKey(zString(kTutorialShownKey).get())) : nullptr;
  return !(shown && shown->boolValue());
}

void CYDispatcher::setTipsIsShown() {
  if (const ZSmartPtr<ZUserDefaults> defaults = ZUserDefaults::shared())
    defaults->setObjectForKey(ZNumber::trueNumber().get(), zString(kTutorialShownKey).get());
}

void CYDispatcher::tipsDidClose(bool dontShowAgain) {
  if (dontShowAgain) setTipsIsShown();
  if (m_viewer && m_viewer->presentedViewController()) m_viewer->dismissViewControllerAnimated(true, nullptr);
}

void CYDispatcher::viewerRequestStop() { stopViewerAnimated(true); }

// --- Errors

void CYDispatcher::handleConnectionError(CYServerConnection* connection) {
  const int32_t code = connection->error();
  if (code == 0) {
    // The session ended without a fault: nothing to tell.
    stopViewerAnimated(true);
    return;
  }
  const ZSmartPtr<CYRemoteConnection> remote = connection->connection();
  const ZSmartPtr<ZString> text = localizedErrorMessageForCode(code, remote ? remote->errorMessage().get() : nullptr);
  if (!text) return;
  if (!m_isViewerOrFTActivated) {
    // A record no session takes fails the same way again.
    failAlert(text.get(), kAlertError, code != CYServerConnection::kResultUnknownConnectionType);
  } else if (m_viewer) {
    failViewerAlert(text.get(), m_viewer.get());
  } else if (m_ftController) {
    const UIWeakPtr<CYDispatcher> weak(this);
    const ZSmartPtr<CYFTMainController> screen = m_ftController;
    screen->dismissAlert([weak, text, screen] {
      if (const ZSmartPtr<CYDispatcher> self = weak.lock()) self->failViewerAlert(text.get(), screen.get());
    });
  }
}

void CYDispatcher::failViewerAlert(ZString* text, UIViewController* controller) {
  const UIWeakPtr<CYDispatcher> weak(this);
  hideAlertIfShown([weak, text = ZSmartPtr<ZString>(text), controller = ZSmartPtr<UIViewController>(controller)] {
    const ZSmartPtr<CYDispatcher> self = weak.lock();
    if (!self || !controller) return;
    self->m_presentedAlert = kAlertViewerError;
    const ZSmartPtr<UIAlertController> alert =
        UIAlertController::create(localized("Error").get(), text.get(), kUIAlertControllerStyleAlert);
    self->addAlertAction(alert.get(), "Close", kUIAlertActionStyleDefault,
                         [](CYDispatcher* self) { self->stopViewerAnimated(true); });
    self->addAlertAction(alert.get(), "Reconnect", kUIAlertActionStyleDefault,
                         [](CYDispatcher* self) { self->reconnect(); });
    self->m_alertC = alert;
    // Over whatever the screen shows itself (the viewer's tutorial), which
    // would otherwise keep the alert from coming up.
    UIViewController* top = controller.get();
    while (top->presentedViewController() && !top->presentedViewController()->isBeingDismissed())
      top = top->presentedViewController();
    top->presentViewController(alert.get(), true, nullptr);
  });
}

void CYDispatcher::reconnect() {
  const UIWeakPtr<CYDispatcher> weak(this);
  stopViewerAnimated(false, [weak] {
    if (const ZSmartPtr<CYDispatcher> self = weak.lock())
      self->connect(self->m_settingsCopy.get(), self->m_connOptions);
  });
}

// --- Stop

void CYDispatcher::dropActiveConnection() {
  if (m_activeConnection) m_activeConnection->drop();
  m_activeConnection = nullptr;
}

void CYDispatcher::stopViewerAnimated(bool animated) {
  // A screen half up is never torn down: the end of its transition stops.
  if (m_isViewerOrFTTransitioning) {
    m_stopViewerRequest = true;
    return;
  }
  const UIWeakPtr<CYDispatcher> weak(this);
  stopViewerAnimated(animated, [weak] {
    const ZSmartPtr<CYDispatcher> self = weak.lock();
    const ZSmartPtr<MCYDispatcherScene> scene = self ? self->m_scene.lock() : nullptr;
    if (scene) scene->checkAlertDisplay();
  });
}

void CYDispatcher::stopViewerAnimated(bool, std::function<void()> completion) {
  if (m_activeConnection) {
    if (m_isActiveConnectionAuthenticated) saveSessionSettings();
    dropActiveConnection();
    m_isActiveConnectionAuthenticated = false;
  }
  takeScreensDown(std::move(completion));
}

bool CYDispatcher::getStoreThumbnailSetting(RFBServerSettings* record) {
  if (!record->boolForKey(zString("settings.isSubsetting").get())) return record->storeThumbnail();
  const ZSmartPtr<CYCommonSettings> computer =
      m_serverList ? m_serverList->serverWithMachineUID(record->agentMachineUID().get()) : nullptr;
  return computer && computer->storeThumbnail();
}

void CYDispatcher::saveSessionSettings() {
  const ZSmartPtr<RFBServerSettings> record = m_activeConnection->activeSettingsCopy();
  if (!record || isMarkedDoNotSave(record.get()) || !m_serverList) return;
  if (getStoreThumbnailSetting(record.get()) && m_viewer) {
    const ZSmartPtr<ZData> png = m_viewer->generateThumbnail({kThumbnailSide, kThumbnailSide});
    // A picture that cannot be had is left out; the settings are saved
    // anyway.
    if (png) {
      m_serverList->saveThumbnail(png.get(), record.get());
    } else {
      zLog(kTag, nullptr, 2, "no thumbnail for this session.");
    }
  }
  m_serverList->saveServerSettings(record.get());
}

void CYDispatcher::takeScreensDown(std::function<void()> completion) {
  const UIWeakPtr<CYDispatcher> weak(this);
  const auto done = [completion = std::move(completion)] {
    if (completion) completion();
  };
  UIViewController* presenter = this->presenter();
  if (m_viewer) {
    m_viewer->stop([weak, done] {
      const ZSmartPtr<CYDispatcher> self = weak.lock();
      const ZSmartPtr<MCYDispatcherScene> scene = self ? self->m_scene.lock() : nullptr;
      if (!self) return;
      if (!self->m_isViewerOrFTActivated || !scene) {
        self->m_viewer = nullptr;
        self->m_ftController = nullptr;
        done();
        return;
      }
      scene->transitionBack([weak, done] {
        if (const ZSmartPtr<CYDispatcher> self = weak.lock()) {
          self->m_viewer = nullptr;
          self->m_ftController = nullptr;
          self->m_isViewerOrFTActivated = false;
        }
        done();
      });
    });
  } else if (m_ftController && m_isViewerOrFTActivated && presenter) {
    presenter->dismissViewControllerAnimated(true, [weak, done] {
      if (const ZSmartPtr<CYDispatcher> self = weak.lock()) {
        self->m_ftController = nullptr;
        self->m_isViewerOrFTActivated = false;
      }
      done();
    });
  } else if (m_isAuthControllerActive && presenter) {
    presenter->dismissViewControllerAnimated(true, [weak, done] {
      if (const ZSmartPtr<CYDispatcher> self = weak.lock()) self->m_isAuthControllerActive = false;
      done();
    });
  } else {
    done();
  }
}

void CYDispatcher::closeActiveConnection(std::function<void()> then) {
  if (!m_activeConnection) {
    if (then) then();
    return;
  }
  const UIWeakPtr<CYDispatcher> weak(this);
  hideAlertIfShown([weak, then = std::move(then)] {
    if (const ZSmartPtr<CYDispatcher> self = weak.lock()) self->stopViewerAnimated(false, then);
  });
}

void CYDispatcher::pauseActiveConnection() {
  if (m_activeConnection) m_activeConnection->pause();
  if (m_viewer) m_viewer->pauseRender();
}

void CYDispatcher::resumeActiveConnection() {
  if (m_activeConnection) m_activeConnection->resume();
  if (m_viewer) m_viewer->resumeRender();
}

// --- Desktop sizes

void CYDispatcher::serverConnectionRequestRDPCurrentDesktopSize(CYServerConnection* connection, ZIntSize* size) {
  const ZSmartPtr<MCYDispatcherScene> scene = m_scene.lock();
  const ZSmartPtr<UIViewController> root = scene ? scene->mainController() : nullptr;
  *size = CYViewer::viewerSizeWithSettings(connection->settings().get(), root.get());
}

void CYDispatcher::serverConnectionRequestRDPFullscreenDesktopSize(CYServerConnection* connection, ZIntSize* size,
                                                                   bool isLandscape) {
  *size = CYViewer::fullscreenSizeForOrientation(isLandscape ? 4 : 1, connection->settings().get());
}

void CYDispatcher::serverConnectionRequestPOSDesktopSize(CYServerConnection* connection, ZIntSize* size,
                                                         bool isLandscape) {
  *size = CYViewer::fullscreenSizeForOrientation(isLandscape ? 4 : 1, connection->settings().get());
}
