#pragma once
// Screens side by side behind the tabs of a bar at the bottom: the selected
// one fills the rest of the view and appears and disappears with the tab
// bar controller; selecting another tab makes the old one disappear and
// the new one appear at once. Setting the controllers again keeps those
// that stay (with their state) and the selection when it is still there.

#include <cstdint>
#include <vector>

#include "platform/UIKit/UIViewController.h"

class UITabBarController : public UIViewController {
 public:
  static constexpr char kClassName[] = "UITabBarController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UITabBarController, UIViewController>(this, name); }

  static constexpr double kTabBarHeight = 49;

  static ZSmartPtr<UITabBarController> create() { return ZSmartPtr<UITabBarController>(new UITabBarController); }
  ~UITabBarController() override;

  const std::vector<ZSmartPtr<UIViewController>>& viewControllers() const { return m_controllers; }
  // A controller already shown in another container is left out (logged).
  void setViewControllers(std::vector<ZSmartPtr<UIViewController>> controllers);
  // -1 without controllers.
  int64_t selectedIndex() const { return m_controllers.empty() ? -1 : m_selected; }
  // An index out of range changes nothing.
  void setSelectedIndex(int64_t index);
  UIViewController* selectedViewController() const {
    return m_controllers.empty() ? nullptr : m_controllers[static_cast<size_t>(m_selected)].get();
  }

  void viewDidLoad() override;

 protected:
  UITabBarController() = default;
  std::vector<UIViewController*> appearanceChildren() const override;

 private:
  bool isShown() const;
  void showSelectedView();
  // Moves the appearance from the old selection to the new one.
  void switchFrom(UIViewController* old);

  std::vector<ZSmartPtr<UIViewController>> m_controllers;
  int64_t m_selected = 0;
};
