#pragma once
// One finger from contact to lift-off. The same object stands for that
// finger in every event of its life, so its owner (the node that took it)
// and its start survive from event to event. Not an event itself.
//
// Main thread: the producer moves it, the dispatcher sets its owner, the
// recognizers read it.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"

class ZGLSceneObject;

class ZGLTouch final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLTouch";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLTouch, ZObject>(this, name); }

  enum Phase : int32_t {
    kPhaseBegan = 0,
    // Also a touch that stayed still while others moved.
    kPhaseMoved = 1,
    // Also a cancelled touch.
    kPhaseEnded = 2,
  };

  // Located and started at (x, y), started now on the engine clock, no owner.
  static ZSmartPtr<ZGLTouch> create(int32_t phase, double x, double y);

  // Moves the touch to (x, y), adding the move's length to the distance
  // travelled. The caller sets the phase.
  void moveTo(double x, double y);

  const ZPoint& location() const { return m_location; }
  const ZPoint& startLocation() const { return m_startLocation; }
  // Seconds since the reference date, engine clock.
  double startTime() const { return m_startTime; }
  // The sum of the lengths of all moves.
  float distanceTravelled() const { return m_distanceTravelled; }
  // The difference between the last two locations.
  const ZPoint& lastMove() const { return m_lastMove; }
  int32_t phase() const { return m_phase; }
  void setPhase(int32_t phase) { m_phase = phase; }
  // The node that took this touch, borrowed; null while none has.
  ZGLSceneObject* owner() const { return m_owner.get(); }
  // Retains the new owner.
  void setOwner(ZGLSceneObject* owner);

 private:
  ZGLTouch(int32_t phase, double x, double y, double startTime);
  ~ZGLTouch() override;

  ZPoint m_location;
  ZPoint m_startLocation;
  double m_startTime;
  float m_distanceTravelled = 0;
  ZPoint m_lastMove;
  int32_t m_phase;
  ZSmartPtr<ZGLSceneObject> m_owner;
};
