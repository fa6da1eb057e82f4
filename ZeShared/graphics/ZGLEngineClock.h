#pragma once
// The one clock of frames and animations: seconds since the reference date
// (2001-01-01 00:00 UTC), read from the monotonic clock so that setting the
// wall clock never makes an animation jump or stall.
//
// The offset from the monotonic scale to reference-date seconds is fixed the
// first time the clock is read, in whole seconds: the reading stays within a
// second of the wall clock at that moment, and a test clock's steps (0.25 s,
// 0.5 s) add up exactly. Tests replace the clock with a ZManualClock.

#include "foundation/ZClock.h"

class ZGLEngineClock {
 public:
  ZGLEngineClock() = delete;

  // Any thread.
  static double now();
  // Reads this clock from now on (null: the monotonic clock again), retaining
  // it. Only while nothing reads the engine clock: a test's set-up and
  // tear-down.
  static void setClock(ZClock* clock);
};
