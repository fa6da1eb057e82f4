#pragma once
// The tablet's root screen of a scene: a split view with the panel on the
// left (the cloud account, Quick Connect, the computers nearby and the
// groups) and the container on the right showing what the panel's selected
// row stands for, both in navigation controllers, over the scene's
// dispatcher and list model, with the scene's connector. It passes the list
// model's events on to both panes and to the search index, starts the
// nearby scan once its observers are in place, and in a compact width
// pushes the right pane over the panel when a row is chosen.
//
// Main thread only; the list model holds the controller without retaining
// it, and the controller leaves its lists when it goes.

#include <cstdint>

#include "app/browser/CYPanelController.h"
#include "app/browser/CYiPadContainerController.h"
#include "app/browser/MCYRootController.h"
#include "app/shell/CYSpotlightIndexer.h"
#include "platform/UIKit/UINavigationController.h"
#include "platform/UIKit/UISplitViewController.h"

class CYiPadController final : public UISplitViewController,
                               public MCYRootController,
                               public MUISplitViewControllerDelegate,
                               public MCYPanelControllerDelegate {
 public:
  static constexpr char kClassName[] = "CYiPadController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYiPadController, UISplitViewController, MCYRootController, MUISplitViewControllerDelegate,
                      MCYPanelControllerDelegate>(this, name);
  }

  static ZSmartPtr<CYiPadController> create(CYDispatcher* dispatcher, CYServerListView* serverListView,
                                            MCYDispatcherScene* scene);
  ~CYiPadController() override;

  CYDispatcher* dispatcher() const override { return m_dispatcher.get(); }
  CYServerListView* serverListView() const override { return m_serverListView.get(); }
  CYConnector* connector() const override { return m_connector.get(); }
  CYPanelController* panelController() const { return m_panelController.get(); }
  UINavigationController* panelNavigation() const { return m_panelNav.get(); }
  CYiPadContainerController* rightController() const { return m_rightController.get(); }
  UINavigationController* rightNavigation() const { return m_rightNav.get(); }
  CYSpotlightIndexer* spotlight() const { return m_spotlight.get(); }

  // --- The split view's delegate
  bool collapseSecondaryViewControllerOntoPrimaryViewController(UISplitViewController*, UIViewController*,
                                                                UIViewController*) override;
  ZSmartPtr<UIViewController> separateSecondaryViewControllerFromPrimaryViewController(UISplitViewController*,
                                                                                       UIViewController*) override;
  // --- The panel's
  void panelDidSelectScannerKind(CYPanelController* panel, int32_t kind, int64_t index) override;

 private:
  CYiPadController(CYDispatcher* dispatcher, CYServerListView* serverListView, MCYDispatcherScene* scene);

  void didUpdateView(CYNetScannerView* view);
  void didUpdateScannerList();
  void didStartScanning(CYNetScannerView* view);
  void didStopScanning(CYNetScannerView* view);
  // The panel's selection as the container's kind and index.
  void showPanelSelection();

  const ZSmartPtr<CYDispatcher> m_dispatcher;
  const ZSmartPtr<CYServerListView> m_serverListView;
  const ZSmartPtr<CYConnector> m_connector;
  ZSmartPtr<CYPanelController> m_panelController;
  ZSmartPtr<UINavigationController> m_panelNav;
  ZSmartPtr<CYiPadContainerController> m_rightController;
  ZSmartPtr<UINavigationController> m_rightNav;
  ZSmartPtr<CYSpotlightIndexer> m_spotlight;
};
