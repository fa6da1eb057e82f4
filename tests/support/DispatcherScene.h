#pragma once
// A scene as the dispatcher and the connector see it: the controller their
// alerts and screens are presented from (a plain one until set).

#include "app/shell/CYDispatcher.h"

class TestScene final : public UIObject, public MCYDispatcherScene {
 public:
  static constexpr char kClassName[] = "TestScene";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<TestScene, UIObject, MCYDispatcherScene>(this, name); }

  ZSmartPtr<UIViewController> mainController() override { return m_root; }
  void setMainController(UIViewController* root) { m_root.reset(root); }

 private:
  ZSmartPtr<UIViewController> m_root = UIViewController::create();
};
