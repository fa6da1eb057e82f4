#include "graphics/ZGLMultiTouchEvent.h"

#include "graphics/ZGLSceneObject.h"
#include "graphics/ZGLTouch.h"

ZSmartPtr<ZGLMultiTouchEvent> ZGLMultiTouchEvent::createWithTouches(ZArray* touches) {
  ZSmartPtr<ZArray> kept = touches ? ZSmartPtr<ZArray>(touches) : ZArray::create();
  const auto count = static_cast<int64_t>(kept->count());
  return ZSmartPtr<ZGLMultiTouchEvent>(new ZGLMultiTouchEvent(std::move(kept), count));
}

ZSmartPtr<ZGLMultiTouchEvent> ZGLMultiTouchEvent::createWithTouch(ZGLTouch* touch, int64_t touchCount) {
  return ZSmartPtr<ZGLMultiTouchEvent>(
      new ZGLMultiTouchEvent(touch ? ZArray::createWithObject(touch) : ZArray::create(), touchCount));
}

int64_t ZGLMultiTouchEvent::indexOfTouchHitting(ZGLSceneObject* node) const {
  if (!node) return -1;
  for (uint64_t i = 0; i < m_touches->count(); ++i) {
    ZGLTouch* touch = zCastBorrowed<ZGLTouch>(m_touches->objectAtIndexNoRetain(i));
    if (touch && node->hitTestTouch(touch)) return static_cast<int64_t>(i);
  }
  return -1;
}

bool ZGLMultiTouchEvent::allTouchesEnded() const {
  for (uint64_t i = 0; i < m_touches->count(); ++i) {
    const ZGLTouch* touch = zCastBorrowed<ZGLTouch>(m_touches->objectAtIndexNoRetain(i));
    if (touch && touch->phase() != ZGLTouch::kPhaseEnded) return false;
  }
  return true;
}
