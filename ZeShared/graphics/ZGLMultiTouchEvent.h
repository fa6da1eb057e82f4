#pragma once
// The touches of one platform touch callback: every finger that is down, in
// the order the producer added them.

#include <cstdint>
#include <utility>

#include "foundation/ZArray.h"
#include "graphics/ZGLEvent.h"

class ZGLSceneObject;
class ZGLTouch;

class ZGLMultiTouchEvent final : public ZGLEvent {
 public:
  static constexpr char kClassName[] = "ZGLMultiTouchEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMultiTouchEvent, ZGLEvent>(this, name); }

  // Keeps the array itself; the touch count is its count. A null array is
  // an event without touches.
  static ZSmartPtr<ZGLMultiTouchEvent> createWithTouches(ZArray* touches);
  // One touch of a larger event: the touch count is that event's.
  static ZSmartPtr<ZGLMultiTouchEvent> createWithTouch(ZGLTouch* touch, int64_t touchCount);

  // ZGLTouch objects.
  ZArray* touches() const { return m_touches.get(); }
  // The number of touches of the platform event this one stands for.
  int64_t touchCount() const { return m_touchCount; }

  // The index of the first touch the node's touch hit test accepts; -1 when
  // none does.
  int64_t indexOfTouchHitting(ZGLSceneObject* node) const;
  // Every touch has ended; true without touches.
  bool allTouchesEnded() const;

 private:
  ZGLMultiTouchEvent(ZSmartPtr<ZArray> touches, int64_t touchCount)
      : m_touches(std::move(touches)), m_touchCount(touchCount) {}

  ZSmartPtr<ZArray> m_touches;
  int64_t m_touchCount;
};
