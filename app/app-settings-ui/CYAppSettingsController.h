#pragma once
// The application settings screen, the root of the phone's Settings tab. It
// offers no settings of its own yet: a titled, grouped table with no rows.
// It also names the sort options the computer lists' view options offer.

#include "app/serverlist/CYServerList.h"
#include "foundation/ZArray.h"
#include "platform/UIKit/UITableViewController.h"

class CYAppSettingsController final : public UITableViewController {
 public:
  static constexpr char kClassName[] = "CYAppSettingsController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYAppSettingsController, UITableViewController>(this, name);
  }

  static ZSmartPtr<CYAppSettingsController> create(CYServerList* serverList);

  ZSmartPtr<CYServerList> serverList() const { return m_serverList; }

  // The sort options, three each, in the order of sortModeValues: of a list
  // of addresses and of the cloud account's list (whose computers have IDs).
  static ZSmartPtr<ZArray> sortModeTitles();
  static ZSmartPtr<ZArray> sortModeTitlesInet();
  // The sort modes 0, 1 and 2 as numbers.
  static ZSmartPtr<ZArray> sortModeValues();

  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView*, UIIndexPath) override { return nullptr; }

 private:
  explicit CYAppSettingsController(CYServerList* serverList);

  const ZSmartPtr<CYServerList> m_serverList;
};
