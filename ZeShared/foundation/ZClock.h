#pragma once
// Clocks that waits, delays and timers are measured on. Readings are seconds on
// a steady scale that never jumps when someone sets the wall clock; only the
// difference between two readings means anything.
//
// Code with long timers (retransmission, keep-alives, reconnect back-off, the
// main loop's delays) reads a ZClock it was given instead of the system, so a
// test can hand it a ZManualClock and let a 150-second delay pass in
// microseconds of real time.

#include <atomic>

#include "foundation/ZObject.h"

class ZClock : public ZObject {
 public:
  static constexpr char kClassName[] = "ZClock";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZClock, ZObject>(this, name); }

  // The system's monotonic clock; process-wide, borrowed.
  static ZClock* monotonic();

  virtual double now() const = 0;

 protected:
  ZClock() = default;
};

// A clock that moves only when told to. Any thread may read it while another
// advances it.
class ZManualClock final : public ZClock {
 public:
  static constexpr char kClassName[] = "ZManualClock";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZManualClock, ZClock>(this, name); }

  // Starts at the monotonic clock's reading in whole seconds: close to the
  // deadlines already taken on the monotonic clock, and a start from which
  // steps like 0.5 or 0.25 add up exactly.
  static ZSmartPtr<ZManualClock> create();

  double now() const override { return m_now.load(std::memory_order_acquire); }
  // Moves the clock forward; a clock never goes back, so a negative or NaN
  // step is ignored.
  void advance(double seconds);

 private:
  explicit ZManualClock(double start) : m_now(start) {}

  std::atomic<double> m_now;
};
