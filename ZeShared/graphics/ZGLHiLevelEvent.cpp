#include "graphics/ZGLHiLevelEvent.h"

ZSmartPtr<ZGLHoverEvent> ZGLHoverEvent::create(int32_t state, double x, double y) {
  return ZSmartPtr<ZGLHoverEvent>(new ZGLHoverEvent(state, x, y));
}

ZSmartPtr<ZGLMouseOverWindowEvent> ZGLMouseOverWindowEvent::create(int32_t state, double x, double y) {
  return ZSmartPtr<ZGLMouseOverWindowEvent>(new ZGLMouseOverWindowEvent(state, x, y));
}

ZSmartPtr<ZGLPanEvent> ZGLPanEvent::create(int32_t state, int64_t touchCount, double x, double y, double translationX,
                                           double translationY, double velocityX, double velocityY) {
  return ZSmartPtr<ZGLPanEvent>(
      new ZGLPanEvent(state, touchCount, x, y, {translationX, translationY}, {velocityX, velocityY}));
}

ZSmartPtr<ZGLZoomEvent> ZGLZoomEvent::create(int32_t state, int64_t touchCount, double x, double y, float scale,
                                             float velocity) {
  return ZSmartPtr<ZGLZoomEvent>(new ZGLZoomEvent(state, touchCount, x, y, scale, velocity));
}

ZSmartPtr<ZGLTapEvent> ZGLTapEvent::create(int64_t touchCount, int64_t tapCount, double x, double y) {
  return ZSmartPtr<ZGLTapEvent>(new ZGLTapEvent(touchCount, tapCount, x, y));
}

ZSmartPtr<ZGLLongPressEvent> ZGLLongPressEvent::create(int32_t state, int64_t touchCount, double x, double y,
                                                       float pressure, float maximumPressure) {
  return ZSmartPtr<ZGLLongPressEvent>(new ZGLLongPressEvent(state, touchCount, x, y, pressure, maximumPressure));
}
