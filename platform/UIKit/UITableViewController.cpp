#include "platform/UIKit/UITableViewController.h"

#include "platform/UIKit/UIScreen.h"

UITableView* UITableViewController::tableView() {
  return static_cast<UITableView*>(view()->castTo(UITableView::kClassName));
}

void UITableViewController::loadView() {
  ZSmartPtr<UITableView> table = UITableView::create(UIScreen::mainScreen()->bounds(), m_style);
  table->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  table->setDataSource(this);
  table->setDelegate(this);
  setView(table.get());
}

void UITableViewController::setEditing(bool editing, bool animated) {
  m_editing = editing;
  if (UITableView* table = tableView()) table->setEditing(editing, animated);
}

void UITableViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  UITableView* table = tableView();
  if (!table) return;
  if (!m_loadedRows) {
    m_loadedRows = true;
    table->reloadData();
    return;
  }
  if (m_clearsSelection) table->deselectRowAtIndexPath(table->indexPathForSelectedRow(), animated);
}
