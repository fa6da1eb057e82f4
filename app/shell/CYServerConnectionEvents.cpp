// The event side of the server connection: the bindings, the handlers that
// store what an event carries and announce its state, and the answers.

#include "app/discovery/ZNetIfaceList.h"
#include "app/settings/RFBSettings.h"
#include "app/shell/CYPClientAuthCredentials.h"
#include "app/shell/CYServerConnection.h"
#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketEndpoint.h"
#include "platform/UIKit/UIScreen.h"
#include "platform/UIKit/UIWeakCall.h"

namespace {

constexpr char kTag[] = "CYServerConnection";

// The states that ask the user something and wait for one answer.
bool isQuestion(int32_t state) {
  switch (state) {
    case CYServerConnection::kStateRequestSecurityType:
    case CYServerConnection::kStateRequestSSHPassword:
    case CYServerConnection::kStateRequestSSHPassphrase:
    case CYServerConnection::kStateRequestAppleSession:
    case CYServerConnection::kStateRequestRDPAuth:
    case CYServerConnection::kStateRequestRDPGatewayAuth:
    case CYServerConnection::kStateRequestRDPCertificate:
    case CYServerConnection::kStateRequestCYPAuthType:
    case CYServerConnection::kStateRequestCYPSession:
    case CYServerConnection::kStateFramebufferValid:
    case CYServerConnection::kStateTrustQuestion: return true;
    default: return false;
  }
}

ZSmartPtr<ZString> stringOf(CYSettingsModel* settings, const char* key) {
  return settings->stringForKey(zString(key).get());
}

}  // namespace

// --- Bindings

template <class List, class Handler>
void CYServerConnection::bind(List& list, Handler handler) {
  UIWeakPtr<CYServerConnection> weak(this);
  list.addScreen(this, [weak, handler](auto /*sender*/, auto... args) {
    const ZSmartPtr<CYServerConnection> self = weak.lock();
    // A call fired just before a drop finds no connection any more.
    if (self && self->m_connection) handler(self.get(), args...);
  });
}

ZSmartPtr<CYConnectorSSH> CYServerConnection::sshConnector() const {
  const ZSmartPtr<CYRemoteConnector> connector = m_connection ? m_connection->connector() : nullptr;
  return connector ? connector->sshConnector() : nullptr;
}

void CYServerConnection::connectCallbacks() {
  CYRemoteConnection* connection = m_connection.get();
  bind(connection->error(), [](CYServerConnection* self, ZResultValue result) { self->remoteConnectionError(result); });
  if (ZSmartPtr<CYConnectorSSH> ssh = sshConnector()) connectSSHCallbacks(ssh.get());
  bind(connection->didValidateFramebuffer(),
       [](CYServerConnection* self) { self->remoteConnectionDidValidateFramebuffer(); });
  bind(connection->authResult(),
       [](CYServerConnection* self, ZResultValue result) { self->remoteConnectionAuthResult(result); });
  m_rfbConnection = zCast<MCYRemoteConnectionRFB>(connection);
  if (m_rfbConnection) connectRFBCallbacks(m_rfbConnection.get());
  m_appleFeatures = zCast<MCYAppleRFBFeatures>(connection);
  if (m_appleFeatures) {
    bind(m_appleFeatures->userNameAndIcon(),
         [](CYServerConnection* self, ZString* name, ZBitmap* icon) { self->remoteConnectionAppleUser(name, icon); });
  }
  m_rdpConnection = zCast<MCYRemoteConnectionRDP>(connection);
  if (m_rdpConnection) connectRDPCallbacks(m_rdpConnection.get());
  m_viewResize = zCast<MCYViewResize>(connection);
  m_desktopSize = zCast<MCYDesktopSize>(connection);
  m_cypConnection = zCast<MCYRemoteConnectionCYP>(connection);
  if (m_cypConnection) connectCYPCallbacks(m_cypConnection.get());
  m_posConnection = zCast<MCYRemoteConnectionPOS>(connection);
  connectDesktopSizeCallbacks(m_desktopSize.get(), m_posConnection.get());
  bind(connection->fileClientReady(), [](CYServerConnection* self) { self->remoteConnectionFileClientReady(); });
}

void CYServerConnection::connectSSHCallbacks(CYConnectorSSH* ssh) {
  m_sshConnector.reset(ssh);
  bind(ssh->establishingTunnel(),
       [](CYServerConnection* self) { self->announceConnectionStateChange(kStateEstablishingSSHTunnel); });
  bind(ssh->requestPublicKeyPassphrase(),
       [](CYServerConnection* self) { self->announceConnectionStateChange(kStateRequestSSHPassphrase); });
  bind(ssh->requestPassword(),
       [](CYServerConnection* self) { self->announceConnectionStateChange(kStateRequestSSHPassword); });
  bind(ssh->requestHostKeyTrust(), [](CYServerConnection* self, ZHostEndpoint* host, ZString* fingerprint) {
    self->remoteConnectionRequestHostKeyTrust(host, fingerprint);
  });
}

void CYServerConnection::connectRFBCallbacks(MCYRemoteConnectionRFB* rfb) {
  bind(rfb->requestSecurityType(),
       [](CYServerConnection* self, ZArray* types) { self->remoteConnectionRequestSecurityType(types); });
  bind(rfb->requestSessionSelect(), [](CYServerConnection* self, ZString* user, bool wouldAsk, bool wouldLogin) {
    self->remoteConnectionRequestSessionSelect(user, wouldAsk, wouldLogin);
  });
  bind(rfb->sessionSelectFailed(),
       [](CYServerConnection* self) { self->announceConnectionStateChange(kStateAppleSessionDeclined); });
  bind(rfb->waitSessionSelect(),
       [](CYServerConnection* self) { self->announceConnectionStateChange(kStateWaitAppleSession); });
}

void CYServerConnection::connectRDPCallbacks(MCYRemoteConnectionRDP* rdp) {
  bind(rdp->requestAuth(), [](CYServerConnection* self, ZString* user, ZString* password, ZString* domain) {
    self->remoteConnectionRequestRDPAuth(user, password, domain);
  });
  bind(rdp->requestGatewayAuth(), [](CYServerConnection* self, ZString* user, ZString* password, ZString* domain) {
    self->remoteConnectionRequestRDPGatewayAuth(user, password, domain);
  });
  bind(rdp->requestCertificate(),
       [](CYServerConnection* self, ZString* host, ZSSLCertificate* certificate, bool isChanged) {
         self->remoteConnectionRequestRDPCertificate(host, certificate, isChanged);
       });
  bind(rdp->requestPerformanceProfile(),
       [](CYServerConnection* self) { self->remoteConnectionRequestRDPPerformanceProfile(); });
}

void CYServerConnection::connectCYPCallbacks(MCYRemoteConnectionCYP* cyp) {
  bind(cyp->requestAuthType(),
       [](CYServerConnection* self, ZArray* types) { self->remoteConnectionRequestCYPAuthType(types); });
  bind(cyp->requestSessionSelect(),
       [](CYServerConnection* self, ZArray* sessions) { self->remoteConnectionRequestCYPSessionSelect(sessions); });
}

void CYServerConnection::connectDesktopSizeCallbacks(MCYDesktopSize* desktopSize, MCYRemoteConnectionPOS* pos) {
  if (desktopSize) {
    bind(desktopSize->requestCurrentDesktopSize(),
         [](CYServerConnection* self) { self->remoteConnectionRequestDesktopSize(false, false); });
    bind(desktopSize->requestFullscreenDesktopSize(), [](CYServerConnection* self, bool isLandscape) {
      self->remoteConnectionRequestDesktopSize(true, isLandscape);
    });
  }
  if (pos) {
    bind(pos->requestDesktopSize(),
         [](CYServerConnection* self, bool isLandscape) { self->remoteConnectionRequestPOSDesktopSize(isLandscape); });
  }
}

void CYServerConnection::disconnectCallbacks() {
  if (m_connection) {
    m_connection->error().removeTarget(this);
    m_connection->didValidateFramebuffer().removeTarget(this);
    m_connection->authResult().removeTarget(this);
    m_connection->fileClientReady().removeTarget(this);
  }
  if (m_sshConnector) {
    m_sshConnector->establishingTunnel().removeTarget(this);
    m_sshConnector->requestPublicKeyPassphrase().removeTarget(this);
    m_sshConnector->requestPassword().removeTarget(this);
    m_sshConnector->requestHostKeyTrust().removeTarget(this);
  }
  if (m_rfbConnection) {
    m_rfbConnection->requestSecurityType().removeTarget(this);
    m_rfbConnection->requestSessionSelect().removeTarget(this);
    m_rfbConnection->sessionSelectFailed().removeTarget(this);
    m_rfbConnection->waitSessionSelect().removeTarget(this);
  }
  if (m_appleFeatures) m_appleFeatures->userNameAndIcon().removeTarget(this);
  if (m_rdpConnection) {
    m_rdpConnection->requestAuth().removeTarget(this);
    m_rdpConnection->requestGatewayAuth().removeTarget(this);
    m_rdpConnection->requestCertificate().removeTarget(this);
    m_rdpConnection->requestPerformanceProfile().removeTarget(this);
  }
  if (m_desktopSize) {
    m_desktopSize->requestCurrentDesktopSize().removeTarget(this);
    m_desktopSize->requestFullscreenDesktopSize().removeTarget(this);
  }
  if (m_cypConnection) {
    m_cypConnection->requestAuthType().removeTarget(this);
    m_cypConnection->requestSessionSelect().removeTarget(this);
  }
  if (m_posConnection) m_posConnection->requestDesktopSize().removeTarget(this);
}

// --- States

void CYServerConnection::announceConnectionStateChange(int32_t state) {
  m_connectionState = state;
  m_awaitingAnswer = isQuestion(state);
  if (const ZSmartPtr<CYServerConnectionDelegate> delegate = m_delegate.lock())
    delegate->serverConnectionDidChangeState(this, state);
}

bool CYServerConnection::takeAnswer(int32_t state, const char* answer) {
  if (m_connectionState != state || !m_awaitingAnswer || !m_connection) {
    zLog(kTag, nullptr, 2, "Bad state for %s", answer);
    return false;
  }
  m_awaitingAnswer = false;
  return true;
}

void CYServerConnection::remoteConnectionError(ZResultValue result) {
  m_error = result.m_code;
  announceConnectionStateChange(kStateError);
}

void CYServerConnection::remoteConnectionAuthResult(ZResultValue result) {
  if (result.m_code == 0) {
    announceConnectionStateChange(kStateAuthenticated);
    return;
  }
  m_authResult = result.m_code;
  m_extendedError = m_connection->errorMessage();
  m_connection->stop();
  announceConnectionStateChange(kStateAuthFailed);
}

void CYServerConnection::remoteConnectionDidValidateFramebuffer() {
  if (m_connectionInfo) m_connectionInfo->markActivity();
  announceConnectionStateChange(kStateFramebufferValid);
}

void CYServerConnection::remoteConnectionFileClientReady() { announceConnectionStateChange(kStateFileClientReady); }

void CYServerConnection::remoteConnectionRequestSecurityType(ZArray* types) {
  if (RFBSettings* vnc = zCastBorrowed<RFBSettings>(m_settings.get())) vnc->setSupportedSecurityTypes(types);
  announceConnectionStateChange(kStateRequestSecurityType);
}

void CYServerConnection::remoteConnectionRequestSessionSelect(ZString* userOnConsole, bool wouldAsk, bool wouldLogin) {
  m_userOnConsole.reset(userOnConsole);
  m_wouldAsk = wouldAsk;
  m_wouldLogin = wouldLogin;
  announceConnectionStateChange(kStateRequestAppleSession);
}

void CYServerConnection::remoteConnectionAppleUser(ZString* userName, ZBitmap* icon) {
  if (m_connectionInfo) m_connectionInfo->setUserNameAndIcon(icon, userName);
}

void CYServerConnection::remoteConnectionRequestRDPAuth(ZString* user, ZString* password, ZString* domain) {
  m_rdpUsername.reset(user);
  m_rdpPassword.reset(password);
  m_rdpDomain.reset(domain);
  announceConnectionStateChange(kStateRequestRDPAuth);
}

void CYServerConnection::remoteConnectionRequestRDPGatewayAuth(ZString* user, ZString* password, ZString* domain) {
  m_rdpGwUsername.reset(user);
  m_rdpGwPassword.reset(password);
  m_rdpGwDomain.reset(domain);
  announceConnectionStateChange(kStateRequestRDPGatewayAuth);
}

void CYServerConnection::remoteConnectionRequestRDPCertificate(ZString* host, ZSSLCertificate* certificate,
                                                               bool isChanged) {
  m_certHost.reset(host);
  m_newCert.reset(certificate);
  m_isCertChanged = isChanged;
  announceConnectionStateChange(kStateRequestRDPCertificate);
}

void CYServerConnection::remoteConnectionRequestRDPPerformanceProfile() {
  if (!m_rdpConnection) return;
  const ZSmartPtr<ZNetIfaceList> interfaces = ZNetIfaceList::create();
  const bool lan = interfaces && interfaces->isWiFiActive();
  m_rdpConnection->setPerformanceProfile(zString(lan ? "rdp.performanceProfileLAN" : "rdp.performanceProfile3G").get());
}

void CYServerConnection::remoteConnectionRequestDesktopSize(bool fullscreen, bool isLandscape) {
  ZIntSize size{};
  if (const ZSmartPtr<CYServerConnectionDelegate> delegate = m_delegate.lock()) {
    if (fullscreen) {
      delegate->serverConnectionRequestRDPFullscreenDesktopSize(this, &size, isLandscape);
    } else {
      delegate->serverConnectionRequestRDPCurrentDesktopSize(this, &size);
    }
  }
  if (!m_desktopSize) return;
  m_desktopSize->setDesktopSize(size.width, size.height, desktopScale(), UIScreen::mainScreen()->scale());
}

void CYServerConnection::remoteConnectionRequestCYPAuthType(ZArray* types) {
  m_settings->setObjectForKey(types, zString("cyp.allowedAuthTypes").get());
  announceConnectionStateChange(kStateRequestCYPAuthType);
}

void CYServerConnection::remoteConnectionRequestCYPSessionSelect(ZArray* sessions) {
  m_cypSessions.reset(sessions);
  announceConnectionStateChange(kStateRequestCYPSession);
}

void CYServerConnection::remoteConnectionRequestPOSDesktopSize(bool isLandscape) {
  ZIntSize size{};
  if (const ZSmartPtr<CYServerConnectionDelegate> delegate = m_delegate.lock())
    delegate->serverConnectionRequestPOSDesktopSize(this, &size, isLandscape);
  if (m_posConnection) m_posConnection->setDesktopSize(size.width, size.height);
}

void CYServerConnection::remoteConnectionRequestHostKeyTrust(ZHostEndpoint* host, ZString* fingerprint) {
  m_trustHost = host ? host->description() : nullptr;
  m_trustFingerprint.reset(fingerprint);
  announceConnectionStateChange(kStateTrustQuestion);
}

// --- Answers

void CYServerConnection::continueWithSecurityTypeSet() {
  if (!takeAnswer(kStateRequestSecurityType, "continueWithSecurityType")) return;
  RFBSettings* vnc = zCastBorrowed<RFBSettings>(m_settings.get());
  if (!vnc || !m_rfbConnection) return;
  const int32_t type = vnc->securityType();
  ZSmartPtr<ZString> user;
  ZSmartPtr<ZString> password;
  switch (type) {
    case 1:
    case 31:
    case 32: break;
    case 2: password = stringOf(vnc, "vncPassword"); break;
    case 30:
      user = stringOf(vnc, "apple.username");
      password = stringOf(vnc, "apple.password");
      break;
    case 113:
      user = stringOf(vnc, "ultra.username");
      password = stringOf(vnc, "ultra.password");
      break;
    default:
      zLog(kTag, nullptr, 2, "Bad auth type");
      // The question still waits: a proper type may follow.
      m_awaitingAnswer = true;
      return;
  }
  m_rfbConnection->continueWithSecurityType(type, user.get(), password.get(), vnc->needStoreAuth());
}

void CYServerConnection::continueWithSSHPassword(ZString* password) {
  if (!takeAnswer(kStateRequestSSHPassword, "continueWithSSHPassword")) return;
  if (m_sshConnector) m_sshConnector->continueWithPassword(password);
}

void CYServerConnection::continueWithSSHPrivateKeyPassphrase(ZString* passphrase) {
  if (!takeAnswer(kStateRequestSSHPassphrase, "continueWithSSHPrivateKeyPassphrase")) return;
  if (m_sshConnector) m_sshConnector->continueWithPrivateKeyPassphrase(passphrase);
}

void CYServerConnection::continueWithTrustDecision(bool trusted) {
  if (!takeAnswer(kStateTrustQuestion, "continueWithTrustDecision")) return;
  if (m_sshConnector) m_sshConnector->continueWithHostKeyTrust(trusted);
}

void CYServerConnection::continueWithAppleSessionSelect(bool separateSession) {
  if (!takeAnswer(kStateRequestAppleSession, "continueWithAppleSessionSelect")) return;
  if (m_rfbConnection) m_rfbConnection->continueWithSessionSelect(separateSession);
}

void CYServerConnection::continueWithRDPAuth() {
  if (!takeAnswer(kStateRequestRDPAuth, "continueWithRDPAuth") || !m_rdpConnection) return;
  m_rdpConnection->continueWithAuth(
      stringOf(m_settings.get(), "rdp.username").get(), stringOf(m_settings.get(), "rdp.password").get(),
      stringOf(m_settings.get(), "rdp.domain").get(), m_settings->boolForKey(zString("rdp.needStoreAuth").get()));
}

void CYServerConnection::continueWithRDPGatewayAuth() {
  if (!takeAnswer(kStateRequestRDPGatewayAuth, "continueWithRDPGatewayAuth") || !m_rdpConnection) return;
  m_rdpConnection->continueWithGatewayAuth(
      stringOf(m_settings.get(), "rdp.tsgUsername").get(), stringOf(m_settings.get(), "rdp.tsgPassword").get(),
      stringOf(m_settings.get(), "rdp.tsgDomain").get(), m_settings->boolForKey(zString("rdp.tsgNeedStoreAuth").get()));
}

void CYServerConnection::continueWithRDPCertAcceptance() {
  if (!takeAnswer(kStateRequestRDPCertificate, "continueWithRDPCertAcceptance") || !m_rdpConnection) return;
  // The certificate the question showed, so the session can refuse an
  // acceptance of any other.
  m_rdpConnection->acceptCertificate(m_newCert.get());
}

void CYServerConnection::continueWithCYPAuth() {
  if (!takeAnswer(kStateRequestCYPAuthType, "continueWithCYPAuth") || !m_cypConnection) return;
  const int32_t type = m_settings->intForKey(zString("cyp.authType").get());
  const ZSmartPtr<CYPClientAuthCredentials> credentials = CYPClientAuthCredentials::create(type);
  // Only a system logon has a user name; an access code goes as the password.
  if (type == 6) credentials->setUserName(stringOf(m_settings.get(), "cyp.username").get());
  credentials->setPassword(stringOf(m_settings.get(), "cyp.password").get());
  credentials->setStoreCredentials(m_settings->needStoreAuth());
  m_cypConnection->continueWithAuth(credentials.get());
}

void CYServerConnection::continueWithCYPSessionSelect(ZString* sessionID) {
  if (!takeAnswer(kStateRequestCYPSession, "continueWithCYPSessionSelect") || !m_cypConnection) return;
  m_cypConnection->continueWithSession(sessionID);
}

void CYServerConnection::continueAfterFBValidated() {
  if (!takeAnswer(kStateFramebufferValid, "continueAfterFBValidated")) return;
  m_connection->continueSession();
  announceConnectionStateChange(kStateRunning);
}
