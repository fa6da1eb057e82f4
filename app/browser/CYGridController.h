#pragma once
// The tablet's detail pane as a grid of tiles: the computers of one scanner
// (a group of stored computers or the computers found nearby), or one
// full-width message tile with the scanner's empty-list text. A tap on a
// tile's picture connects, its gear or star edits, a long press on the
// picture shows the connector's context menu, and a pull rescans a scanner
// that can refresh.
//
// Tiles show the snapshot taken last (at creation and on every updateData);
// the container forwards the list model's events to refresh it.

#include "app/browser/CYGridCell.h"
#include "app/browser/CYiPadDetail.h"
#include "app/serverlist/CYNetScannerView.h"
#include "app/settings-ui/CYGridView.h"
#include "app/settings-ui/CYRefreshView.h"
#include "app/shell/CYDispatcher.h"
#include "platform/UIKit/UISearchBar.h"
#include "platform/UIKit/UIViewController.h"

class CYGridController final : public UIViewController,
                               public MCYiPadDetailController,
                               public MCYGridViewDelegate,
                               public MCYGridViewDataSource,
                               public MCYServerListItemDelegate,
                               public MCYRefreshViewDelegate,
                               public MUIScrollViewDelegate {
 public:
  static constexpr char kClassName[] = "CYGridController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYGridController, UIViewController, MCYiPadDetailController, MCYGridViewDelegate,
                      MCYGridViewDataSource, MCYServerListItemDelegate, MCYRefreshViewDelegate, MUIScrollViewDelegate>(
        this, name);
  }

  static constexpr double kThumbWidth = 160;
  static constexpr double kFullWidthHeight = 180;
  static constexpr double kVerticalSpacing = 10;
  static constexpr double kMinHorizontalSpacing = 15;
  static constexpr UIEdgeInsets kContentInset{20, 10, 20, 10};
  static constexpr double kRefreshHeight = 800;
  static constexpr char kServerCellID[] = "serverCell";
  static constexpr char kMessageCellID[] = "noScannedCell";

  // initWithScannerView:dispatcher:searchBar:parent:. The search bar and the
  // parent may be null.
  static ZSmartPtr<CYGridController> create(CYNetScannerView* scannerView, CYDispatcher* dispatcher,
                                            UISearchBar* searchBar, MCYiPadContainer* parent);

  static ZSize sizeForThumbSize() { return {kThumbWidth, CYGridCell::heightForWidth(kThumbWidth)}; }

  CYGridView* gridView() const { return m_gridView.get(); }
  CYServerList* serverList() const { return m_detail.serverList(); }
  CYNetScannerView* scannerView() const { return m_detail.scannerView(); }
  const ZArray* servers() const { return m_servers.get(); }
  CYRefreshView* refreshView() const { return m_refreshView.get(); }

  void loadView() override;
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

  // The grid.
  int64_t numberOfSectionsInCYGridView(CYGridView*) override { return 1; }
  int64_t cyGridViewNumberOfCellsInSection(CYGridView* grid, int64_t section) override;
  ZSmartPtr<CYGridViewCell> cyGridViewCellForIndexPath(CYGridView* grid, UIIndexPath indexPath) override;
  bool responds(MCYGridViewDelegate::Optional method) const override {
    return method == MCYGridViewDelegate::Optional::isFullWidthCellInSection ||
           method == MCYGridViewDelegate::Optional::heightForWidth;
  }
  bool cyGridViewIsFullWidthCellInSection(CYGridView*, int64_t) override { return !hasServers(); }
  double cyGridViewHeightForWidth(CYGridView*, double width) override { return CYGridCell::heightForWidth(width); }

  // The tiles.
  void serverListItemScreenClicked(MCYServerListItem* item) override;
  void serverListItemDisclosureClicked(MCYServerListItem* item) override;

  void scrollViewDidScroll(UIScrollView* view) override;
  void scrollViewDidEndDragging(UIScrollView* view, bool willDecelerate) override;

  // The pull-to-refresh header.
  void refreshViewDidRequestUpdate(CYRefreshView* view) override;
  void refreshViewDidCancelUpdate(CYRefreshView* view) override;

 private:
  CYGridController(CYNetScannerView* scannerView, CYDispatcher* dispatcher, UISearchBar* searchBar,
                   MCYiPadContainer* parent);
  bool hasServers() const { return m_servers->count() > 0; }

  const CYiPadDetail m_detail;
  ZSmartPtr<ZArray> m_servers;
  ZSmartPtr<CYGridView> m_gridView;
  bool m_isViewLoaded = false;
  UIWeakPtr<MCYContainerControllerDelegate> m_delegate;
  ZSmartPtr<CYRefreshView> m_refreshView;
};
