#pragma once
// The phone's root screen of a scene, over the scene's dispatcher and list
// model, with the scene's connector.

#include "app/browser/MCYRootController.h"
#include "platform/UIKit/UIViewController.h"

class CYiPhoneController final : public UIViewController, public MCYRootController {
 public:
  static constexpr char kClassName[] = "CYiPhoneController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYiPhoneController, UIViewController, MCYRootController>(this, name);
  }

  static ZSmartPtr<CYiPhoneController> create(CYDispatcher* dispatcher, CYServerListView* serverListView,
                                              MCYDispatcherScene* scene);

  CYDispatcher* dispatcher() const override { return m_dispatcher.get(); }
  CYServerListView* serverListView() const override { return m_serverListView.get(); }
  CYConnector* connector() const override { return m_connector.get(); }

 private:
  CYiPhoneController(CYDispatcher* dispatcher, CYServerListView* serverListView, MCYDispatcherScene* scene);

  const ZSmartPtr<CYDispatcher> m_dispatcher;
  const ZSmartPtr<CYServerListView> m_serverListView;
  const ZSmartPtr<CYConnector> m_connector;
};
