#pragma once
// Quick Connect: a person types the Computer ID the target computer's agent
// shows and starts a remote-control or a file-transfer session with it
// through the cloud, storing nothing. Each press makes a new record (a VELA
// computer of the cloud account named "Quick Connect", marked never to be
// saved) and hands it to the scene's dispatcher; the dispatcher reports
// whatever goes wrong with the connection. The typed text goes on as typed:
// only an empty field is refused, with an alert.
//
// A list screen of the computer-list containers: it shows no scanner and
// never calls its delegate. Main thread only.

#include <cstdint>
#include <functional>

#include "app/serverlist/CYServerList.h"
#include "app/settings-ui/CYTextField.h"
#include "app/settings/RFBServerSettings.h"
#include "app/shell/CYDispatcher.h"
#include "app/shell/MCYContainerController.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UITableViewController.h"

class CYQCController final : public UITableViewController, public MCYContainerController {
 public:
  static constexpr char kClassName[] = "CYQCController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYQCController, UITableViewController, MCYContainerController>(this, name);
  }

  static constexpr uint32_t kOptionsRemoteControl = 0;
  static constexpr uint32_t kOptionsFileTransfer = CYDispatcher::kOptionFileTransferOnly;

  // Where a connection goes: the dispatcher's connect.
  using Connect = std::function<void(RFBServerSettings* settings, uint32_t options)>;

  // The scene's dispatcher (held weakly: the scene owns it).
  static ZSmartPtr<CYQCController> create(CYDispatcher* dispatcher);
  // The same with connections going to the given call instead.
  static ZSmartPtr<CYQCController> create(CYServerList* serverList, Connect connect);

  void loadView() override;

  int64_t numberOfRowsInSection(UITableView*, int64_t) override { return 1; }
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;

  void rcPressed(UIButton* sender);
  void ftPressed(UIButton* sender);
  void doConnect(uint32_t options);
  void errorAlert(const ZString* message);

  // The Computer ID field, once its row was made.
  CYTextField* machineUIDField() const { return m_machineUIDTF.get(); }

  // --- MCYContainerController
  void updateScanner(CYNetScanner*) override {}
  ZSmartPtr<MCYContainerControllerDelegate> delegate() const override { return m_delegate.lock(); }
  void setDelegate(MCYContainerControllerDelegate* delegate) override {
    m_delegate = UIWeakPtr<MCYContainerControllerDelegate>(delegate);
  }

 private:
  CYQCController(CYServerList* serverList, Connect connect);
  ZSmartPtr<UIView> makeHeader() const;
  ZSmartPtr<UIView> makeFooter();

  const ZSmartPtr<CYServerList> m_serverList;
  const Connect m_connect;
  ZSmartPtr<CYTextField> m_machineUIDTF;
  UIWeakPtr<MCYContainerControllerDelegate> m_delegate;
};
