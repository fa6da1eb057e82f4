#pragma once
// What every action on an entry of a computer list turns into: a tap
// connects (asking first for the kind of session when the entry offers more
// than one), the disclosure button edits a stored computer or offers the
// stored twin of a discovered one, the add button edits a new computer, the
// context menu opens a computer in a new window, edits or deletes it, and
// the editors' results save, close or delete.
//
// Entries: a stored one is known to the server list by its uid; a
// discovered one carries its discovered computer and connection, and has a
// stored twin when that connection names a uid the server list still has; a
// cloud computer is a CYCloudSettings. Every connection leaves through the
// scene's dispatcher, with options 0 (remote control) or 0x20000 (file
// transfer), or through a new window (a scene activation carrying the
// computer's uid and the options). The connector keeps no connection state.
//
// One per scene, on the main thread.

#include <cstdint>
#include <functional>

#include "app/discovery/CYNetScanner.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings-ui/CYSettingsController.h"
#include "app/settings-ui/CYSettingsControllerDelegate.h"
#include "app/settings/CYCloudSettings.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/RFBServerSettings.h"
#include "app/shell/CYDispatcher.h"
#include "app/shell/MCYContainerController.h"
#include "platform/UIKit/UIMenu.h"
#include "platform/UIKit/UIViewController.h"

class CYConnector final : public UIObject, public MCYContainerControllerDelegate, public MCYSettingsControllerDelegate {
 public:
  static constexpr char kClassName[] = "CYConnector";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYConnector, UIObject, MCYContainerControllerDelegate, MCYSettingsControllerDelegate>(this, name);
  }

  static constexpr uint32_t kOptionsRemoteControl = 0;
  static constexpr uint32_t kOptionsFileTransfer = CYDispatcher::kOptionFileTransferOnly;
  static constexpr char kConnectionTypeSSH[] = "connectionTypeSSH";
  static constexpr char kConnectionTypeUnknown[] = "connectionTypeUnknown";

  // Where a connection goes: the dispatcher's connect.
  using Connect = std::function<void(RFBServerSettings* settings, uint32_t options)>;

  // The scene's dispatcher, its server list and the scene whose main
  // controller presents the new-computer editor and the application
  // settings (held weakly: the scene owns the connector).
  static ZSmartPtr<CYConnector> create(CYDispatcher* dispatcher, MCYDispatcherScene* scene);
  // The same with connections going to the given call instead.
  static ZSmartPtr<CYConnector> create(CYServerList* serverList, MCYDispatcherScene* scene, Connect connect);

  ZSmartPtr<CYServerList> serverList() const { return m_serverList; }

  // --- The list screens' actions; the tap, the disclosure button and the add
  // button remember the list screen, on which alerts and pushed editors go.
  void serverScreenClicked(UIViewController* list, CYCommonSettings* settings) override;
  void serverDisclosureClicked(UIViewController* list, CYCommonSettings* settings, CYNetScanner* scanner) override;
  void addClicked(UIViewController* list, CYNetScanner* scanner) override;
  // The context menu; null when it would be empty.
  ZSmartPtr<UIMenu> menuForSettings(UIViewController* list, CYCommonSettings* settings, CYNetScanner* scanner) override;
  void settingsClicked();
  void askDelete(CYCommonSettings* settings, UIViewController* controller);

  // --- The editors' results: the connector is the delegate of every editor
  // it opens.
  void settingsControllerDidFinish(CYSettingsController* editor) override;
  void settingsControllerDidCancel(CYSettingsController* editor) override;
  void settingsControllerDidDelete(CYSettingsController* editor) override;

  // --- The steps, each reachable on its own
  void chooseConnectionTypeAndConnect(CYCommonSettings* settings);
  void showConnectionTypeAlert(CYCommonSettings* settings);
  void selectRCorFT(RFBServerSettings* settings);
  void showConnectToStoredOrNewAlert(CYCommonSettings* settings);
  void proceedWithAddEdit(CYCommonSettings* settings, CYNetScanner* scanner);
  // Null, or {HideCategorySelector: true} when there is no group to choose.
  ZSmartPtr<ZDictionary> modelOptions() const;
  void addManuallyConnSelection();
  void addManually(const char* connectionType);
  ZSmartPtr<ZString> deleteConfirmTitle(CYCommonSettings* settings) const;
  ZSmartPtr<ZString> deleteConfirmMessage(CYCommonSettings* settings) const;
  // The connect menus, null when there is none.
  ZSmartPtr<UIMenu> connectMenu(CYCommonSettings* settings);
  void connectInNewWindow(RFBServerSettings* settings, uint32_t options);

  bool isSettingsModal() const { return m_isSettingsModal; }
  ZSmartPtr<ZString> categoryUID() const { return m_categoryUID; }

 private:
  // One choice of the type alert and of the multiple-type menu.
  struct Choice {
    const char* title;
    ZSmartPtr<CYServerInfoConnection> connection;
    uint32_t options;
  };

  CYConnector(CYServerList* serverList, MCYDispatcherScene* scene, Connect connect);

  bool isStored(CYCommonSettings* settings) const;
  // The stored twin of a discovered entry, or null.
  ZSmartPtr<CYCommonSettings> storedTwin(CYCommonSettings* settings) const;
  // The entry's connections as a list offers them.
  ZSmartPtr<ZArray> connectionsOf(CYCommonSettings* settings) const;
  std::vector<Choice> choices(CYCommonSettings* settings) const;
  ZSmartPtr<RFBServerSettings> settingsForChoice(CYCommonSettings* settings, CYServerInfoConnection* connection);
  // More than one connection, or VELA remote control and file transfer both.
  static bool offersSeveral(CYCloudSettings* cloud, const ZArray* connections);
  void errorAlert();
  void present(UIAlertController* alert, UIViewController* on);
  void addAction(UIAlertController* alert, const ZString* title, UIAlertActionStyle style,
                 std::function<void(CYConnector*)> step);
  void closeEditor(bool dismissFromList);
  void presentModally(UIViewController* controller, UIViewController* on);
  ZSmartPtr<UIMenu> menuWithConnectionType(CYCommonSettings* settings);
  ZSmartPtr<UIMenu> menuWithMultipleTypes(CYCommonSettings* settings);
  ZSmartPtr<UIMenu> menuWithSingleType(RFBServerSettings* settings);
  ZSmartPtr<UIMenu> rcOrFtMenu(RFBServerSettings* settings);
  ZSmartPtr<UIAction> newWindowAction(const ZString* title, RFBServerSettings* settings, uint32_t options);
  void backWithoutAction() {}

  UIWeakPtr<UIViewController> m_callingController;
  const ZSmartPtr<CYServerList> m_serverList;
  const UIWeakPtr<MCYDispatcherScene> m_scene;
  const Connect m_connect;
  ZSmartPtr<ZString> m_categoryUID;
  bool m_isSettingsModal = false;
};
