#pragma once
// Gesture-level events: hovering, panning, zooming, taps and long presses.
// A gesture runs began, changed any number of times, ended; a tap comes only
// as ended, a hover as entered, moved, exited. The node that takes a gesture
// event whose state is not ended receives the following events of the same
// class directly until the ended one.

#include <cstdint>

#include "graphics/ZGLEvent.h"

class ZGLHiLevelEvent : public ZGLLocatedEvent {
 public:
  static constexpr char kClassName[] = "ZGLHiLevelEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLHiLevelEvent, ZGLLocatedEvent>(this, name); }

  // For hover events: entered, moved, exited.
  enum State : int32_t {
    kStateBegan = 0,
    kStateChanged = 1,
    kStateEnded = 2,
  };

  int32_t state() const { return m_state; }
  // When set, the dispatcher posts the event to the render trees' next
  // commit instead of routing it at once.
  bool isQueued() const { return m_queued; }
  void setQueued(bool queued) { m_queued = queued; }
  // The colour under the event in the last render tree that picked it, red
  // in the low byte, blue in the third; 0 until one did.
  uint32_t pickColor() const { return m_pickColor; }
  void setPickColor(uint32_t color) { m_pickColor = color; }

 protected:
  ZGLHiLevelEvent(int32_t state, double x, double y) : ZGLLocatedEvent(x, y), m_state(state) {}

 private:
  bool m_queued = false;
  uint32_t m_pickColor = 0;
  int32_t m_state;
};

// The pointer entered a node (state 0), moved over it (1) or left it (2).
class ZGLHoverEvent final : public ZGLHiLevelEvent {
 public:
  static constexpr char kClassName[] = "ZGLHoverEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLHoverEvent, ZGLHiLevelEvent>(this, name); }

  static ZSmartPtr<ZGLHoverEvent> create(int32_t state, double x, double y);

 private:
  using ZGLHiLevelEvent::ZGLHiLevelEvent;
};

// The pointer entered the view (state 0) or left it (1 or 2).
class ZGLMouseOverWindowEvent final : public ZGLHiLevelEvent {
 public:
  static constexpr char kClassName[] = "ZGLMouseOverWindowEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMouseOverWindowEvent, ZGLHiLevelEvent>(this, name); }

  static ZSmartPtr<ZGLMouseOverWindowEvent> create(int32_t state, double x, double y);

 private:
  using ZGLHiLevelEvent::ZGLHiLevelEvent;
};

// A gesture made with fingers.
class ZGLTouchHiLevelEvent : public ZGLHiLevelEvent {
 public:
  static constexpr char kClassName[] = "ZGLTouchHiLevelEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLTouchHiLevelEvent, ZGLHiLevelEvent>(this, name); }

  // The number of fingers of the gesture.
  int64_t touchCount() const { return m_touchCount; }

 protected:
  ZGLTouchHiLevelEvent(int32_t state, int64_t touchCount, double x, double y)
      : ZGLHiLevelEvent(state, x, y), m_touchCount(touchCount) {}

 private:
  int64_t m_touchCount;
};

// Translation and velocity use the screen's axes, x to the right and y
// downwards, the opposite of the location's y axis; velocity is in points per
// second and 0 on began and ended events.
class ZGLPanEvent final : public ZGLTouchHiLevelEvent {
 public:
  static constexpr char kClassName[] = "ZGLPanEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLPanEvent, ZGLTouchHiLevelEvent>(this, name); }

  static ZSmartPtr<ZGLPanEvent> create(int32_t state, int64_t touchCount, double x, double y, double translationX,
                                       double translationY, double velocityX, double velocityY);

  // Movement since the gesture began.
  const ZPoint& translation() const { return m_translation; }
  const ZPoint& velocity() const { return m_velocity; }

 private:
  ZGLPanEvent(int32_t state, int64_t touchCount, double x, double y, const ZPoint& translation, const ZPoint& velocity)
      : ZGLTouchHiLevelEvent(state, touchCount, x, y), m_translation(translation), m_velocity(velocity) {}

  ZPoint m_translation;
  ZPoint m_velocity;
};

class ZGLZoomEvent final : public ZGLTouchHiLevelEvent {
 public:
  static constexpr char kClassName[] = "ZGLZoomEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLZoomEvent, ZGLTouchHiLevelEvent>(this, name); }

  static ZSmartPtr<ZGLZoomEvent> create(int32_t state, int64_t touchCount, double x, double y, float scale,
                                        float velocity);

  // Factor against the start of the gesture, 1 at its start.
  float scale() const { return m_scale; }
  // Change of scale per second.
  float velocity() const { return m_velocity; }

 private:
  ZGLZoomEvent(int32_t state, int64_t touchCount, double x, double y, float scale, float velocity)
      : ZGLTouchHiLevelEvent(state, touchCount, x, y), m_scale(scale), m_velocity(velocity) {}

  float m_scale;
  float m_velocity;
};

// Always ended. Touch count 2 and tap count 1 is a two-finger tap; touch count
// 1 and tap count 2 a double tap.
class ZGLTapEvent final : public ZGLTouchHiLevelEvent {
 public:
  static constexpr char kClassName[] = "ZGLTapEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLTapEvent, ZGLTouchHiLevelEvent>(this, name); }

  static ZSmartPtr<ZGLTapEvent> create(int64_t touchCount, int64_t tapCount, double x, double y);

  int64_t tapCount() const { return m_tapCount; }

 private:
  ZGLTapEvent(int64_t touchCount, int64_t tapCount, double x, double y)
      : ZGLTouchHiLevelEvent(kStateEnded, touchCount, x, y), m_tapCount(tapCount) {}

  int64_t m_tapCount;
};

// Carries the touch's pressure and the greatest pressure possible.
class ZGLLongPressEvent final : public ZGLTouchHiLevelEvent {
 public:
  static constexpr char kClassName[] = "ZGLLongPressEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLLongPressEvent, ZGLTouchHiLevelEvent>(this, name); }

  static ZSmartPtr<ZGLLongPressEvent> create(int32_t state, int64_t touchCount, double x, double y, float pressure,
                                             float maximumPressure);

 private:
  ZGLLongPressEvent(int32_t state, int64_t touchCount, double x, double y, float pressure, float maximumPressure)
      : ZGLTouchHiLevelEvent(state, touchCount, x, y) {
    setPressure(pressure, maximumPressure);
  }
};
