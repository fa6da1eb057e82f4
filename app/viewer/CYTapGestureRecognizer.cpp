#include "app/viewer/CYTapGestureRecognizer.h"

#include <algorithm>

double cyNormalisedForce(const UITouch* touch) {
  const double maximum = touch->maximumPossibleForce();
  return maximum > 0 ? touch->force() / maximum : 0;
}

ZSmartPtr<CYTapGestureRecognizer> CYTapGestureRecognizer::create(UITargetAction action) {
  return ZSmartPtr<CYTapGestureRecognizer>(new CYTapGestureRecognizer(std::move(action)));
}

void CYTapGestureRecognizer::noteType(const UITouchSet& touches) {
  if (!touches.empty()) m_touchType = touches.front()->type();
}

void CYTapGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
  UITapGestureRecognizer::touchesBegan(touches, event);
  noteType(touches);
  m_force = 0;
}

void CYTapGestureRecognizer::touchesMoved(const UITouchSet& touches, UIEvent* event) {
  UITapGestureRecognizer::touchesMoved(touches, event);
  noteType(touches);
  if (touches.size() == 1) m_force = std::max(m_force, cyNormalisedForce(touches.front()));
}

void CYTapGestureRecognizer::touchesEnded(const UITouchSet& touches, UIEvent* event) {
  UITapGestureRecognizer::touchesEnded(touches, event);
  noteType(touches);
}

void CYTapGestureRecognizer::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
  UITapGestureRecognizer::touchesCancelled(touches, event);
  noteType(touches);
}

ZSmartPtr<CYLongPressGestureRecognizer> CYLongPressGestureRecognizer::create(UITargetAction action) {
  return ZSmartPtr<CYLongPressGestureRecognizer>(new CYLongPressGestureRecognizer(std::move(action)));
}

void CYLongPressGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent* event) {
  UILongPressGestureRecognizer::touchesBegan(touches, event);
  m_force = 0;
}

void CYLongPressGestureRecognizer::touchesMoved(const UITouchSet& touches, UIEvent* event) {
  UILongPressGestureRecognizer::touchesMoved(touches, event);
  if (touches.size() == 1) m_force = std::max(m_force, cyNormalisedForce(touches.front()));
}
