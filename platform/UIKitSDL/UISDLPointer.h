#pragma once
// The mouse as the toolkit sees it, from SDL's mouse events: buttons as the
// bits of a touch event's button mask (primary 1, secondary 2, middle 4, then
// each further button's own bit), wheel movements as scroll-wheel events,
// and positions in the window as points.

#include <SDL.h>

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "platform/UIKit/UIEvent.h"
#include "platform/UIKit/UIHardwareEvents.h"

// The bit of one SDL button; 0 for a number that is no button.
UIEventButtonMask uiSDLButtonMask(uint8_t sdlButton);
// The bits of SDL's button state (a motion event's, or SDL_GetMouseState's).
UIEventButtonMask uiSDLButtonMaskForState(uint32_t sdlState);

// A wheel movement as a scroll-wheel event. Its deltas are how far the
// content moves, in the toolkit's coordinates (y down): rolling the wheel
// away from the user scrolls up, so the content moves down and y is
// positive; tilting it right moves the content left and x is negative. The
// accelerated delta has SDL's precise amounts (fractions of a step from a
// touchpad), the non-accelerated one its whole steps. Where the desktop
// scrolls naturally SDL reports the amounts reversed (flagged as flipped),
// and they stay so: the content follows the fingers, as the user set.
ZSmartPtr<UIScrollWheelEvent> uiSDLScrollWheelEvent(const SDL_MouseWheelEvent& wheel);

// How the positions in SDL's events become points. SDL gives them in the
// window's own units: pixels where the desktop leaves scaling to the
// program, points of the desktop's where it scales the window itself (its
// pixels then outnumber its units).
struct UISDLWindowScale {
  // Pixels of the window's surface per unit of SDL's positions.
  double pixelsPerUnit = 1;
  // Pixels per point: the window's HiDPI scale.
  double scale = 1;

  ZPoint pointAt(double x, double y) const { return {x * pixelsPerUnit / scale, y * pixelsPerUnit / scale}; }
};

// From the window's size in SDL's units and in pixels, and the display's
// scale for a desktop that leaves scaling to the program. Where the desktop
// scales the window, its own scale wins; an empty size or a scale that is
// not a positive number counts as 1.
UISDLWindowScale uiSDLWindowScale(ZIntSize windowSize, ZIntSize pixelSize, double displayScale);
