#pragma once
// One toolkit window on the desktop: an SDL window of the toolkit window's
// size at the display's scale, showing the toolkit's flat drawing of it,
// with the pictures its views present, through a streaming texture, and the window's own input as the toolkit's:
// the mouse as an indirect pointer's touches (one touch from the first
// button down to the last button up, moves with no button held as hover),
// a wheel or touchpad scroll over a scroll view as a short drag of its
// content, and a change of the window's size as the window's new frame with
// a size transition of its root controller.
//
// The drawing is made again only when something may have changed: a view
// presented a new picture (UIPresentedPicture.h), input came in (and for a moment after, while the animations it
// started run), the view tree's geometry changed, the desktop asked (exposed, resized) or, at most once a second while
// the main loop is busy, in case a view's own content changed; a drawing that comes out as before is not shown again.
//
// Main thread only.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZGeometry.h"
#include "platform/UIKit/UIWindow.h"
#include "platform/UIKitSDL/UISDLPointer.h"

class UISDLWindow {
 public:
  // The desktop window for the toolkit's, sized from its bounds at the
  // display's scale; null with SDL's reason when none could be made.
  static std::unique_ptr<UISDLWindow> create(UIWindow* window, double displayScale, std::string& error);
  ~UISDLWindow();
  UISDLWindow(const UISDLWindow&) = delete;
  UISDLWindow& operator=(const UISDLWindow&) = delete;

  // Null once the toolkit window is gone: it is not kept alive by this.
  ZSmartPtr<UIWindow> window() const { return m_window.lock(); }
  uint32_t windowID() const { return m_windowID; }
  SDL_Window* sdlWindow() const { return m_sdlWindow; }
  const UISDLWindowScale& scale() const { return m_scale; }
  // How many drawings were shown.
  int64_t presentCount() const { return m_presentCount; }

  // One of SDL's events for this window (its ID); whether it asked to close.
  bool handle(const SDL_Event& event);
  // Draws and shows the window when something may have changed; `now` is on
  // the monotonic clock, in seconds.
  void redrawIfNeeded(double now);

 private:
  UISDLWindow(UIWindow* window, SDL_Window* sdlWindow, SDL_Renderer* renderer, double displayScale);

  void windowEvent(const SDL_WindowEvent& event);
  void mouseButton(const SDL_MouseButtonEvent& event);
  void mouseMotion(const SDL_MouseMotionEvent& event);
  void wheel(const SDL_MouseWheelEvent& event);
  void sendPointer(UITouchPhase phase, ZPoint point, UIEventButtonMask buttons);
  // The window's size on the desktop changed: the toolkit window follows.
  void resized();
  void updateScale();
  void present(const uint8_t* pixels, int width, int height, int stride);

  UIWeakPtr<UIWindow> m_window;
  SDL_Window* const m_sdlWindow;
  SDL_Renderer* const m_renderer;
  SDL_Texture* m_texture = nullptr;
  int m_textureWidth = 0, m_textureHeight = 0;
  const uint32_t m_windowID;
  const double m_displayScale;
  UISDLWindowScale m_scale;
  // The touch the buttons hold down, 0 while none is.
  int64_t m_touch = 0;
  int64_t m_nextTouch = 1;
  bool m_needsDrawing = true;
  // Input keeps the drawing fresh until then.
  double m_liveUntil = 0;
  double m_lastDrawing = 0;
  uint64_t m_signature = 0;
  std::vector<uint8_t> m_shown;
  int64_t m_presentCount = 0;
};
