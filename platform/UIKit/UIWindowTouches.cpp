// The window's touch, hover and pointer input from the host.
#include <algorithm>

#include "foundation/ZClock.h"
#include "foundation/ZRunLoop.h"
#include "platform/UIKit/UIGestureRecognizers.h"
#include "platform/UIKit/UIPointerInteraction.h"
#include "platform/UIKit/UIWindow.h"

namespace {
double now() { return ZRunLoop::mainLoop()->clock()->now(); }

// The view's hover recognizers and those of the views above it.
std::vector<ZSmartPtr<UIHoverGestureRecognizer>> hoverRecognizersAt(UIView* view) {
  std::vector<ZSmartPtr<UIHoverGestureRecognizer>> found;
  for (; view; view = view->superview())
    for (const ZSmartPtr<UIGestureRecognizer>& r : view->gestureRecognizers())
      if (auto* hover = zCastBorrowed<UIHoverGestureRecognizer>(r.get()); hover && hover->isEnabled())
        found.emplace_back(hover);
  return found;
}
}  // namespace

void UIWindow::route(UITouch* touch) {
  UIView* hit = hitTest(convertPointFromWindow(touch->locationInView(nullptr)));
  if (hit && !hit->isMultipleTouchEnabled()) {
    for (const auto& [id, other] : m_activeTouches)
      if (other.get() != touch && other->view() == hit) return;
  }
  if (!hit) return;
  touch->setView(hit);
  std::vector<ZSmartPtr<UIGestureRecognizer>> recognizers;
  for (UIView* view = hit; view; view = view->superview())
    for (const ZSmartPtr<UIGestureRecognizer>& r : view->gestureRecognizers())
      if (r->shouldReceive(touch)) recognizers.push_back(r);
  touch->setGestureRecognizers(std::move(recognizers));
}

void UIWindow::sendTouches(const std::vector<UITouchInput>& changes, UIEventButtonMask buttonMask) {
  const ZSmartPtr<UIWindow> self(this);
  const double time = now();
  for (const auto& [id, touch] : m_activeTouches) touch->setPhase(kUITouchPhaseStationary);
  std::vector<ZSmartPtr<UITouch>> began;
  for (const UITouchInput& change : changes) {
    UITouch::Sample sample = change.sample;
    sample.timestamp = time;
    auto known = m_activeTouches.find(change.id);
    if (sample.phase == kUITouchPhaseBegan) {
      if (known != m_activeTouches.end()) continue;
      ZSmartPtr<UITouch> touch = UITouch::create(change.type, sample);
      m_activeTouches.emplace(change.id, touch);
      began.push_back(touch);
    } else if (known != m_activeTouches.end() && sample.phase != kUITouchPhaseStationary) {
      known->second->update(sample);
    }
  }
  for (const ZSmartPtr<UITouch>& touch : began) route(touch.get());
  std::vector<ZSmartPtr<UITouch>> all;
  for (const auto& [id, touch] : m_activeTouches) all.push_back(touch);
  const ZSmartPtr<UIEvent> event = UIEvent::create(std::move(all), buttonMask, time);
  dispatch(event.get());
  std::erase_if(m_activeTouches, [](const auto& entry) { return entry.second->isEnded(); });
}

void UIWindow::dispatch(UIEvent* event) {
  std::vector<ZSmartPtr<UIGestureRecognizer>> recognizers;
  for (UITouch* touch : event->allTouches())
    for (const ZSmartPtr<UIGestureRecognizer>& r : touch->gestureRecognizers())
      if (std::find(recognizers.begin(), recognizers.end(), r) == recognizers.end()) recognizers.push_back(r);
  {
    UIGestureRecognizer::DeliveryScope scope;
    for (const ZSmartPtr<UIGestureRecognizer>& r : recognizers) r->deliver(event);
    deliverToViews(event);
  }
  for (const ZSmartPtr<UIGestureRecognizer>& r : recognizers) r->eventEnded();
}

void UIWindow::deliverToViews(UIEvent* event) {
  std::vector<ZSmartPtr<UIView>> views;
  for (UITouch* touch : event->allTouches())
    if (touch->view() && std::find(views.begin(), views.end(), touch->view()) == views.end())
      views.emplace_back(touch->view());
  for (const ZSmartPtr<UIView>& view : views) {
    UITouchSet began, moved, ended, cancelled;
    for (UITouch* touch : event->touchesForView(view.get())) {
      if (touch->isCancelledForView()) continue;
      switch (touch->phase()) {
        case kUITouchPhaseBegan: began.push_back(touch); break;
        case kUITouchPhaseMoved: moved.push_back(touch); break;
        case kUITouchPhaseEnded: ended.push_back(touch); break;
        case kUITouchPhaseCancelled: cancelled.push_back(touch); break;
        default: break;
      }
    }
    if (!began.empty()) view->touchesBegan(began, event);
    if (!moved.empty()) view->touchesMoved(moved, event);
    if (!ended.empty()) view->touchesEnded(ended, event);
    if (!cancelled.empty()) view->touchesCancelled(cancelled, event);
  }
}

void UIWindow::sendHover(const ZPoint& point, UIEventButtonMask buttonMask) {
  const ZSmartPtr<UIWindow> self(this);
  m_hoverPoint = point;
  std::vector<ZSmartPtr<UIHoverGestureRecognizer>> now = hoverRecognizersAt(hitTest(convertPointFromWindow(point)));
  for (const ZSmartPtr<UIHoverGestureRecognizer>& old : m_hovering)
    if (std::find(now.begin(), now.end(), old) == now.end()) old->hoverExited(point);
  m_hovering = now;
  for (const ZSmartPtr<UIHoverGestureRecognizer>& r : now) r->hoverMoved(point, buttonMask);
}

void UIWindow::sendHoverExit() {
  const std::vector<ZSmartPtr<UIHoverGestureRecognizer>> left = std::move(m_hovering);
  m_hovering.clear();
  for (const ZSmartPtr<UIHoverGestureRecognizer>& r : left) r->hoverExited(m_hoverPoint);
}

ZSmartPtr<UIPointerStyle> UIWindow::pointerStyleAt(const ZPoint& point) {
  for (UIView* view = hitTest(convertPointFromWindow(point)); view; view = view->superview())
    for (const ZSmartPtr<UIPointerInteraction>& interaction : view->pointerInteractions())
      if (ZSmartPtr<UIPointerStyle> style = interaction->style()) return style;
  return nullptr;
}
