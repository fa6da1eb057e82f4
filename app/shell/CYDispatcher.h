#pragma once
// The connection flow of one scene: it takes a private copy of the computer's
// record, puts up "Connecting to", creates the server connection once that
// alert is on screen, becomes its delegate and turns every state the
// connection announces into an alert, a prompt or a screen.
//
// Every alert goes up through hideAlertIfShown, which dismisses the one
// showing first, so at most one alert of the dispatcher is ever presented.
// An alert's step (the answer it stands for) runs only once it is on screen
// and only while it is still the current alert and a connection is active.
// Everything runs on the main thread.

#include <cstdint>
#include <functional>

#include "app/serverlist/CYServerList.h"
#include "app/settings/CYAuthModelSSHTunnel.h"
#include "app/settings/RFBServerSettings.h"
#include "app/shell/CYServerConnection.h"
#include "foundation/ZString.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UIObject.h"
#include "platform/UIKit/UIViewController.h"

// What the dispatcher needs of its scene: the controller its alerts and
// screens are presented from.
class MCYDispatcherScene : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYDispatcherScene";
  using InterfaceParent = MObject;

  virtual ZSmartPtr<UIViewController> mainController() = 0;
};

class CYDispatcher final : public UIObject, public CYServerConnectionDelegate {
 public:
  static constexpr char kClassName[] = "CYDispatcher";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYDispatcher, UIObject, CYServerConnectionDelegate>(this, name);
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

  // The scene is held weakly: it owns the dispatcher.
  static ZSmartPtr<CYDispatcher> create(CYServerList* serverList, MCYDispatcherScene* scene);
  ~CYDispatcher() override;

  // Starts a connection to the computer; a running one is closed first.
  void connect(RFBServerSettings* settings, uint32_t options);
  bool hasActiveConnection() const { return m_activeConnection != nullptr; }
  ZSmartPtr<CYServerList> serverList() const { return m_serverList; }
  ZSmartPtr<CYServerConnection> activeConnection() const { return m_activeConnection; }
  // The dispatcher's private copy of the record of the current connect.
  ZSmartPtr<RFBServerSettings> settingsCopy() const { return m_settingsCopy; }
  int32_t presentedAlert() const { return m_presentedAlert; }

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

  // Drops the connection and leaves the scene with no alert; then the
  // completion.
  void stopViewerAnimated(bool animated, std::function<void()> completion = nullptr);
  void closeActiveConnection(std::function<void()> then);
  void dropActiveConnection();

  // --- CYServerConnectionDelegate
  void serverConnectionDidChangeState(CYServerConnection* connection, int32_t state) override;
  void serverConnectionRequestRDPCurrentDesktopSize(CYServerConnection* connection, ZIntSize* size) override;
  void serverConnectionRequestRDPFullscreenDesktopSize(CYServerConnection* connection, ZIntSize* size,
                                                       bool isLandscape) override;
  void serverConnectionRequestPOSDesktopSize(CYServerConnection* connection, ZIntSize* size, bool isLandscape) override;

 private:
  CYDispatcher(CYServerList* serverList, MCYDispatcherScene* scene);

  void startConnect(RFBServerSettings* settings, uint32_t options);
  // The step of a cancellable alert that is on screen.
  void alertStep(int32_t state, UIAlertController* alert);
  void presentAlert(UIAlertController* alert, std::function<void()> onScreen);
  // An action whose tap forgets the alert (when it is still the current one)
  // and then runs the step.
  void addAlertAction(UIAlertController* alert, const char* title, UIAlertActionStyle style,
                      std::function<void(CYDispatcher*)> step);
  ZSmartPtr<ZString> computerName() const;
  // The states whose screens belong to the prompts, viewer and file-transfer
  // steps: logged, nothing shown yet.
  void notHandled(const char* step, int32_t state);

  ZSmartPtr<CYServerList> m_serverList;
  ZSmartPtr<UIAlertController> m_alertC;
  int32_t m_presentedAlert = 0;
  bool m_isActiveConnectionAuthenticated = false;
  ZSmartPtr<CYServerConnection> m_activeConnection;
  ZSmartPtr<RFBServerSettings> m_settingsCopy;
  uint32_t m_connOptions = 0;
  bool m_stopViewerRequest = false;
  ZSmartPtr<CYAuthModelSSHTunnel> m_sshModel;
  bool m_gwNeedStoreAuth = false;
  ZSmartPtr<ZString> m_selectedSessionID;
  UIWeakPtr<MCYDispatcherScene> m_scene;
};
