#pragma once
// The list that edits an ordered set of options, each on or off (the
// preferred encodings, say): a switch and a reorder handle on every row,
// and the list as it then stands reported on Done. Nothing is reported
// before Done; leaving by the back button drops the changes.

#include "foundation/ZArray.h"
#include "foundation/ZString.h"
#include "platform/UIKit/UISwitch.h"
#include "platform/UIKit/UITableViewController.h"

class CYSettingsMultiSelectController;

class MCYSettingsMultiSelectControllerDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYSettingsMultiSelectControllerDelegate";
  using InterfaceParent = MObject;

  // The entries [id, on] in their order.
  virtual void selectControllerDidFinish(CYSettingsMultiSelectController* controller, ZArray* values) = 0;
};

class CYSettingsMultiSelectController final : public UITableViewController {
 public:
  static constexpr char kClassName[] = "CYSettingsMultiSelectController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYSettingsMultiSelectController, UITableViewController>(this, name);
  }

  // Works on its own list of the entries, so the caller's arrays never
  // change; the table edits from the start so the handles show.
  static ZSmartPtr<CYSettingsMultiSelectController> create(const ZString* title, const ZArray* values);

  ZSmartPtr<MCYSettingsMultiSelectControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MCYSettingsMultiSelectControllerDelegate* delegate) {
    m_delegate = UIWeakPtr<MCYSettingsMultiSelectControllerDelegate>(delegate);
  }
  ZArray* values() const { return m_values.get(); }

  void viewDidLoad() override;
  int64_t numberOfRowsInSection(UITableView*, int64_t section) override;
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
  bool responds(MUITableViewDataSource::Optional method) const override {
    return method == MUITableViewDataSource::Optional::moveRow;
  }
  bool canMoveRowAtIndexPath(UITableView*, UIIndexPath) override { return true; }
  void moveRowAtIndexPath(UITableView*, UIIndexPath from, UIIndexPath to) override;
  UITableViewCellEditingStyle editingStyleForRowAtIndexPath(UITableView*, UIIndexPath) override {
    return UITableViewCellEditingStyle::kNone;
  }
  bool shouldIndentWhileEditingRowAtIndexPath(UITableView*, UIIndexPath) override { return false; }

  void switchToggle(UISwitch* control);
  void done(UIBarButtonItem* sender);

 private:
  explicit CYSettingsMultiSelectController(const ZArray* values);

  const ZSmartPtr<ZMutableArray> m_values;
  UIWeakPtr<MCYSettingsMultiSelectControllerDelegate> m_delegate;
};
