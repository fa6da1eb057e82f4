#pragma once
// The computer browser's root screens as a scene holds them: the tablet's
// and the phone's, each over the scene's dispatcher and list model, with
// the connector that turns a tap on a computer into its connection. The
// screens drawn inside them belong to the browser; these roots are what the
// scene presents every modal screen and alert from.

#include "app/shell/CYConnector.h"
#include "app/serverlist/CYServerListView.h"
#include "app/shell/CYDispatcher.h"
#include "platform/UIKit/UIViewController.h"

class CYRootController : public UIViewController {
 public:
  static constexpr char kClassName[] = "CYRootController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYRootController, UIViewController>(this, name); }

  CYDispatcher* dispatcher() const { return m_dispatcher.get(); }
  CYServerListView* serverListView() const { return m_serverListView.get(); }
  CYConnector* connector() const { return m_connector.get(); }
  // A tap on a computer of the list.
  void tapComputer(CYCommonSettings* settings) { m_connector->serverScreenClicked(this, settings); }

 protected:
  CYRootController(CYDispatcher* dispatcher, CYServerListView* serverListView, MCYDispatcherScene* scene);

 private:
  const ZSmartPtr<CYDispatcher> m_dispatcher;
  const ZSmartPtr<CYServerListView> m_serverListView;
  const ZSmartPtr<CYConnector> m_connector;
};

class CYiPadController final : public CYRootController {
 public:
  static constexpr char kClassName[] = "CYiPadController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYiPadController, CYRootController>(this, name); }

  static ZSmartPtr<CYiPadController> create(CYDispatcher* dispatcher, CYServerListView* serverListView,
                                            MCYDispatcherScene* scene) {
    return ZSmartPtr<CYiPadController>(new CYiPadController(dispatcher, serverListView, scene));
  }

 private:
  using CYRootController::CYRootController;
};

class CYiPhoneController final : public CYRootController {
 public:
  static constexpr char kClassName[] = "CYiPhoneController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYiPhoneController, CYRootController>(this, name); }

  static ZSmartPtr<CYiPhoneController> create(CYDispatcher* dispatcher, CYServerListView* serverListView,
                                              MCYDispatcherScene* scene) {
    return ZSmartPtr<CYiPhoneController>(new CYiPhoneController(dispatcher, serverListView, scene));
  }

 private:
  using CYRootController::CYRootController;
};
