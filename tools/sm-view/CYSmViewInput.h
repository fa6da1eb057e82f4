#pragma once
// What sm-view makes of its window's input, as the viewer's Metal view does
// with a pointer: positions become points at the window's scale (y down),
// then the renderer's view points (y up) through its convertLocation, and
// the buttons held become the engine's button events. A drag with the left
// button moves the picture (there is no remote side to click on), the wheel
// scrolls it, and ctrl+wheel zooms it about the pointer.

#include <SDL.h>

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "platform/UIKit/UIEvent.h"
#include "platform/UIKitSDL/UISDLPointer.h"

class CYGLRenderer;

class CYSmViewInput {
 public:
  // How far one wheel step moves the picture, in points.
  static constexpr double kPointsPerWheelStep = 40;
  // How much one wheel step zooms.
  static constexpr double kZoomPerWheelStep = 1.1;

  // The renderer is attached; its left-button drags move the view from now
  // on.
  CYSmViewInput(CYGLRenderer* renderer, const UISDLWindowScale& scale);

  // One event of the window, with the keyboard's modifier state then (SDL's
  // KMOD_ bits).
  void handle(const SDL_Event& event, uint16_t modifiers);

 private:
  void pointer(double x, double y, UIEventButtonMask buttonMask);
  void wheel(const SDL_MouseWheelEvent& wheel, uint16_t modifiers);

  CYGLRenderer* m_renderer;
  UISDLWindowScale m_scale;
  // In points, y down, as the toolkit's touches are.
  ZPoint m_location{0, 0};
  UIEventButtonMask m_buttonMask = 0;
};
