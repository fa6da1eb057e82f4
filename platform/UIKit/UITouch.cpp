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

UIView* UITouch::view() const { return m_view.lock().get(); }

UIWindow* UITouch::window() const {
  const ZSmartPtr<UIView> view = m_view.lock();
  return view ? view->window() : nullptr;
}

std::vector<ZSmartPtr<UIGestureRecognizer>> UITouch::gestureRecognizers() const {
  std::vector<ZSmartPtr<UIGestureRecognizer>> alive;
  for (const UIWeakPtr<UIGestureRecognizer>& r : m_recognizers)
    if (ZSmartPtr<UIGestureRecognizer> strong = r.lock()) alive.push_back(std::move(strong));
  return alive;
}

bool UITouch::isSeenBy(const UIGestureRecognizer* recognizer) const {
  for (const UIWeakPtr<UIGestureRecognizer>& r : m_recognizers)
    if (r.refersTo(recognizer)) return true;
  return false;
}

void UITouch::update(const Sample& sample) {
  m_previousLocation = m_sample.location;
  m_sample = sample;
}

void UITouch::setView(UIView* view) { m_view = UIWeakPtr<UIView>(view); }

void UITouch::setGestureRecognizers(std::vector<ZSmartPtr<UIGestureRecognizer>> recognizers) {
  m_recognizers.clear();
  for (const ZSmartPtr<UIGestureRecognizer>& r : recognizers) m_recognizers.emplace_back(r.get());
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
  for (const ZSmartPtr<UITouch>& touch : m_touches)
    if (touch->isSeenBy(recognizer)) set.push_back(touch.get());
  return set;
}
