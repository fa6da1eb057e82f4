#include "graphics/ZGLTouchCountedRecognizer.h"

#include "graphics/ZGLTouch.h"

int32_t ZGLTouchCountedRecognizer::handleTouches(ZGLMultiTouchEvent*) {
  m_state = kStateFailed;
  return m_state;
}

bool ZGLTouchCountedRecognizer::countsTouch(const ZGLTouch* touch) const {
  if (!touch || touch->phase() == ZGLTouch::kPhaseEnded) return false;
  return !touch->owner() || touch->owner() == target();
}
