#include "platform/UIKit/UIGestureRecognizers.h"

#include <cmath>

#include "platform/UIKit/UIPerform.h"

namespace {
double distance(const ZPoint& a, const ZPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

constexpr char kTapIntervalSelector[] = "tapIntervalExpired";
constexpr char kPressSelector[] = "pressDurationPassed";
}  // namespace

// --- Taps.

ZSmartPtr<UITapGestureRecognizer> UITapGestureRecognizer::create(UITargetAction action) {
  return ZSmartPtr<UITapGestureRecognizer>(new UITapGestureRecognizer(std::move(action)));
}

void UITapGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
  uiCancelPreviousPerformRequests(this, kTapIntervalSelector);
  m_down += int64_t(touches.size());
  m_mostDown = std::max(m_mostDown, m_down);
  if (m_down > m_touchesRequired) {
    setState(kUIGestureRecognizerStateFailed);
    return;
  }
  for (UITouch* touch : touches) m_starts.push_back(touch->locationInView(nullptr));
}

void UITapGestureRecognizer::touchesMoved(const UITouchSet& touches, UIEvent* event) {
  for (UITouch* touch : touches) {
    const ZPoint p = touch->locationInView(nullptr);
    bool near = false;
    for (const ZPoint& start : m_starts) near = near || distance(p, start) <= kUIGestureAllowableMovement;
    if (!near) {
      setState(kUIGestureRecognizerStateFailed);
      return;
    }
  }
}

void UITapGestureRecognizer::touchesEnded(const UITouchSet& touches, UIEvent* event) {
  m_down -= int64_t(touches.size());
  if (m_down > 0) return;
  if (m_mostDown != m_touchesRequired) {
    setState(kUIGestureRecognizerStateFailed);
    return;
  }
  if (++m_taps >= m_tapsRequired) {
    setState(kUIGestureRecognizerStateEnded);
    return;
  }
  m_mostDown = 0;
  m_starts.clear();
  uiPerformAfterDelay(this, kTapIntervalSelector, kUITapMaximumInterval,
                      [](UITapGestureRecognizer* self) { self->intervalExpired(); });
}

void UITapGestureRecognizer::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
  setState(kUIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::intervalExpired() { setState(kUIGestureRecognizerStateFailed); }

void UITapGestureRecognizer::reset() {
  uiCancelPreviousPerformRequests(this, kTapIntervalSelector);
  m_taps = m_down = m_mostDown = 0;
  m_starts.clear();
}

// --- Long presses.

ZSmartPtr<UILongPressGestureRecognizer> UILongPressGestureRecognizer::create(UITargetAction action) {
  return ZSmartPtr<UILongPressGestureRecognizer>(new UILongPressGestureRecognizer(std::move(action)));
}

void UILongPressGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
  if (state() != kUIGestureRecognizerStatePossible) return;
  for (UITouch* touch : touches) m_starts.emplace_back(touch, touch->locationInView(nullptr));
  if (int64_t(m_starts.size()) > m_touchesRequired) {
    setState(kUIGestureRecognizerStateFailed);
    return;
  }
  if (int64_t(m_starts.size()) == m_touchesRequired && !m_waiting) {
    m_waiting = true;
    uiPerformAfterDelay(this, kPressSelector, m_minimumPressDuration,
                        [](UILongPressGestureRecognizer* self) { self->pressDurationPassed(); });
  }
}

void UILongPressGestureRecognizer::pressDurationPassed() {
  m_waiting = false;
  if (state() == kUIGestureRecognizerStatePossible && int64_t(m_starts.size()) == m_touchesRequired)
    setState(kUIGestureRecognizerStateBegan);
}

void UILongPressGestureRecognizer::touchesMoved(const UITouchSet& touches, UIEvent* event) {
  if (state() != kUIGestureRecognizerStatePossible) {
    setState(kUIGestureRecognizerStateChanged);
    return;
  }
  for (UITouch* touch : touches) {
    for (const auto& [t, start] : m_starts) {
      if (t == touch && distance(touch->locationInView(nullptr), start) > m_allowableMovement) {
        setState(kUIGestureRecognizerStateFailed);
        return;
      }
    }
  }
}

void UILongPressGestureRecognizer::touchesEnded(const UITouchSet& touches, UIEvent* event) {
  setState(state() == kUIGestureRecognizerStatePossible ? kUIGestureRecognizerStateFailed
                                                        : kUIGestureRecognizerStateEnded);
}

void UILongPressGestureRecognizer::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
  setState(state() == kUIGestureRecognizerStatePossible ? kUIGestureRecognizerStateFailed
                                                        : kUIGestureRecognizerStateCancelled);
}

void UILongPressGestureRecognizer::reset() {
  uiCancelPreviousPerformRequests(this, kPressSelector);
  m_waiting = false;
  m_starts.clear();
}

// --- Pinches.

ZSmartPtr<UIPinchGestureRecognizer> UIPinchGestureRecognizer::create(UITargetAction action) {
  return ZSmartPtr<UIPinchGestureRecognizer>(new UIPinchGestureRecognizer(std::move(action)));
}

double UIPinchGestureRecognizer::fingerDistance() const {
  return distance(locationOfTouch(0, nullptr), locationOfTouch(1, nullptr));
}

void UIPinchGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
  // Only the first two fingers pinch; once under way, none is added.
  // The touches that began are the last tracked ones: those beyond the
  // second go.
  for (auto touch = touches.rbegin(); touch != touches.rend(); ++touch)
    if (numberOfTouches() > 2 || state() != kUIGestureRecognizerStatePossible) ignoreTouch(*touch, event);
  if (numberOfTouches() == 2 && state() == kUIGestureRecognizerStatePossible) m_startDistance = fingerDistance();
}

void UIPinchGestureRecognizer::touchesMoved(const UITouchSet& touches, UIEvent* event) {
  if (numberOfTouches() != 2) {
    if (state() != kUIGestureRecognizerStatePossible) setState(kUIGestureRecognizerStateChanged);
    return;
  }
  const double d = fingerDistance();
  const double time = event->timestamp();
  if (state() == kUIGestureRecognizerStatePossible) {
    if (std::abs(d - m_startDistance) < kUIPinchHysteresis || m_startDistance <= 0) return;
    m_scale = d / m_startDistance;
    m_lastTime = time;
    setState(kUIGestureRecognizerStateBegan);
    return;
  }
  const double scale = m_startDistance > 0 ? d / m_startDistance : 1;
  m_velocity = time > m_lastTime ? (scale - m_scale) / (time - m_lastTime) : 0;
  m_scale = scale;
  m_lastTime = time;
  setState(kUIGestureRecognizerStateChanged);
}

void UIPinchGestureRecognizer::touchesEnded(const UITouchSet& touches, UIEvent* event) {
  if (state() == kUIGestureRecognizerStatePossible) {
    setState(kUIGestureRecognizerStateFailed);
    return;
  }
  const bool allLifted = int64_t(touches.size()) >= numberOfTouches();
  m_velocity = 0;
  setState(allLifted ? kUIGestureRecognizerStateEnded : kUIGestureRecognizerStateChanged);
}

void UIPinchGestureRecognizer::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
  setState(state() == kUIGestureRecognizerStatePossible ? kUIGestureRecognizerStateFailed
                                                        : kUIGestureRecognizerStateCancelled);
}

void UIPinchGestureRecognizer::reset() {
  m_startDistance = 0;
  m_scale = 1;
  m_velocity = 0;
  m_lastTime = -1;
}

// --- Hover.

ZSmartPtr<UIHoverGestureRecognizer> UIHoverGestureRecognizer::create(UITargetAction action) {
  return ZSmartPtr<UIHoverGestureRecognizer>(new UIHoverGestureRecognizer(std::move(action)));
}

void UIHoverGestureRecognizer::hoverMoved(const ZPoint& windowPoint, UIEventButtonMask buttonMask) {
  if (!isEnabled()) return;
  setLastLocation(windowPoint);
  setButtonMask(buttonMask);
  setState(state() == kUIGestureRecognizerStatePossible ? kUIGestureRecognizerStateBegan
                                                        : kUIGestureRecognizerStateChanged);
}

void UIHoverGestureRecognizer::hoverExited(const ZPoint& windowPoint) {
  if (state() != kUIGestureRecognizerStateBegan && state() != kUIGestureRecognizerStateChanged) return;
  setLastLocation(windowPoint);
  setState(kUIGestureRecognizerStateEnded);
}
