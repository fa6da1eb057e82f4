#pragma once
// The root of a view tree on a screen, showing its root controller. It keeps
// the tree's first responder, lays the tree out once per main-loop turn in
// which a view of it asked, and orders the presentations made in it: a
// dismissal asked while a transition runs waits for the window to be idle.

#include <functional>
#include <map>
#include <vector>

#include "platform/UIKit/UIEvent.h"
#include "platform/UIKit/UIHostSettings.h"
#include "platform/UIKit/UIView.h"

class UIHoverGestureRecognizer;
class UIPointerStyle;
class UIScreen;
class UIViewController;

// One change the host reports for a touch: the touch's own number, given at
// its beginning, with its new sample (window coordinates).
struct UITouchInput {
  int64_t id = 0;
  UITouchType type = kUITouchTypeDirect;
  UITouch::Sample sample;
};

class UIWindow : public UIView {
 public:
  static constexpr char kClassName[] = "UIWindow";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIWindow, UIView>(this, name); }

  // Hidden until made visible.
  static ZSmartPtr<UIWindow> create(const ZRect& frame = {});
  ~UIWindow() override;

  UIViewController* rootViewController() const { return m_root.get(); }
  // The root's view fills the window; in a visible window the old root
  // disappears and the new one appears.
  void setRootViewController(UIViewController* controller);
  // Makes this the application's key window and shows it with its root.
  void makeKeyAndVisible();
  bool isVisible() const { return m_visible; }
  bool isKeyWindow() const;
  UIScreen* screen() const;
  // Light or dark, as the host's appearance is.
  UIUserInterfaceStyle userInterfaceStyle() const { return UIHostSettings::current().interfaceStyle; }
  // The device's, as the host settings tell.
  UIEdgeInsets safeAreaInsets() const { return UIHostSettings::current().safeAreaInsets; }

  // Null when no responder of this window is first.
  ZSmartPtr<UIResponder> firstResponder() const { return m_firstResponder.lock(); }
  // Records the first responder; becomeFirstResponder and resignFirstResponder
  // are the way to change it.
  void setFirstResponder(UIResponder* responder) { m_firstResponder = UIWeakPtr<UIResponder>(responder); }

  // Runs layoutIfNeeded over the whole tree in a later turn, once however
  // often it is asked before then.
  void scheduleLayoutPass();

  // Transitions of the controllers shown here: whenIdle runs the call at once
  // when none is under way, else once the last one has ended, in the order
  // asked.
  void beginTransition() { ++m_transitions; }
  void endTransition();
  void whenIdle(std::function<void()> call);
  bool isTransitioning() const { return m_transitions > 0; }

  ZSmartPtr<UIResponder> nextResponder() const override;
  UIWindow* responderWindow() const override { return const_cast<UIWindow*>(this); }

  // --- The host's input.
  // One touch event: the changes (a began touch with a new number, the
  // others with the number they began with; a change for an unknown number
  // is dropped), every other touch still down as stationary, with the
  // buttons of the pointer held. The recognizers see it first, then the
  // views (UIGestureRecognizer.h). The time is the main loop's now.
  void sendTouches(const std::vector<UITouchInput>& changes, UIEventButtonMask buttonMask = 0);
  // Touches down now, by number.
  const std::map<int64_t, ZSmartPtr<UITouch>>& activeTouches() const { return m_activeTouches; }
  // The pointer moved to that window point with no touch down: the hover
  // recognizers of the views under it begin or change, those it left end.
  void sendHover(const ZPoint& point, UIEventButtonMask buttonMask = 0);
  // The pointer left the window.
  void sendHoverExit();
  // The pointer style over that window point; null: the system pointer.
  ZSmartPtr<UIPointerStyle> pointerStyleAt(const ZPoint& point);

 protected:
  explicit UIWindow(const ZRect& frame);

 private:
  void showRoot();

  void dispatch(UIEvent* event);
  void deliverToViews(UIEvent* event);
  // Where a touch beginning at that window point goes: its view and the
  // recognizers that take it.
  void route(UITouch* touch);

  ZSmartPtr<UIViewController> m_root;
  std::map<int64_t, ZSmartPtr<UITouch>> m_activeTouches;
  std::vector<ZSmartPtr<UIHoverGestureRecognizer>> m_hovering;
  ZPoint m_hoverPoint;
  UIWeakPtr<UIResponder> m_firstResponder;
  std::vector<std::function<void()>> m_idleCalls;
  int32_t m_transitions = 0;
  bool m_layoutScheduled = false;
  bool m_visible = false;
};
