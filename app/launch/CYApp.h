#pragma once
// The application object's own event dispatch: it looks at every hardware
// event before the toolkit handles it and gives two kinds straight to the
// viewer on screen (MCYPhysicalKeyboardDelegate.h): hardware-keyboard keys,
// which the toolkit never sees when the viewer consumes them, and
// scroll-wheel movements, which the toolkit gets as well. Without a viewer
// on screen, or for any other event, the toolkit's own handling runs
// unchanged.
//
// The toolkit here has one application object that it makes itself, so the
// application class does not derive from it: it takes the application's
// event handler, and the handling the host gives it as the toolkit's own is
// what its overrides fall back on.
//
// The classes the events are recognised by are the delegate's, read from it
// whenever they are needed. On the device they name private classes and
// selectors; here they are the toolkit's own public event classes
// (UIHardwareEvents.h), whose fields stand for those selectors: an event of
// the class has every one of them, so what the device checks selector by
// selector is here whether the event is of the toolkit's class. The key
// event handler selector stands for the toolkit's own handling: when there
// is none, a key the viewer leaves goes nowhere.
//
// Main thread only; nothing is locked.

#include "foundation/ZObject.h"
#include "platform/UIKit/UIApplication.h"

class CYApp final : public UIObject {
 public:
  static constexpr char kClassName[] = "CYApp";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYApp, UIObject>(this, name); }

  // Takes the application's events while it lives, over the toolkit's own
  // handling of them (may be empty), which the application gets back when
  // this goes.
  static ZSmartPtr<CYApp> install(UIApplication* application, UIApplication::EventHandler toolkit = nullptr);
  ~CYApp() override;

  // Every event: a scroll-wheel movement also goes to the viewer on screen,
  // then the toolkit dispatches it.
  void sendEvent(UIObject* event);
  // The toolkit's entry point for hardware keys: the viewer's first.
  void handleKeyUIEvent(UIObject* event);
  // Whether the viewer on screen took the key event.
  bool passKeybEvent(UIObject* event);
  // Hands the scroll movement to the viewer on screen.
  void passScrollEvent(UIObject* event);

 private:
  CYApp(UIApplication* application, UIApplication::EventHandler toolkit);

  // What the toolkit does with an event when the application object lets
  // it: a key goes through the key entry point, anything else to the
  // toolkit's handling.
  void toolkitSendEvent(UIObject* event);
  void toolkitHandle(UIObject* event) const;

  UIApplication* const m_application;
  UIApplication::EventHandler m_toolkit;
  // The delegate's scroll class, kept once it has one.
  ZClassName m_scrollEventClass = nullptr;
};
