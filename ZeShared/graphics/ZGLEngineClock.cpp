#include "graphics/ZGLEngineClock.h"

#include <atomic>
#include <cmath>

#include "foundation/ZDate.h"

namespace {

std::atomic<ZClock*> g_replacement{nullptr};

double offsetToReferenceDate() {
  static const double offset = std::floor(ZDate::timeIntervalSinceReferenceDate() - ZClock::monotonic()->now());
  return offset;
}

}  // namespace

double ZGLEngineClock::now() {
  const double offset = offsetToReferenceDate();
  const ZClock* clock = g_replacement.load(std::memory_order_acquire);
  return (clock ? clock->now() : ZClock::monotonic()->now()) + offset;
}

void ZGLEngineClock::setClock(ZClock* clock) {
  ZObject::retain(clock);
  ZObject::release(g_replacement.exchange(clock, std::memory_order_acq_rel));
}
