#pragma once
// The tablet's view options: the sort order of the computer list (three
// rows, one checked) and a switch between list and grid. Every change goes
// to the delegate at once; there is nothing to apply, and Done only closes
// the popover.

#include <cstdint>

#include "foundation/ZArray.h"
#include "platform/UIKit/UISegmentedControl.h"
#include "platform/UIKit/UITableViewController.h"

class CYViewOptsController;

class MCYViewOptsControllerDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYViewOptsControllerDelegate";
  using InterfaceParent = MObject;

  // The sort row tapped, even when it was checked already.
  virtual void optsControllerSortChanged(CYViewOptsController* controller, int64_t sortRow) = 0;
  virtual void optsControllerModeChanged(CYViewOptsController* controller, bool isList) = 0;
};

class CYViewOptsController final : public UITableViewController {
 public:
  static constexpr char kClassName[] = "CYViewOptsController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYViewOptsController, UITableViewController>(this, name); }

  static constexpr int64_t kSortRows = 3;
  static constexpr char kSortCellID[] = "cellSort";
  static constexpr char kModeCellID[] = "cellGrid";

  // Titles and values stand in row order; the values are kept, the row is
  // what is reported.
  static ZSmartPtr<CYViewOptsController> create(const ZArray* sortTitles, const ZArray* sortValues, int64_t sortIndex,
                                                bool isList);

  ZSmartPtr<MCYViewOptsControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MCYViewOptsControllerDelegate* delegate) {
    m_delegate = UIWeakPtr<MCYViewOptsControllerDelegate>(delegate);
  }
  int64_t sortIndex() const { return m_sortIndex; }
  bool isList() const { return m_isList; }
  const ZArray* sortValues() const { return m_sortValues.get(); }

  int64_t numberOfSectionsInTableView(UITableView*) override { return 2; }
  int64_t numberOfRowsInSection(UITableView*, int64_t section) override;
  ZSmartPtr<ZString> titleForHeaderInSection(UITableView*, int64_t section) override;
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
  void didSelectRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
  void segmentedAction(UISegmentedControl* control);
  void viewDoneClicked(UIObject* sender);

 private:
  CYViewOptsController(const ZArray* sortTitles, const ZArray* sortValues, int64_t sortIndex, bool isList);

  const ZSmartPtr<ZArray> m_sortTitles;
  const ZSmartPtr<ZArray> m_sortValues;
  int64_t m_sortIndex;
  bool m_isList;
  UIWeakPtr<MCYViewOptsControllerDelegate> m_delegate;
};
