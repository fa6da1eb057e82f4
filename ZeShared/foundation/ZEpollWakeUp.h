#pragma once
// An epoll set whose waits any thread can end: an eventfd registered in it
// under a key of the owner's choice. However many wake-ups come before the
// waiter takes one, a single write is made: the pending flag stays set until
// the waiter drains the eventfd.

#include <atomic>
#include <cstdint>

class ZEpollWakeUp {
 public:
  // The owner names itself in the log line of a failure.
  ZEpollWakeUp(uint64_t wakeKey, const char* owner);
  ~ZEpollWakeUp();
  ZEpollWakeUp(const ZEpollWakeUp&) = delete;
  ZEpollWakeUp& operator=(const ZEpollWakeUp&) = delete;

  // The epoll descriptor; -1 when the system refused a descriptor.
  int epoll() const { return m_epoll; }
  void wake();
  // For the waiter, once the wake key came out of a wait.
  void drain();

 private:
  int m_epoll = -1;
  int m_wakeDescriptor = -1;
  std::atomic<bool> m_pending{false};
};
