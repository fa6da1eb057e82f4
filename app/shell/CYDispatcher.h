#pragma once
// The connection flow of one scene: it takes a private copy of the computer's
// record, puts up "Connecting to", creates the server connection once that
// alert is on screen, becomes its delegate and turns every state the
// connection announces into an alert, a prompt or a screen: the credential
// forms in the settings editor, the certificate, host-key and session
// questions, the session or file-transfer screen, and the error alerts with
// their Reconnect. A stop saves what a successful login allows (the
// settings, a thumbnail of the screen), drops the connection and takes the
// screens down.
//
// Every alert goes up through hideAlertIfShown, which dismisses the one
// showing first, so at most one alert of the dispatcher is ever presented.
// An alert's step (the answer it stands for) runs only once it is on screen
// and only while it is still the current alert and a connection is active.
// Everything runs on the main thread.

#include <cstdint>
#include <functional>

#include "app/serverlist/CYServerList.h"
#include "app/settings-ui/CYSettingsController.h"
#include "app/settings/CYAuthModelRDGateway.h"
#include "app/settings/CYAuthModelSSHTunnel.h"
#include "app/settings/RFBServerSettings.h"
#include "app/shell/CYFTMainController.h"
#include "app/shell/CYServerConnection.h"
#include "app/shell/CYViewerTutorialController.h"
#include "app/viewer/CYViewer.h"
#include "foundation/ZString.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UIObject.h"
#include "platform/UIKit/UIViewController.h"

// What the dispatcher needs of its scene: the controller its alerts and
// screens are presented from, and the way the session screen replaces it.
class MCYDispatcherScene : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYDispatcherScene";
  using InterfaceParent = MObject;

  virtual ZSmartPtr<UIViewController> mainController() = 0;
  // Puts the session screen up in place of the main controller; then the
  // completion. A scene without transitions of its own presents it full
  // screen from the main controller.
  virtual void transitionToViewController(UIViewController* controller, bool animated,
                                          std::function<void()> completion);
  // Back to the main controller after a session; then the completion.
  virtual void transitionBack(std::function<void()> completion);
  // Whatever waited for the session to end (a pending message).
  virtual void checkAlertDisplay() {}
};

class CYDispatcher final : public UIObject,
                           public CYServerConnectionDelegate,
                           public MCYSettingsControllerDelegate,
                           public MCYSessionScreenOwner {
 public:
  static constexpr char kClassName[] = "CYDispatcher";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYDispatcher, UIObject, CYServerConnectionDelegate, MCYSettingsControllerDelegate,
                      MCYSessionScreenOwner>(this, name);
  }

  // The options bit that asks for file transfer only.
  static constexpr uint32_t kOptionFileTransferOnly = 0x20000;

  // The alert states.
  static constexpr int32_t kAlertConnecting = 17;
  static constexpr int32_t kAlertSSHTunnel = 18;
  static constexpr int32_t kAlertAuthenticatingVNC = 19;
  static constexpr int32_t kAlertAuthenticatingRDP = 20;
  static constexpr int32_t kAlertAuthenticatingCYP = 21;
  static constexpr int32_t kAlertAuthenticatingGateway = 22;
  static constexpr int32_t kAlertAuthenticatingSSHPassword = 23;
  static constexpr int32_t kAlertAuthenticatingSSHPassphrase = 24;
  static constexpr int32_t kAlertAcceptingCertificate = 25;
  static constexpr int32_t kAlertShareDisplay = 26;
  static constexpr int32_t kAlertSeparateSession = 27;
  static constexpr int32_t kAlertSelectingSession = 28;
  static constexpr int32_t kAlertAuthenticationFailed = 30;
  static constexpr int32_t kAlertError = 31;
  static constexpr int32_t kAlertViewerError = 32;
  static constexpr int32_t kAlertAppleSession = 33;
  static constexpr int32_t kAlertCYPSessions = 34;
  static constexpr int32_t kAlertReceivingScreen = 35;
  static constexpr int32_t kAlertWaiting = 37;
  static constexpr int32_t kAlertDeclined = 38;
  static constexpr int32_t kAlertCertificate = 39;
  // The SSH server's host key is new: trust it or not; after "Trust", the
  // tunnel goes on under its own cancellable alert.
  static constexpr int32_t kAlertHostKeyTrust = 40;
  static constexpr int32_t kAlertTrustingHostKey = 41;

  // The user default that says the viewer's tutorial was shown for good.
  static constexpr char kTutorialShownKey[] = "cyViewerTutorialIsShown";
  // The side of the square the list's thumbnail fits in.
  static constexpr int64_t kThumbnailSide = 500;

  // The scene is held weakly: it owns the dispatcher.
  static ZSmartPtr<CYDispatcher> create(CYServerList* serverList, MCYDispatcherScene* scene);
  ~CYDispatcher() override;

  // Starts a connection to the computer; a running one is closed first.
  void connect(RFBServerSettings* settings, uint32_t options);
  bool hasActiveConnection() const { return m_activeConnection != nullptr; }
  ZSmartPtr<CYServerList> serverList() const { return m_serverList; }
  CYServerList* sessionServerList() override { return m_serverList.get(); }
  ZSmartPtr<CYServerConnection> activeConnection() const { return m_activeConnection; }
  // The dispatcher's private copy of the record of the current connect.
  ZSmartPtr<RFBServerSettings> settingsCopy() const { return m_settingsCopy; }
  int32_t presentedAlert() const { return m_presentedAlert; }
  ZSmartPtr<CYViewer> viewer() const { return m_viewer; }
  ZSmartPtr<CYFTMainController> fileTransferController() const { return m_ftController; }
  bool isAuthControllerActive() const { return m_isAuthControllerActive; }

  // The message of the "Connecting to" alert for the record: the host and
  // port it reaches first (a stored SSH server's, when it names one), the
  // cloud computer's ID, or null for a record without an agent kind.
  static ZSmartPtr<ZString> connectingMessage(RFBServerSettings* settings, CYServerList* serverList);

  // Dismisses the alert up, if any, without animation, then runs the block
  // (at once when none is up).
  void hideAlertIfShown(std::function<void()> then);
  // An alert with the computer's name, the message and "Cancel", whose step
  // runs once it is on screen.
  void showCancellableAlert(ZString* title, ZString* message, int32_t state);
  void authenticatingAlert(int32_t state);
  // "Error" with the text, "OK" and, when allowed, "Reconnect".
  void failAlert(ZString* text, int32_t state, bool allowReconnect);
  // "Error" over the session or file-transfer screen: "Close", "Reconnect".
  void failViewerAlert(ZString* text, UIViewController* controller);
  // "Authentication" with the text: "OK", "Reconnect".
  void authFailAlert(ZString* text);

  // --- The prompts
  // The credential form of the record (the tunnel's, the gateway's or the
  // protocol's) in the settings editor.
  void askAuth(RFBServerSettings* settings, bool isSSHTunnel, bool isRDGateway);
  // What the editor reports: Done with the form filled, or Cancel.
  void settingsControllerDidFinish(CYSettingsController* controller) override;
  void settingsControllerDidCancel(CYSettingsController* controller) override;
  void askRDPCertAcceptance(ZString* host, ZSSLCertificate* certificate, bool isChanged);
  void askAppleSessionSelect(bool wouldAsk, bool wouldLogin);
  void askCYPSessionSelect(ZArray* sessions);
  void showWaitSessionSelect();
  void askHostKeyTrust(ZString* host, ZString* fingerprint);
  // The title of a VELA session's button.
  static ZSmartPtr<ZString> sessionButtonTitle(ZDictionary* session);
  // The certificate question's title and message.
  static ZSmartPtr<ZString> certificateMessage(ZString* host, ZSSLCertificate* certificate, bool isChanged);

  // --- Session and stop
  // While a screen is coming up only notes the stop, which its end carries
  // out; otherwise stops and then lets the scene show what waited.
  void stopViewerAnimated(bool animated);
  // Saves what the session allows, drops the connection, takes the screens
  // down; then the completion.
  void stopViewerAnimated(bool animated, std::function<void()> completion);
  void closeActiveConnection(std::function<void()> then);
  void dropActiveConnection();
  void pauseActiveConnection();
  void resumeActiveConnection();
  // The session or file-transfer screen's close.
  void viewerRequestStop() override;
  void tipsDidClose(bool dontShowAgain) override;
  bool needShowTips() const;
  void setTipsIsShown();
  // Whether a stop stores a thumbnail for the record: its own setting, or
  // for a cloud connection its computer's (none when the computer went).
  bool getStoreThumbnailSetting(RFBServerSettings* record);

  // --- CYServerConnectionDelegate
  void serverConnectionDidChangeState(CYServerConnection* connection, int32_t state) override;
  void serverConnectionRequestRDPCurrentDesktopSize(CYServerConnection* connection, ZIntSize* size) override;
  void serverConnectionRequestRDPFullscreenDesktopSize(CYServerConnection* connection, ZIntSize* size,
                                                       bool isLandscape) override;
  void serverConnectionRequestPOSDesktopSize(CYServerConnection* connection, ZIntSize* size, bool isLandscape) override;

 private:
  CYDispatcher(CYServerList* serverList, MCYDispatcherScene* scene);

  void startConnect(RFBServerSettings* settings, uint32_t options);
  void dispatchPromptState(CYServerConnection* connection, int32_t state);
  void handleAuthFailed(CYServerConnection* connection);
  void handleAuthenticated(CYServerConnection* connection);
  void handleConnectionError(CYServerConnection* connection);
  void createViewer(CYServerConnection* connection);
  // A session whose server scales its screen (an Apple server with server
  // scaling on, VELA) is asked for the viewer's starting size.
  void applyServerScale(CYRemoteConnection* remote, RFBServerSettings* current);
  void activateViewer();
  void finishViewerTransition();
  void activateFileTransfer();
  // The stop's saving: settings and, when allowed, the thumbnail.
  void saveSessionSettings();
  void takeScreensDown(std::function<void()> completion);
  // Applies the completed form to the connection; the answer's alert state,
  // or 0 when nothing is answered.
  int32_t applyAuthForm(CYAuthModel* form);
  // "Reconnect": stop, then the same computer with the same copy.
  void reconnect();
  UIViewController* presenter() const;
  // The step of a cancellable alert that is on screen.
  void alertStep(int32_t state, UIAlertController* alert);
  void presentAlert(UIAlertController* alert, std::function<void()> onScreen);
  // An action whose tap forgets the alert and then runs the step, while the
  // alert is still the current one; on a replaced alert only a cancel runs.
  void addAlertAction(UIAlertController* alert, const char* title, UIAlertActionStyle style,
                      std::function<void(CYDispatcher*)> step);
  // The same with a title that is not looked up (a session's name).
  void addAlertTitledAction(UIAlertController* alert, ZString* title, UIAlertActionStyle style,
                            std::function<void(CYDispatcher*)> step);
  ZSmartPtr<ZString> computerName() const;
  ZSmartPtr<CYServerList> m_serverList;
  ZSmartPtr<UIAlertController> m_alertC;
  int32_t m_presentedAlert = 0;
  bool m_isActiveConnectionAuthenticated = false;
  ZSmartPtr<CYServerConnection> m_activeConnection;
  ZSmartPtr<RFBServerSettings> m_settingsCopy;
  uint32_t m_connOptions = 0;
  ZSmartPtr<CYViewer> m_viewer;
  ZSmartPtr<CYFTMainController> m_ftController;
  bool m_stopViewerRequest = false;
  bool m_isViewerOrFTTransitioning = false;
  bool m_isViewerOrFTActivated = false;
  bool m_isAuthControllerActive = false;
  ZSmartPtr<CYAuthModelSSHTunnel> m_sshModel;
  ZSmartPtr<CYAuthModelRDGateway> m_rdGatewayModel;
  bool m_gwNeedStoreAuth = false;
  ZSmartPtr<ZString> m_selectedSessionID;
  UIWeakPtr<MCYDispatcherScene> m_scene;
};
