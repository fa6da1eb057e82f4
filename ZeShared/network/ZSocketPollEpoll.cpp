#include "network/ZSocketPollEpoll.h"

#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <mutex>

#include "foundation/ZClassFactory.h"
#include "foundation/ZResult.h"
#include "network/ZNetworkResults.h"
#include "network/ZSocketPosix.h"

namespace {

ZClassRegistration<ZSocketPollEpoll> s_registration(ZSocketPoll::kClassName);

// What epoll hands back with an event: the wake-up eventfd, a timer (top bit
// and its identifier), or a descriptor (its generation above its number;
// generations keep the top bit clear).
constexpr uint64_t kWakeKey = ~uint64_t{0};
constexpr uint64_t kTimerKey = uint64_t{1} << 63;
constexpr uint32_t kGenerationMask = 0x7FFFFFFF;

uint64_t descriptorKey(int32_t descriptor, uint32_t generation) {
  return (uint64_t{generation} << 32) | static_cast<uint32_t>(descriptor);
}

uint32_t epollEvents(const MRunLoopSourceNative* read, const MRunLoopSourceNative* write) {
  return (read ? EPOLLIN | EPOLLRDHUP : 0u) | (write ? EPOLLOUT : 0u);
}

// After a hang-up: whether the descriptor has nothing left to read. A
// descriptor that cannot tell has no bytes to deliver.
bool nothingLeftToRead(int32_t descriptor) {
  int available = 0;
  return ioctl(descriptor, FIONREAD, &available) != 0 || available == 0;
}

int waitMilliseconds(int64_t microseconds) {
  if (microseconds < 0) return -1;
  // Rounded up, so a wait never ends before the time-out.
  const int64_t milliseconds = microseconds / 1000 + (microseconds % 1000 != 0);
  return static_cast<int>(std::min<int64_t>(milliseconds, INT_MAX));
}

timespec timerSpan(double seconds) {
  // A zero span would disarm a timerfd: the shortest one fires at once.
  if (!(seconds > 0)) return {0, 1};
  if (seconds >= static_cast<double>(INT32_MAX)) return {INT32_MAX, 0};
  timespec span{};
  span.tv_sec = static_cast<time_t>(seconds);
  span.tv_nsec = static_cast<long>((seconds - static_cast<double>(span.tv_sec)) * 1e9);
  if (span.tv_sec == 0 && span.tv_nsec == 0) span.tv_nsec = 1;
  return span;
}

}  // namespace

ZSocketPollEpoll::ZSocketPollEpoll() : m_wakeUp(kWakeKey, "SocketPoll"), m_epoll(m_wakeUp.epoll()) {}

ZSocketPollEpoll::~ZSocketPollEpoll() {
  for (const auto& [identifier, timer] : m_timers) close(timer.descriptor);
}

bool ZSocketPollEpoll::canHandle(MObject* object) { return zCastBorrowed<ZSocketPosix>(object) != nullptr; }

int32_t ZSocketPollEpoll::add(MRunLoopSourceNative* source, int32_t events) {
  if (!source) return kZResultFail;
  const bool read = events & kZRunLoopEventReadable;
  const bool write = events & kZRunLoopEventWritable;
  return change(source, read, source, write, source);
}

int32_t ZSocketPollEpoll::modify(MRunLoopSourceNative* source, int32_t events) {
  if (!source) return kZResultFail;
  return change(source, true, (events & kZRunLoopEventReadable) ? source : nullptr, true,
                (events & kZRunLoopEventWritable) ? source : nullptr);
}

int32_t ZSocketPollEpoll::change(MRunLoopSourceNative* source, bool setRead, MRunLoopSourceNative* read, bool setWrite,
                                 MRunLoopSourceNative* write) {
  const ZHeldDescriptor held(source);
  const int32_t descriptor = held.descriptor();
  if (descriptor < 0 || m_epoll < 0) return kZResultFail;
  std::lock_guard lock(m_mutex);
  const auto found = m_records.find(descriptor);
  Record wanted = found != m_records.end() ? found->second : Record{};
  if (setRead) wanted.read = read;
  if (setWrite) wanted.write = write;
  int32_t result = commit(descriptor, wanted);
  if (result == ENOENT) {
    // The descriptor was closed since it was registered, and the number now
    // names another file: nothing of the old record holds any more.
    Record fresh;
    if (setRead) fresh.read = read;
    if (setWrite) fresh.write = write;
    wanted = fresh;
    result = commit(descriptor, wanted);
  }
  if (result != 0) return kZResultFail;
  if (wanted.read || wanted.write) {
    m_records[descriptor] = wanted;
  } else if (found != m_records.end()) {
    m_records.erase(found);
  }
  return 0;
}

int32_t ZSocketPollEpoll::commit(int32_t descriptor, Record& record) {
  const uint32_t events = epollEvents(record.read, record.write);
  if (events == 0) {
    // Fails harmlessly when closing the descriptor took it out already.
    if (record.registered) epoll_ctl(m_epoll, EPOLL_CTL_DEL, descriptor, nullptr);
    record.registered = false;
    return 0;
  }
  if (!record.registered) record.generation = m_nextGeneration++ & kGenerationMask;
  epoll_event event{};
  event.events = events;
  event.data.u64 = descriptorKey(descriptor, record.generation);
  if (epoll_ctl(m_epoll, record.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, descriptor, &event) == 0 ||
      (!record.registered && errno == EEXIST && epoll_ctl(m_epoll, EPOLL_CTL_MOD, descriptor, &event) == 0)) {
    record.registered = true;
    return 0;
  }
  return errno == ENOENT ? ENOENT : kZResultFail;
}

int32_t ZSocketPollEpoll::remove(MRunLoopSourceNative* source) {
  if (!source) return 0;
  const ZHeldDescriptor held(source);
  const int32_t descriptor = held.descriptor();
  std::lock_guard lock(m_mutex);
  auto found = m_records.find(descriptor);
  const auto holds = [source](const auto& entry) {
    return entry.second.read == source || entry.second.write == source;
  };
  // A source that has closed its descriptor no longer knows the number.
  if (found == m_records.end() || !holds(*found)) found = std::find_if(m_records.begin(), m_records.end(), holds);
  if (found == m_records.end()) return 0;
  if (found->second.registered) epoll_ctl(m_epoll, EPOLL_CTL_DEL, found->first, nullptr);
  m_records.erase(found);
  return 0;
}

int32_t ZSocketPollEpoll::wait(ZSocketPollItem* items, int32_t capacity, int32_t* count, int64_t timeoutMicroseconds) {
  if (count) *count = 0;
  if (!items || !count || capacity <= 0) return kZResultInvalidArguments;
  if (m_epoll < 0) return kZResultFail;
  epoll_event events[kMaximumEventsPerWait];
  const int ready =
      epoll_wait(m_epoll, events, std::min(capacity, kMaximumEventsPerWait), waitMilliseconds(timeoutMicroseconds));
  if (ready < 0) return errno == EINTR ? kZResultWouldBlock : zResultFromErrno();
  std::lock_guard lock(m_mutex);
  for (int index = 0; index < ready; ++index)
    translate(events[index].data.u64, events[index].events, items, capacity, count);
  return *count > 0 ? 0 : kZResultWouldBlock;
}

void ZSocketPollEpoll::translate(uint64_t key, uint32_t events, ZSocketPollItem* items, int32_t capacity,
                                 int32_t* count) {
  if (key == kWakeKey) {
    m_wakeUp.drain();
    return;
  }
  // Events that find no room are still ready at the next wait: registrations
  // are level-triggered, and a timer is read only when its item is given.
  if (key & kTimerKey) {
    const auto timer = m_timers.find(static_cast<int64_t>(key & ~kTimerKey));
    if (timer == m_timers.end() || *count >= capacity) return;
    uint64_t expirations;
    [[maybe_unused]] const ssize_t drained = read(timer->second.descriptor, &expirations, sizeof expirations);
    items[(*count)++] = {nullptr, timer->second.context, kZRunLoopEventTimer};
    if (!timer->second.repeats) {
      close(timer->second.descriptor);
      m_timers.erase(timer);
    }
    return;
  }
  const int32_t descriptor = static_cast<int32_t>(key & 0xFFFFFFFF);
  const auto found = m_records.find(descriptor);
  // Replaced or removed after the kernel reported it.
  if (found == m_records.end() || !found->second.registered || found->second.generation != key >> 32) return;
  const Record& record = found->second;
  const int32_t error = (events & EPOLLERR) ? kZRunLoopEventError : 0;
  if (record.read && (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) && *count < capacity) {
    const bool ended = (events & (EPOLLRDHUP | EPOLLHUP)) && nothingLeftToRead(descriptor);
    items[(*count)++] = {record.read, nullptr,
                         kZRunLoopEventReadable | error | (ended ? kZRunLoopEventEndOfStream : 0)};
  }
  if (record.write && (events & (EPOLLOUT | EPOLLHUP | EPOLLERR)) && *count < capacity) {
    items[(*count)++] = {record.write, nullptr, kZRunLoopEventWritable | error};
  }
}

void ZSocketPollEpoll::wakeUp() { m_wakeUp.wake(); }

int32_t ZSocketPollEpoll::addTimer(int64_t* identifier, bool repeats, void* context, double interval) {
  std::lock_guard lock(m_mutex);
  const int descriptor = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (descriptor < 0) return kZResultFail;
  itimerspec setting{};
  setting.it_value = timerSpan(interval);
  if (repeats) setting.it_interval = setting.it_value;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = kTimerKey | static_cast<uint64_t>(m_nextTimer);
  if (timerfd_settime(descriptor, 0, &setting, nullptr) != 0 ||
      epoll_ctl(m_epoll, EPOLL_CTL_ADD, descriptor, &event) != 0) {
    close(descriptor);
    return kZResultFail;
  }
  m_timers.emplace(m_nextTimer, Timer{descriptor, context, repeats});
  if (identifier) *identifier = m_nextTimer;
  ++m_nextTimer;
  return 0;
}

int32_t ZSocketPollEpoll::removeTimer(int64_t identifier) {
  std::lock_guard lock(m_mutex);
  const auto timer = m_timers.find(identifier);
  if (timer == m_timers.end()) return kZResultFail;
  close(timer->second.descriptor);
  m_timers.erase(timer);
  return 0;
}
