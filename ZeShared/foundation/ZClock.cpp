#include "foundation/ZClock.h"

#include <cmath>

#include "foundation/ZDate.h"

namespace {

class ZMonotonicClock final : public ZClock {
 public:
  static constexpr char kClassName[] = "ZMonotonicClock";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMonotonicClock, ZClock>(this, name); }

  double now() const override { return static_cast<double>(zMonotonicMicroseconds()) / 1e6; }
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
