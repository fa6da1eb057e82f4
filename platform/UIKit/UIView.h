#pragma once
// A rectangle of the screen with its subviews: the retained tree that screens
// are built of. It keeps the platform toolkit's rules:
//  - the frame is in the superview's coordinates, the bounds in the view's
//    own; the centre is the frame's middle. Changing the bounds' size keeps
//    the centre;
//  - a view has at most one superview, which holds it; it holds its superview
//    only weakly (the superview clears the link when it lets go or goes);
//  - a later subview lies above an earlier one;
//  - when a view's size changes, subviews with an autoresizing mask follow
//    it (each flexible part of an axis takes a share of the change in
//    proportion to its size, equal shares when all are 0), and the view and
//    its superview need layout;
//  - layoutSubviews runs from layoutIfNeeded, or, for a view in a window, in
//    the window's layout pass in the main loop's next turn, parents before
//    their subviews;
//  - a frame set between beginAnimations and commitAnimations takes its new
//    value at once, while what is drawn (the presentation frame) moves to it
//    from where it was drawn over the block's duration on the main loop's
//    clock;
//  - moving into or out of a window tells the moved view and every view under
//    it (didMoveToWindow, parents first), then the moved view its new
//    superview (didMoveToSuperview). A first responder that leaves its window
//    resigns.
//
// Views live on the main thread.

#include <cstdint>
#include <vector>

#include "foundation/ZGeometry.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIDrawsContent.h"
#include "platform/UIKit/UIResponder.h"

class CALayer;
class UIGestureRecognizer;
class UIPointerInteraction;

using UIViewAutoresizing = uint32_t;
inline constexpr UIViewAutoresizing kUIViewAutoresizingNone = 0;
inline constexpr UIViewAutoresizing kUIViewAutoresizingFlexibleLeftMargin = 1 << 0;
inline constexpr UIViewAutoresizing kUIViewAutoresizingFlexibleWidth = 1 << 1;
inline constexpr UIViewAutoresizing kUIViewAutoresizingFlexibleRightMargin = 1 << 2;
inline constexpr UIViewAutoresizing kUIViewAutoresizingFlexibleTopMargin = 1 << 3;
inline constexpr UIViewAutoresizing kUIViewAutoresizingFlexibleHeight = 1 << 4;
inline constexpr UIViewAutoresizing kUIViewAutoresizingFlexibleBottomMargin = 1 << 5;

class UIView : public UIResponder {
 public:
  static constexpr char kClassName[] = "UIView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIView, UIResponder>(this, name); }

  static ZSmartPtr<UIView> create(const ZRect& frame = {});

  // Geometry.
  ZRect frame() const { return m_frame; }
  virtual void setFrame(const ZRect& frame);
  // The frame drawn now: on its way to the frame while an animation runs.
  ZRect presentationFrame() const;
  bool isAnimating() const;

  // Animation blocks, which nest; the name only labels the block, and the
  // duration is 0.2 s until set (that of the innermost block).
  static void beginAnimations(const char* name);
  static void setAnimationDuration(double seconds);
  static void commitAnimations();
  ZRect bounds() const { return {m_boundsOrigin.x, m_boundsOrigin.y, m_frame.width, m_frame.height}; }
  void setBounds(const ZRect& bounds);
  ZPoint center() const { return {m_frame.x + m_frame.width / 2, m_frame.y + m_frame.height / 2}; }
  void setCenter(const ZPoint& center);

  // The tree.
  UIView* superview() const { return m_superview; }
  const std::vector<ZSmartPtr<UIView>>& subviews() const { return m_subviews; }
  // The window at the root of this view's tree, or null.
  UIWindow* window() const;
  // Adds the view on top (taking it from its old superview); for a subview
  // already here, brings it to the front. A view never becomes a subview of
  // itself or of a view under it: that is logged and ignored.
  virtual void addSubview(UIView* view);
  // Inserts at that index among the subviews (clamped to their count).
  void insertSubview(UIView* view, int64_t index);
  void insertSubviewBelow(UIView* view, UIView* sibling);
  void insertSubviewAbove(UIView* view, UIView* sibling);
  void removeFromSuperview();
  void bringSubviewToFront(UIView* view);
  bool isDescendantOfView(const UIView* view) const;
  // This view or the first one under it with the tag, depth first.
  UIView* viewWithTag(int64_t tag);

  // Resizing and layout.
  UIViewAutoresizing autoresizingMask() const { return m_autoresizingMask; }
  void setAutoresizingMask(UIViewAutoresizing mask) { m_autoresizingMask = mask; }
  bool autoresizesSubviews() const { return m_autoresizesSubviews; }
  void setAutoresizesSubviews(bool autoresizes) { m_autoresizesSubviews = autoresizes; }
  virtual void layoutSubviews() {}
  void setNeedsLayout();
  bool needsLayout() const { return m_needsLayout; }
  // Lays out this view, if it needs it, then every view under it that does.
  void layoutIfNeeded();
  // The size the view would like within that size: by default its own.
  virtual ZSize sizeThatFits(const ZSize& size) const;
  virtual void sizeToFit();

  // How far the screen's safe-area insets (UISafeArea.h) reach into the view
  // from each of its edges, where the view lies in a window; zero outside
  // one.
  UIEdgeInsets safeAreaInsets() const;

  // Appearance and interaction.
  bool isHidden() const { return m_hidden; }
  void setHidden(bool hidden) { m_hidden = hidden; }
  double alpha() const { return m_alpha; }
  void setAlpha(double alpha) { m_alpha = alpha; }
  int64_t tag() const { return m_tag; }
  void setTag(int64_t tag) { m_tag = tag; }
  bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
  void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
  // Null: clear.
  UIColor* backgroundColor() const { return m_backgroundColor.get(); }
  void setBackgroundColor(UIColor* color) { m_backgroundColor.reset(color); }

  // Touch input. The deepest visible, interactive view under a window point
  // takes the touch; a view that takes no more than one touch at a time
  // (the default) is given only the first of several.
  // A point in this view's bounds, to the deepest view under it that takes
  // touches; null when none does.
  virtual UIView* hitTest(const ZPoint& point);
  bool pointInside(ZPoint point) const;
  bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
  void setMultipleTouchEnabled(bool enabled) { m_multipleTouchEnabled = enabled; }
  // A window point in this view's coordinates, and back.
  ZPoint convertPointFromWindow(const ZPoint& point) const;
  ZPoint convertPointToWindow(const ZPoint& point) const;
  // The recognizers watching touches on this view and under it, in the order
  // added; the view holds them.
  const std::vector<ZSmartPtr<UIGestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers; }
  void addGestureRecognizer(UIGestureRecognizer* recognizer);
  void removeGestureRecognizer(UIGestureRecognizer* recognizer);
  // The pointer interactions of the view; the view holds them.
  const std::vector<ZSmartPtr<UIPointerInteraction>>& pointerInteractions() const { return m_pointerInteractions; }
  void addInteraction(UIPointerInteraction* interaction);
  void removeInteraction(UIPointerInteraction* interaction);
  // Pixels per point of what the view draws: the screen's scale unless set.
  double contentScaleFactor() const;
  void setContentScaleFactor(double scale) { m_contentScaleFactor = scale; }

  // Layers of the view's own, drawn above its subviews in the order added.
  void addSublayer(CALayer* layer);
  const std::vector<ZSmartPtr<CALayer>>& sublayers() const { return m_sublayers; }

  // Moves in the tree, for subclasses to follow.
  virtual void didMoveToSuperview() {}
  virtual void didMoveToWindow() {}

  // The view's controller comes before its superview in the responder chain.
  ZSmartPtr<UIResponder> nextResponder() const override;
  UIWindow* responderWindow() const override { return window(); }
  // Set by the controller that owns this view as its root view.
  void setOwningController(UIResponder* controller) { m_controller = UIWeakPtr<UIResponder>(controller); }
  ZSmartPtr<UIResponder> owningController() const { return m_controller.lock(); }

 protected:
  explicit UIView(const ZRect& frame);
  ~UIView() override;

 private:
  void attach(UIView* view, int64_t index);
  void detachFromSuperview();
  void resizeSubviews(const ZSize& oldSize);
  void boundsSizeChanged(const ZSize& oldSize);
  void tellMovedToWindow(UIWindow* oldWindow);
  int64_t indexOfSubview(const UIView* view) const;
  // Recognizers and interactions outlive the view when something else holds
  // them; they lose their link to it.
  void detachInputObjects();

  ZRect m_frame;
  ZRect m_animationFrom;
  double m_animationStart = 0;
  double m_animationDuration = 0;
  ZPoint m_boundsOrigin;
  UIView* m_superview = nullptr;
  std::vector<ZSmartPtr<UIView>> m_subviews;
  std::vector<ZSmartPtr<CALayer>> m_sublayers;
  std::vector<ZSmartPtr<UIGestureRecognizer>> m_gestureRecognizers;
  std::vector<ZSmartPtr<UIPointerInteraction>> m_pointerInteractions;
  double m_contentScaleFactor = 0;
  UIWeakPtr<UIResponder> m_controller;
  ZSmartPtr<UIColor> m_backgroundColor;
  UIViewAutoresizing m_autoresizingMask = kUIViewAutoresizingNone;
  double m_alpha = 1;
  int64_t m_tag = 0;
  bool m_autoresizesSubviews = true;
  bool m_hidden = false;
  bool m_userInteractionEnabled = true;
  bool m_needsLayout = true;
  bool m_multipleTouchEnabled = false;
};
