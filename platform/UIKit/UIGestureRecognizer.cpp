#include "platform/UIKit/UIGestureRecognizer.h"

#include <algorithm>

#include "platform/UIKit/UIView.h"

namespace {
int s_deliveryDepth = 0;

bool contains(const std::vector<ZSmartPtr<UITouch>>& touches, const UITouch* touch) {
  return std::any_of(touches.begin(), touches.end(), [&](const ZSmartPtr<UITouch>& t) { return t.get() == touch; });
}

void removeTouch(std::vector<ZSmartPtr<UITouch>>& touches, const UITouch* touch) {
  std::erase_if(touches, [&](const ZSmartPtr<UITouch>& t) { return t.get() == touch; });
}
}  // namespace

UIGestureRecognizer::DeliveryScope::DeliveryScope() { ++s_deliveryDepth; }
UIGestureRecognizer::DeliveryScope::~DeliveryScope() { --s_deliveryDepth; }

bool UIGestureRecognizer::isDelivering() { return s_deliveryDepth > 0; }

UIGestureRecognizer::~UIGestureRecognizer() = default;

void UIGestureRecognizer::setState(UIGestureRecognizerState state) {
  const UIGestureRecognizerState from = m_state;
  bool allowed = false;
  if (from == kUIGestureRecognizerStatePossible) {
    allowed = state == kUIGestureRecognizerStateBegan || state == kUIGestureRecognizerStateEnded ||
              state == kUIGestureRecognizerStateFailed;
  } else if (from == kUIGestureRecognizerStateBegan || from == kUIGestureRecognizerStateChanged) {
    allowed = state == kUIGestureRecognizerStateChanged || state == kUIGestureRecognizerStateEnded ||
              state == kUIGestureRecognizerStateCancelled;
  }
  if (!allowed) return;
  if (from == kUIGestureRecognizerStatePossible && state != kUIGestureRecognizerStateFailed) {
    ZSmartPtr<MUIGestureRecognizerDelegate> delegate = m_delegate.lock();
    if (delegate && !delegate->gestureRecognizerShouldBegin(this)) state = kUIGestureRecognizerStateFailed;
  }
  m_state = state;
  if (state != kUIGestureRecognizerStateFailed) ++m_pendingActions;
  if (from == kUIGestureRecognizerStatePossible && state != kUIGestureRecognizerStateFailed) {
    excludeOthers();
    if (m_cancelsTouchesInView) cancelTouchesInView();
  }
  if (!isDelivering()) stateChangedOutsideEvent();
}

void UIGestureRecognizer::stateChangedOutsideEvent() {
  sendActions();
  if (!isDelivering() && isFinished()) resetNow();
}

void UIGestureRecognizer::sendActions() {
  // The actions may release the recognizer (a view taking its recognizers
  // away).
  ZSmartPtr<UIGestureRecognizer> self(this);
  for (; m_pendingActions > 0; --m_pendingActions) {
    const std::vector<UITargetAction> targets = m_targets;
    for (const UITargetAction& target : targets) target.send(this);
  }
}

void UIGestureRecognizer::excludeOthers() {
  std::vector<ZSmartPtr<UIGestureRecognizer>> others;
  for (const ZSmartPtr<UITouch>& touch : m_touches) {
    for (const ZSmartPtr<UIGestureRecognizer>& other : touch->gestureRecognizers()) {
      if (other.get() == this || std::find(others.begin(), others.end(), other) != others.end()) continue;
      others.push_back(other);
    }
  }
  for (const ZSmartPtr<UIGestureRecognizer>& other : others) {
    const UIGestureRecognizerState s = other->m_state;
    if (s != kUIGestureRecognizerStatePossible && s != kUIGestureRecognizerStateBegan &&
        s != kUIGestureRecognizerStateChanged)
      continue;
    ZSmartPtr<MUIGestureRecognizerDelegate> mine = m_delegate.lock();
    ZSmartPtr<MUIGestureRecognizerDelegate> theirs = other->m_delegate.lock();
    const bool together = (mine && mine->gestureRecognizerShouldRecognizeSimultaneously(this, other.get())) ||
                          (theirs && theirs->gestureRecognizerShouldRecognizeSimultaneously(other.get(), this));
    if (together) continue;
    other->setState(s == kUIGestureRecognizerStatePossible ? kUIGestureRecognizerStateFailed
                                                           : kUIGestureRecognizerStateCancelled);
  }
}

void UIGestureRecognizer::cancelTouchesInView() {
  UITouchSet cancelled;
  for (const ZSmartPtr<UITouch>& touch : m_touches)
    if (!touch->isCancelledForView() && !touch->isEnded() && touch->view()) cancelled.push_back(touch.get());
  if (cancelled.empty() || !m_lastEvent) return;
  const ZSmartPtr<UIEvent> event = m_lastEvent;
  std::vector<UITouchPhase> phases;
  for (UITouch* touch : cancelled) {
    touch->setCancelledForView();
    phases.push_back(touch->phase());
    touch->setPhase(kUITouchPhaseCancelled);
  }
  // Touches of several views go to each view apart.
  std::vector<ZSmartPtr<UIView>> views;
  for (UITouch* touch : cancelled)
    if (std::find(views.begin(), views.end(), touch->view()) == views.end()) views.emplace_back(touch->view());
  for (const ZSmartPtr<UIView>& view : views) {
    UITouchSet mine;
    for (UITouch* touch : cancelled)
      if (touch->view() == view.get()) mine.push_back(touch);
    view->touchesCancelled(mine, event.get());
  }
  for (size_t i = 0; i < cancelled.size(); ++i) cancelled[i]->setPhase(phases[i]);
}

void UIGestureRecognizer::setEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  if (enabled) return;
  if (m_state == kUIGestureRecognizerStateBegan || m_state == kUIGestureRecognizerStateChanged) {
    m_state = kUIGestureRecognizerStateCancelled;
    ++m_pendingActions;
    sendActions();
  }
  resetNow();
}

ZPoint UIGestureRecognizer::trackedCentroid() const {
  if (m_touches.empty()) return m_lastLocation;
  ZPoint sum{0, 0};
  for (const ZSmartPtr<UITouch>& touch : m_touches) {
    const ZPoint p = touch->locationInView(nullptr);
    sum.x += p.x;
    sum.y += p.y;
  }
  return {sum.x / double(m_touches.size()), sum.y / double(m_touches.size())};
}

ZPoint UIGestureRecognizer::locationInView(const UIView* view) const {
  const ZPoint p = trackedCentroid();
  return view ? view->convertPointFromWindow(p) : p;
}

ZPoint UIGestureRecognizer::locationOfTouch(int64_t index, const UIView* view) const {
  if (index < 0 || index >= numberOfTouches()) return locationInView(view);
  return m_touches[size_t(index)]->locationInView(view);
}

void UIGestureRecognizer::ignoreTouch(UITouch* touch, UIEvent*) {
  if (!touch || isIgnoring(touch)) return;
  removeTouch(m_touches, touch);
  m_ignored.emplace_back(touch);
}

bool UIGestureRecognizer::isTracking(const UITouch* touch) const { return contains(m_touches, touch); }

bool UIGestureRecognizer::isIgnoring(const UITouch* touch) const { return contains(m_ignored, touch); }

bool UIGestureRecognizer::shouldReceive(UITouch* touch) {
  if (!m_enabled || !m_view || !takesTouches()) return false;
  if (!m_allowedTouchTypes.empty() &&
      std::find(m_allowedTouchTypes.begin(), m_allowedTouchTypes.end(), touch->type()) == m_allowedTouchTypes.end())
    return false;
  ZSmartPtr<MUIGestureRecognizerDelegate> delegate = m_delegate.lock();
  return !delegate || delegate->gestureRecognizerShouldReceiveTouch(this, touch);
}

void UIGestureRecognizer::deliver(UIEvent* event) {
  ZSmartPtr<UIGestureRecognizer> self(this);
  m_lastEvent.reset(event);
  m_buttonMask = event->buttonMask();
  UITouchSet began, moved, ended, cancelled;
  for (UITouch* touch : event->touchesForGestureRecognizer(this)) {
    if (isIgnoring(touch)) continue;
    const UITouchPhase phase = touch->phase();
    if (phase == kUITouchPhaseBegan) {
      if (!isTracking(touch)) {
        m_touches.emplace_back(touch);
        began.push_back(touch);
      }
      continue;
    }
    if (!isTracking(touch)) continue;
    if (phase == kUITouchPhaseMoved) moved.push_back(touch);
    if (phase == kUITouchPhaseEnded) ended.push_back(touch);
    if (phase == kUITouchPhaseCancelled) cancelled.push_back(touch);
  }
  auto call = [&](const UITouchSet& touches, void (UIGestureRecognizer::*method)(const UITouchSet&, UIEvent*)) {
    if (touches.empty() || isFinished() || !m_enabled) return;
    (this->*method)(touches, event);
    sendActions();
  };
  call(began, &UIGestureRecognizer::touchesBegan);
  call(moved, &UIGestureRecognizer::touchesMoved);
  m_lastLocation = trackedCentroid();
  // Lifted touches still count in the call that reports them; the action
  // that follows sees the ones left.
  if (!ended.empty() && !isFinished() && m_enabled) {
    touchesEnded(ended, event);
    for (UITouch* touch : ended) removeTouch(m_touches, touch);
    sendActions();
  }
  if (!cancelled.empty() && !isFinished() && m_enabled) {
    touchesCancelled(cancelled, event);
    for (UITouch* touch : cancelled) removeTouch(m_touches, touch);
    sendActions();
  }
  for (UITouch* touch : ended) removeTouch(m_touches, touch);
  for (UITouch* touch : cancelled) removeTouch(m_touches, touch);
  if (!m_touches.empty()) m_lastLocation = trackedCentroid();
  // The event is kept only while it has touches of this recognizer's.
  if (m_touches.empty()) m_lastEvent = nullptr;
}

void UIGestureRecognizer::eventEnded() {
  std::erase_if(m_ignored, [](const ZSmartPtr<UITouch>& t) { return t->isEnded(); });
  if (isFinished()) resetNow();
}

void UIGestureRecognizer::resetNow() {
  for (const ZSmartPtr<UITouch>& touch : m_touches)
    if (!touch->isEnded()) m_ignored.push_back(touch);
  m_touches.clear();
  m_lastEvent = nullptr;
  m_pendingActions = 0;
  m_state = kUIGestureRecognizerStatePossible;
  reset();
}

void UIGestureRecognizer::setView(UIView* view) {
  if (view == m_view) return;
  if (m_view) resetNow();
  m_view = view;
}
