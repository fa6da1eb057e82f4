#pragma once
// One queued property write of one object: set at once, animated along an
// easing curve (after an optional delay, optionally picking up from the
// property's current value), or, under key 0 and without a target, the
// deferred release of a back-end resource. The render manager owns the
// entries and steps them on the main thread, under its mutex.

#include <cstdint>

#include "foundation/ZObject.h"
#include "graphics/ZGLEasingCurve.h"

class ZGLObject;

class ZGLStateTransactionEntry final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLStateTransactionEntry";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLStateTransactionEntry, ZObject>(this, name); }

  // The command a running entry carries out at its next step.
  enum State : int32_t {
    kRunning = 0,
    // set the end value, end the animation
    kFinish = 1,
    // set the start value, end the animation
    kRevert = 2,
    // end the animation where it stands
    kStop = 3,
    kDone = 4,
  };

  // A null value is carried as the shared ZNull object; a null start value
  // stays null.
  static ZSmartPtr<ZGLStateTransactionEntry> create(ZGLObject* target, ZObject* value, int32_t key);
  static ZSmartPtr<ZGLStateTransactionEntry> createAnimated(ZGLObject* target, ZObject* from, ZObject* to, int32_t key,
                                                            bool fromCurrent, bool replaceRunning, float duration,
                                                            float delay);
  static ZSmartPtr<ZGLStateTransactionEntry> createAnimatedWithCurve(ZGLObject* target, ZObject* from, ZObject* to,
                                                                     int32_t key, bool fromCurrent, bool replaceRunning,
                                                                     const ZGLEasingCurve& curve, float duration,
                                                                     float delay);
  static ZSmartPtr<ZGLStateTransactionEntry> createRelease(ZObject* platformObject);

  // One frame step at `now` (engine clock seconds); true when the entry is
  // finished and is to be dropped.
  bool step(double now);
  // Carries out a command (kFinish to kDone) at once; false for any other
  // state, which leaves the entry running.
  bool applyState(int32_t state);
  // Turns a running animation into a new one from its first step, keeping
  // its target, key, take-over flag and time offset.
  void rearm(ZObject* from, ZObject* value, bool fromCurrent, const ZGLEasingCurve& curve, float duration, float delay);

  // Running and animated (a duration or a delay).
  bool isActive() const { return m_state == kRunning && (m_duration > 0 || m_delay > 0); }
  // What a read of the property sees: the value (the end value of an
  // animation) while running, else null.
  ZSmartPtr<ZObject> value() const;
  float clampedProgress() const;

  // The value at progress t from start to end along this entry's curve:
  // numbers and colours channel by channel, MGLInterpolatable values by
  // their own rule, anything else stays at the start value.
  ZSmartPtr<ZObject> interpolate(ZObject* start, ZObject* end, float t) const;
  // How many seconds of an animation from start to end the current value
  // has already covered; 0 when any is null or the kinds differ.
  float timeOffsetFromCurrent(ZObject* start, ZObject* current, ZObject* end, float duration) const;

  ZGLObject* target() const { return m_target.get(); }
  ZObject* fromValue() const { return m_fromValue.get(); }
  int32_t key() const { return m_key; }
  int32_t state() const { return m_state; }
  void setState(int32_t state) { m_state = state; }
  float duration() const { return m_duration; }
  float delay() const { return m_delay; }
  float timeOffset() const { return m_timeOffset; }
  float progress() const { return m_progress; }
  double startTime() const { return m_startTime; }
  bool fromCurrent() const { return m_fromCurrent; }
  bool replaceRunning() const { return m_replaceRunning; }
  const ZGLEasingCurve& curve() const { return m_curve; }

 private:
  friend class ZGLRenderManager;

  ZGLStateTransactionEntry(ZGLObject* target, ZObject* from, ZObject* value, int32_t key);
  ~ZGLStateTransactionEntry() override;

  void setOnTarget(ZObject* value);
  // Sets the end value and ends the animation.
  bool complete();

  ZSmartPtr<ZGLObject> m_target;
  ZSmartPtr<ZObject> m_fromValue;
  ZSmartPtr<ZObject> m_value;
  int32_t m_key;
  float m_duration = 0;
  float m_delay = 0;
  float m_timeOffset = 0;
  float m_progress = 0;
  double m_startTime = 0;
  int32_t m_state = kRunning;
  bool m_fromCurrent = false;
  ZGLEasingCurve m_curve;
  bool m_replaceRunning = false;
  // Set by the manager's frame step when this step finished the entry, which
  // then leaves the manager's lists and tables together.
  bool m_dropped = false;
};
