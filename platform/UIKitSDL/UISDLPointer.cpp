#include "platform/UIKitSDL/UISDLPointer.h"

#include <cmath>

#include "foundation/ZObject.h"

UIEventButtonMask uiSDLButtonMask(uint8_t sdlButton) {
  // SDL counts the middle button second and the right one third; the
  // toolkit counts them the other way round.
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return uiEventButtonMaskForButtonNumber(1);
    case SDL_BUTTON_RIGHT: return uiEventButtonMaskForButtonNumber(2);
    case SDL_BUTTON_MIDDLE: return uiEventButtonMaskForButtonNumber(3);
    default: return uiEventButtonMaskForButtonNumber(sdlButton);
  }
}

UIEventButtonMask uiSDLButtonMaskForState(uint32_t sdlState) {
  UIEventButtonMask mask = 0;
  for (int button = 1; button <= 32; ++button)
    if (sdlState & SDL_BUTTON(button)) mask |= uiSDLButtonMask(uint8_t(button));
  return mask;
}

ZSmartPtr<UIScrollWheelEvent> uiSDLScrollWheelEvent(const SDL_MouseWheelEvent& wheel) {
  ZSmartPtr<UIScrollWheelEvent> event = zNew<UIScrollWheelEvent>();
  event->acceleratedDelta = {-double(wheel.preciseX), double(wheel.preciseY)};
  event->nonAcceleratedDelta = {-double(wheel.x), double(wheel.y)};
  return event;
}

UISDLWindowScale uiSDLWindowScale(ZIntSize windowSize, ZIntSize pixelSize, double displayScale) {
  UISDLWindowScale scale;
  if (windowSize.width > 0 && pixelSize.width > 0)
    scale.pixelsPerUnit = double(pixelSize.width) / double(windowSize.width);
  if (scale.pixelsPerUnit != 1) {
    scale.scale = scale.pixelsPerUnit;
  } else if (std::isfinite(displayScale) && displayScale > 0) {
    scale.scale = displayScale;
  }
  return scale;
}
