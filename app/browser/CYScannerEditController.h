#pragma once
// The View options screen of the phone's Computers or Nearby tab: whether
// stored computers are organised by groups (Computers), how every list is
// sorted (both), and whether the LAN scanner sweeps the network (Nearby).
// A change is stored at once; the sort order reaches the scene's lists
// through its list model.

#include <cstdint>

#include "app/serverlist/CYServerListView.h"
#include "platform/UIKit/UISwitch.h"
#include "platform/UIKit/UITableViewController.h"

class CYScannerEditController final : public UITableViewController {
 public:
  static constexpr char kClassName[] = "CYScannerEditController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYScannerEditController, UITableViewController>(this, name);
  }

  // Group 0 is the Computers tab's, any other the Nearby tab's.
  static ZSmartPtr<CYScannerEditController> create(CYServerListView* serverListView, int32_t group);

  int64_t viewSection() const { return m_viewSectionIndex; }
  int64_t sortSection() const { return m_sortSectionIndex; }
  int64_t lanSection() const { return m_lanSectionIndex; }

  void organizeByGroupsToggle(UISwitch* sender);
  void useLANToggle(UISwitch* sender);

  int64_t numberOfSectionsInTableView(UITableView*) override { return 2; }
  int64_t numberOfRowsInSection(UITableView* table, int64_t section) override;
  ZSmartPtr<ZString> titleForHeaderInSection(UITableView* table, int64_t section) override;
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
  void didSelectRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;

 private:
  CYScannerEditController(CYServerListView* serverListView, int32_t group);
  ZSmartPtr<UITableViewCell> switchCell(UITableView* table, const char* identifier, const char* title, bool on,
                                        void (CYScannerEditController::*action)(UISwitch*), const char* name);
  ZSmartPtr<UITableViewCell> sortCell(UITableView* table, int64_t row);

  const ZSmartPtr<CYServerListView> m_serverListView;
  const int64_t m_viewSectionIndex;
  const int64_t m_sortSectionIndex;
  const int64_t m_lanSectionIndex;
};
