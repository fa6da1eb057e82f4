// UIView's touch input: hit testing, coordinates, gesture recognizers,
// pointer interactions and the content scale.
#include <algorithm>

#include "platform/UIKit/UIGestureRecognizer.h"
#include "platform/UIKit/UIPointerInteraction.h"
#include "platform/UIKit/UIScreen.h"
#include "platform/UIKit/UIView.h"

UIView* UIView::hitTest(const ZPoint& point) {
  if (m_hidden || m_alpha < 0.01 || !m_userInteractionEnabled || !pointInside(point)) return nullptr;
  for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
    UIView* subview = it->get();
    const ZRect f = subview->m_frame;
    const ZPoint inner{point.x - f.x + subview->m_boundsOrigin.x, point.y - f.y + subview->m_boundsOrigin.y};
    if (UIView* hit = subview->hitTest(inner)) return hit;
  }
  return this;
}

bool UIView::pointInside(ZPoint point) const {
  const ZRect b = bounds();
  return point.x >= b.x && point.y >= b.y && point.x < b.x + b.width && point.y < b.y + b.height;
}

ZPoint UIView::convertPointToWindow(const ZPoint& point) const {
  ZPoint p = point;
  for (const UIView* view = this; view->m_superview; view = view->m_superview) {
    p.x += view->m_frame.x - view->m_boundsOrigin.x + view->m_superview->m_boundsOrigin.x;
    p.y += view->m_frame.y - view->m_boundsOrigin.y + view->m_superview->m_boundsOrigin.y;
  }
  return p;
}

ZPoint UIView::convertPointFromWindow(const ZPoint& point) const {
  const ZPoint origin = convertPointToWindow({0, 0});
  return {point.x - origin.x, point.y - origin.y};
}

void UIView::addGestureRecognizer(UIGestureRecognizer* recognizer) {
  if (!recognizer) return;
  ZSmartPtr<UIGestureRecognizer> held(recognizer);
  if (UIView* old = recognizer->view(); old && old != this) old->removeGestureRecognizer(recognizer);
  if (std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), held) != m_gestureRecognizers.end()) return;
  m_gestureRecognizers.push_back(held);
  recognizer->setView(this);
}

void UIView::removeGestureRecognizer(UIGestureRecognizer* recognizer) {
  auto it = std::find_if(m_gestureRecognizers.begin(), m_gestureRecognizers.end(),
                         [&](const ZSmartPtr<UIGestureRecognizer>& r) { return r.get() == recognizer; });
  if (it == m_gestureRecognizers.end()) return;
  const ZSmartPtr<UIGestureRecognizer> held = *it;
  m_gestureRecognizers.erase(it);
  held->setView(nullptr);
}

void UIView::addInteraction(UIPointerInteraction* interaction) {
  if (!interaction) return;
  if (UIView* old = interaction->view(); old && old != this) old->removeInteraction(interaction);
  ZSmartPtr<UIPointerInteraction> held(interaction);
  if (std::find(m_pointerInteractions.begin(), m_pointerInteractions.end(), held) != m_pointerInteractions.end())
    return;
  m_pointerInteractions.push_back(held);
  interaction->setView(this);
}

void UIView::removeInteraction(UIPointerInteraction* interaction) {
  auto it = std::find_if(m_pointerInteractions.begin(), m_pointerInteractions.end(),
                         [&](const ZSmartPtr<UIPointerInteraction>& i) { return i.get() == interaction; });
  if (it == m_pointerInteractions.end()) return;
  (*it)->setView(nullptr);
  m_pointerInteractions.erase(it);
}

double UIView::contentScaleFactor() const {
  return m_contentScaleFactor > 0 ? m_contentScaleFactor : UIScreen::mainScreen()->scale();
}

void UIView::detachInputObjects() {
  for (const ZSmartPtr<UIGestureRecognizer>& recognizer : m_gestureRecognizers) recognizer->setView(nullptr);
  for (const ZSmartPtr<UIPointerInteraction>& interaction : m_pointerInteractions) interaction->setView(nullptr);
}
