#pragma once
// The list on which a user puts a computer into any of the user's groups:
// every group of the server list in its order, a check mark on the groups
// the computer is in, and each tap toggling one group and reporting the
// whole selection at once. The groups are those of the moment it opens; a
// group deleted meanwhile shows an empty title. It never closes itself.

#include "app/serverlist/CYServerList.h"
#include "foundation/ZArray.h"
#include "platform/UIKit/UITableViewController.h"

class CYSettingsGroupsController;

class MCYSettingsGroupsControllerDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYSettingsGroupsControllerDelegate";
  using InterfaceParent = MObject;

  // The uids of the groups now chosen, in the server list's order.
  virtual void groupsControllerSelectedGroups(CYSettingsGroupsController* controller, ZArray* groups) = 0;
};

class CYSettingsGroupsController final : public UITableViewController {
 public:
  static constexpr char kClassName[] = "CYSettingsGroupsController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYSettingsGroupsController, UITableViewController>(this, name);
  }

  // The computer's group uids (null for none); titled "Select Groups".
  static ZSmartPtr<CYSettingsGroupsController> create(const ZArray* groups, CYServerList* serverList);

  ZSmartPtr<MCYSettingsGroupsControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MCYSettingsGroupsControllerDelegate* delegate) {
    m_delegate = UIWeakPtr<MCYSettingsGroupsControllerDelegate>(delegate);
  }
  ZArray* selectedGroups() const { return m_groups.get(); }

  int64_t numberOfRowsInSection(UITableView*, int64_t section) override;
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
  void didSelectRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;

 private:
  CYSettingsGroupsController(const ZArray* groups, CYServerList* serverList);

  ZSmartPtr<ZMutableArray> m_groups;
  const ZSmartPtr<CYServerList> m_serverList;
  const ZSmartPtr<ZArray> m_categoryUIDs;
  UIWeakPtr<MCYSettingsGroupsControllerDelegate> m_delegate;
};
