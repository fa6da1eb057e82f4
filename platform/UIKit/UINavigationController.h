#pragma once
// A stack of controllers, the top one shown with its navigation item in the
// bar. Pushing and popping while the navigation controller is on screen make
// the old top disappear and the new one appear, the did callbacks once the
// transition is over (0.3 s when animated); off screen, the stack only
// changes and the top appears with the navigation controller. A push or pop
// asked while one is running finishes the running one first.

#include <functional>
#include <vector>

#include "platform/UIKit/UINavigationBar.h"
#include "platform/UIKit/UIViewController.h"

class UINavigationController : public UIViewController {
 public:
  static constexpr char kClassName[] = "UINavigationController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UINavigationController, UIViewController>(this, name); }

  static ZSmartPtr<UINavigationController> createWithRootViewController(UIViewController* root);
  ~UINavigationController() override;

  // A controller already in a container or on screen, or a navigation
  // controller, is refused (logged); the primary of a split view takes a
  // navigation controller, the secondary it collapses or a pane pushed as
  // the secondary's stand-in.
  void pushViewController(UIViewController* controller, bool animated);
  // The popped controller; null when only the root is left.
  ZSmartPtr<UIViewController> popViewControllerAnimated(bool animated);
  // The popped controllers, bottom first.
  std::vector<ZSmartPtr<UIViewController>> popToRootViewControllerAnimated(bool animated);

  const std::vector<ZSmartPtr<UIViewController>>& viewControllers() const { return m_stack; }
  UIViewController* topViewController() const { return m_stack.empty() ? nullptr : m_stack.back().get(); }

  void viewDidLoad() override;
  // Over the top of the view once it is loaded; null before.
  UINavigationBar* navigationBar() const { return m_bar.get(); }

 protected:
  UINavigationController() = default;
  std::vector<UIViewController*> appearanceChildren() const override;

 private:
  friend class UISplitViewController;

  bool isShown() const;
  void showChildView(UIViewController* child);
  // Moves from the old top to the new one, which is already on the stack;
  // the popped controllers leave their container at the end.
  void transition(const ZSmartPtr<UIViewController>& from, bool animated,
                  std::vector<ZSmartPtr<UIViewController>> popped);
  void finishTransition();

  void showBar();

  std::vector<ZSmartPtr<UIViewController>> m_stack;
  ZSmartPtr<UINavigationBar> m_bar;
  std::function<void()> m_finish;
  uint64_t m_transitionId = 0;
};
