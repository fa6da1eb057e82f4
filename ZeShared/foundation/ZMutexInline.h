#pragma once
// The recursive mutex that lockable objects embed. Every lock of the system is
// recursive, so a thread holding an object's mutex may call further operations
// of the same object. std::lock_guard and std::unique_lock work with it.

#include <pthread.h>
#include <unistd.h>

class ZMutexInline {
 public:
  ZMutexInline() noexcept {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
  }
  ~ZMutexInline() { pthread_mutex_destroy(&m_mutex); }
  ZMutexInline(const ZMutexInline&) = delete;
  ZMutexInline& operator=(const ZMutexInline&) = delete;

  void lock() noexcept { pthread_mutex_lock(&m_mutex); }
  void unlock() noexcept { pthread_mutex_unlock(&m_mutex); }
  bool tryLock() noexcept { return pthread_mutex_trylock(&m_mutex) == 0; }
  pthread_mutex_t* native() noexcept { return &m_mutex; }
  // Whether the calling thread holds the mutex, at any depth: for checks of
  // a lock discipline. The C library keeps the holder's thread ID in the
  // mutex (0 when free) and only the holder writes its own, so the answer is
  // exact even while other threads take and give the mutex.
  bool isHeldByCurrentThread() const noexcept {
    return __atomic_load_n(&m_mutex.__data.__owner, __ATOMIC_RELAXED) == gettid();
  }

 private:
  pthread_mutex_t m_mutex;
};
