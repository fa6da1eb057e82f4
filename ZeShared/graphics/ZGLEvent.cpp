#include "graphics/ZGLEvent.h"

ZSmartPtr<ZGLMouseEvent> ZGLMouseEvent::createMove(double x, double y) {
  return ZSmartPtr<ZGLMouseEvent>(new ZGLMouseEvent(kTypeMoved, 0, false, x, y));
}

ZSmartPtr<ZGLMouseEvent> ZGLMouseEvent::createButton(int32_t button, bool pressed, double x, double y) {
  return ZSmartPtr<ZGLMouseEvent>(new ZGLMouseEvent(kTypeButton, button, pressed, x, y));
}

ZSmartPtr<ZGLMouseEvent> ZGLMouseEvent::createWheel(bool otherAxis, float delta, double x, double y) {
  return ZSmartPtr<ZGLMouseEvent>(
      new ZGLMouseEvent(otherAxis ? kTypeWheelOtherAxis : kTypeWheel, 0, false, x, y, delta));
}

ZSmartPtr<ZGLKeyboardEvent> ZGLKeyboardEvent::create() { return ZSmartPtr<ZGLKeyboardEvent>(new ZGLKeyboardEvent()); }

ZSmartPtr<ZGLTabletPointEvent> ZGLTabletPointEvent::create(double x, double y, bool pressed) {
  return ZSmartPtr<ZGLTabletPointEvent>(new ZGLTabletPointEvent(x, y, pressed));
}

ZSmartPtr<ZGLTabletProximityEvent> ZGLTabletProximityEvent::create(double x, double y, bool pressed) {
  return ZSmartPtr<ZGLTabletProximityEvent>(new ZGLTabletProximityEvent(x, y, pressed));
}
