#pragma once
// An alert: a title, a message and its actions, presented like any
// controller (over its presenter, which stays on screen). A tap on an action
// dismisses the alert, animated, and runs the action's handler once the
// alert has gone, so the handler may present the next screen. An alert takes
// one cancel action: a second is logged and left out.

#include <functional>
#include <vector>

#include "foundation/ZString.h"
#include "platform/UIKit/UIViewController.h"

using UIAlertActionStyle = int32_t;
inline constexpr UIAlertActionStyle kUIAlertActionStyleDefault = 0;
inline constexpr UIAlertActionStyle kUIAlertActionStyleCancel = 1;
inline constexpr UIAlertActionStyle kUIAlertActionStyleDestructive = 2;

using UIAlertControllerStyle = int32_t;
inline constexpr UIAlertControllerStyle kUIAlertControllerStyleActionSheet = 0;
inline constexpr UIAlertControllerStyle kUIAlertControllerStyleAlert = 1;

class UIAlertAction : public UIObject {
 public:
  static constexpr char kClassName[] = "UIAlertAction";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIAlertAction, UIObject>(this, name); }

  using Handler = std::function<void(UIAlertAction*)>;

  // The handler may be empty.
  static ZSmartPtr<UIAlertAction> create(const ZString* title, UIAlertActionStyle style, Handler handler);

  const ZString* title() const { return m_title.get(); }
  UIAlertActionStyle style() const { return m_style; }
  bool isEnabled() const { return m_enabled; }
  void setEnabled(bool enabled) { m_enabled = enabled; }
  void runHandler() {
    if (m_handler) m_handler(this);
  }

 private:
  UIAlertAction(const ZString* title, UIAlertActionStyle style, Handler handler)
      : m_title(title), m_style(style), m_handler(std::move(handler)) {}

  const ZSmartPtr<const ZString> m_title;
  const UIAlertActionStyle m_style;
  const Handler m_handler;
  bool m_enabled = true;
};

class UIAlertController : public UIViewController {
 public:
  static constexpr char kClassName[] = "UIAlertController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIAlertController, UIViewController>(this, name); }

  // Title and message may be null.
  static ZSmartPtr<UIAlertController> create(const ZString* title, const ZString* message,
                                             UIAlertControllerStyle style);

  const ZString* message() const { return m_message.get(); }
  void setMessage(const ZString* message) { m_message.reset(message); }
  UIAlertControllerStyle preferredStyle() const { return m_style; }
  void addAction(UIAlertAction* action);
  const std::vector<ZSmartPtr<UIAlertAction>>& actions() const { return m_actions; }

  // Whether the alert is fully on screen: presented, and neither coming nor
  // going.
  bool isOnScreen() const;
  // What a tap on the action does. Refused (false) when the alert is not on
  // screen, the action is not one of its own or is disabled, or a tap is
  // already being handled.
  bool tapAction(UIAlertAction* action);

  // Shown as a dimmed window with the alert's box in its middle.
  void loadView() override;

 private:
  UIAlertController(const ZString* message, UIAlertControllerStyle style) : m_message(message), m_style(style) {
    setModalPresentationStyle(kUIModalPresentationCustom);
  }

  ZSmartPtr<const ZString> m_message;
  const UIAlertControllerStyle m_style;
  std::vector<ZSmartPtr<UIAlertAction>> m_actions;
  bool m_tapped = false;
};
