#include "app/shell/CYDispatcher.h"

#include "app/app-settings/CYAppSettings.h"
#include "app/settings/RFBSettings.h"
#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kTag[] = "CYDispatcher";

ZSmartPtr<ZString> localized(const char* text) { return ZString::localized(text, ""); }

bool isText(const ZString* value, const char* text) { return value && zUTF8(value) == text; }

}  // namespace

ZSmartPtr<CYDispatcher> CYDispatcher::create(CYServerList* serverList, MCYDispatcherScene* scene) {
  return ZSmartPtr<CYDispatcher>(new CYDispatcher(serverList, scene));
}

CYDispatcher::CYDispatcher(CYServerList* serverList, MCYDispatcherScene* scene)
    : m_serverList(serverList), m_scene(scene) {}

CYDispatcher::~CYDispatcher() { hideAlertIfShown(nullptr); }

// --- Alerts

void CYDispatcher::hideAlertIfShown(std::function<void()> then) {
  if (!m_alertC) {
    if (then) then();
    return;
  }
  const ZSmartPtr<UIAlertController> alert = std::move(m_alertC);
  alert->dismissViewControllerAnimated(false, [then = std::move(then)] {
    if (then) then();
  });
}

UIViewController* CYDispatcher::presenter() const {
  const ZSmartPtr<MCYDispatcherScene> scene = m_scene.lock();
  // The scene keeps its main controller.
  return scene ? scene->mainController().get() : nullptr;
}

void CYDispatcher::presentAlert(UIAlertController* alert, std::function<void()> onScreen) {
  UIViewController* presenter = this->presenter();
  if (!presenter) {
    zLog(kTag, nullptr, 1, "no controller to present the alert from.");
    if (m_alertC.get() == alert) m_alertC = nullptr;
    return;
  }
  if (!m_isAuthControllerActive) {
    presenter->presentViewController(alert, true, std::move(onScreen));
    return;
  }
  // A credential form still up (the connection failed while it was asking)
  // goes first: the alert would find its presenter busy and never show.
  m_isAuthControllerActive = false;
  presenter->dismissViewControllerAnimated(
      false, [presenter = ZSmartPtr<UIViewController>(presenter), alert = ZSmartPtr<UIAlertController>(alert),
              onScreen = std::move(onScreen)]() mutable {
        presenter->presentViewController(alert.get(), true, std::move(onScreen));
      });
}

void CYDispatcher::addAlertAction(UIAlertController* alert, const char* title, UIAlertActionStyle style,
                                  std::function<void(CYDispatcher*)> step) {
  addAlertTitledAction(alert, localized(title).get(), style, std::move(step));
}

void CYDispatcher::addAlertTitledAction(UIAlertController* alert, ZString* title, UIAlertActionStyle style,
                                        std::function<void(CYDispatcher*)> step) {
  const UIWeakPtr<CYDispatcher> weak(this);
  const UIWeakPtr<UIAlertController> weakAlert(alert);
  alert->addAction(
      UIAlertAction::create(title, style, [weak, weakAlert, style, step = std::move(step)](UIAlertAction*) {
        const ZSmartPtr<CYDispatcher> self = weak.lock();
        if (!self) return;
        // A tap on an alert that was replaced while it went answers a
        // question that is no longer asked; only a cancel, which stops,
        // still holds.
        const bool current = weakAlert.refersTo(self->m_alertC.get());
        if (!current && style != kUIAlertActionStyleCancel) return;
        if (current) self->m_alertC = nullptr;
        step(self.get());
      }).get());
}

void CYDispatcher::showCancellableAlert(ZString* title, ZString* message, int32_t state) {
  const UIWeakPtr<CYDispatcher> weak(this);
  hideAlertIfShown([weak, title = ZSmartPtr<ZString>(title), message = ZSmartPtr<ZString>(message), state] {
    const ZSmartPtr<CYDispatcher> self = weak.lock();
    // A prompt that arrives after the connection went puts up nothing.
    if (!self || (state != kAlertConnecting && !self->m_activeConnection)) return;
    const ZSmartPtr<UIAlertController> alert =
        UIAlertController::create(title.get(), message.get(), kUIAlertControllerStyleAlert);
    const UIWeakPtr<UIAlertController> weakAlert(alert.get());
    self->addAlertAction(alert.get(), "Cancel", kUIAlertActionStyleCancel,
                         [](CYDispatcher* self) { self->stopViewerAnimated(false); });
    self->m_alertC = alert;
    self->presentAlert(alert.get(), [weak, weakAlert, state] {
      const ZSmartPtr<CYDispatcher> self = weak.lock();
      const ZSmartPtr<UIAlertController> shown = weakAlert.lock();
      if (self && shown) self->alertStep(state, shown.get());
    });
  });
}

void CYDispatcher::authenticatingAlert(int32_t state) {
  showCancellableAlert(computerName().get(), localized("Authenticating...").get(), state);
}

void CYDispatcher::failAlert(ZString* text, int32_t state, bool allowReconnect) {
  const UIWeakPtr<CYDispatcher> weak(this);
  hideAlertIfShown([weak, text = ZSmartPtr<ZString>(text), state, allowReconnect] {
    const ZSmartPtr<CYDispatcher> self = weak.lock();
    if (!self) return;
    self->m_presentedAlert = state;
    const ZSmartPtr<UIAlertController> alert =
        UIAlertController::create(localized("Error").get(), text.get(), kUIAlertControllerStyleAlert);
    self->addAlertAction(alert.get(), "OK", kUIAlertActionStyleDefault,
                         [](CYDispatcher* self) { self->stopViewerAnimated(false); });
    if (allowReconnect) {
      self->addAlertAction(alert.get(), "Reconnect", kUIAlertActionStyleDefault,
                           [](CYDispatcher* self) { self->reconnect(); });
    }
    self->m_alertC = alert;
    self->presentAlert(alert.get(), nullptr);
  });
}

void CYDispatcher::alertStep(int32_t state, UIAlertController* alert) {
  // Replaced while it was coming (a second connect, a newer prompt): its
  // step is no longer the user's answer.
  if (m_alertC.get() != alert) return;
  if (state == kAlertConnecting) {
    m_activeConnection = CYServerConnection::create(m_settingsCopy.get(), m_connOptions, m_serverList.get());
    m_activeConnection->setDelegate(this);
    m_activeConnection->establish();
    return;
  }
  if (!m_activeConnection) {
    m_alertC = nullptr;
    alert->dismissViewControllerAnimated(false, nullptr);
    return;
  }
  CYServerConnection* connection = m_activeConnection.get();
  switch (state) {
    case kAlertAuthenticatingVNC: connection->continueWithSecurityTypeSet(); break;
    case kAlertAuthenticatingRDP: connection->continueWithRDPAuth(); break;
    case kAlertAuthenticatingCYP: connection->continueWithCYPAuth(); break;
    case kAlertAuthenticatingGateway: connection->continueWithRDPGatewayAuth(); break;
    case kAlertAuthenticatingSSHPassword:
      if (m_sshModel)
        connection->continueWithSSHPassword(m_sshModel->stringForKey(zString("ssh.tunnelPassword").get()).get());
      break;
    case kAlertAuthenticatingSSHPassphrase:
      if (m_sshModel) {
        connection->continueWithSSHPrivateKeyPassphrase(
            m_sshModel->stringForKey(zString("ssh.tunnelPublicKeyPassphrase").get()).get());
      }
      break;
    case kAlertAcceptingCertificate: connection->continueWithRDPCertAcceptance(); break;
    case kAlertTrustingHostKey: connection->continueWithTrustDecision(true); break;
    case kAlertShareDisplay: connection->continueWithAppleSessionSelect(false); break;
    case kAlertSeparateSession: connection->continueWithAppleSessionSelect(true); break;
    case kAlertSelectingSession: connection->continueWithCYPSessionSelect(m_selectedSessionID.get()); break;
    case kAlertReceivingScreen:
      if (const ZSmartPtr<CYRemoteConnection> remote = connection->connection()) remote->continueSession();
      break;
    default: break;
  }
}

ZSmartPtr<ZString> CYDispatcher::computerName() const {
  return m_settingsCopy ? m_settingsCopy->stringForKey(zString("name").get()) : nullptr;
}

// --- Connect

ZSmartPtr<ZString> CYDispatcher::connectingMessage(RFBServerSettings* settings, CYServerList* serverList) {
  ZSmartPtr<ZString> host = settings->address();
  int32_t port = settings->port();
  const ZSmartPtr<ZString> tunnelUID = settings->stringForKey(zString("ssh.tunnelUID").get());
  if (tunnelUID && serverList) {
    if (const ZSmartPtr<SSHServerSettings> tunnel = serverList->sshServerWithUID(tunnelUID.get())) {
      port = tunnel->port();
      const ZSmartPtr<ZString> tunnelHost = tunnel->stringForKey(zString("ssh.tunnelHost").get());
      if (tunnelHost && tunnelHost->length() > 0) host = tunnelHost;
    }
  }
  const ZSmartPtr<ZString> kind = settings->agentKind();
  if (isText(kind.get(), RFBServerSettings::kAgentNone) || isText(kind.get(), RFBServerSettings::kAgentLocal))
    return ZString::createWithCFormat("%Z %Z:%d...", localized("Connecting to").get(), host.get(), port);
  if (isText(kind.get(), RFBServerSettings::kAgentCloud))
    return ZString::createWithCFormat("%Z %Z...", localized("Connecting to").get(), settings->agentMachineUID().get());
  return nullptr;
}

void CYDispatcher::connect(RFBServerSettings* settings, uint32_t options) {
  if (!m_activeConnection) {
    startConnect(settings, options);
    return;
  }
  // The running connection and whatever it shows go first.
  const UIWeakPtr<CYDispatcher> weak(this);
  closeActiveConnection([weak, settings = ZSmartPtr<RFBServerSettings>(settings), options] {
    if (const ZSmartPtr<CYDispatcher> self = weak.lock()) self->startConnect(settings.get(), options);
  });
}

void CYDispatcher::startConnect(RFBServerSettings* settings, uint32_t options) {
  m_isActiveConnectionAuthenticated = false;
  m_gwNeedStoreAuth = false;
  m_stopViewerRequest = false;
  m_settingsCopy = zCast<RFBServerSettings>(settings->copy());
  m_connOptions = options;
  if (!CYAppSettings::appSettings()->syncClipboardByDefault()) m_settingsCopy->setClipboardAutoSyncEnabled(false);
  showCancellableAlert(computerName().get(), connectingMessage(m_settingsCopy.get(), m_serverList.get()).get(),
                       kAlertConnecting);
  if (m_serverList) m_serverList->addToConnectHistory(m_settingsCopy->stringForKey(zString("serverUid").get()).get());
}

// --- Connection states

void CYDispatcher::serverConnectionDidChangeState(CYServerConnection* connection, int32_t state) {
  // A late state of a connection that was replaced or dropped.
  if (connection != m_activeConnection.get()) return;
  zLog(kTag, nullptr, 2, "connection state %d.", state);
  const UIWeakPtr<CYDispatcher> weak(this);
  switch (state) {
    case CYServerConnection::kStateEstablishingSSHTunnel:
      showCancellableAlert(computerName().get(), localized("Establishing SSH tunnel...").get(), kAlertSSHTunnel);
      break;
    case CYServerConnection::kStateAuthenticated: handleAuthenticated(connection); break;
    case CYServerConnection::kStateFramebufferValid:
      hideAlertIfShown([weak] {
        const ZSmartPtr<CYDispatcher> self = weak.lock();
        if (!self || !self->m_activeConnection) return;
        self->m_isActiveConnectionAuthenticated = true;
        self->activateViewer();
      });
      break;
    case CYServerConnection::kStateRunning:
    case CYServerConnection::kStatePaused: break;
    case CYServerConnection::kStateFileClientReady:
      hideAlertIfShown([weak] {
        const ZSmartPtr<CYDispatcher> self = weak.lock();
        if (!self || !self->m_activeConnection) return;
        self->m_isActiveConnectionAuthenticated = true;
        self->activateFileTransfer();
      });
      break;
    case CYServerConnection::kStateError: handleConnectionError(connection); break;
    default: dispatchPromptState(connection, state); break;
  }
}
