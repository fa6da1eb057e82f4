#include "platform/UIKit/UIControl.h"

#include <algorithm>

void UIControl::addTarget(UITargetAction action, UIControlEvents events) {
  const ZSmartPtr<UIObject> target = action.target();
  if (events == 0 || !target) return;
  for (Entry& entry : m_entries) {
    if (entry.action.hasTarget(target.get()) && entry.action.name() == action.name()) {
      entry.events |= events;
      return;
    }
  }
  m_entries.push_back({std::move(action), events});
}

void UIControl::removeTarget(UIObject* target, const char* action, UIControlEvents events) {
  for (Entry& entry : m_entries) {
    if ((!target || entry.action.hasTarget(target)) && (!action || entry.action.name() == action))
      entry.events &= ~events;
  }
  std::erase_if(m_entries, [](const Entry& entry) { return entry.events == 0; });
}

std::vector<ZSmartPtr<UIObject>> UIControl::allTargets() const {
  std::vector<ZSmartPtr<UIObject>> targets;
  for (const Entry& entry : m_entries) {
    ZSmartPtr<UIObject> target = entry.action.target();
    if (target && std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(target);
  }
  return targets;
}

std::vector<std::string> UIControl::actionsForTarget(const UIObject* target, UIControlEvents event) const {
  std::vector<std::string> actions;
  for (const Entry& entry : m_entries) {
    if (entry.action.hasTarget(target) && (entry.events & event)) actions.push_back(entry.action.name());
  }
  return actions;
}

UIControlEvents UIControl::allControlEvents() const {
  UIControlEvents events = 0;
  for (const Entry& entry : m_entries) events |= entry.events;
  return events;
}

void UIControl::sendActionsForControlEvents(UIControlEvents events) {
  const ZSmartPtr<UIControl> held(this);
  // An action may add or remove targets: the list is taken as it stood.
  const std::vector<Entry> entries = m_entries;
  for (const Entry& entry : entries) {
    if (entry.events & events) entry.action.send(this);
  }
}

UIControlState UIControl::state() const {
  UIControlState state = kUIControlStateNormal;
  if (m_highlighted) state |= kUIControlStateHighlighted;
  if (!m_enabled) state |= kUIControlStateDisabled;
  if (m_selected) state |= kUIControlStateSelected;
  return state;
}

bool UIControl::pointInside(ZPoint point) const {
  const ZRect b = bounds();
  return ZRect::containsPoint(b, point);
}

bool UIControl::touchBegan(ZPoint point) {
  if (!m_enabled || isHidden() || !isUserInteractionEnabled() || m_tracking) return false;
  const ZSmartPtr<UIControl> held(this);
  m_tracking = true;
  m_touchInside = true;
  setHighlighted(true);
  sendActionsForControlEvents(kUIControlEventTouchDown);
  if (!beginTracking(point)) finishTracking();
  return true;
}

void UIControl::touchMoved(ZPoint point) {
  if (!m_tracking) return;
  const ZSmartPtr<UIControl> held(this);
  m_touchInside = pointInside(point);
  setHighlighted(m_touchInside);
  sendActionsForControlEvents(m_touchInside ? kUIControlEventTouchDragInside : kUIControlEventTouchDragOutside);
  if (m_tracking && !continueTracking(point)) finishTracking();
}

void UIControl::touchEnded(ZPoint point) {
  if (!m_tracking) return;
  const ZSmartPtr<UIControl> held(this);
  m_touchInside = pointInside(point);
  endTracking(point);
  finishTracking();
  sendActionsForControlEvents(m_touchInside ? kUIControlEventTouchUpInside : kUIControlEventTouchUpOutside);
}

void UIControl::touchCancelled() {
  if (!m_tracking) return;
  const ZSmartPtr<UIControl> held(this);
  cancelTracking();
  finishTracking();
  sendActionsForControlEvents(kUIControlEventTouchCancel);
}

void UIControl::finishTracking() {
  m_tracking = false;
  setHighlighted(false);
}

UITouch* UIControl::trackedTouchIn(const UITouchSet& touches) const {
  for (UITouch* touch : touches)
    if (m_windowTouch.refersTo(touch)) return touch;
  return nullptr;
}

void UIControl::touchesBegan(const UITouchSet& touches, UIEvent*) {
  if (m_tracking || touches.empty()) return;
  UITouch* touch = touches.front();
  if (touchBegan(touch->locationInView(this))) m_windowTouch = UIWeakPtr<UITouch>(touch);
}

void UIControl::touchesMoved(const UITouchSet& touches, UIEvent*) {
  if (UITouch* touch = trackedTouchIn(touches)) touchMoved(touch->locationInView(this));
}

void UIControl::touchesEnded(const UITouchSet& touches, UIEvent*) {
  UITouch* touch = trackedTouchIn(touches);
  if (!touch) return;
  m_windowTouch = nullptr;
  touchEnded(touch->locationInView(this));
}

void UIControl::touchesCancelled(const UITouchSet& touches, UIEvent*) {
  if (!trackedTouchIn(touches)) return;
  m_windowTouch = nullptr;
  touchCancelled();
}
