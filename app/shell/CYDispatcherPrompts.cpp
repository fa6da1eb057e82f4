// The dispatcher's prompts: the credential forms in the settings editor and
// what their answers write, the certificate, host-key and session questions,
// and the failed login.

#include "app/settings/CYErrorMessages.h"
#include "app/settings/RDPSettings.h"
#include "app/settings/RFBSettings.h"
#include "app/shell/CYDispatcher.h"
#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UINavigationController.h"

namespace {

constexpr char kTag[] = "CYDispatcher";

ZSmartPtr<ZString> localized(const char* text) { return ZString::localized(text, ""); }

bool isText(const ZString* value, const char* text) { return value && zUTF8(value) == text; }

ZSmartPtr<ZString> orNull(ZSmartPtr<ZString> text) { return text ? text : zString("(null)"); }

bool isPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == kUIUserInterfaceIdiomPad; }

}  // namespace

// --- Which prompt for which state

void CYDispatcher::dispatchPromptState(CYServerConnection* connection, int32_t state) {
  const ZSmartPtr<RFBServerSettings> settings = connection->settings();
  switch (state) {
    case CYServerConnection::kStateRequestSecurityType: {
      RFBSettings* vnc = zCastBorrowed<RFBSettings>(settings.get());
      const ZSmartPtr<ZArray> types = vnc ? vnc->supportedSecurityTypes() : nullptr;
      if (vnc && isText(settings->connectionType().get(), RFBServerSettings::kConnectionTypeVNC) &&
          (!types || types->count() == 0)) {
        failAlert(localized(CYAuthModel::kNoAuthTypesMessage).get(), kAlertError, false);
      } else {
        askAuth(settings.get(), false, false);
      }
      break;
    }
    case CYServerConnection::kStateRequestSSHPassword:
    case CYServerConnection::kStateRequestSSHPassphrase: askAuth(settings.get(), true, false); break;
    case CYServerConnection::kStateRequestAppleSession:
      askAppleSessionSelect(connection->wouldAsk(), connection->wouldLogin());
      break;
    case CYServerConnection::kStateWaitAppleSession: showWaitSessionSelect(); break;
    case CYServerConnection::kStateAppleSessionDeclined:
      failAlert(localized("Your request was declined").get(), kAlertDeclined, true);
      break;
    case CYServerConnection::kStateRequestRDPAuth: askAuth(settings.get(), false, false); break;
    case CYServerConnection::kStateRequestRDPGatewayAuth: askAuth(settings.get(), false, true); break;
    case CYServerConnection::kStateRequestRDPCertificate:
      askRDPCertAcceptance(connection->certHost().get(), connection->newCert().get(), connection->isCertChanged());
      break;
    case CYServerConnection::kStateRequestCYPAuthType:
      if (CYAuthModel::hasOfferedTypes(settings.get())) {
        askAuth(settings.get(), false, false);
      } else {
        failAlert(localized(CYAuthModel::kNoAuthTypesMessage).get(), kAlertError, false);
      }
      break;
    case CYServerConnection::kStateRequestCYPSession: askCYPSessionSelect(connection->cypSessions().get()); break;
    case CYServerConnection::kStateAuthFailed: handleAuthFailed(connection); break;
    case CYServerConnection::kStateTrustQuestion:
      askHostKeyTrust(connection->trustHost().get(), connection->trustFingerprint().get());
      break;
    default: break;
  }
}

// --- Credential forms

void CYDispatcher::askAuth(RFBServerSettings* settings, bool isSSHTunnel, bool isRDGateway) {
  const UIWeakPtr<CYDispatcher> weak(this);
  hideAlertIfShown([weak, settings = ZSmartPtr<RFBServerSettings>(settings), isSSHTunnel, isRDGateway] {
    const ZSmartPtr<CYDispatcher> self = weak.lock();
    if (!self || !self->m_activeConnection) return;
    ZSmartPtr<SSHServerSettings> sshServer;
    if (isSSHTunnel) {
      if (self->m_serverList) sshServer = self->m_serverList->sshServerWithUID(settings->sshTunnelUID().get());
      if (!sshServer) sshServer = settings->createSSHServerSettings();
    }
    ZSmartPtr<RDGServerSettings> gateway;
    if (isRDGateway) {
      if (self->m_serverList)
        gateway = self->m_serverList->rdGatewayWithUID(settings->stringForKey(zString("rdpTsg.UID").get()).get());
      if (RDPSettings* rdp = zCastBorrowed<RDPSettings>(settings.get()); !gateway && rdp)
        gateway = rdp->createRDGServerSettings();
    }
    const ZSmartPtr<CYAuthModel> form = CYAuthModel::create(settings.get(), sshServer.get(), gateway.get());
    UIViewController* presenter = self->presenter();
    const ZSmartPtr<CYSettingsController> editor =
        form ? CYSettingsController::create(form.get(), nullptr, nullptr, self->m_serverList.get()) : nullptr;
    if (!editor || !presenter) {
      // Nothing to ask with: the connection would wait for ever.
      zLog(kTag, nullptr, 1, "no credential form for this connection.");
      self->failAlert(localized(CYAuthModel::kNoAuthTypesMessage).get(), kAlertError, false);
      return;
    }
    editor->setTitle(self->computerName().get());
    editor->setDelegate(self.get());
    const ZSmartPtr<UINavigationController> navigation =
        UINavigationController::createWithRootViewController(editor.get());
    if (isPad()) {
      navigation->setModalTransitionStyle(kUIModalTransitionStyleCoverVertical);
      navigation->setModalPresentationStyle(kUIModalPresentationFormSheet);
    }
    self->m_isAuthControllerActive = true;
    const UIWeakPtr<CYSettingsController> weakEditor(editor.get());
    presenter->presentViewController(navigation.get(), true, [weakEditor] {
      // The keyboard goes to the first field once the form is up.
      if (const ZSmartPtr<CYSettingsController> shown = weakEditor.lock()) shown->activateResponder();
    });
  });
}

void CYDispatcher::settingsControllerDidFinish(CYSettingsController* controller) {
  UIViewController* presenter = this->presenter();
  if (!presenter || !controller) return;
  const UIWeakPtr<CYDispatcher> weak(this);
  presenter->dismissViewControllerAnimated(true, [weak, editor = ZSmartPtr<CYSettingsController>(controller)] {
    const ZSmartPtr<CYDispatcher> self = weak.lock();
    if (!self) return;
    self->m_isAuthControllerActive = false;
    const ZSmartPtr<CYAuthModel> form = zCast<CYAuthModel>(editor->settings());
    self->m_sshModel = zCast<CYAuthModelSSHTunnel>(form);
    self->m_rdGatewayModel = zCast<CYAuthModelRDGateway>(form);
    // An answer for a connection that went in the meantime writes nothing.
    if (!form || !self->m_activeConnection) return;
    if (const int32_t state = self->applyAuthForm(form.get())) self->authenticatingAlert(state);
  });
}

int32_t CYDispatcher::applyAuthForm(CYAuthModel* form) {
  CYServerConnection* connection = m_activeConnection.get();
  const ZSmartPtr<RFBServerSettings> record = connection->settings();
  if (m_sshModel) {
    const CYAuthModelSSHTunnel::Login login = m_sshModel->readBack();
    m_gwNeedStoreAuth = login.storeServer;
    // The answer follows the method of the form, whichever question asked.
    if (isText(login.authType.get(), SSHServerSettings::kAuthTypePassword)) return kAlertAuthenticatingSSHPassword;
    if (isText(login.authType.get(), SSHServerSettings::kAuthTypePublicKey)) return kAlertAuthenticatingSSHPassphrase;
    return 0;
  }
  if (m_rdGatewayModel) {
    for (const char* key : {"rdp.tsgUsername", "rdp.tsgPassword", "rdp.tsgDomain"})
      record->setObjectForKey(form->objectForKey(zString(key).get()).get(), zString(key).get());
    // The gateway the connection runs through gets the login too, so that a
    // save after the login stores what was typed.
    m_gwNeedStoreAuth = m_rdGatewayModel->applyToGateway(connection->rdGateway().get());
    return kAlertAuthenticatingGateway;
  }
  const ZSmartPtr<ZString> type = form->connectionType();
  int32_t state = 0;
  if (isText(type.get(), RFBServerSettings::kConnectionTypeVNC)) state = kAlertAuthenticatingVNC;
  if (isText(type.get(), RFBServerSettings::kConnectionTypeRDP)) state = kAlertAuthenticatingRDP;
  if (isText(type.get(), RFBServerSettings::kConnectionTypeCYP)) state = kAlertAuthenticatingCYP;
  if (state == 0 || form->applyToRecord(record.get()) != 0) return 0;
  return state;
}

void CYDispatcher::settingsControllerDidCancel(CYSettingsController*) {
  UIViewController* presenter = this->presenter();
  if (!presenter) return;
  const UIWeakPtr<CYDispatcher> weak(this);
  presenter->dismissViewControllerAnimated(true, [weak] {
    const ZSmartPtr<CYDispatcher> self = weak.lock();
    if (!self) return;
    self->dropActiveConnection();
    self->m_isAuthControllerActive = false;
  });
}

// --- Certificate and host-key questions

ZSmartPtr<ZString> CYDispatcher::certificateMessage(ZString* host, ZSSLCertificate* certificate, bool isChanged) {
  const ZSmartPtr<ZString> name = orNull(certificate ? certificate->subjectText() : nullptr);
  const ZSmartPtr<ZString> issuer = orNull(certificate ? certificate->issuerText() : nullptr);
  const ZSmartPtr<ZString> fingerprint = orNull(certificate ? certificate->fingerprintText() : nullptr);
  const ZSmartPtr<ZString> format =
      isChanged
          ? localized(
                "Certificate has changed for host '%@'. New certificate:\nName: %@\nIssuer:%@\nFingerprint:\n%@\n\n")
          : localized(
                "The certificate for host '%@' cannot be verified back to root certificate.\nName: "
                "%@\nIssuer:%@\nFingerprint:\n%@\n\n");
  return ZString::createWithFormat(format.get(), orNull(ZSmartPtr<ZString>(host)).get(), name.get(), issuer.get(),
                                   fingerprint.get());
}

void CYDispatcher::askRDPCertAcceptance(ZString* host, ZSSLCertificate* certificate, bool isChanged) {
  const UIWeakPtr<CYDispatcher> weak(this);
  hideAlertIfShown(
      [weak, host = ZSmartPtr<ZString>(host), certificate = ZSmartPtr<ZSSLCertificate>(certificate), isChanged] {
        const ZSmartPtr<CYDispatcher> self = weak.lock();
        if (!self || !self->m_activeConnection) return;
        self->m_presentedAlert = kAlertCertificate;
        // Acceptance answers for this certificate only: a newer question
        // replaces this alert, and a tap on a replaced alert is dropped.
        const ZSmartPtr<UIAlertController> alert = UIAlertController::create(
            localized(isChanged ? "Warning" : "Accept Certificate").get(),
            certificateMessage(host.get(), certificate.get(), isChanged).get(), kUIAlertControllerStyleAlert);
        self->addAlertAction(alert.get(), "Cancel", kUIAlertActionStyleCancel,
                             [](CYDispatcher* self) { self->stopViewerAnimated(true); });
        self->addAlertAction(alert.get(), "Accept", kUIAlertActionStyleDefault,
                             [](CYDispatcher* self) { self->authenticatingAlert(kAlertAcceptingCertificate); });
        self->m_alertC = alert;
        self->presentAlert(alert.get(), nullptr);
      });
}

void CYDispatcher::askHostKeyTrust(ZString* host, ZString* fingerprint) {
  const UIWeakPtr<CYDispatcher> weak(this);
  hideAlertIfShown([weak, host = ZSmartPtr<ZString>(host), fingerprint = ZSmartPtr<ZString>(fingerprint)] {
    const ZSmartPtr<CYDispatcher> self = weak.lock();
    if (!self || !self->m_activeConnection) return;
    self->m_presentedAlert = kAlertHostKeyTrust;
    const ZSmartPtr<ZString> message = ZString::createWithFormat(
        localized("The SSH server '%@' is not known yet. Its host key fingerprint is:\n%@\n\nTrust it only when it "
                  "matches the fingerprint the server's administrator gave you.")
            .get(),
        orNull(host).get(), orNull(fingerprint).get());
    const ZSmartPtr<UIAlertController> alert =
        UIAlertController::create(localized("Unknown Host Key").get(), message.get(), kUIAlertControllerStyleAlert);
    // Anything but "Trust" ends the connection: the key is never kept.
    self->addAlertAction(alert.get(), "Cancel", kUIAlertActionStyleCancel,
                         [](CYDispatcher* self) { self->stopViewerAnimated(true); });
    self->addAlertAction(alert.get(), "Trust", kUIAlertActionStyleDefault, [](CYDispatcher* self) {
      self->showCancellableAlert(self->computerName().get(), localized("Establishing SSH tunnel...").get(),
                                 kAlertTrustingHostKey);
    });
    self->m_alertC = alert;
    self->presentAlert(alert.get(), nullptr);
  });
}

// --- Session questions

void CYDispatcher::askAppleSessionSelect(bool wouldAsk, bool) {
  const UIWeakPtr<CYDispatcher> weak(this);
  hideAlertIfShown([weak, wouldAsk] {
    const ZSmartPtr<CYDispatcher> self = weak.lock();
    if (!self) return;
    self->m_presentedAlert = kAlertAppleSession;
    const ZSmartPtr<UIAlertController> alert =
        UIAlertController::create(localized("Select Session").get(), nullptr, kUIAlertControllerStyleAlert);
    self->addAlertAction(alert.get(), wouldAsk ? "Ask to share display" : "Share display", kUIAlertActionStyleDefault,
                         [](CYDispatcher* self) { self->authenticatingAlert(kAlertShareDisplay); });
    self->addAlertAction(alert.get(), "Log in without interrupting", kUIAlertActionStyleDefault,
                         [](CYDispatcher* self) { self->authenticatingAlert(kAlertSeparateSession); });
    self->addAlertAction(alert.get(), "Cancel", kUIAlertActionStyleCancel,
                         [](CYDispatcher* self) { self->stopViewerAnimated(false); });
    self->m_alertC = alert;
    self->presentAlert(alert.get(), nullptr);
  });
}

void CYDispatcher::showWaitSessionSelect() {
  showCancellableAlert(localized("Waiting").get(), localized("Waiting for session confirmation").get(), kAlertWaiting);
}

ZSmartPtr<ZString> CYDispatcher::sessionButtonTitle(ZDictionary* session) {
  const auto text = [session](const char* key) {
    return session ? session->objectForKeyAs<ZString>(zString(key).get()) : nullptr;
  };
  const ZSmartPtr<ZString> sessionID = text("sessionID");
  if (isText(sessionID.get(), "__newSession__")) return localized("Create new session");
  const ZSmartPtr<ZString> domain = text("domain");
  const ZSmartPtr<ZString> user = text("username");
  const ZSmartPtr<ZString> longUser = text("longUsername");
  const std::string qualified = (domain ? zUTF8(domain.get()) + "\\" : std::string()) + (user ? zUTF8(user.get()) : "");
  std::string title;
  if (longUser && !(user && longUser->isEqual(user.get()))) {
    title = zUTF8(longUser.get()) + " (" + (user ? qualified : std::string()) + ")";
  } else if (user) {
    title = "\"" + qualified + "\"";
  }
  const ZSmartPtr<ZNumber> console = session ? session->objectForKeyAs<ZNumber>(zString("isConsole").get()) : nullptr;
  if (console && console->boolValue()) title += " " + zUTF8(localized("on console").get());
  return zString(title);
}

void CYDispatcher::askCYPSessionSelect(ZArray* sessions) {
  const UIWeakPtr<CYDispatcher> weak(this);
  hideAlertIfShown([weak, sessions = ZSmartPtr<ZArray>(sessions)] {
    const ZSmartPtr<CYDispatcher> self = weak.lock();
    if (!self) return;
    const ZSmartPtr<UIAlertController> alert =
        UIAlertController::create(localized("Select Session").get(), nullptr, kUIAlertControllerStyleAlert);
    self->m_presentedAlert = kAlertCYPSessions;
    self->addAlertAction(alert.get(), "Cancel", kUIAlertActionStyleCancel,
                         [](CYDispatcher* self) { self->stopViewerAnimated(true); });
    for (uint64_t index = 0; sessions && index < sessions->count(); ++index) {
      const ZSmartPtr<ZDictionary> session = sessions->objectAtIndexAs<ZDictionary>(index);
      if (!session) continue;
      const ZSmartPtr<ZString> sessionID = session->objectForKeyAs<ZString>(zString("sessionID").get());
      self->addAlertTitledAction(alert.get(), sessionButtonTitle(session.get()).get(), kUIAlertActionStyleDefault,
                                 [sessionID](CYDispatcher* self) {
                                   self->m_selectedSessionID = sessionID;
                                   self->showCancellableAlert(self->computerName().get(),
                                                              localized("Selecting session...").get(),
                                                              kAlertSelectingSession);
                                 });
    }
    self->m_alertC = alert;
    self->presentAlert(alert.get(), nullptr);
  });
}

// --- Failed login

void CYDispatcher::handleAuthFailed(CYServerConnection* connection) {
  const int32_t code = connection->authResult();
  const ZSmartPtr<ZString> text = localizedErrorMessageForCode(code, connection->extendedError().get());
  // A refused password or request is not tried again: the stored computer
  // and the copy a Reconnect runs on both lose their credentials.
  if (code == -2050 || code == -2053) {
    if (m_serverList) m_serverList->forgetServerCredentials(connection->settings()->serverUid().get());
    if (m_settingsCopy) m_settingsCopy->clearAllCredentials();
  }
  authFailAlert(text.get());
}

void CYDispatcher::authFailAlert(ZString* text) {
  const UIWeakPtr<CYDispatcher> weak(this);
  hideAlertIfShown([weak, text = ZSmartPtr<ZString>(text)] {
    const ZSmartPtr<CYDispatcher> self = weak.lock();
    if (!self) return;
    self->m_presentedAlert = kAlertAuthenticationFailed;
    const ZSmartPtr<UIAlertController> alert =
        UIAlertController::create(localized("Authentication").get(), text.get(), kUIAlertControllerStyleAlert);
    self->addAlertAction(alert.get(), "OK", kUIAlertActionStyleDefault,
                         [](CYDispatcher* self) { self->stopViewerAnimated(false); });
    self->addAlertAction(alert.get(), "Reconnect", kUIAlertActionStyleDefault,
                         [](CYDispatcher* self) { self->reconnect(); });
    self->m_alertC = alert;
    self->presentAlert(alert.get(), nullptr);
  });
}
