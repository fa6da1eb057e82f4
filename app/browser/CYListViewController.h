#pragma once
// The phone's list of one scanner's computers: a group of stored computers
// (All Computers among them) or the computers found nearby. A tap on a row
// or its picture hands the record to the delegate (the scene's connector),
// the gear or star its settings; stored lists add and swipe-delete, lists
// that can rescan pull to refresh, the title follows the cloud account
// while it logs in, and a user with nothing stored sees the empty-list form
// in place of the table.
//
// The screen listens to the list model, the cloud computer list and the
// cloud-login notification without being held by them, and leaves every
// list when it goes; a call already queued for it finds it gone and does
// nothing. Main thread only.

#include <cstdint>

#include "app/app-settings-ui/CYInetLogin.h"
#include "app/browser/CYNoServersView.h"
#include "app/browser/CYServerListCell.h"
#include "app/browser/MCYDeleteCloudAlert.h"
#include "app/serverlist/CYServerListView.h"
#include "app/shell/MCYContainerController.h"
#include "foundation/ZNotificationCenter.h"
#include "platform/UIKit/UIBarButtonItem.h"
#include "platform/UIKit/UIRefreshControl.h"
#include "platform/UIKit/UISearchController.h"
#include "platform/UIKit/UITableView.h"
#include "platform/UIKit/UIViewController.h"

class CYNetScannerInet;

class CYListViewController final : public UIViewController,
                                   public MUITableViewDataSource,
                                   public MUITableViewDelegate,
                                   public MUISearchResultsUpdating,
                                   public MUISearchBarDelegate,
                                   public MCYServerListItemDelegate,
                                   public MCYNoServersViewDelegate {
 public:
  static constexpr char kClassName[] = "CYListViewController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYListViewController, UIViewController, MUITableViewDataSource, MUITableViewDelegate,
                      MUISearchResultsUpdating, MUISearchBarDelegate, MCYServerListItemDelegate,
                      MCYNoServersViewDelegate>(this, name);
  }

  static constexpr double kServerRowHeight = 87;
  static constexpr double kMessageRowHeight = 180;

  static ZSmartPtr<CYListViewController> create(CYNetScannerView* scannerView, CYServerListView* serverListView);
  // What a computer-list screen is titled while the cloud account logs in
  // or waits ("Connecting..."): null without a stored cloud login, a cloud
  // list or a status worth a title.
  static ZSmartPtr<ZString> cloudStatusTitle(CYServerList* serverList, CYNetScannerInet* cloudScanner);
  ~CYListViewController() override;

  ZSmartPtr<MCYContainerControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MCYContainerControllerDelegate* delegate) { m_delegate = delegate; }

  // Copies the view's computers again, then shows the table or the form.
  void updateData();
  ZSmartPtr<CYNetScanner> scanner() const;
  CYNetScannerView* scannerView() const { return m_scannerView.get(); }
  uint64_t reloadServers();
  void updateView();
  void updateRefreshView();
  void didUpdateConnectionState();

  UITableView* tableView() const { return m_tableView.get(); }
  UISearchController* searchController() const { return m_searchController.get(); }
  // The form while it stands in for the table, else null.
  CYNoServersView* noServersView() const;
  bool isRefreshing() const { return m_isRefreshing; }
  // The cloud login the form's button opened, until its redirect came.
  CYInetLogin* inetLogin() const { return m_inetLogin.get(); }
  uint64_t serverCount() const { return m_scannedServers->count(); }

  // --- Actions
  void addClicked(UIBarButtonItem* sender);
  void refreshViewDidRequestUpdate(UIRefreshControl* control);
  void searchTextDidChange(const ZString* text);

  // --- UIViewController
  void loadView() override { updateView(); }
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // --- MUITableViewDataSource and MUITableViewDelegate
  bool responds(MUITableViewDataSource::Optional option) const override {
    return option == MUITableViewDataSource::Optional::commitEditingStyle;
  }
  int64_t numberOfRowsInSection(UITableView* table, int64_t section) override;
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
  bool canEditRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;
  void commitEditingStyle(UITableView* table, UITableViewCellEditingStyle style, UIIndexPath indexPath) override;
  void didSelectRowAtIndexPath(UITableView* table, UIIndexPath indexPath) override;

  // --- The search field, the cells and the form
  void updateSearchResultsForSearchController(UISearchController* controller) override;
  void searchBarTextDidChange(UISearchBar* bar, const ZString* text) override { searchTextDidChange(text); }
  // Return puts the keyboard away; the list already shows the matches.
  void searchBarSearchButtonClicked(UISearchBar* bar) override { bar->resignFirstResponder(); }
  void serverListItemDisclosureClicked(MCYServerListItem* item) override;
  void serverListItemScreenClicked(MCYServerListItem* item) override;
  void noServersViewLoginClicked() override;
  void noServersViewAddClicked() override;

 private:
  CYListViewController(CYNetScannerView* scannerView, CYServerListView* serverListView);
  void bindListeners();
  void unbindListeners();
  ZSmartPtr<CYServerList> serverList() const { return m_serverListView->serverList(); }
  ZSmartPtr<CYCommonSettings> serverAt(int64_t row) const;
  // Puts the view in place of the one on show, where it stands.
  void showView(UIView* view);
  void updateTableCellHeight();
  void beginRefreshing();
  void endRefreshing();
  void startActivity();
  void stopActivity();
  void gotGSAuth(ZNotification* notification);

  const ZSmartPtr<CYServerListView> m_serverListView;
  ZSmartPtr<CYNetScannerView> m_scannerView;
  const ZSmartPtr<ZMutableArray> m_scannedServers;
  // The cloud computer list the title follows; null when there is none.
  ZSmartPtr<CYNetScannerInet> m_cloudScanner;
  int32_t m_group = 0;
  bool m_isViewVisible = false;
  bool m_isRefreshing = false;
  bool m_isActivityAdded = false;
  ZSmartPtr<UITableView> m_tableView;
  ZSmartPtr<UIRefreshControl> m_refreshControl;
  ZSmartPtr<UISearchController> m_searchController;
  ZSmartPtr<CYInetLogin> m_inetLogin;
  UIWeakPtr<MCYContainerControllerDelegate> m_delegate;
};
