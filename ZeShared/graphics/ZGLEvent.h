#pragma once
// Input as the engine receives it. The viewer turns platform touches, pointer
// moves, buttons and gestures into these objects and hands them to the render
// manager's dispatch, which offers them to the scene nodes through their hit
// tests and handlers. Receivers tell kinds apart by casting by class name.
//
// An event is created with one reference owned by its creator, who releases
// it once dispatch returns. Receivers change nothing in it but the ignored
// flag, which a receiver sets to decline the event.
//
// Locations are engine coordinates: points in the render tree's viewport,
// origin at the bottom left, y growing upwards.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"

class ZGLEvent : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLEvent, ZObject>(this, name); }

  // Set by a receiver that declines the event; the dispatcher reads it after
  // each handler call and clears it again.
  bool isIgnored() const { return m_ignored; }
  void setIgnored(bool ignored) { m_ignored = ignored; }

 protected:
  ZGLEvent() = default;

 private:
  bool m_ignored = false;
};

// An event that happens at one point of the view.
class ZGLLocatedEvent : public ZGLEvent {
 public:
  static constexpr char kClassName[] = "ZGLLocatedEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLLocatedEvent, ZGLEvent>(this, name); }

  const ZPoint& location() const { return m_location; }
  // When set, the hit test for high-level events accepts the event at every
  // node, wherever it lies. Mouse hit tests do not look at it.
  bool ignoresLocation() const { return m_ignoresLocation; }
  void setIgnoresLocation(bool ignores) { m_ignoresLocation = ignores; }
  // The force of the touch behind the event and the greatest force possible;
  // 0 but for long presses.
  float pressure() const { return m_pressure; }
  float maximumPressure() const { return m_maximumPressure; }

 protected:
  ZGLLocatedEvent(double x, double y) : m_location{x, y} {}

  void setPressure(float pressure, float maximumPressure) {
    m_pressure = pressure;
    m_maximumPressure = maximumPressure;
  }

 private:
  ZPoint m_location;
  bool m_ignoresLocation = false;
  float m_pressure = 0;
  float m_maximumPressure = 0;
};

// A pointer move or a button press or release.
class ZGLMouseEvent final : public ZGLLocatedEvent {
 public:
  static constexpr char kClassName[] = "ZGLMouseEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMouseEvent, ZGLLocatedEvent>(this, name); }

  enum Type : int32_t {
    kTypeMoved = 0,
    kTypeButton = 1,
    // Wheel scrolling along two axes; receivers treat the two alike but keep
    // them apart.
    kTypeWheel = 2,
    kTypeWheelOtherAxis = 3,
  };
  // Buttons above 3 are passed on to the remote side as they are.
  enum Button : int32_t {
    kButtonPrimary = 1,
    kButtonMiddle = 2,
    kButtonSecondary = 3,
  };

  // Type 0, button 0, not pressed.
  static ZSmartPtr<ZGLMouseEvent> createMove(double x, double y);
  // Type 1: pressed on press, clear on release.
  static ZSmartPtr<ZGLMouseEvent> createButton(int32_t button, bool pressed, double x, double y);
  // Type 2, or type 3 for the other axis, with the wheel amount; button 0,
  // not pressed.
  static ZSmartPtr<ZGLMouseEvent> createWheel(bool otherAxis, float delta, double x, double y);

  int32_t type() const { return m_type; }
  // The wheel amount of types 2 and 3.
  float delta() const { return m_delta; }
  int32_t button() const { return m_button; }
  bool isPressed() const { return m_pressed; }

 private:
  ZGLMouseEvent(int32_t type, int32_t button, bool pressed, double x, double y, float delta = 0)
      : ZGLLocatedEvent(x, y), m_type(type), m_delta(delta), m_button(button), m_pressed(pressed) {}

  int32_t m_type;
  float m_delta;
  int32_t m_button;
  bool m_pressed;
};

// A key press. The dispatcher accepts it and drops it; the engine reads
// nothing of it.
class ZGLKeyboardEvent final : public ZGLEvent {
 public:
  static constexpr char kClassName[] = "ZGLKeyboardEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLKeyboardEvent, ZGLEvent>(this, name); }

  static ZSmartPtr<ZGLKeyboardEvent> create();

 private:
  ZGLKeyboardEvent() = default;
};

// A pen event. Not a located event: its point comes from location().
class ZGLTabletEvent : public ZGLEvent {
 public:
  static constexpr char kClassName[] = "ZGLTabletEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLTabletEvent, ZGLEvent>(this, name); }

  // Engine coordinates.
  virtual ZPoint location() const { return m_location; }
  // The event moves the pointer, as a mouse move does; proximity changes
  // do not.
  virtual bool movesPointer() const { return false; }
  // The pen tip touches the screen.
  virtual bool isPressed() const { return m_pressed; }

 protected:
  ZGLTabletEvent(double x, double y, bool pressed) : m_location{x, y}, m_pressed(pressed) {}

 private:
  ZPoint m_location;
  bool m_pressed;
};

// The pen moved or pressed.
class ZGLTabletPointEvent final : public ZGLTabletEvent {
 public:
  static constexpr char kClassName[] = "ZGLTabletPointEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLTabletPointEvent, ZGLTabletEvent>(this, name); }

  static ZSmartPtr<ZGLTabletPointEvent> create(double x, double y, bool pressed);

  bool movesPointer() const override { return true; }

 private:
  using ZGLTabletEvent::ZGLTabletEvent;
};

// The pen came near the screen or left it.
class ZGLTabletProximityEvent final : public ZGLTabletEvent {
 public:
  static constexpr char kClassName[] = "ZGLTabletProximityEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLTabletProximityEvent, ZGLTabletEvent>(this, name); }

  static ZSmartPtr<ZGLTabletProximityEvent> create(double x, double y, bool pressed);

 private:
  using ZGLTabletEvent::ZGLTabletEvent;
};
