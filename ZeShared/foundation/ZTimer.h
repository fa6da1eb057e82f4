#pragma once
// A one-shot or repeating timer that calls its target on the main thread.
//
// A timer is armed when it is created: its firing is posted to the main loop
// after the interval, and the pending posting keeps the timer alive, so a
// one-shot timer fires once even when its creator has released it. A repeating
// timer is armed again after each firing, one interval after the target
// returned (missed periods are not made up), and stays alive until it is
// invalidated. invalidate may be called from any thread, also from inside the
// target; the pending firing then does nothing.

#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZSelector.h"

class ZTimer : public ZObject {
 public:
  static constexpr char kClassName[] = "ZTimer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZTimer, ZObject>(this, name); }

  // Invoked with the timer.
  using Target = ZSelectorMethod<void(ZTimer*)>;

  // A new armed timer. The user object (retained, may be null) is there for the
  // target to read through the timer.
  static ZSmartPtr<ZTimer> create(Target* target, bool repeats, ZObject* userObject, double interval);

  void invalidate();
  ZObject* userObject() const { return m_userObject.get(); }
  double interval() const { return m_interval; }
  bool repeats() const { return m_repeats; }

 private:
  ZTimer(Target* target, bool repeats, ZObject* userObject, double interval);

  void arm();
  void fire();

  ZMutexInline m_mutex;
  const double m_interval;
  const ZSmartPtr<Target> m_target;
  const bool m_repeats;
  bool m_invalidated = false;
  const ZSmartPtr<ZObject> m_userObject;
  // The posted firing, bound to this timer: the main loop holds the timer
  // while it is pending.
  ZSmartPtr<ZSelector> m_fire;
};
