#include "app/viewer/CYScrollGestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/UIKit/UIView.h"

ZSmartPtr<CYScrollGestureRecognizer> CYScrollGestureRecognizer::create(UITargetAction action) {
  return ZSmartPtr<CYScrollGestureRecognizer>(new CYScrollGestureRecognizer(std::move(action)));
}

void CYScrollGestureRecognizer::reset() { m_touches.clear(); }

ZPoint CYScrollGestureRecognizer::toView(const ZPoint& point, const UIView* view) const {
  const UIView* own = this->view();
  if (!own || view == own) return point;
  const ZPoint window = own->convertPointToWindow(point);
  return view ? view->convertPointFromWindow(window) : window;
}

ZPoint CYScrollGestureRecognizer::locationInView(const UIView* view) const { return toView(m_centroid, view); }

ZPoint CYScrollGestureRecognizer::distanceInView(const UIView* view) const {
  // A travel converts as the difference of its two ends.
  const ZPoint from = toView(m_initialCentroid, view);
  const ZPoint to = toView(m_centroid, view);
  return {to.x - from.x, to.y - from.y};
}

double CYScrollGestureRecognizer::distancePoints(const ZPoint& a, const ZPoint& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

double CYScrollGestureRecognizer::distance() const {
  if (m_touches.size() < 2) return 0;
  return distancePoints(m_touches[0]->locationInView(view()), m_touches[1]->locationInView(view()));
}

ZPoint CYScrollGestureRecognizer::centroid() const {
  if (m_touches.size() < 2) return m_centroid;
  const ZPoint a = m_touches[0]->locationInView(view());
  const ZPoint b = m_touches[1]->locationInView(view());
  return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

void CYScrollGestureRecognizer::updateTouches(const UITouchSet& touches) {
  for (UITouch* touch : touches) {
    const auto known =
        std::find_if(m_touches.begin(), m_touches.end(), [&](const ZSmartPtr<UITouch>& t) { return t.get() == touch; });
    if (touch->phase() == kUITouchPhaseBegan && known == m_touches.end()) m_touches.emplace_back(touch);
    if (touch->isEnded() && known != m_touches.end()) m_touches.erase(known);
    m_lastTouchUpdate = std::max(m_lastTouchUpdate, touch->timestamp());
  }
}

void CYScrollGestureRecognizer::updateVelocity(const ZPoint& oldCentroid, const ZPoint& newCentroid, double seconds) {
  // Two samples at the same time give no velocity to speak of.
  if (seconds <= 0) return;
  m_velocity = {(newCentroid.x - oldCentroid.x) / seconds, (newCentroid.y - oldCentroid.y) / seconds};
}

void CYScrollGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
  UIGestureRecognizer::touchesBegan(touches, event);
  updateTouches(touches);
  if (m_touches.size() != 2) return;
  m_distance = distance();
  m_centroid = centroid();
}

void CYScrollGestureRecognizer::touchesMoved(const UITouchSet& touches, UIEvent* event) {
  UIGestureRecognizer::touchesMoved(touches, event);
  const double previousUpdate = m_lastTouchUpdate;
  updateTouches(touches);
  if (m_touches.size() != 2) return;
  const UIGestureRecognizerState s = state();
  if (s == kUIGestureRecognizerStateBegan || s == kUIGestureRecognizerStateChanged) {
    const ZPoint old = m_centroid;
    m_centroid = centroid();
    if (s == kUIGestureRecognizerStateBegan) m_initialCentroid = m_centroid;
    if (previousUpdate > 0) updateVelocity(old, m_centroid, m_lastTouchUpdate - previousUpdate);
    setState(kUIGestureRecognizerStateChanged);
  } else if (s == kUIGestureRecognizerStatePossible) {
    if (std::abs(distance() - m_distance) >= m_distanceDelta) {
      setState(kUIGestureRecognizerStateFailed);
    } else if (distancePoints(centroid(), m_centroid) > m_centroidDelta) {
      setState(kUIGestureRecognizerStateBegan);
    }
  }
}

void CYScrollGestureRecognizer::touchesEnded(const UITouchSet& touches, UIEvent* event) {
  UIGestureRecognizer::touchesEnded(touches, event);
  updateTouches(touches);
  const UIGestureRecognizerState s = state();
  setState(s == kUIGestureRecognizerStateBegan || s == kUIGestureRecognizerStateChanged
               ? kUIGestureRecognizerStateEnded
               : kUIGestureRecognizerStateFailed);
}

void CYScrollGestureRecognizer::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
  UIGestureRecognizer::touchesCancelled(touches, event);
  updateTouches(touches);
  // A scroll under way can no longer fail; it is cancelled.
  const UIGestureRecognizerState s = state();
  setState(s == kUIGestureRecognizerStateBegan || s == kUIGestureRecognizerStateChanged
               ? kUIGestureRecognizerStateCancelled
               : kUIGestureRecognizerStateFailed);
}
