#pragma once
// A screen: a view tree loaded on first use, its title and navigation item,
// and the modal presentations it makes. It keeps the toolkit's order of
// events:
//  - viewDidLoad once, when the view is first asked for;
//  - appear and disappear callbacks in pairs, will then did, a container
//    before the children it shows; a full-screen presentation makes its
//    presenter disappear and, when dismissed, appear again, while sheets and
//    alerts leave the presenter as it is;
//  - a presentation is made by the topmost container of the controller asked
//    (a navigation controller presents for its children); a controller shows
//    at most one presented controller; presenting another while one is
//    presented or a transition of the presenter is under way, from a
//    controller in no window, or a controller already on screen, fails: it
//    is logged and the completion is not run;
//  - the will callbacks come inside present and dismiss; the did callbacks
//    and the completion come on the main loop once the transition is over:
//    0.3 s on the loop's clock when animated, in a later turn at once when
//    not;
//  - dismissing a controller with presentations above it dismisses them all;
//    asked of a controller that presents nothing and is not presented, it
//    only runs its completion, in a later turn. A dismissal asked while a
//    transition of the same window is under way waits for it to end, so a
//    dismissal asked too early still happens and its completion still runs.

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/ZString.h"
#include "platform/UIKit/UINavigationItem.h"
#include "platform/UIKit/UITabBarItem.h"
#include "platform/UIKit/UIPopoverPresentationController.h"
#include "platform/UIKit/UIView.h"
#include "platform/UIKit/UIWindow.h"

class UINavigationController;

using UIModalPresentationStyle = int32_t;
inline constexpr UIModalPresentationStyle kUIModalPresentationAutomatic = -2;
inline constexpr UIModalPresentationStyle kUIModalPresentationFullScreen = 0;
inline constexpr UIModalPresentationStyle kUIModalPresentationPageSheet = 1;
inline constexpr UIModalPresentationStyle kUIModalPresentationFormSheet = 2;
inline constexpr UIModalPresentationStyle kUIModalPresentationCustom = 4;
inline constexpr UIModalPresentationStyle kUIModalPresentationOverFullScreen = 5;
// Beside its anchor on the pad (see UIPopoverPresentationController.h); the
// phone shows it over the whole screen.
inline constexpr UIModalPresentationStyle kUIModalPresentationPopover = 7;

using UIModalTransitionStyle = int32_t;
inline constexpr UIModalTransitionStyle kUIModalTransitionStyleCoverVertical = 0;
inline constexpr UIModalTransitionStyle kUIModalTransitionStyleFlipHorizontal = 1;
inline constexpr UIModalTransitionStyle kUIModalTransitionStyleCrossDissolve = 2;

// How long an animated transition takes on the main loop's clock.
inline constexpr double kUITransitionDuration = 0.3;

// Where a controller is between its appear and disappear callbacks.
enum class UIAppearance { disappeared, appearing, appeared, disappearing };

class UIViewController : public UIResponder {
 public:
  static constexpr char kClassName[] = "UIViewController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIViewController, UIResponder>(this, name); }

  using Completion = std::function<void()>;

  static ZSmartPtr<UIViewController> create();

  // The view, loaded (loadView, then viewDidLoad) on first use.
  UIView* view();
  UIView* viewIfLoaded() const { return m_view.get(); }
  bool isViewLoaded() const { return m_view != nullptr; }
  // Makes one: a plain view the size of the main screen. A subclass may set
  // its own with setView instead.
  virtual void loadView();
  void setView(UIView* view);
  virtual void viewDidLoad() {}

  virtual void viewWillAppear(bool) {}
  virtual void viewDidAppear(bool) {}
  virtual void viewWillDisappear(bool) {}
  virtual void viewDidDisappear(bool) {}
  UIAppearance appearance() const { return m_appearance; }

  const ZString* title() const { return m_title.get(); }
  // Titles the navigation item too.
  void setTitle(const ZString* title);
  UINavigationItem* navigationItem();
  // What a tab bar controller shows as this controller's tab.
  UITabBarItem* tabBarItem();

  // The container holding this controller, or null.
  UIViewController* parentViewController() const { return m_parent; }

  // --- Children of a container of one's own, which places their views. A
  // child added while the container is on screen appears at once, and one
  // removed from it disappears; with the container, the children appear and
  // disappear. A controller that has a container already is refused (logged).
  void addChildViewController(UIViewController* child);
  void removeFromParentViewController();
  // Told by the container around adding and removing (null parent).
  virtual void willMoveToParentViewController(UIViewController*) {}
  virtual void didMoveToParentViewController(UIViewController*) {}
  const std::vector<ZSmartPtr<UIViewController>>& childViewControllers() const { return m_children; }
  // The nearest navigation controller among the containers, or null.
  UINavigationController* navigationController() const;

  void presentViewController(UIViewController* controller, bool animated, Completion completion);
  void dismissViewControllerAnimated(bool animated, Completion completion);
  UIViewController* presentedViewController() const { return m_presented.get(); }
  ZSmartPtr<UIViewController> presentingViewController() const { return m_presenting.lock(); }
  bool isBeingPresented() const { return m_beingPresented; }
  bool isBeingDismissed() const { return m_beingDismissed; }

  UIModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
  void setModalPresentationStyle(UIModalPresentationStyle style) { m_presentationStyle = style; }
  // The size a popover of this controller asks for; zero: the toolkit's.
  ZSize preferredContentSize() const { return m_preferredContentSize; }
  void setPreferredContentSize(ZSize size) { m_preferredContentSize = size; }
  // The anchor and delegate of a popover presentation, made on first use;
  // null unless the style is the popover's.
  UIPopoverPresentationController* popoverPresentationController();
  UIModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
  void setModalTransitionStyle(UIModalTransitionStyle style) { m_transitionStyle = style; }
  // Whether the user may not swipe the presentation away.
  bool isModalInPresentation() const { return m_modalInPresentation; }
  void setModalInPresentation(bool modal) { m_modalInPresentation = modal; }
  bool hidesBottomBarWhenPushed() const { return m_hidesBottomBarWhenPushed; }
  void setHidesBottomBarWhenPushed(bool hides) { m_hidesBottomBarWhenPushed = hides; }

  // A presented controller's next responder is its presenter; otherwise its
  // view's superview, then its container.
  ZSmartPtr<UIResponder> nextResponder() const override;
  UIWindow* responderWindow() const override { return m_view ? m_view->window() : nullptr; }

  // The window the controller is shown in as a root or a presentation, or
  // null.
  UIWindow* presentationWindow() const;

  // Appear and disappear steps: begin gives the will callback, end the did
  // one; each goes on to the children the controller shows. Repeated steps
  // in the same direction do nothing.
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();

 protected:
  UIViewController() = default;
  ~UIViewController() override;

  // The children that appear and disappear with this controller: those
  // added as children.
  virtual std::vector<UIViewController*> appearanceChildren() const;
  // Containers set themselves as their children's parent (null: none).
  void setParentViewController(UIViewController* parent) { m_parent = parent; }

 private:
  friend class UIWindow;
  friend class UINavigationController;
  friend class UITabBarController;
  friend class UISplitViewController;

  // The style a presentation of this controller takes: automatic is a page
  // sheet; with the phone idiom, every sheet covers the screen.
  UIModalPresentationStyle resolvedPresentationStyle() const;
  ZRect presentedFrame(const UIWindow* window) const;
  UIViewController* topContainer();
  void performDismiss(bool animated, Completion completion);
  void setRootOfWindow(UIWindow* window) { m_rootOfWindow = UIWeakPtr<UIWindow>(window); }

  ZSmartPtr<UIView> m_view;
  std::vector<ZSmartPtr<UIViewController>> m_children;
  ZSmartPtr<UIPopoverPresentationController> m_popover;
  ZSize m_preferredContentSize;
  ZSmartPtr<const ZString> m_title;
  ZSmartPtr<UINavigationItem> m_navigationItem;
  ZSmartPtr<UITabBarItem> m_tabBarItem;
  UIViewController* m_parent = nullptr;
  ZSmartPtr<UIViewController> m_presented;
  UIWeakPtr<UIViewController> m_presenting;
  UIWeakPtr<UIWindow> m_rootOfWindow;
  UIAppearance m_appearance = UIAppearance::disappeared;
  bool m_appearanceAnimated = false;
  bool m_beingPresented = false;
  bool m_beingDismissed = false;
  bool m_modalInPresentation = false;
  bool m_hidesBottomBarWhenPushed = false;
  UIModalPresentationStyle m_presentationStyle = kUIModalPresentationAutomatic;
  UIModalTransitionStyle m_transitionStyle = kUIModalTransitionStyleCoverVertical;
};
