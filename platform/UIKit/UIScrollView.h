#pragma once
// A view whose bounds show a part of a larger content: the bounds' origin is
// the content offset. It keeps the toolkit's rules:
//  - the offset moves freely while the user drags; beyond the content's
//    edges (the content size grown by the content inset) only when the view
//    bounces on that axis (bounces, and on an axis whose content fits only
//    with the always-bounce flag of that axis);
//  - letting go outside the edges springs back to the nearest edge, and with
//    paging on it settles on the nearest page (a page is the bounds' width
//    or height); both are scrolls the user is no longer dragging;
//  - a change of offset tells the delegate (did-scroll) and asks for layout;
//    an animated change takes kUIScrollAnimationDuration on the main loop's
//    clock, tells did-scroll at every step and did-end-scrolling-animation
//    at its end; a new change of offset ends the animation under way.
//
// The host delivers the user's drag as a pan: its beginning, the pan's whole
// translation so far at each move, and its end. Main thread only.

#include "platform/UIKit/UIDrawsContent.h"
#include "platform/UIKit/UIView.h"

class UIScrollView;
class ZTimer;

inline constexpr double kUIScrollAnimationDuration = 0.3;

class MUIScrollViewDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUIScrollViewDelegate";
  using InterfaceParent = MObject;

  virtual void scrollViewDidScroll(UIScrollView*) {}
  virtual void scrollViewDidEndDragging(UIScrollView*, bool /*willDecelerate*/) {}
  virtual void scrollViewDidEndScrollingAnimation(UIScrollView*) {}
};

class UIScrollView : public UIView {
 public:
  static constexpr char kClassName[] = "UIScrollView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIScrollView, UIView>(this, name); }

  static ZSmartPtr<UIScrollView> create(const ZRect& frame = {});

  ZPoint contentOffset() const { return {bounds().x, bounds().y}; }
  void setContentOffset(ZPoint offset) { setContentOffset(offset, false); }
  void setContentOffset(ZPoint offset, bool animated);
  ZSize contentSize() const { return m_contentSize; }
  void setContentSize(ZSize size) { m_contentSize = size; }
  UIEdgeInsets contentInset() const { return m_contentInset; }
  void setContentInset(UIEdgeInsets inset) { m_contentInset = inset; }

  bool isPagingEnabled() const { return m_pagingEnabled; }
  void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
  bool bounces() const { return m_bounces; }
  void setBounces(bool bounces) { m_bounces = bounces; }
  bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
  void setAlwaysBounceVertical(bool bounces) { m_alwaysBounceVertical = bounces; }
  bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
  void setAlwaysBounceHorizontal(bool bounces) { m_alwaysBounceHorizontal = bounces; }

  // Whether the user is dragging the content now.
  bool isDragging() const { return m_dragging; }
  // Whether a scroll the user no longer drags, or an animated one, is under
  // way.
  bool isScrollingByItself() const { return m_timer != nullptr; }

  ZSmartPtr<MUIScrollViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MUIScrollViewDelegate* delegate) { m_delegate = UIWeakPtr<MUIScrollViewDelegate>(delegate); }

  // The user's pan, as the host delivers it: a pan refused by a hidden or
  // non-interactive view does nothing. The translation is the finger's move
  // since the pan began; the content follows it.
  bool panBegan();
  void panMoved(ZPoint translation);
  void panEnded();

 protected:
  explicit UIScrollView(const ZRect& frame);
  ~UIScrollView() override;

 private:
  // The offsets the content may rest at, axis by axis.
  ZRect restingOffsets() const;
  ZPoint clampedDrag(ZPoint offset) const;
  ZPoint restingOffset(ZPoint offset) const;
  void moveTo(ZPoint offset);
  // Moves to the offset over the duration, telling did-scroll at each step;
  // ending the animation tells the delegate only for an animated offset.
  void animateTo(ZPoint offset, bool tellsEnd);
  void step();
  void stopAnimation();

  ZSize m_contentSize;
  UIEdgeInsets m_contentInset;
  UIWeakPtr<MUIScrollViewDelegate> m_delegate;
  bool m_pagingEnabled = false;
  bool m_bounces = true;
  bool m_alwaysBounceVertical = false;
  bool m_alwaysBounceHorizontal = false;
  bool m_dragging = false;
  ZPoint m_panStart;
  ZSmartPtr<ZTimer> m_timer;
  ZPoint m_animationFrom;
  ZPoint m_animationTo;
  double m_animationStart = 0;
  bool m_animationTellsEnd = false;
};
