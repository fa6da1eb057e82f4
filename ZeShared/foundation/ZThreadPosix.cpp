#include "foundation/ZThreadPosix.h"

#include <sched.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "foundation/ZLogger.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZSelector.h"

namespace {

constexpr char kTag[] = "Thread";

// The ZThread whose body runs on this operating-system thread.
thread_local ZThread* t_current = nullptr;

void nameCallingThread(const char* name) { pthread_setname_np(pthread_self(), zSystemThreadName(name).c_str()); }

}  // namespace

struct ZThreadPosix::Launch {
  ZSmartPtr<ZThreadPosix> thread;
  ZSmartPtr<ZSelector> target;
  bool keepTargetAlive;
};

ZSmartPtr<ZThread> ZThread::current() { return ZSmartPtr<ZThread>(t_current); }

ZThreadPosix::ZThreadPosix(ZSelector* target, const char* name, bool keepTargetAlive)
    : ZThread(name), m_target(target), m_keepTargetAlive(keepTargetAlive) {}

// A started thread holds a reference until it has detached itself or been
// joined, so nothing is left to do here.
ZThreadPosix::~ZThreadPosix() = default;

ZSmartPtr<ZSelector> ZThreadPosix::target() {
  std::lock_guard lock(m_mutex);
  return m_target;
}

void ZThreadPosix::setTarget(ZSelector* target) {
  ZSmartPtr<ZSelector> previous;
  std::lock_guard lock(m_mutex);
  previous = std::move(m_target);
  m_target = ZSmartPtr<ZSelector>(target);
}

void ZThreadPosix::start() {
  std::lock_guard lock(m_mutex);
  if (m_started) return;
  // The new thread owns these references from before it exists, so neither
  // the thread object nor the target can go while it starts up.
  auto launch = std::make_unique<Launch>(Launch{ZSmartPtr<ZThreadPosix>(this), m_target, m_keepTargetAlive});
  if (launch->keepTargetAlive && launch->target) launch->target->retainTarget();
  const int error = pthread_create(&m_handle, nullptr, &entry, launch.get());
  if (error != 0) {
    if (launch->keepTargetAlive && launch->target) launch->target->releaseTarget();
    zLog(kTag, this, 1, "Cannot start thread \"%s\": %s", name(), strerror(error));
    return;
  }
  launch.release();
  m_started = true;
  if (m_priority != 1) applyPriority(m_priority);
}

void* ZThreadPosix::entry(void* argument) {
  std::unique_ptr<Launch> launch(static_cast<Launch*>(argument));
  ZThreadPosix* thread = launch->thread.get();
  t_current = thread;
  nameCallingThread(thread->name());
  if (launch->target) {
    launch->target->invoke();
    if (launch->keepTargetAlive) launch->target->releaseTarget();
  }
  launch->target = nullptr;
  t_current = nullptr;
  thread->detachUnlessJoined();
  launch.reset();
  return nullptr;
}

void ZThreadPosix::detachUnlessJoined() {
  // A finished thread that nobody waits for gives its resources back at
  // once, even while its object lives on (held by a pending call, say); one
  // that a joiner already waits for is left to that joiner.
  std::lock_guard lock(m_mutex);
  if (m_detachedOrJoined) return;
  m_detachedOrJoined = true;
  pthread_detach(m_handle);
}

void ZThreadPosix::setCurrentThreadName(const char* name) { nameCallingThread(name); }

void ZThreadPosix::join() {
  pthread_t handle;
  {
    std::lock_guard lock(m_mutex);
    // A thread cannot wait for itself; it detaches itself when its body returns.
    if (!m_started || m_detachedOrJoined || pthread_equal(m_handle, pthread_self())) return;
    m_detachedOrJoined = true;
    handle = m_handle;
  }
  pthread_join(handle, nullptr);
}

int32_t ZThreadPosix::setPriority(int32_t value) {
  std::lock_guard lock(m_mutex);
  // A finished or joined thread has no scheduling left to change.
  if (m_detachedOrJoined) return kZResultFail;
  if (m_started) return applyPriority(value);
  m_priority = value;
  return 0;
}

int32_t ZThreadPosix::applyPriority(int32_t value) {
  // Real-time scheduling for 0; otherwise the normal policy, whose only
  // priority is 0.
  const int policy = value == 0 ? SCHED_RR : SCHED_OTHER;
  sched_param parameters = {};
  parameters.sched_priority = value == 0 ? sched_get_priority_max(SCHED_RR) : 0;
  return pthread_setschedparam(m_handle, policy, &parameters) == 0 ? 0 : kZResultFail;
}
