#pragma once
// Two panes side by side: the primary controller in a column at the left and
// the secondary filling the rest. In a compact width the split view is
// collapsed: the primary alone fills it. Collapsing asks the delegate (held
// weakly) whether it has dealt with the secondary; if not, the secondary goes
// on top of the primary when that is a navigation controller, and out of
// sight otherwise. Expanding asks the delegate for the secondary to show (by
// default the one collapsed away); that controller leaves the primary's
// navigation stack, with whatever was pushed above it, and is shown again
// beside it. The host tells the split view of a change of width class with
// setCollapsed, as a turn of the device or a window resize does.

#include <vector>

#include "platform/UIKit/UIDelegate.h"
#include "platform/UIKit/UINavigationController.h"
#include "platform/UIKit/UIViewController.h"

class UISplitViewController;

class MUISplitViewControllerDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUISplitViewControllerDelegate";
  using InterfaceParent = MObject;

  // True when the delegate has dealt with the secondary itself; false lets
  // the split view collapse as usual.
  virtual bool collapseSecondaryViewControllerOntoPrimaryViewController(UISplitViewController*, UIViewController*,
                                                                        UIViewController*) {
    return false;
  }
  // The controller to show as the secondary; null: the split view's choice.
  virtual ZSmartPtr<UIViewController> separateSecondaryViewControllerFromPrimaryViewController(UISplitViewController*,
                                                                                               UIViewController*) {
    return nullptr;
  }
};

enum class UISplitViewControllerDisplayMode : int32_t { kAutomatic = 0, kPrimaryHidden = 1, kAllVisible = 2 };

class UISplitViewController : public UIViewController {
 public:
  static constexpr char kClassName[] = "UISplitViewController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UISplitViewController, UIViewController>(this, name); }

  static constexpr double kPrimaryColumnWidth = 320;

  static ZSmartPtr<UISplitViewController> create();
  ~UISplitViewController() override;

  // The primary and the secondary (either may be missing); a controller
  // already in another container is refused (logged). Collapsed, the
  // secondary is collapsed away at once.
  void setViewControllers(const std::vector<ZSmartPtr<UIViewController>>& controllers);
  // The primary and the secondary; collapsed, the primary alone.
  std::vector<UIViewController*> viewControllers() const;
  UIViewController* primaryViewController() const { return m_primary.get(); }

  ZSmartPtr<MUISplitViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MUISplitViewControllerDelegate* delegate) {
    m_delegate = UIWeakPtr<MUISplitViewControllerDelegate>(delegate);
  }
  UISplitViewControllerDisplayMode preferredDisplayMode() const { return m_preferredDisplayMode; }
  void setPreferredDisplayMode(UISplitViewControllerDisplayMode mode);
  // The mode in use: all visible expanded unless the primary is hidden by
  // preference; the primary hidden while collapsed.
  UISplitViewControllerDisplayMode displayMode() const;

  bool isCollapsed() const { return m_collapsed; }
  void setCollapsed(bool collapsed);

  void viewDidLoad() override;
  // Where each pane's view stands, in the split view's bounds.
  ZRect primaryFrame() const;
  ZRect secondaryFrame() const;

 protected:
  UISplitViewController() = default;
  std::vector<UIViewController*> appearanceChildren() const override;

 private:
  bool shown() const;
  void layoutPanes();
  // Adds the controller's view to this one and lets it appear with it.
  void attach(UIViewController* controller);
  void detach(UIViewController* controller);
  void collapse();
  void expand();
  // Takes the controller, and what was pushed above it, off the primary's
  // navigation stack at once.
  void takeOffPrimaryStack(UIViewController* controller);

  ZSmartPtr<UIViewController> m_primary;
  ZSmartPtr<UIViewController> m_secondary;
  UIWeakPtr<MUISplitViewControllerDelegate> m_delegate;
  UISplitViewControllerDisplayMode m_preferredDisplayMode = UISplitViewControllerDisplayMode::kAutomatic;
  bool m_collapsed = false;
};
