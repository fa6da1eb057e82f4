#include "platform/UIKit/UIScrollView.h"

#include <algorithm>
#include <cmath>

#include "foundation/ZClock.h"
#include "foundation/ZRunLoop.h"
#include "platform/UIKit/UITimer.h"

namespace {

// The frame rate at which a scroll the user no longer drags moves.
constexpr double kStepInterval = 1.0 / 60;

double now() { return ZRunLoop::mainLoop()->clock()->now(); }

// Fast at first, slow at the end, as a scroll comes to rest.
double easeOut(double progress) { return 1 - (1 - progress) * (1 - progress); }

}  // namespace

ZSmartPtr<UIScrollView> UIScrollView::create(const ZRect& frame) {
  return ZSmartPtr<UIScrollView>(new UIScrollView(frame));
}

UIScrollView::UIScrollView(const ZRect& frame) : UIView(frame) {}

UIScrollView::~UIScrollView() {
  if (m_timer) m_timer->invalidate();
}

void UIScrollView::setContentOffset(ZPoint offset, bool animated) {
  stopAnimation();
  if (animated) {
    animateTo(offset, true);
    return;
  }
  moveTo(offset);
}

ZRect UIScrollView::restingOffsets() const {
  const ZRect b = bounds();
  const double minX = -m_contentInset.left;
  const double minY = -m_contentInset.top;
  const double maxX = std::max(minX, m_contentSize.width + m_contentInset.right - b.width);
  const double maxY = std::max(minY, m_contentSize.height + m_contentInset.bottom - b.height);
  return {minX, minY, maxX - minX, maxY - minY};
}

ZPoint UIScrollView::clampedDrag(ZPoint offset) const {
  const ZRect rest = restingOffsets();
  const ZRect b = bounds();
  const bool bouncesX = m_bounces && (m_alwaysBounceHorizontal ||
                                      m_contentSize.width + m_contentInset.left + m_contentInset.right > b.width);
  const bool bouncesY = m_bounces && (m_alwaysBounceVertical ||
                                      m_contentSize.height + m_contentInset.top + m_contentInset.bottom > b.height);
  if (!bouncesX) offset.x = std::clamp(offset.x, rest.x, rest.x + rest.width);
  if (!bouncesY) offset.y = std::clamp(offset.y, rest.y, rest.y + rest.height);
  return offset;
}

ZPoint UIScrollView::restingOffset(ZPoint offset) const {
  const ZRect b = bounds();
  if (m_pagingEnabled) {
    if (b.width > 0) offset.x = std::round(offset.x / b.width) * b.width;
    if (b.height > 0) offset.y = std::round(offset.y / b.height) * b.height;
  }
  const ZRect rest = restingOffsets();
  return {std::clamp(offset.x, rest.x, rest.x + rest.width), std::clamp(offset.y, rest.y, rest.y + rest.height)};
}

void UIScrollView::moveTo(ZPoint offset) {
  const ZRect b = bounds();
  if (offset.x == b.x && offset.y == b.y) return;
  const ZSmartPtr<UIScrollView> held(this);
  setBounds({offset.x, offset.y, b.width, b.height});
  setNeedsLayout();
  if (ZSmartPtr<MUIScrollViewDelegate> delegate = m_delegate.lock()) delegate->scrollViewDidScroll(this);
}

bool UIScrollView::panBegan() {
  if (isHidden() || !isUserInteractionEnabled() || m_dragging) return false;
  // A finger on a moving content stops it where it is.
  stopAnimation();
  m_dragging = true;
  m_panStart = contentOffset();
  return true;
}

void UIScrollView::panMoved(ZPoint translation) {
  if (!m_dragging) return;
  moveTo(clampedDrag({m_panStart.x - translation.x, m_panStart.y - translation.y}));
}

void UIScrollView::panEnded() {
  if (!m_dragging) return;
  const ZSmartPtr<UIScrollView> held(this);
  m_dragging = false;
  const ZPoint offset = contentOffset();
  const ZPoint rest = restingOffset(offset);
  const bool moves = rest.x != offset.x || rest.y != offset.y;
  if (ZSmartPtr<MUIScrollViewDelegate> delegate = m_delegate.lock()) delegate->scrollViewDidEndDragging(this, moves);
  if (moves && !m_dragging && !m_timer) animateTo(rest, false);
}

void UIScrollView::animateTo(ZPoint offset, bool tellsEnd) {
  m_animationFrom = contentOffset();
  m_animationTo = offset;
  m_animationStart = now();
  m_animationTellsEnd = tellsEnd;
  m_timer = uiScheduledTimer(this, kStepInterval, true, [](UIScrollView* view, ZTimer*) { view->step(); });
}

void UIScrollView::step() {
  const ZSmartPtr<UIScrollView> held(this);
  const double progress = std::clamp((now() - m_animationStart) / kUIScrollAnimationDuration, 0.0, 1.0);
  if (progress >= 1) {
    const bool tellsEnd = m_animationTellsEnd;
    stopAnimation();
    moveTo(m_animationTo);
    ZSmartPtr<MUIScrollViewDelegate> delegate = m_delegate.lock();
    if (tellsEnd && delegate) delegate->scrollViewDidEndScrollingAnimation(this);
    return;
  }
  const double t = easeOut(progress);
  moveTo({m_animationFrom.x + (m_animationTo.x - m_animationFrom.x) * t,
          m_animationFrom.y + (m_animationTo.y - m_animationFrom.y) * t});
}

void UIScrollView::stopAnimation() {
  if (!m_timer) return;
  m_timer->invalidate();
  m_timer = nullptr;
}
