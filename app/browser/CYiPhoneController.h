#pragma once
// The phone's root screen of a scene: four tabs, each in its own navigation
// controller. Computers is the groups screen or the list of All Computers,
// as the organise-by-groups option says, and is rebuilt when the option
// changes; Nearby lists the LAN scanner's computers; Connect is Quick
// Connect; Settings the application settings. Both list tabs offer View
// options. The screen makes the scene's connector, the delegate of every
// list, keeps the search index of the stored computers fresh and starts the
// network scanners once its tabs exist.
//
// It listens to the list model and the option's notification without
// being held by them, and leaves both when it goes. Main thread only.

#include <cstdint>

#include "app/browser/CYGroupViewController.h"
#include "app/browser/CYListViewController.h"
#include "app/browser/MCYRootController.h"
#include "app/shell/CYSpotlightIndexer.h"
#include "platform/UIKit/UINavigationController.h"
#include "platform/UIKit/UITabBarController.h"

class CYiPhoneController final : public UITabBarController, public MCYRootController {
 public:
  static constexpr char kClassName[] = "CYiPhoneController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYiPhoneController, UITabBarController, MCYRootController>(this, name);
  }

  static constexpr int32_t kGroupComputers = 0;
  static constexpr int32_t kGroupNearby = 1;

  static ZSmartPtr<CYiPhoneController> create(CYDispatcher* dispatcher, CYServerListView* serverListView,
                                              MCYDispatcherScene* scene);
  ~CYiPhoneController() override;

  CYDispatcher* dispatcher() const override { return m_dispatcher.get(); }
  CYServerListView* serverListView() const override { return m_serverListView.get(); }
  CYConnector* connector() const override { return m_connector.get(); }

  UINavigationController* storedNavigation() const { return m_navStored.get(); }
  // Exactly one is set: the groups screen when organised by groups, else the
  // list of All Computers.
  CYGroupViewController* groupStored() const { return m_groupStored.get(); }
  CYListViewController* singleStored() const { return m_singleStored.get(); }
  CYListViewController* nearby() const { return m_nearbyController.get(); }
  CYSpotlightIndexer* spotlight() const { return m_spotlight.get(); }

  // Presents the View options of the Computers (0) or Nearby (1) tab.
  void editScanners(int32_t group);
  void settingsStoredClicked(UIBarButtonItem* sender);
  void editScannersClicked(UIBarButtonItem* sender);
  void editScannersDone(UIBarButtonItem* sender);

  void serverListViewDidUpdateView(CYNetScannerView* view);
  void serverListViewDidUpdateScannerList();
  void appSettingOrganizeByGroupsNotification();

 private:
  CYiPhoneController(CYDispatcher* dispatcher, CYServerListView* serverListView, MCYDispatcherScene* scene);
  void buildTabs();
  void bindListeners();
  ZSmartPtr<UIViewController> createStored();
  ZSmartPtr<UINavigationController> storedController();
  ZSmartPtr<UINavigationController> nearbyController();
  ZSmartPtr<UIViewController> qcController();
  ZSmartPtr<UIBarButtonItem> viewButton(void (CYiPhoneController::*action)(UIBarButtonItem*), const char* name);
  bool storedMatchesOption() const;

  const ZSmartPtr<CYDispatcher> m_dispatcher;
  const ZSmartPtr<CYServerListView> m_serverListView;
  const ZSmartPtr<CYConnector> m_connector;
  ZSmartPtr<UINavigationController> m_navStored;
  ZSmartPtr<CYGroupViewController> m_groupStored;
  ZSmartPtr<CYListViewController> m_singleStored;
  ZSmartPtr<CYListViewController> m_nearbyController;
  std::vector<ZSmartPtr<UIViewController>> m_controllers;
  ZSmartPtr<CYSpotlightIndexer> m_spotlight;
};
