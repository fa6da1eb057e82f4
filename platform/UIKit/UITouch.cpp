#include "platform/UIKit/UITouch.h"

#include <algorithm>

#include "platform/UIKit/UIEvent.h"
#include "platform/UIKit/UIGestureRecognizer.h"
#include "platform/UIKit/UIView.h"

ZSmartPtr<UITouch> UITouch::create(UITouchType type, const Sample& sample) {
  return ZSmartPtr<UITouch>(new UITouch(type, sample));
}

UITouch::UITouch(UITouchType type, const Sample& sample)
    : m_type(type), m_sample(sample), m_previousLocation(sample.location) {}

UITouch::~UITouch() = default;

ZPoint UITouch::locationInView(const UIView* view) const {
  return view ? view->convertPointFromWindow(m_sample.location) : m_sample.location;
}

ZPoint UITouch::previousLocationInView(const UIView* view) const {
  return view ? view->convertPointFromWindow(m_previousLocation) : m_previousLocation;
}

UIWindow* UITouch::window() const { return m_view ? m_view->window() : nullptr; }

void UITouch::update(const Sample& sample) {
  m_previousLocation = m_sample.location;
  m_sample = sample;
}

void UITouch::setView(UIView* view) { m_view.reset(view); }

void UITouch::setGestureRecognizers(std::vector<ZSmartPtr<UIGestureRecognizer>> recognizers) {
  m_recognizers = std::move(recognizers);
}

ZSmartPtr<UIEvent> UIEvent::create(std::vector<ZSmartPtr<UITouch>> touches, UIEventButtonMask buttonMask,
                                   double timestamp) {
  return ZSmartPtr<UIEvent>(new UIEvent(std::move(touches), buttonMask, timestamp));
}

UITouchSet UIEvent::allTouches() const {
  UITouchSet set;
  set.reserve(m_touches.size());
  for (const ZSmartPtr<UITouch>& touch : m_touches) set.push_back(touch.get());
  return set;
}

UITouchSet UIEvent::touchesForView(const UIView* view) const {
  UITouchSet set;
  for (const ZSmartPtr<UITouch>& touch : m_touches)
    if (touch->view() == view) set.push_back(touch.get());
  return set;
}

UITouchSet UIEvent::touchesForGestureRecognizer(const UIGestureRecognizer* recognizer) const {
  UITouchSet set;
  for (const ZSmartPtr<UITouch>& touch : m_touches) {
    const auto& seen = touch->gestureRecognizers();
    if (std::any_of(seen.begin(), seen.end(), [&](const auto& r) { return r.get() == recognizer; }))
      set.push_back(touch.get());
  }
  return set;
}
