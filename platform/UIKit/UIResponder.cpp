#include "platform/UIKit/UIResponder.h"

#include "platform/UIKit/UIWindow.h"

bool UIResponder::becomeFirstResponder() {
  UIWindow* window = responderWindow();
  if (!window || !canBecomeFirstResponder()) return false;
  ZSmartPtr<UIResponder> current = window->firstResponder();
  if (current.get() == this) return true;
  if (current && (!current->canResignFirstResponder() || !current->resignFirstResponder())) return false;
  window->setFirstResponder(this);
  return true;
}

bool UIResponder::resignFirstResponder() {
  UIWindow* window = responderWindow();
  if (window && window->firstResponder().get() == this) window->setFirstResponder(nullptr);
  return true;
}

bool UIResponder::isFirstResponder() const {
  UIWindow* window = responderWindow();
  return window && window->firstResponder().get() == this;
}

void UIResponder::touchesBegan(const UITouchSet& touches, UIEvent* event) {
  if (ZSmartPtr<UIResponder> next = nextResponder()) next->touchesBegan(touches, event);
}

void UIResponder::touchesMoved(const UITouchSet& touches, UIEvent* event) {
  if (ZSmartPtr<UIResponder> next = nextResponder()) next->touchesMoved(touches, event);
}

void UIResponder::touchesEnded(const UITouchSet& touches, UIEvent* event) {
  if (ZSmartPtr<UIResponder> next = nextResponder()) next->touchesEnded(touches, event);
}

void UIResponder::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
  if (ZSmartPtr<UIResponder> next = nextResponder()) next->touchesCancelled(touches, event);
}
