#pragma once
// The tablet's right pane: what the panel's selected row stands for. The
// cloud account's page, Quick Connect, or the computers of one scanner as a
// table or a grid (the view mode), or the empty-list form when the user has
// no stored computers at all. It holds exactly one child at a time, rebuilt
// on every choice, on every change of view mode and whenever a scanner's
// update flips the choice between a list and the form; it owns the pane's
// bar (add, refresh, the filter field, view options and a scanning
// spinner), passes the list model's scanner events on to its child and
// relays its children's taps to the connector.
//
// A kind without a scanner (no nearby scanner, a group index past the groups)
// shows nothing. Main thread only; the pane holds itself in the
// notification centre without being retained and leaves it when it goes.

#include <cstdint>

#include "app/browser/CYNoServersView.h"
#include "app/browser/CYViewOptsController.h"
#include "app/browser/MCYiPadContainer.h"
#include "app/discovery/CYNetScanner.h"
#include "app/serverlist/CYServerListView.h"
#include "app/shell/CYConnector.h"
#include "app/shell/CYDispatcher.h"
#include "foundation/ZNotificationCenter.h"
#include "platform/UIKit/UIPopoverPresentationController.h"
#include "platform/UIKit/UISearchBar.h"
#include "platform/UIKit/UIViewController.h"

class CYInetLogin;

class CYiPadContainerController final : public UIViewController,
                                        public MCYiPadContainer,
                                        public MUISearchBarDelegate,
                                        public MUIPopoverPresentationControllerDelegate,
                                        public MCYViewOptsControllerDelegate,
                                        public MCYNoServersViewDelegate {
 public:
  static constexpr char kClassName[] = "CYiPadContainerController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYiPadContainerController, UIViewController, MCYiPadContainer, MUISearchBarDelegate,
                      MUIPopoverPresentationControllerDelegate, MCYViewOptsControllerDelegate,
                      MCYNoServersViewDelegate>(this, name);
  }

  static constexpr double kFilterWidth = 150;

  // The dispatcher is the one Quick Connect and the grid connect through.
  static ZSmartPtr<CYiPadContainerController> create(CYConnector* connector, CYServerListView* serverListView,
                                                     CYDispatcher* dispatcher);
  ~CYiPadContainerController() override;

  // Shows what the kind and index stand for (see CYPanelController).
  void setScannerKind(int32_t kind, int64_t index);
  int32_t scannerKind() const { return m_scannerKind; }
  int64_t scannerIndex() const { return m_scannerIndex; }
  UIViewController* childController() const { return m_childController.get(); }
  CYNetScannerView* scannerView() const { return m_scannerView.get(); }
  UISearchBar* searchBar() const { return m_iPadSearchBar.get(); }
  bool isGrid() const { return m_isGrid; }
  bool isRefreshing() const { return m_isRefreshing; }

  ZSmartPtr<CYNetScanner> scannerByKind(int32_t kind, int64_t index) const;
  bool isListOrGridController(int32_t kind, int64_t index) const;

  // --- From the shell: the list model's events
  void didUpdateScanner(CYNetScanner* scanner);
  void didStartScanning(CYNetScanner* scanner);
  void didStopScanning(CYNetScanner* scanner);
  void stopRefresh() override;

  // --- The bar
  void addClicked();
  void viewClicked(UIBarButtonItem* item);
  void buildNavBar();

  void viewDidLoad() override;

  void searchBarTextDidChange(UISearchBar* bar, const ZString* text) override;
  void searchBarSearchButtonClicked(UISearchBar* bar) override;
  void popoverPresentationControllerDidDismissPopover(UIPopoverPresentationController*) override {}
  void optsControllerSortChanged(CYViewOptsController* controller, int64_t sortRow) override;
  void optsControllerModeChanged(CYViewOptsController* controller, bool isList) override;
  void noServersViewAddClicked() override;
  void noServersViewLoginClicked() override;
  // The cloud login redirect's parameters (a dictionary, or anything else).
  void gotGSAuth(ZNotification* notification);

 private:
  CYiPadContainerController(CYConnector* connector, CYServerListView* serverListView, CYDispatcher* dispatcher);

  ZSmartPtr<UIViewController> newController(int32_t kind, int64_t index);
  bool showsEmptyForm(CYNetScanner* scanner) const;
  void addChild();
  void removeChild();

  const ZSmartPtr<CYConnector> m_connector;
  const ZSmartPtr<CYServerListView> m_serverListView;
  const UIWeakPtr<CYDispatcher> m_dispatcher;
  ZSmartPtr<UIViewController> m_childController;
  ZSmartPtr<UISearchBar> m_iPadSearchBar;
  int32_t m_scannerKind = 0;
  int64_t m_scannerIndex = -1;
  ZSmartPtr<CYNetScannerView> m_scannerView;
  bool m_isViewLoaded = false;
  bool m_isListOrGridController = false;
  bool m_isGrid = false;
  bool m_isRefreshing = false;
  ZSmartPtr<CYInetLogin> m_inetLogin;
};
