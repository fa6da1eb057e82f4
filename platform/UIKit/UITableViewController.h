#pragma once
// A screen that is a table: its view is a table of the style it was made
// with, whose data source and delegate it is. The table loads its rows when
// the screen first appears, and a selection left from before is cleared
// each time it appears again. Subclasses answer the data source.

#include "platform/UIKit/UITableView.h"
#include "platform/UIKit/UIViewController.h"

class UITableViewController : public UIViewController, public MUITableViewDataSource, public MUITableViewDelegate {
 public:
  static constexpr char kClassName[] = "UITableViewController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<UITableViewController, UIViewController, MUITableViewDataSource, MUITableViewDelegate>(this,
                                                                                                             name);
  }

  UITableViewStyle tableStyle() const { return m_style; }
  // The view, loaded on first use.
  UITableView* tableView();

  bool isEditing() const { return m_editing; }
  // The table edits with the screen.
  virtual void setEditing(bool editing, bool animated);
  bool clearsSelectionOnViewWillAppear() const { return m_clearsSelection; }
  void setClearsSelectionOnViewWillAppear(bool clears) { m_clearsSelection = clears; }

  void loadView() override;
  void viewWillAppear(bool animated) override;

  // No rows unless the subclass says otherwise.
  int64_t numberOfRowsInSection(UITableView*, int64_t) override { return 0; }

 protected:
  explicit UITableViewController(UITableViewStyle style) : m_style(style) {}

 private:
  const UITableViewStyle m_style;
  bool m_editing = false;
  bool m_clearsSelection = true;
  bool m_loadedRows = false;
};
