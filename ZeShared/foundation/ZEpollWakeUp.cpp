#include "foundation/ZEpollWakeUp.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/ZLogger.h"

ZEpollWakeUp::ZEpollWakeUp(uint64_t wakeKey, const char* owner) {
  m_epoll = epoll_create1(EPOLL_CLOEXEC);
  m_wakeDescriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = wakeKey;
  if (m_epoll < 0 || m_wakeDescriptor < 0 || epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wakeDescriptor, &event) != 0) {
    zLog(owner, nullptr, 1, "cannot create the epoll set and its wake-up descriptor (errno %d)", errno);
    if (m_epoll >= 0) close(m_epoll);
    m_epoll = -1;
  }
}

ZEpollWakeUp::~ZEpollWakeUp() {
  if (m_epoll >= 0) close(m_epoll);
  if (m_wakeDescriptor >= 0) close(m_wakeDescriptor);
}

void ZEpollWakeUp::wake() {
  // Read first: while a wake-up is pending, wakers leave the flag's cache line
  // shared instead of writing it each time.
  if (m_pending.load(std::memory_order_relaxed) || m_pending.exchange(true)) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(m_wakeDescriptor, &one, sizeof one);
}

void ZEpollWakeUp::drain() {
  uint64_t value;
  [[maybe_unused]] const ssize_t drained = read(m_wakeDescriptor, &value, sizeof value);
  m_pending.store(false);
}
