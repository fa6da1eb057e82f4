#include "foundation/ZClock.h"

#include <time.h>

#include <cmath>

namespace {

class ZMonotonicClock final : public ZClock {
 public:
  static constexpr char kClassName[] = "ZMonotonicClock";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMonotonicClock, ZClock>(this, name); }

  double now() const override {
    timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
  }
};

}  // namespace

ZClock* ZClock::monotonic() {
  // Never released: borrowed by every loop and wait for the life of the process.
  static ZClock* clock = ZSmartPtr<ZClock>(new ZMonotonicClock()).detach();
  return clock;
}

ZSmartPtr<ZManualClock> ZManualClock::create() {
  return ZSmartPtr<ZManualClock>(new ZManualClock(std::floor(monotonic()->now())));
}

void ZManualClock::advance(double seconds) {
  if (!(seconds > 0)) return;
  double current = m_now.load(std::memory_order_relaxed);
  while (!m_now.compare_exchange_weak(current, current + seconds, std::memory_order_acq_rel)) {
  }
}
