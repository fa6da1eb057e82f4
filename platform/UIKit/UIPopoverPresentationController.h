#pragma once
// Where a popover stands and who hears it go. A controller is presented as a
// popover by giving it the popover style before presenting it; on the pad it
// takes its preferred content size (320 × 400 without one) under its anchor,
// kept inside the window: under the anchor view's rectangle, or, for a bar
// item, at the window's right edge under the navigation bar. On the phone it
// covers the screen like any sheet. A tap outside the popover dismisses it
// and then tells the delegate (held weakly); a dismissal by code does not.

#include "foundation/ZGeometry.h"
#include "platform/UIKit/UIBarButtonItem.h"
#include "platform/UIKit/UIDelegate.h"
#include "platform/UIKit/UIView.h"

class UIPopoverPresentationController;
class UIViewController;
class UIWindow;

class MUIPopoverPresentationControllerDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUIPopoverPresentationControllerDelegate";
  using InterfaceParent = MObject;

  virtual void popoverPresentationControllerDidDismissPopover(UIPopoverPresentationController*) {}
};

class UIPopoverPresentationController final : public UIObject {
 public:
  static constexpr char kClassName[] = "UIPopoverPresentationController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIPopoverPresentationController, UIObject>(this, name); }

  static constexpr ZSize kDefaultSize{320, 400};
  // The height of the navigation bar a bar item's popover hangs under.
  static constexpr double kBarHeight = 64;
  static constexpr double kEdgeMargin = 8;

  // For the presented controller, held weakly.
  static ZSmartPtr<UIPopoverPresentationController> create(UIViewController* presented);

  UIBarButtonItem* barButtonItem() const { return m_barButtonItem.get(); }
  void setBarButtonItem(UIBarButtonItem* item) { m_barButtonItem.reset(item); }
  ZSmartPtr<UIView> sourceView() const { return m_sourceView.lock(); }
  void setSourceView(UIView* view) { m_sourceView = UIWeakPtr<UIView>(view); }
  // In the source view's coordinates; its bounds when empty.
  ZRect sourceRect() const { return m_sourceRect; }
  void setSourceRect(const ZRect& rect) { m_sourceRect = rect; }

  ZSmartPtr<MUIPopoverPresentationControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MUIPopoverPresentationControllerDelegate* delegate) {
    m_delegate = UIWeakPtr<MUIPopoverPresentationControllerDelegate>(delegate);
  }

  // Where the popover stands in the window.
  ZRect frameInWindow(const UIWindow* window) const;
  // A person's tap outside the popover: the presented controller goes,
  // animated, and the delegate is told once it has gone. False when the
  // popover is not fully on screen.
  bool dismissByTapOutside();

 private:
  explicit UIPopoverPresentationController(UIViewController* presented);

  UIWeakPtr<UIViewController> m_presented;
  ZSmartPtr<UIBarButtonItem> m_barButtonItem;
  UIWeakPtr<UIView> m_sourceView;
  ZRect m_sourceRect;
  UIWeakPtr<MUIPopoverPresentationControllerDelegate> m_delegate;
};
