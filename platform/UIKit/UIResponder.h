#pragma once
// The responder chain: each responder names the next one (a view its
// controller or superview, a controller its view's superview, the window the
// application), and one responder per window is the first responder, which
// gets key input first.
//
// UI objects live on the main thread; nothing here locks.

#include "platform/UIKit/UIObject.h"
#include "platform/UIKit/UITouch.h"

class UIEvent;
class UIWindow;

class UIResponder : public UIObject {
 public:
  static constexpr char kClassName[] = "UIResponder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIResponder, UIObject>(this, name); }

  // The next responder in the chain, or null at its end.
  virtual ZSmartPtr<UIResponder> nextResponder() const { return nullptr; }

  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  // Fails when this responder cannot become one, is in no window, or the
  // current first responder refuses to resign; the current one resigns first.
  virtual bool becomeFirstResponder();
  // Whether it is no longer the first responder (true when it was not one).
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;

  // The window whose first responder this one would be, or null.
  virtual UIWindow* responderWindow() const { return nullptr; }

  // Touches, with the touches of the call that changed; what a responder
  // leaves alone goes on to the next one.
  virtual void touchesBegan(const UITouchSet& touches, UIEvent* event);
  virtual void touchesMoved(const UITouchSet& touches, UIEvent* event);
  virtual void touchesEnded(const UITouchSet& touches, UIEvent* event);
  virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event);

 protected:
  UIResponder() = default;
};
