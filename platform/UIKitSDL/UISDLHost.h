#pragma once
// The desktop's window host over SDL2 (X11; on a Wayland desktop through
// XWayland): one desktop window for each visible toolkit window (UISDLWindow),
// the keyboard's keys and the wheel as the application's hardware events,
// typed text for the focused text field, the desktop's clipboard and the
// pasteboard kept alike (UISDLClipboard), and the window of a scene closed
// as the scene's disconnection, the last one ending the run.
//
// It waits in the main loop's own wait: the display's connection is one of
// the loop's descriptors, so the process sleeps until the desktop or the
// application has something to do, and after every turn the host handles
// what SDL has queued and draws what changed.
//
// Registered as the first window host (UIWindowHost.h). Main thread only.

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZFileHandlePosix.h"
#include "foundation/ZRunLoop.h"
#include "platform/UIKit/UIHardwareEvents.h"
#include "platform/UIKit/UIWindowHost.h"
#include "platform/UIKitSDL/UISDLClipboard.h"
#include "platform/UIKitSDL/UISDLWindow.h"

// The application's event for a wheel movement. The application's wheel
// road takes the accelerated delta's first component as the vertical
// amount, as the device's own scroll event carries it, so the SDL mapping's
// toolkit deltas (vertical in y) are handed over with their components
// swapped: rolling the wheel away from the user gives a positive first
// component, which scrolls the remote side up.
ZSmartPtr<UIScrollWheelEvent> uiSDLApplicationWheelEvent(const SDL_MouseWheelEvent& wheel);

class UISDLHost final : public ZObject, public MUIWindowHost {
 public:
  static constexpr char kClassName[] = "UISDLHost";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UISDLHost, ZObject, MUIWindowHost>(this, name); }

  UISDLHost() = default;
  ~UISDLHost() override;

  // Opens SDL's video on the desktop's display and sets the host settings
  // to the pad idiom at the display's scale; kUIWindowHostNoDisplay with the
  // reason when there is no display or SDL cannot open it.
  int32_t open(std::string& reason) override;
  // Asks `stop` after every turn of the loop.
  int32_t run(UISceneHost& scenes, const std::function<bool()>& stop) override;
  // Runs the loop like `run` until the predicate holds or the real seconds
  // have passed: whether it held.
  bool runUntil(UISceneHost& scenes, const std::function<bool()>& predicate, double seconds);
  void handleToolkitEvent(UIObject* event) override;

  // The display's scale (pixels per point) the windows start at.
  double displayScale() const { return m_displayScale; }
  // The desktop window of the toolkit window, or null.
  UISDLWindow* windowFor(const UIWindow* window) const;

 private:
  // What the host does after every turn; whether the run is over.
  bool afterTurn(UISceneHost& scenes);
  void handleQueued(UISceneHost& scenes);
  void dispatch(const SDL_Event& event, UISceneHost& scenes);
  UISDLWindow* windowWithID(uint32_t windowID) const;
  void close(UISDLWindow* window, UISceneHost& scenes);
  // A desktop window for every visible toolkit window, none for the others.
  void syncWindows();
  void watchDisplay(SDL_Window* window);
  void updateTextInput();
  void typeText(const SDL_TextInputEvent& event);

  bool m_open = false;
  double m_displayScale = 1;
  std::vector<std::unique_ptr<UISDLWindow>> m_windows;
  // Toolkit windows the person closed, which stay off the desktop.
  std::vector<UIWeakPtr<UIWindow>> m_closed;
  std::unique_ptr<UISDLClipboard> m_clipboard;
  ZSmartPtr<ZFileHandlePosix> m_display;
  ZSmartPtr<ZRunLoopSourceListener> m_displayListener;
  bool m_typing = false;
};
