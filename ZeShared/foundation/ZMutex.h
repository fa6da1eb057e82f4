#pragma once
// Locks and condition waits. Every lock of the system is recursive
// (ZMutexInline); ZMutex is the same lock as a counted object that several
// owners can share.
//
// Timed waits are measured on the monotonic clock, so setting the wall clock
// neither cuts a wait short nor stretches it. A time-out is taken in whole
// milliseconds (truncated): 0.0004 seconds does not wait at all, 1.9999 waits
// 1999 milliseconds.

#include <pthread.h>
#include <time.h>

#include <cstdint>
#include <optional>

#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"

class ZMutex : public ZObject {
 public:
  static constexpr char kClassName[] = "ZMutex";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMutex, ZObject>(this, name); }

  static ZSmartPtr<ZMutex> create();

  void lock() noexcept { m_mutex.lock(); }
  void unlock() noexcept { m_mutex.unlock(); }
  bool tryLock() noexcept { return m_mutex.tryLock(); }
  ZMutexInline& inlineMutex() noexcept { return m_mutex; }

 private:
  ZMutex() = default;

  ZMutexInline m_mutex;
};

// The point on CLOCK_MONOTONIC `seconds` after `start`; none when the wait has
// no limit (negative seconds, or too far away to be a time).
std::optional<timespec> zTimeAfter(const timespec& start, double seconds);
timespec zMonotonicNow();

// Waits on the condition with the mutex locked once by the caller, which holds
// it again on return. Negative seconds wait without limit. 0 when woken (also
// spuriously: callers re-check their predicate), -2 when the time ran out, -1
// on any other error.
int32_t waitCondition(pthread_cond_t* condition, pthread_mutex_t* mutex, double seconds);

class ZCondition : public ZObject {
 public:
  static constexpr char kClassName[] = "ZCondition";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZCondition, ZObject>(this, name); }

  static ZSmartPtr<ZCondition> create();

  // waitCondition on this condition.
  int32_t waitWithTimeout(ZMutexInline& mutex, double seconds) {
    return waitCondition(&m_condition, mutex.native(), seconds);
  }
  // Wakes every waiter; there is no wake-one, waiters re-check their predicate.
  void broadcast() noexcept { pthread_cond_broadcast(&m_condition); }

 protected:
  ~ZCondition() override;

 private:
  ZCondition();

  pthread_cond_t m_condition;
};
