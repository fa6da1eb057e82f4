#pragma once
// The UI-side owner of one remote connection. The scene's dispatcher makes
// one per connection attempt, becomes its delegate and calls establish; from
// then on this object owns the connection, turns the connection's events into
// numbered connection states for its delegate, and hands the user's answers
// back to the waiting connection.
//
// Everything here runs on the main thread. The connection's events are bound
// as screen listeners: each is posted to the main loop and runs there in
// firing order, through a weak reference, so a late event never reaches this
// object once it has gone; drop and destruction also take every entry of
// this object out of the connection's lists before letting the connection go,
// since the viewer may keep the connection alive longer.
//
// An answer reaches the connection only while the connection waits for it:
// in the state that asked, and once per question. Any other call is logged
// and dropped, so a late or repeated tap can never answer a question the user
// has not seen (a certificate above all).

#include <cstdint>

#include "app/app-settings/CYAppSettings.h"
#include "app/connection/CYConnectorSSH.h"
#include "app/connection/CYRemoteConnection.h"
#include "app/connection/CYRemoteConnectionInfo.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/CYCommonCredential.h"
#include "app/settings/RDGServerSettings.h"
#include "app/settings/RFBServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "app/shell/MCYDesktopSize.h"
#include "app/shell/MCYRemoteConnectionCYP.h"
#include "app/shell/MCYRemoteConnectionRDP.h"
#include "app/vnc/MCYAppleRFBFeatures.h"
#include "app/vnc/MCYRemoteConnectionRFB.h"
#include "foundation/ZArray.h"
#include "foundation/ZGeometry.h"
#include "foundation/ZString.h"
#include "platform/UIKit/UIObject.h"
#include "security/ZSSLCertificate.h"

class CYServerConnection;

// The dispatcher's side: every state the connection moves to, and the
// desktop sizes a session asks for (filled in place, zero beforehand).
class CYServerConnectionDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "CYServerConnectionDelegate";
  using InterfaceParent = MObject;

  virtual void serverConnectionDidChangeState(CYServerConnection* connection, int32_t state) = 0;
  virtual void serverConnectionRequestRDPCurrentDesktopSize(CYServerConnection* connection, ZIntSize* size) = 0;
  virtual void serverConnectionRequestRDPFullscreenDesktopSize(CYServerConnection* connection, ZIntSize* size,
                                                               bool isLandscape) = 0;
  virtual void serverConnectionRequestPOSDesktopSize(CYServerConnection* connection, ZIntSize* size,
                                                     bool isLandscape) = 0;
};

class CYServerConnection final : public UIObject {
 public:
  static constexpr char kClassName[] = "CYServerConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYServerConnection, UIObject>(this, name); }

  // The connection states; 0 until the first event.
  static constexpr int32_t kStateNone = 0;
  static constexpr int32_t kStateEstablishingSSHTunnel = 1;
  static constexpr int32_t kStateRequestSecurityType = 2;
  static constexpr int32_t kStateRequestSSHPassword = 3;
  static constexpr int32_t kStateRequestSSHPassphrase = 4;
  static constexpr int32_t kStateRequestAppleSession = 5;
  static constexpr int32_t kStateWaitAppleSession = 6;
  static constexpr int32_t kStateAppleSessionDeclined = 7;
  static constexpr int32_t kStateRequestRDPAuth = 8;
  static constexpr int32_t kStateRequestRDPGatewayAuth = 9;
  static constexpr int32_t kStateRequestRDPCertificate = 10;
  static constexpr int32_t kStateRequestCYPAuthType = 11;
  static constexpr int32_t kStateRequestCYPSession = 12;
  static constexpr int32_t kStateAuthFailed = 13;
  static constexpr int32_t kStateAuthenticated = 14;
  static constexpr int32_t kStateFramebufferValid = 15;
  static constexpr int32_t kStateRunning = 16;
  static constexpr int32_t kStatePaused = 17;
  static constexpr int32_t kStateFileClientReady = 18;
  static constexpr int32_t kStateError = 19;
  // The SSH server's host key is not known yet: trust it or not.
  static constexpr int32_t kStateTrustQuestion = 20;

  // Bits of the connection's flags word set here beside the caller's.
  static constexpr uint32_t kFlagAutoReconnect = 1u << 3;
  static constexpr uint32_t kFlagNoHEVC = 1u << 18;
  // No registered connection class takes the computer's record.
  static constexpr int32_t kResultUnknownConnectionType = -1505;

  static ZSmartPtr<CYServerConnection> create(RFBServerSettings* settings, uint32_t options, CYServerList* serverList);
  ~CYServerConnection() override;

  // Creates the connection for the settings, binds its events, gives it a
  // renderer and starts it. Once.
  void establish();
  // The connection's flags word for the caller's options and the
  // application settings.
  static uint32_t connectionFlags(uint32_t options, CYAppSettings* appSettings);

  // --- The answers, each only in the state that asked.
  void continueWithSecurityTypeSet();
  void continueWithSSHPassword(ZString* password);
  void continueWithSSHPrivateKeyPassphrase(ZString* passphrase);
  void continueWithAppleSessionSelect(bool separateSession);
  void continueWithRDPAuth();
  void continueWithRDPGatewayAuth();
  void continueWithRDPCertAcceptance();
  void continueWithCYPAuth();
  void continueWithCYPSessionSelect(ZString* sessionID);
  void continueAfterFBValidated();
  void continueWithTrustDecision(bool trusted);

  // Stops and lets go of the connection; the state stays.
  void drop();
  // Only from 16 to 17 and back, without an announcement.
  void pause();
  void resume();
  // The session's settings as it changed them, or null without a
  // connection.
  ZSmartPtr<RFBServerSettings> activeSettingsCopy();

  ZSmartPtr<RFBServerSettings> settings() const { return m_settings; }
  ZSmartPtr<SSHServerSettings> sshServer() const { return m_sshTunnel; }
  ZSmartPtr<RDGServerSettings> rdGateway() const { return m_rdGateway; }
  ZSmartPtr<CYCommonCredential> commonCredential() const { return m_commonCredential; }
  ZSmartPtr<CYRemoteConnection> connection() const { return m_connection; }
  ZSmartPtr<CYRemoteConnectionInfo> info() const { return m_connectionInfo; }
  ZSmartPtr<MCYViewResize> viewResize() const { return m_viewResize; }
  ZSmartPtr<ZString> userOnConsole() const { return m_userOnConsole; }
  bool wouldAsk() const { return m_wouldAsk; }
  bool wouldLogin() const { return m_wouldLogin; }
  ZSmartPtr<ZString> rdpUsername() const { return m_rdpUsername; }
  ZSmartPtr<ZString> rdpPassword() const { return m_rdpPassword; }
  ZSmartPtr<ZString> rdpDomain() const { return m_rdpDomain; }
  ZSmartPtr<ZString> rdpGatewayUsername() const { return m_rdpGwUsername; }
  ZSmartPtr<ZString> rdpGatewayPassword() const { return m_rdpGwPassword; }
  ZSmartPtr<ZString> rdpGatewayDomain() const { return m_rdpGwDomain; }
  ZSmartPtr<ZString> certHost() const { return m_certHost; }
  ZSmartPtr<ZSSLCertificate> newCert() const { return m_newCert; }
  bool isCertChanged() const { return m_isCertChanged; }
  ZSmartPtr<ZArray> cypSessions() const { return m_cypSessions; }
  // The SSH server and the fingerprint of the key it offers ("SHA256:...").
  ZSmartPtr<ZString> trustHost() const { return m_trustHost; }
  ZSmartPtr<ZString> trustFingerprint() const { return m_trustFingerprint; }
  int32_t connectionState() const { return m_connectionState; }
  ZSmartPtr<CYServerConnectionDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(CYServerConnectionDelegate* delegate) { m_delegate = delegate; }
  int32_t authResult() const { return m_authResult; }
  int32_t error() const { return m_error; }
  ZSmartPtr<ZString> extendedError() const { return m_extendedError; }
  uint32_t options() const { return m_options; }
  // What a session's desktop is scaled by: 1 on a tablet, which sends its
  // desktop unscaled, else the main screen's scale up to 2.
  static double desktopScale();

  ZSmartPtr<ZString> description() const override;

 private:
  CYServerConnection(RFBServerSettings* settings, uint32_t options, CYServerList* serverList);

  // Establish's lookups of the tunnel, gateway and shared credential.
  void resolveSharedItems();
  // The bindings, each a posted call to one handler below.
  void connectCallbacks();
  void connectSSHCallbacks(CYConnectorSSH* ssh);
  void connectRFBCallbacks(MCYRemoteConnectionRFB* rfb);
  void connectRDPCallbacks(MCYRemoteConnectionRDP* rdp);
  void connectCYPCallbacks(MCYRemoteConnectionCYP* cyp);
  void connectDesktopSizeCallbacks(MCYDesktopSize* desktopSize, MCYRemoteConnectionPOS* pos);
  // Binds a handler of this object to a list: it runs on the main thread
  // while this object lives and the entry is listed.
  template <class List, class Handler>
  void bind(List& list, Handler handler);
  // Takes every entry of this object out of every list it was bound to.
  void disconnectCallbacks();
  void releaseConnection();

  void announceConnectionStateChange(int32_t state);
  // Whether the answer may go to the connection: its state asked and no
  // answer went yet. Logs the refusal with the answer's name.
  bool takeAnswer(int32_t state, const char* answer);
  // The SSH connector of the connection, or null.
  ZSmartPtr<CYConnectorSSH> sshConnector() const;

  // The handlers.
  void remoteConnectionError(ZResultValue result);
  void remoteConnectionAuthResult(ZResultValue result);
  void remoteConnectionDidValidateFramebuffer();
  void remoteConnectionFileClientReady();
  void remoteConnectionRequestSecurityType(ZArray* types);
  void remoteConnectionRequestSessionSelect(ZString* userOnConsole, bool wouldAsk, bool wouldLogin);
  void remoteConnectionAppleUser(ZString* userName, ZBitmap* icon);
  void remoteConnectionRequestRDPAuth(ZString* user, ZString* password, ZString* domain);
  void remoteConnectionRequestRDPGatewayAuth(ZString* user, ZString* password, ZString* domain);
  void remoteConnectionRequestRDPCertificate(ZString* host, ZSSLCertificate* certificate, bool isChanged);
  void remoteConnectionRequestRDPPerformanceProfile();
  void remoteConnectionRequestDesktopSize(bool fullscreen, bool isLandscape);
  void remoteConnectionRequestCYPAuthType(ZArray* types);
  void remoteConnectionRequestCYPSessionSelect(ZArray* sessions);
  void remoteConnectionRequestPOSDesktopSize(bool isLandscape);
  void remoteConnectionRequestHostKeyTrust(ZHostEndpoint* host, ZString* fingerprint);

  ZSmartPtr<CYRemoteConnection> m_connection;
  ZSmartPtr<SSHServerSettings> m_sshTunnel;
  ZSmartPtr<RDGServerSettings> m_rdGateway;
  ZSmartPtr<CYCommonCredential> m_commonCredential;
  ZSmartPtr<CYRemoteConnectionInfo> m_connectionInfo;
  ZSmartPtr<MCYRemoteConnectionRFB> m_rfbConnection;
  ZSmartPtr<MCYRemoteConnectionRDP> m_rdpConnection;
  ZSmartPtr<MCYRemoteConnectionCYP> m_cypConnection;
  ZSmartPtr<MCYRemoteConnectionPOS> m_posConnection;
  ZSmartPtr<MCYViewResize> m_viewResize;
  // Bound while held, for unbinding: the Apple and desktop-size interfaces
  // and the SSH connector.
  ZSmartPtr<MCYAppleRFBFeatures> m_appleFeatures;
  ZSmartPtr<MCYDesktopSize> m_desktopSize;
  ZSmartPtr<CYConnectorSSH> m_sshConnector;
  ZSmartPtr<RFBServerSettings> m_settings;
  uint32_t m_options;
  int32_t m_connectionState = kStateNone;
  // The question of the current state still waits for its answer.
  bool m_awaitingAnswer = false;
  bool m_established = false;
  UIWeakPtr<CYServerConnectionDelegate> m_delegate;
  int32_t m_error = 0;
  int32_t m_authResult = 0;
  ZSmartPtr<ZString> m_extendedError;
  ZSmartPtr<CYServerList> m_serverList;
  ZSmartPtr<ZString> m_userOnConsole;
  bool m_wouldAsk = false;
  bool m_wouldLogin = false;
  ZSmartPtr<ZString> m_rdpUsername, m_rdpPassword, m_rdpDomain;
  ZSmartPtr<ZString> m_rdpGwUsername, m_rdpGwPassword, m_rdpGwDomain;
  ZSmartPtr<ZString> m_certHost;
  ZSmartPtr<ZSSLCertificate> m_newCert;
  bool m_isCertChanged = false;
  ZSmartPtr<ZArray> m_cypSessions;
  ZSmartPtr<ZString> m_trustHost;
  ZSmartPtr<ZString> m_trustFingerprint;
};
