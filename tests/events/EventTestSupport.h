#pragma once
// What the event and recognizer tests share: the fake engine clock, a node
// that keeps the gesture events it is handed, and touch events built from
// (phase, x, y) rows.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZClock.h"
#include "foundation/ZGeometry.h"
#include "graphics/ZGLEngineClock.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMultiTouchEvent.h"
#include "graphics/ZGLSceneObject.h"
#include "graphics/ZGLTouch.h"

namespace event_test {

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_clock = ZManualClock::create();
    ZGLEngineClock::setClock(m_clock.get());
  }
  void TearDown() override { ZGLEngineClock::setClock(nullptr); }

  void advance(double seconds) { m_clock->advance(seconds); }

  ZSmartPtr<ZManualClock> m_clock;
};

// Keeps every high-level event it is handed and takes touches inside its
// rectangle.
class RecordingNode : public ZGLSceneObject {
 public:
  static constexpr char kClassName[] = "EventTestRecordingNode";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RecordingNode, ZGLSceneObject>(this, name); }

  static ZSmartPtr<RecordingNode> create(const ZRect& area = {}) {
    return ZSmartPtr<RecordingNode>(new RecordingNode(area));
  }

  bool hitTestTouch(ZGLTouch* touch) override { return ZRect::containsPoint(m_area, touch->location()); }
  void handleHiLevelEvent(ZGLHiLevelEvent* event) override { m_events.emplace_back(event); }

  const std::vector<ZSmartPtr<ZGLHiLevelEvent>>& events() const { return m_events; }
  void clear() { m_events.clear(); }

 private:
  explicit RecordingNode(const ZRect& area) : m_area(area) {}

  ZRect m_area;
  std::vector<ZSmartPtr<ZGLHiLevelEvent>> m_events;
};

// An event over the given touches, in order.
inline ZSmartPtr<ZGLMultiTouchEvent> touchEvent(std::initializer_list<ZGLTouch*> touches) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (ZGLTouch* touch : touches) array->addObject(touch);
  return ZGLMultiTouchEvent::createWithTouches(array.get());
}

// Moves the touch the way the producer does, phase included.
inline void moveTouch(ZGLTouch* touch, int32_t phase, double x, double y) {
  touch->moveTo(x, y);
  touch->setPhase(phase);
}

}  // namespace event_test
