#include "foundation/ZTimer.h"

#include <mutex>

#include "foundation/ZRunLoop.h"

ZTimer::ZTimer(Target* target, bool repeats, ZObject* userObject, double interval)
    : m_interval(interval), m_target(target), m_repeats(repeats), m_userObject(userObject) {}

ZSmartPtr<ZTimer> ZTimer::create(Target* target, bool repeats, ZObject* userObject, double interval) {
  ZSmartPtr<ZTimer> timer(new ZTimer(target, repeats, userObject, interval));
  timer->m_fire = ZSelectorMethod<void()>::create(timer.get(), &ZTimer::fire);
  timer->arm();
  return timer;
}

void ZTimer::arm() { ZRunLoop::performAfterDelay(m_fire.get(), nullptr, m_interval); }

void ZTimer::invalidate() {
  std::lock_guard lock(m_mutex);
  m_invalidated = true;
}

void ZTimer::fire() {
  {
    std::lock_guard lock(m_mutex);
    if (m_invalidated) return;
  }
  if (m_target) {
    const ZSmartPtr<ZTimer> self(this);
    // Whatever the target is bound to stays alive while it runs, as for every
    // call a run loop makes.
    m_target->retainTarget();
    m_target->invoke(this);
    m_target->releaseTarget();
  }
  std::lock_guard lock(m_mutex);
  if (m_repeats && !m_invalidated) arm();
}
