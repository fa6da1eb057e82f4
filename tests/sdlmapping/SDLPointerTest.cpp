// SDL's mouse as the toolkit's pointer: button masks, wheel steps and their
// signs, and window positions in points at the window's HiDPI scale.

#include "platform/UIKitSDL/UISDLPointer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(SDLPointer, ButtonsGiveTheToolkitsMaskBits) {
  const struct {
    uint8_t sdl;
    UIEventButtonMask mask;
  } kCases[] = {{SDL_BUTTON_LEFT, 1}, {SDL_BUTTON_RIGHT, 2}, {SDL_BUTTON_MIDDLE, 4},
                {SDL_BUTTON_X1, 8},   {SDL_BUTTON_X2, 16},   {0, 0}};
  for (const auto& c : kCases) EXPECT_EQ(uiSDLButtonMask(c.sdl), c.mask) << int(c.sdl);
  // The toolkit's own names for the first two.
  EXPECT_EQ(uiSDLButtonMask(SDL_BUTTON_LEFT), kUIEventButtonMaskPrimary);
  EXPECT_EQ(uiSDLButtonMask(SDL_BUTTON_RIGHT), kUIEventButtonMaskSecondary);
}

TEST(SDLPointer, ButtonStateGivesTheMaskOfEveryHeldButton) {
  const struct {
    uint32_t state;
    UIEventButtonMask mask;
  } kCases[] = {
      {0, 0},
      {SDL_BUTTON_LMASK, 1},
      {SDL_BUTTON_MMASK, 4},
      {SDL_BUTTON_RMASK, 2},
      {SDL_BUTTON_LMASK | SDL_BUTTON_RMASK, 3},
      {SDL_BUTTON_MMASK | SDL_BUTTON_X1MASK, 4 | 8},
      {SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK | SDL_BUTTON_X1MASK | SDL_BUTTON_X2MASK, 31},
  };
  for (const auto& c : kCases) EXPECT_EQ(uiSDLButtonMaskForState(c.state), c.mask) << std::hex << c.state;
}

SDL_MouseWheelEvent wheelEvent(int32_t x, int32_t y, float preciseX, float preciseY,
                               uint32_t direction = SDL_MOUSEWHEEL_NORMAL) {
  SDL_MouseWheelEvent wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.x = x;
  wheel.y = y;
  wheel.preciseX = preciseX;
  wheel.preciseY = preciseY;
  wheel.direction = direction;
  return wheel;
}

TEST(SDLPointer, WheelStepsMoveTheContentTheWayTheWheelScrolls) {
  const struct {
    const char* name;
    SDL_MouseWheelEvent wheel;
    ZPoint accelerated, plain;
  } kCases[] = {
      // Away from the user scrolls up: the content moves down (y down).
      {"one step away", wheelEvent(0, 1, 0, 1), {0, 1}, {0, 1}},
      {"three steps towards", wheelEvent(0, -3, 0, -3), {0, -3}, {0, -3}},
      // Tilted right scrolls right: the content moves left.
      {"tilt right", wheelEvent(1, 0, 1, 0), {-1, 0}, {-1, 0}},
      {"tilt left", wheelEvent(-2, 0, -2, 0), {2, 0}, {2, 0}},
      // A touchpad's fractions before a whole step has built up.
      {"touchpad fraction", wheelEvent(0, 0, 0.25f, -0.5f), {-0.25, -0.5}, {0, 0}},
      {"both axes", wheelEvent(2, -1, 2.5f, -1.25f), {-2.5, -1.25}, {-2, -1}},
      // Natural scrolling: SDL's amounts already follow the fingers.
      {"flipped", wheelEvent(0, -1, 0, -1, SDL_MOUSEWHEEL_FLIPPED), {0, -1}, {0, -1}},
  };
  for (const auto& c : kCases) {
    const ZSmartPtr<UIScrollWheelEvent> event = uiSDLScrollWheelEvent(c.wheel);
    ASSERT_TRUE(event) << c.name;
    EXPECT_DOUBLE_EQ(event->acceleratedDelta.x, c.accelerated.x) << c.name;
    EXPECT_DOUBLE_EQ(event->acceleratedDelta.y, c.accelerated.y) << c.name;
    EXPECT_DOUBLE_EQ(event->nonAcceleratedDelta.x, c.plain.x) << c.name;
    EXPECT_DOUBLE_EQ(event->nonAcceleratedDelta.y, c.plain.y) << c.name;
  }
}

TEST(SDLPointer, WindowPositionsBecomePointsAtTheWindowsScale) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    ZIntSize window, pixels;
    double displayScale;
    ZPoint at, point;
    double scale;
  } kCases[] = {
      {"plain", {800, 600}, {800, 600}, 1, {400, 300}, {400, 300}, 1},
      // The program scales: positions are pixels, points half as many.
      {"program scales by 2", {1600, 1200}, {1600, 1200}, 2, {401, 300}, {200.5, 150}, 2},
      {"program scales by 1.5", {1200, 900}, {1200, 900}, 1.5, {300, 150}, {200, 100}, 1.5},
      // The desktop scales: positions are already its points.
      {"desktop scales by 2", {800, 600}, {1600, 1200}, 1, {400, 300}, {400, 300}, 2},
      {"desktop scale wins", {800, 600}, {1600, 1200}, 3, {10, 20}, {10, 20}, 2},
      {"desktop scales by 1.25", {800, 600}, {1000, 750}, 1, {80, 8}, {80, 8}, 1.25},
      // A minimised window and a display that reports nothing useful.
      {"empty window", {0, 0}, {0, 0}, 2, {10, 10}, {5, 5}, 2},
      {"zero scale", {800, 600}, {800, 600}, 0, {10, 10}, {10, 10}, 1},
      {"negative scale", {800, 600}, {800, 600}, -2, {10, 10}, {10, 10}, 1},
      {"no scale", {800, 600}, {800, 600}, kNaN, {10, 10}, {10, 10}, 1},
  };
  for (const auto& c : kCases) {
    const UISDLWindowScale scale = uiSDLWindowScale(c.window, c.pixels, c.displayScale);
    EXPECT_DOUBLE_EQ(scale.scale, c.scale) << c.name;
    const ZPoint point = scale.pointAt(c.at.x, c.at.y);
    EXPECT_DOUBLE_EQ(point.x, c.point.x) << c.name;
    EXPECT_DOUBLE_EQ(point.y, c.point.y) << c.name;
  }
}

}  // namespace
