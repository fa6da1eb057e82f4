#pragma once
// A screen that shows a table, or another view in its place (an empty-state
// or error text), above a toolbar at its foot that always keeps its 50
// points, shown or hidden. Subclasses give the table's rows, fill the
// toolbar and switch between the table and their text view; the view shown
// takes over the frame of the one it replaces. Main thread only.

#include "platform/UIKit/UITableView.h"
#include "platform/UIKit/UIToolbar.h"
#include "platform/UIKit/UIViewController.h"

// The container: one exchangeable main view over the toolbar.
class CYTableViewView final : public UIView {
 public:
  static constexpr char kClassName[] = "CYTableViewView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYTableViewView, UIView>(this, name); }

  static constexpr double kToolbarHeight = 50;

  static ZSmartPtr<CYTableViewView> create(const ZRect& frame = {});

  UIView* subview() const { return m_mainView.get(); }
  // The new main view takes the frame of the one it replaces (zero when
  // there was none).
  void setSubview(UIView* view);
  UIView* toolbar() const { return m_toolbar.get(); }
  void setToolbar(UIView* toolbar);
  void layoutSubviews() override;

 private:
  explicit CYTableViewView(const ZRect& frame) : UIView(frame) {}

  ZSmartPtr<UIView> m_mainView;
  ZSmartPtr<UIView> m_toolbar;
};

class CYTableViewController : public UIViewController, public MUITableViewDataSource, public MUITableViewDelegate {
 public:
  static constexpr char kClassName[] = "CYTableViewController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYTableViewController, UIViewController, MUITableViewDataSource, MUITableViewDelegate>(this,
                                                                                                             name);
  }

  // The table's style given at creation.
  UITableViewStyle style() const { return m_style; }
  UIToolbar* toolbar() const { return m_toolbar.get(); }
  bool isTableViewShown() const { return m_isTableView; }

  // Shows the text view in the table's place (it must have been set);
  // nothing when it is shown already.
  void setTextView();
  // Shows the table again; nothing when it is shown already.
  void setTableView();

  // The properties: setting them changes nothing on screen.
  UITableView* tableView() const { return m_tableView.get(); }
  void setTableView(UITableView* table) { m_tableView.reset(table); }
  UIView* textView() const { return m_textView.get(); }
  void setTextView(UIView* view) { m_textView.reset(view); }

 protected:
  // The table, the toolbar and the container made and shown.
  explicit CYTableViewController(UITableViewStyle style);

 private:
  CYTableViewView* container() const;

  const UITableViewStyle m_style;
  bool m_isTableView = true;
  const ZSmartPtr<UIToolbar> m_toolbar;
  ZSmartPtr<UITableView> m_tableView;
  ZSmartPtr<UIView> m_textView;
};
