#pragma once
// The tablet's detail pane as a table: the computers of one scanner (a
// group of stored computers or the computers found nearby), one row each,
// or one message row with the scanner's empty-list text. A tap connects,
// the gear or star edits, a swipe deletes a stored computer (from All
// Computers) or takes it out of the group shown, a long press shows the
// connector's context menu, and a pull rescans a scanner that can refresh.
//
// Rows show the snapshot taken last (at creation and on every updateData);
// the container forwards the list model's events to refresh it.

#include "app/browser/CYiPadDetail.h"
#include "app/serverlist/CYServerListView.h"
#include "app/settings-ui/CYRefreshView.h"
#include "platform/UIKit/UIContextMenuInteraction.h"
#include "platform/UIKit/UISearchBar.h"
#include "platform/UIKit/UITextField.h"
#include "platform/UIKit/UIViewController.h"

class CYiPadListController final : public UIViewController,
                                   public MCYiPadDetailController,
                                   public MUITableViewDataSource,
                                   public MUITableViewDelegate,
                                   public MUITableViewContextMenuDelegate,
                                   public MUITextFieldDelegate,
                                   public MUIScrollViewDelegate,
                                   public MCYServerListItemDelegate,
                                   public MCYRefreshViewDelegate {
 public:
  static constexpr char kClassName[] = "CYiPadListController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYiPadListController, UIViewController, MCYiPadDetailController, MUITableViewDataSource,
                      MUITableViewDelegate, MUITableViewContextMenuDelegate, MUITextFieldDelegate,
                      MUIScrollViewDelegate, MCYServerListItemDelegate, MCYRefreshViewDelegate>(this, name);
  }

  static constexpr double kServerRowHeight = 94;
  static constexpr double kMessageRowHeight = 180;
  static constexpr char kServerCellID[] = "cellServer";
  static constexpr char kMessageCellID[] = "cellMessage";
  static constexpr double kRefreshHeight = 300;

  // initWithScannerView:serverListView:searchBar:parent:. The search bar
  // and the parent may be null.
  static ZSmartPtr<CYiPadListController> create(CYNetScannerView* scannerView, CYServerListView* serverListView,
                                                UISearchBar* searchBar, MCYiPadContainer* parent);

  UITableView* tableView();
  CYNetScannerView* scannerView() const { return m_detail.scannerView(); }
  const ZArray* servers() const { return m_servers.get(); }
  CYRefreshView* refreshView() const { return m_refreshView.get(); }

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void didReceiveMemoryWarning();
  void updateData();
  void updateRefreshView(bool animated);

  // MCYiPadDetailController.
  void updateScanner(CYNetScanner* scanner) override;
  void startScanning(CYNetScanner* scanner) override;
  void stopScanning(CYNetScanner* scanner) override;
  ZSmartPtr<MCYContainerControllerDelegate> delegate() const override { return m_delegate.lock(); }
  void setDelegate(MCYContainerControllerDelegate* delegate) override {
    m_delegate = UIWeakPtr<MCYContainerControllerDelegate>(delegate);
  }

  // The table.
  int64_t numberOfRowsInSection(UITableView* table, int64_t section) override;
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
  bool canEditRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
  bool responds(MUITableViewDataSource::Optional method) const override {
    return method == MUITableViewDataSource::Optional::commitEditingStyle;
  }
  void commitEditingStyle(UITableView* table, UITableViewCellEditingStyle style, UIIndexPath indexPath) override;
  void didSelectRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
  ZSmartPtr<UIContextMenuConfiguration> contextMenuConfigurationForRowAtIndexPath(UITableView* table,
                                                                                  UIIndexPath indexPath,
                                                                                  ZPoint point) override;

  // The cells.
  void serverListItemScreenClicked(MCYServerListItem* item) override;
  void serverListItemDisclosureClicked(MCYServerListItem* item) override;

  bool textFieldShouldReturn(UITextField* field) override;
  void scrollViewDidScroll(UIScrollView* view) override;
  void scrollViewDidEndDragging(UIScrollView* view, bool willDecelerate) override;

  // The pull-to-refresh header.
  void refreshViewDidRequestUpdate(CYRefreshView* view) override;
  void refreshViewDidCancelUpdate(CYRefreshView* view) override;

 private:
  CYiPadListController(CYNetScannerView* scannerView, CYServerListView* serverListView, UISearchBar* searchBar,
                       MCYiPadContainer* parent);
  bool hasServers() const { return m_servers->count() > 0; }
  // The record of a row, or null past the snapshot.
  ZSmartPtr<CYCommonSettings> recordAt(int64_t row) const;

  bool m_isViewVisible = false;
  const ZSmartPtr<CYServerListView> m_serverListView;
  CYiPadDetail m_detail;
  ZSmartPtr<ZArray> m_servers;
  ZSmartPtr<CYRefreshView> m_refreshView;
  UIWeakPtr<MCYContainerControllerDelegate> m_delegate;
};
