#pragma once
// The tablet's left pane: what the right pane can show. Its first section
// holds the cloud account with its status, Quick Connect and the computers
// nearby; its second the groups of stored computers. A tap tells the
// delegate the kind and index to show and is remembered across restarts; in
// editing mode the pane adds, edits, reorders and deletes groups and edits
// the nearby computers' scanner, through the settings editor pushed onto its
// navigation controller.
//
// The selection always names a row that exists: one stored past the groups
// (groups deleted elsewhere, for example by synchronisation) is pulled back
// to the last group at construction as after every change of the groups, and
// one that names no row falls back to the cloud account.
//
// Main thread only. The pane holds itself in the cloud list's state
// listeners without being retained and leaves them when it goes.

#include <cstdint>

#include "app/browser/CYScannerCell.h"
#include "app/discovery/CYNetScanner.h"
#include "app/serverlist/CYServerListView.h"
#include "app/settings-ui/CYSettingsController.h"
#include "app/shell/CYConnector.h"
#include "platform/UIKit/UITableViewController.h"

class CYPanelController;

class MCYPanelControllerDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYPanelControllerDelegate";
  using InterfaceParent = MObject;

  // The kinds are CYScannerCell's; the index counts for groups only (0
  // otherwise).
  virtual void panelDidSelectScannerKind(CYPanelController* panel, int32_t kind, int64_t index) = 0;
};

class CYPanelController final : public UITableViewController, public MCYSettingsControllerDelegate {
 public:
  static constexpr char kClassName[] = "CYPanelController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYPanelController, UITableViewController, MCYSettingsControllerDelegate>(this, name);
  }

  static constexpr char kSelectedSectionKey[] = "kSelectedPanelSection";
  static constexpr char kSelectedRowKey[] = "kSelectedPanelRow";
  static constexpr double kRowHeight = 60;
  static constexpr int64_t kInetSection = 0;
  static constexpr int64_t kStoredSection = 1;
  static constexpr char kScannerCellIdentifier[] = "ScannerCell";
  static constexpr char kAddCellIdentifier[] = "addCell";

  static ZSmartPtr<CYPanelController> create(CYServerListView* serverListView, CYConnector* connector,
                                             UIIndexPath selection);
  ~CYPanelController() override;

  // The selection remembered across restarts ((0, 0) when none is stored).
  static UIIndexPath storedSelection();
  // Section 1 is a group; in section 0 row 0 the cloud, 1 Quick Connect, 2
  // the computers nearby, any other a group.
  static int32_t scannerKindFromIndexPath(UIIndexPath path);

  // The selected row and its scanner (null for the cloud and Quick Connect).
  UIIndexPath currentIndexPath() const { return {m_currentSection, m_currentIndex}; }
  ZSmartPtr<CYNetScanner> currentScanner() const { return m_currentScanner; }
  ZSmartPtr<CYNetScanner> scannerForIndexPath(UIIndexPath path) const;
  // The row of a nearby scanner or of a listed group; notFound otherwise.
  UIIndexPath indexPathForScanner(const CYNetScanner* scanner) const;

  ZSmartPtr<MCYPanelControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MCYPanelControllerDelegate* delegate) {
    m_delegate = UIWeakPtr<MCYPanelControllerDelegate>(delegate);
  }

  bool isCollapsed() const { return m_isCollapsed; }
  // The split view shows one pane only: the rows get disclosure indicators.
  void setIsCollapsed(bool collapsed);

  // --- From the shell: the list model's events
  void didUpdateScanner(CYNetScanner* scanner);
  void didUpdateStoredScannerList();
  // The cloud row's status line.
  ZSmartPtr<ZString> currentConnStatus() const;
  void didUpdateConnectionState();

  // --- The bar and editing
  void editClicked();
  void editDoneClicked();
  void finishEdit(bool animated);
  void addGroupClicked();
  void updateSelection();
  void updateSelectionStyle(bool editing);

  // --- The settings editor's answers
  void settingsControllerDidFinish(CYSettingsController* editor) override;
  void settingsControllerDidCancel(CYSettingsController* editor) override;
  bool responds(MCYSettingsControllerDelegate::Optional option) const override {
    return option == MCYSettingsControllerDelegate::Optional::askDelete;
  }
  void settingsControllerAskDelete(CYSettingsController* editor) override;

  // --- The table
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  int64_t numberOfSectionsInTableView(UITableView*) override { return 2; }
  int64_t numberOfRowsInSection(UITableView* table, int64_t section) override;
  ZSmartPtr<ZString> titleForHeaderInSection(UITableView*, int64_t section) override;
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, UIIndexPath path) override;
  void didSelectRowAtIndexPath(UITableView* table, UIIndexPath path) override;
  bool responds(MUITableViewDataSource::Optional option) const override {
    return option == MUITableViewDataSource::Optional::moveRow;
  }
  bool canEditRowAtIndexPath(UITableView*, UIIndexPath) override { return true; }
  bool canMoveRowAtIndexPath(UITableView* table, UIIndexPath path) override;
  UIIndexPath targetIndexPathForMoveFromRowAtIndexPath(UITableView* table, UIIndexPath from,
                                                       UIIndexPath proposed) override;
  void moveRowAtIndexPath(UITableView* table, UIIndexPath from, UIIndexPath to) override;
  UITableViewCellEditingStyle editingStyleForRowAtIndexPath(UITableView* table, UIIndexPath path) override;
  bool shouldIndentWhileEditingRowAtIndexPath(UITableView*, UIIndexPath) override { return false; }

 private:
  CYPanelController(CYServerListView* serverListView, CYConnector* connector, UIIndexPath selection);

  int64_t groupCount() const;
  // The row a stored selection names, pulled back to one that exists.
  UIIndexPath clamped(UIIndexPath path) const;
  // Whether the scanner's settings form has anything to edit.
  static bool hasSettingsForm(CYNetScanner* scanner);
  void pushEditor(CYNetScanner* scanner, const char* title, bool deletable, bool activateResponder);
  void setRightBarItem(int32_t systemItem);
  void rememberSelection() const;

  const ZSmartPtr<CYServerListView> m_serverListView;
  const ZSmartPtr<CYServerList> m_serverList;
  const ZSmartPtr<CYNetScannerInet> m_cloudScanner;
  int64_t m_editedSection = 0;
  int64_t m_editedScannerIndex = 0;
  ZSmartPtr<CYNetScanner> m_currentScanner;
  int64_t m_currentSection = 0;
  int64_t m_currentIndex = 0;
  bool m_isCollapsed = false;
  UIWeakPtr<MCYPanelControllerDelegate> m_delegate;
};
