#pragma once
// The root of a view tree on a screen. It keeps the tree's first responder
// and lays the tree out once per main-loop turn in which a view of it asked.

#include "platform/UIKit/UIView.h"

class UIWindow : public UIView {
 public:
  static constexpr char kClassName[] = "UIWindow";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIWindow, UIView>(this, name); }

  static ZSmartPtr<UIWindow> create(const ZRect& frame = {});

  // Null when no responder of this window is first.
  ZSmartPtr<UIResponder> firstResponder() const { return m_firstResponder.lock(); }
  // Records the first responder; becomeFirstResponder and resignFirstResponder
  // are the way to change it.
  void setFirstResponder(UIResponder* responder) { m_firstResponder = UIWeakPtr<UIResponder>(responder); }

  // Runs layoutIfNeeded over the whole tree in a later turn, once however
  // often it is asked before then.
  void scheduleLayoutPass();

  UIWindow* responderWindow() const override { return const_cast<UIWindow*>(this); }

 protected:
  explicit UIWindow(const ZRect& frame) : UIView(frame) {}

 private:
  UIWeakPtr<UIResponder> m_firstResponder;
  bool m_layoutScheduled = false;
};
