#include "platform/Foundation/ZMainLoop.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>

#include "foundation/ZLogger.h"
#include "foundation/ZResult.h"
#include "foundation/ZResultCodes.h"

namespace {

// epoll's key for the eventfd that posts wake the loop with.
constexpr uint64_t kWakeKey = 0;
constexpr int kEventsPerWait = 64;
// How often polled sources are asked while nothing else happens.
constexpr double kPollInterval = 0.010;

double realNow() { return ZClock::monotonic()->now(); }

// A delay or interval that can be added to a deadline: NaN and negative values
// mean now.
double sanitizedDelay(double seconds) { return seconds > 0 ? seconds : 0; }

int waitMilliseconds(double seconds) {
  if (seconds < 0) return -1;
  // Rounded up, so a wait never ends just before the deadline and spins.
  const double milliseconds = std::ceil(seconds * 1000);
  return milliseconds >= INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}

}  // namespace

ZRunLoop* ZRunLoop::mainLoop() { return ZMainLoop::main(); }

ZMainLoop* ZMainLoop::main() {
  // Never released: the main loop lives as long as the process.
  static ZMainLoop* loop = ZSmartPtr<ZMainLoop>(new ZMainLoop()).detach();
  return loop;
}

ZMainLoop::ZMainLoop() : m_clock(ZClock::monotonic()), m_wakeUp(kWakeKey, "MainLoop"), m_epoll(m_wakeUp.epoll()) {}

ZMainLoop::~ZMainLoop() {
  for (Posted& posted : m_posted) posted.call->releaseTarget();
  for (auto& [key, scheduled] : m_scheduled)
    if (scheduled.call) scheduled.call->releaseTarget();
}

ZClock* ZMainLoop::clock() {
  std::lock_guard lock(m_mutex);
  return m_clock.get();
}

void ZMainLoop::setClock(ZClock* clock) {
  ZSmartPtr<ZClock> replacement(clock ? clock : ZClock::monotonic());
  {
    std::lock_guard lock(m_mutex);
    const double shift = replacement->now() - m_clock->now();
    std::map<ScheduleKey, Scheduled> rebased;
    while (!m_scheduled.empty()) {
      auto node = m_scheduled.extract(m_scheduled.begin());
      node.key().first += shift;
      rebased.insert(std::move(node));
    }
    m_scheduled.swap(rebased);
    std::swap(m_clock, replacement);
  }
  m_wakeUp.wake();
}

bool ZMainLoop::isMainThread() const { return m_thread.load() == std::this_thread::get_id(); }

bool ZMainLoop::claimThread() {
  std::thread::id expected{};
  const std::thread::id self = std::this_thread::get_id();
  if (m_thread.compare_exchange_strong(expected, self) || expected == self) return true;
  zLog("MainLoop", this, 1, "the main loop runs on the main thread only");
  return false;
}

int32_t ZMainLoop::run(double timeLimit) { return pump(timeLimit > 0 ? timeLimit : -1, nullptr); }

int32_t ZMainLoop::runUntilStopped() { return pump(-1, nullptr); }

int32_t ZMainLoop::runFor(double seconds) { return pump(sanitizedDelay(seconds), nullptr); }

bool ZMainLoop::runUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
  if (predicate()) return true;
  return pump(sanitizedDelay(timeoutSeconds), &predicate) == 0 && predicate();
}

void ZMainLoop::stop() {
  m_stopRequested.store(true);
  m_wakeUp.wake();
}

int32_t ZMainLoop::pump(double seconds, const std::function<bool()>* predicate) {
  if (!claimThread() || m_epoll < 0) return kZResultFail;
  const double start = realNow();
  for (;;) {
    const double left = seconds < 0 ? -1 : std::max(0.0, start + seconds - realNow());
    const int32_t result = turn(left);
    if (result != 0) return result;
    if (m_stopRequested.exchange(false)) return 0;
    if (predicate && (*predicate)()) return 0;
    if (seconds >= 0 && realNow() - start >= seconds) return 0;
  }
}

int32_t ZMainLoop::turn(double wait) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_posted.empty() || m_stopRequested.load()) {
      wait = 0;
    } else {
      if (!m_scheduled.empty()) {
        const double until = std::max(0.0, m_scheduled.begin()->first.first - m_clock->now());
        if (wait < 0 || until < wait) wait = until;
      }
      if (!m_polled.empty() && (wait < 0 || wait > kPollInterval)) wait = kPollInterval;
    }
  }

  epoll_event events[kEventsPerWait];
  int count = epoll_wait(m_epoll, events, kEventsPerWait, waitMilliseconds(wait));
  if (count < 0) {
    if (errno != EINTR) return zResultFromErrno();
    count = 0;
  }
  // Whatever is posted from here on runs in a later turn.
  uint64_t before;
  {
    std::lock_guard lock(m_mutex);
    before = m_nextSequence;
  }
  for (int i = 0; i < count; ++i)
    if (events[i].data.u64 == kWakeKey) m_wakeUp.drain();
  for (int i = 0; i < count; ++i)
    if (events[i].data.u64 != kWakeKey) dispatchNative(events[i].data.u64, events[i].events);
  pollSources();
  runPosted(before);
  runScheduled(before);
  return 0;
}

void ZMainLoop::dispatchNative(uint64_t key, uint32_t events) {
  const int32_t error = (events & EPOLLERR) ? kZRunLoopEventError : 0;
  const int32_t readBits =
      (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))
          ? kZRunLoopEventReadable | error | ((events & (EPOLLRDHUP | EPOLLHUP)) ? kZRunLoopEventEndOfStream : 0)
          : 0;
  const int32_t writeBits = (events & (EPOLLOUT | EPOLLHUP | EPOLLERR))
                                ? kZRunLoopEventWritable | error | ((events & EPOLLHUP) ? kZRunLoopEventEndOfStream : 0)
                                : 0;
  for (const bool reading : {true, false}) {
    const int32_t bits = reading ? readBits : writeBits;
    if (!bits) continue;
    // Looked up again for each mode: the read listener may have removed the
    // write registration, or the whole source.
    ZSmartPtr<MRunLoopSourceNative> source;
    ZSmartPtr<ZRunLoopSourceListener> listener;
    MRunLoopSource* registered = nullptr;
    {
      std::lock_guard lock(m_mutex);
      auto watched = std::find_if(m_watched.begin(), m_watched.end(), [key](const Watched& w) { return w.key == key; });
      if (watched == m_watched.end()) return;
      source = watched->source;
      const Registration& registration = reading ? watched->read : watched->write;
      listener = registration.listener;
      registered = registration.registered;
    }
    if (!listener) continue;
    listener->retainTarget();
    listener->invoke(registered, bits);
    listener->releaseTarget();
  }
}

void ZMainLoop::pollSources() {
  std::vector<uint64_t> keys;
  {
    std::lock_guard lock(m_mutex);
    if (m_polled.empty()) return;
    for (const Polled& polled : m_polled) keys.push_back(polled.key);
  }
  for (const uint64_t key : keys) {
    ZSmartPtr<MRunLoopSourcePoll> source;
    ZSmartPtr<ZRunLoopSourceListener> listener;
    MRunLoopSource* registered = nullptr;
    int32_t mode;
    {
      std::lock_guard lock(m_mutex);
      auto polled = std::find_if(m_polled.begin(), m_polled.end(), [key](const Polled& p) { return p.key == key; });
      // Removed by an earlier listener of this turn.
      if (polled == m_polled.end()) continue;
      source = polled->source;
      listener = polled->registration.listener;
      registered = polled->registration.registered;
      mode = polled->mode;
    }
    const int32_t bits = source->pollEvents(mode);
    if (!bits) continue;
    listener->retainTarget();
    listener->invoke(registered, bits);
    listener->releaseTarget();
  }
}

void ZMainLoop::runPosted(uint64_t before) {
  for (;;) {
    ZSmartPtr<ZSelector> call;
    {
      std::lock_guard lock(m_mutex);
      if (m_posted.empty() || m_posted.front().sequence >= before) return;
      call = std::move(m_posted.front().call);
      m_posted.pop_front();
    }
    call->invoke();
    call->releaseTarget();
  }
}

void ZMainLoop::runScheduled(uint64_t before) {
  double now;
  {
    std::lock_guard lock(m_mutex);
    now = m_clock->now();
  }
  for (;;) {
    ZSmartPtr<ZSelector> call;
    ZSmartPtr<ZRunLoopTimerListener> listener;
    int64_t timer = -1;
    {
      std::lock_guard lock(m_mutex);
      auto due = m_scheduled.begin();
      while (due != m_scheduled.end() && due->first.first <= now && due->first.second >= before) ++due;
      if (due == m_scheduled.end() || due->first.first > now) return;
      auto node = m_scheduled.extract(due);
      Scheduled& entry = node.mapped();
      if (entry.call) {
        call = std::move(entry.call);
      } else {
        listener = entry.listener;
        timer = entry.timer;
        // Re-armed before the listener runs, which may remove it; added anew,
        // it cannot fire again in this turn.
        if (entry.repeats) {
          node.key() = {now + entry.interval, m_nextSequence++};
          m_scheduled.insert(std::move(node));
        }
      }
    }
    if (call) {
      call->invoke();
      call->releaseTarget();
    } else {
      listener->retainTarget();
      listener->invoke(this, static_cast<int32_t>(timer));
      listener->releaseTarget();
    }
  }
}

void ZMainLoop::perform(ZSelector* call) {
  if (!call) return;
  call->retainTarget();
  {
    std::lock_guard lock(m_mutex);
    m_posted.push_back({ZSmartPtr<ZSelector>(call), m_nextSequence++});
  }
  m_wakeUp.wake();
}

void ZMainLoop::performAfterDelay(ZSelector* call, double seconds) {
  if (!call) return;
  call->retainTarget();
  {
    std::lock_guard lock(m_mutex);
    Scheduled entry;
    entry.call.reset(call);
    m_scheduled.emplace(ScheduleKey{m_clock->now() + sanitizedDelay(seconds), m_nextSequence++}, std::move(entry));
  }
  m_wakeUp.wake();
}

void ZMainLoop::cancelPerforms(ZSelectorTarget target) {
  std::vector<ZSmartPtr<ZSelector>> dropped;
  {
    std::lock_guard lock(m_mutex);
    for (auto posted = m_posted.begin(); posted != m_posted.end();) {
      if (posted->call->isTarget(target)) {
        dropped.push_back(std::move(posted->call));
        posted = m_posted.erase(posted);
      } else {
        ++posted;
      }
    }
    for (auto scheduled = m_scheduled.begin(); scheduled != m_scheduled.end();) {
      if (scheduled->second.call && scheduled->second.call->isTarget(target)) {
        dropped.push_back(std::move(scheduled->second.call));
        scheduled = m_scheduled.erase(scheduled);
      } else {
        ++scheduled;
      }
    }
  }
  for (const ZSmartPtr<ZSelector>& call : dropped) call->releaseTarget();
}

int64_t ZMainLoop::timerCount() {
  std::lock_guard lock(m_mutex);
  return static_cast<int64_t>(m_scheduled.size());
}

int64_t ZMainLoop::addTimer(ZRunLoopTimerListener* listener, bool repeats, const char* name, double interval) {
  if (!listener) return kZResultFail;
  int64_t identifier;
  {
    std::lock_guard lock(m_mutex);
    identifier = m_nextTimer++;
    Scheduled entry;
    entry.listener.reset(listener);
    entry.timer = identifier;
    entry.repeats = repeats;
    entry.interval = sanitizedDelay(interval);
    entry.name = name;
    m_scheduled.emplace(ScheduleKey{m_clock->now() + entry.interval, m_nextSequence++}, std::move(entry));
  }
  m_wakeUp.wake();
  return identifier;
}

void ZMainLoop::removeTimer(int64_t identifier) {
  // Released after the mutex: a listener's destructor may call back.
  std::map<ScheduleKey, Scheduled>::node_type removed;
  std::lock_guard lock(m_mutex);
  auto timer = std::find_if(m_scheduled.begin(), m_scheduled.end(), [identifier](const auto& entry) {
    return !entry.second.call && entry.second.timer == identifier;
  });
  if (timer != m_scheduled.end()) removed = m_scheduled.extract(timer);
}

int64_t ZMainLoop::sourceCount() {
  std::lock_guard lock(m_mutex);
  int64_t count = static_cast<int64_t>(m_polled.size());
  for (const Watched& watched : m_watched) count += (watched.read.listener ? 1 : 0) + (watched.write.listener ? 1 : 0);
  return count;
}

epoll_event ZMainLoop::epollEvent(const Watched& watched) {
  epoll_event event{};
  event.events = (watched.read.listener ? EPOLLIN | EPOLLRDHUP : 0u) | (watched.write.listener ? EPOLLOUT : 0u);
  event.data.u64 = watched.key;
  return event;
}

int32_t ZMainLoop::addSource(MRunLoopSource* source, ZRunLoopSourceListener* listener, int32_t mode, const char* name) {
  if (!source || !listener) return kZResultInvalidArguments;
  const bool reading = mode != kZRunLoopModeWrite;
  if (MRunLoopSourceNative* native = zCastBorrowed<MRunLoopSourceNative>(source)) {
    const int32_t descriptor = native->nativeDescriptor();
    std::lock_guard lock(m_mutex);
    auto watched = std::find_if(m_watched.begin(), m_watched.end(),
                                [native](const Watched& w) { return w.source.get() == native; });
    if (watched == m_watched.end()) {
      Watched added{ZSmartPtr<MRunLoopSourceNative>(native), descriptor, m_nextKey, {}, {}};
      (reading ? added.read : added.write) = {ZSmartPtr<ZRunLoopSourceListener>(listener), name, source};
      epoll_event event = epollEvent(added);
      if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, descriptor, &event) != 0) return zResultFromErrno();
      ++m_nextKey;
      m_watched.push_back(std::move(added));
      return 0;
    }
    Registration& registration = reading ? watched->read : watched->write;
    // The first listener stays.
    if (registration.listener) return 0;
    registration = {ZSmartPtr<ZRunLoopSourceListener>(listener), name, source};
    epoll_event event = epollEvent(*watched);
    if (epoll_ctl(m_epoll, EPOLL_CTL_MOD, watched->descriptor, &event) != 0) {
      const int32_t result = zResultFromErrno();
      registration = {};
      return result;
    }
    return 0;
  }
  MRunLoopSourcePoll* polled = zCastBorrowed<MRunLoopSourcePoll>(source);
  if (!polled) return kZResultInvalidArguments;
  {
    std::lock_guard lock(m_mutex);
    const int32_t storedMode = reading ? kZRunLoopModeRead : kZRunLoopModeWrite;
    for (const Polled& entry : m_polled)
      if (entry.source.get() == polled && entry.mode == storedMode) return 0;
    m_polled.push_back({ZSmartPtr<MRunLoopSourcePoll>(polled),
                        {ZSmartPtr<ZRunLoopSourceListener>(listener), name, source},
                        storedMode,
                        m_nextKey++});
  }
  // A loop waiting without limit switches to asking polled sources regularly.
  m_wakeUp.wake();
  return 0;
}

int32_t ZMainLoop::removeSource(MRunLoopSource* source, int32_t mode) {
  if (!source) return kZResultInvalidArguments;
  const bool reading = mode != kZRunLoopModeWrite;
  // Released after the mutex: a source's or listener's destructor may call back.
  Registration removed;
  ZSmartPtr<MObject> removedSource;
  std::lock_guard lock(m_mutex);
  if (MRunLoopSourceNative* native = zCastBorrowed<MRunLoopSourceNative>(source)) {
    auto watched = std::find_if(m_watched.begin(), m_watched.end(),
                                [native](const Watched& w) { return w.source.get() == native; });
    if (watched == m_watched.end()) return kZResultFail;
    Registration& registration = reading ? watched->read : watched->write;
    if (!registration.listener) return kZResultFail;
    removed = std::move(registration);
    if (watched->read.listener || watched->write.listener) {
      epoll_event event = epollEvent(*watched);
      return epoll_ctl(m_epoll, EPOLL_CTL_MOD, watched->descriptor, &event) == 0 ? 0 : zResultFromErrno();
    }
    // Fails harmlessly when the source has closed its descriptor already:
    // closing took it out of epoll.
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, watched->descriptor, nullptr);
    removedSource.reset(watched->source.get());
    m_watched.erase(watched);
    return 0;
  }
  MRunLoopSourcePoll* polled = zCastBorrowed<MRunLoopSourcePoll>(source);
  const int32_t storedMode = reading ? kZRunLoopModeRead : kZRunLoopModeWrite;
  auto entry = std::find_if(m_polled.begin(), m_polled.end(),
                            [&](const Polled& p) { return p.source.get() == polled && p.mode == storedMode; });
  if (!polled || entry == m_polled.end()) return kZResultFail;
  removed = std::move(entry->registration);
  removedSource.reset(entry->source.get());
  m_polled.erase(entry);
  return 0;
}
