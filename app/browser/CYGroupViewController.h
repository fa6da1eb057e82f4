#pragma once
// The phone's groups of stored computers, the root of the Computers tab
// while the user organises by groups: one row per group ("All Computers"
// first) that opens the group's computer list, and an editing mode that
// adds groups, opens a group's name form (with its delete row, confirmed
// here) and reorders the groups below "All Computers".
//
// It follows the cloud account's state as its title and the list model's
// views as its rows' counters, without being held by either; it leaves
// both when it goes. Main thread only.

#include <cstdint>

#include "app/serverlist/CYServerListView.h"
#include "app/settings-ui/CYSettingsController.h"
#include "app/settings-ui/CYSettingsControllerDelegate.h"
#include "app/shell/CYConnector.h"
#include "app/shell/CYDispatcher.h"
#include "app/shell/MCYContainerController.h"
#include "platform/UIKit/UIBarButtonItem.h"
#include "platform/UIKit/UITableViewController.h"

class CYNetScannerInet;

class CYGroupViewController final : public UITableViewController, public MCYSettingsControllerDelegate {
 public:
  static constexpr char kClassName[] = "CYGroupViewController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYGroupViewController, UITableViewController, MCYSettingsControllerDelegate>(this, name);
  }

  static constexpr double kRowHeight = 60;

  static ZSmartPtr<CYGroupViewController> create(CYServerListView* serverListView, CYDispatcher* dispatcher,
                                                 CYConnector* connector);
  ~CYGroupViewController() override;

  // Handed on to the group lists this screen opens.
  ZSmartPtr<MCYContainerControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MCYContainerControllerDelegate* delegate) { m_delegate = delegate; }
  // The groups changed: the rows are read again.
  void updateStoredScannerList();
  void didUpdateConnectionState();

  void editClicked(UIBarButtonItem* sender);
  void doneClicked(UIBarButtonItem* sender);
  void addGroupClicked();

  // --- The table
  int64_t numberOfRowsInSection(UITableView* table, int64_t section) override;
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
  bool responds(MUITableViewDataSource::Optional option) const override {
    return option == MUITableViewDataSource::Optional::moveRow;
  }
  bool canMoveRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
  void moveRowAtIndexPath(UITableView* table, UIIndexPath from, UIIndexPath to) override;
  UIIndexPath targetIndexPathForMoveFromRowAtIndexPath(UITableView* table, UIIndexPath from,
                                                       UIIndexPath proposed) override;
  UITableViewCellEditingStyle editingStyleForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
  bool shouldIndentWhileEditingRowAtIndexPath(UITableView*, UIIndexPath) override { return false; }
  void didSelectRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;

  // --- The group's name form
  bool responds(MCYSettingsControllerDelegate::Optional option) const override {
    return option == MCYSettingsControllerDelegate::Optional::askDelete;
  }
  void settingsControllerDidFinish(CYSettingsController* editor) override;
  void settingsControllerDidCancel(CYSettingsController* editor) override;
  void settingsControllerAskDelete(CYSettingsController* editor) override;

 private:
  CYGroupViewController(CYServerListView* serverListView, CYDispatcher* dispatcher, CYConnector* connector);
  void bindListeners();
  ZSmartPtr<ZMutableArray> groups() const { return m_serverListView->serverList()->groups(); }
  int64_t groupCount() const { return static_cast<int64_t>(groups()->count()); }
  ZSmartPtr<CYNetScanner> groupAt(int64_t row) const;
  static bool isEditable(CYNetScanner* group);
  void configureGroupCell(UITableViewCell* cell, CYNetScanner* group, CYNetScannerView* view);
  void updateEditButton();
  void deleteEditedGroup();
  void popEditor();

  const ZSmartPtr<CYServerListView> m_serverListView;
  const ZSmartPtr<CYDispatcher> m_dispatcher;
  const ZSmartPtr<CYConnector> m_connector;
  ZSmartPtr<CYNetScannerInet> m_cloudScanner;
  int64_t m_editedScannerIndex = -1;
  UIWeakPtr<MCYContainerControllerDelegate> m_delegate;
};
