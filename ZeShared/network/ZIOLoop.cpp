#include "network/ZIOLoop.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZLogger.h"
#include "foundation/ZString.h"
#include "network/ZNetworkResults.h"
#include "network/ZSocketAddressResolverPosix.h"

namespace {

ZClassRegistration<ZIOLoop> s_registration(ZRunLoop::kClassName);

constexpr int64_t kCadenceMicroseconds = 10'000;
constexpr int64_t kLongestWaitMicroseconds = 60'000'000;

// The run's time limit is real time, whatever clock the timers use.
int64_t realMicroseconds() { return static_cast<int64_t>(ZClock::monotonic()->now() * 1e6); }

// NaN and negative delays mean now.
double sanitizedDelay(double seconds) { return seconds > 0 ? seconds : 0; }

int32_t storedMode(int32_t mode) { return mode == kZRunLoopModeWrite ? kZRunLoopModeWrite : kZRunLoopModeRead; }

int32_t otherMode(int32_t mode) { return mode == kZRunLoopModeWrite ? kZRunLoopModeRead : kZRunLoopModeWrite; }

}  // namespace

// Carries one lookup's result from the resolver's worker thread to the loop.
// The loop lets go of it with detach, after which nothing reaches the loop,
// even when the worker is just finishing.
class ZIOLoopResolution final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZIOLoopResolution";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZIOLoopResolution, ZObject>(this, name); }

  explicit ZIOLoopResolution(ZIOLoop* loop) : m_loop(loop), m_resolver(ZSocketAddressResolverPosix::create()) {}

  int32_t start(const ZString* host) {
    if (!m_resolver) return kZResultFail;
    m_resolver->listeners().addMethod(this, &ZIOLoopResolution::resolved);
    return m_resolver->resolveAsync(host);
  }

  void detach() {
    {
      std::lock_guard lock(m_mutex);
      m_loop = nullptr;
    }
    if (!m_resolver) return;
    m_resolver->cancel();
    m_resolver->listeners().removeTarget(this);
  }

 private:
  // On the resolver's worker thread.
  void resolved(ZSocketAddressResolver* resolver, ZString* host, ZArray* addresses) {
    std::lock_guard lock(m_mutex);
    if (m_loop)
      m_loop->perform(ZSelectorMethod<void()>::create(this, &ZIOLoopResolution::deliver, host, addresses).get());
  }

  // On the loop's thread, which keeps the loop alive while it runs.
  void deliver(ZString* host, ZArray* addresses) {
    ZIOLoop* loop;
    {
      std::lock_guard lock(m_mutex);
      loop = m_loop;
    }
    if (loop) loop->finishResolution(this, host, addresses);
  }

  ZMutexInline m_mutex;
  ZIOLoop* m_loop;
  const ZSmartPtr<ZSocketAddressResolver> m_resolver;
};

ZIOLoop::ZIOLoop() : m_poll(ZSocketPoll::create()), m_clock(ZClock::monotonic()) {
  if (!m_poll) zLog("IOLoop", this, 1, "no socket poll is registered");
}

ZIOLoop::~ZIOLoop() {
  for (Resolution& resolution : m_resolutions) {
    resolution.relay->detach();
    resolution.callback->releaseTarget();
  }
  for (ZSmartPtr<ZSelector>& call : m_calls) call->releaseTarget();
  for (Timer& timer : m_timers)
    if (timer.call) timer.call->releaseTarget();
}

ZClock* ZIOLoop::clock() {
  std::lock_guard lock(m_mutex);
  return m_clock.get();
}

void ZIOLoop::setClock(ZClock* clock) {
  ZSmartPtr<ZClock> replaced(clock ? clock : ZClock::monotonic());
  std::lock_guard lock(m_mutex);
  // Pending timers keep the time they had left.
  const double shift = replaced->now() - m_clock->now();
  for (Timer& timer : m_timers) timer.fireTime += shift;
  std::swap(m_clock, replaced);
}

int32_t ZIOLoop::run(double timeLimit) {
  // A callback may drop the last other reference to the loop.
  const ZSmartPtr<ZIOLoop> self(this);
  Lock lock(m_mutex);
  if (m_stopped || !m_poll) return m_stopped ? 0 : kZResultFail;
  const int64_t start = realMicroseconds();
  const int64_t limit = timeLimit > 0 ? static_cast<int64_t>(timeLimit * 1e6) : 0;
  ZSocketPollItem items[kItemsPerWait];
  int32_t result = 0;
  bool hadItems = true;
  bool needsCadence = false;
  for (;;) {
    int32_t count = 0;
    if (hadItems) {
      // More may be ready at once: look without letting others in.
      result = m_poll->wait(items, kItemsPerWait, &count, 0);
    } else {
      int64_t timeout = kLongestWaitMicroseconds;
      if (needsCadence || !m_poll->supportsWakeUp()) {
        timeout = kCadenceMicroseconds;
      } else if (limit > 0) {
        timeout = std::clamp<int64_t>(limit - (realMicroseconds() - start), 0, kLongestWaitMicroseconds);
      }
      lock.unlock();
      result = m_poll->wait(items, kItemsPerWait, &count, timeout);
      lock.lock();
    }
    if (result != 0 && result != kZResultWouldBlock) break;
    hadItems = result == 0 && count > 0;
    for (int32_t index = 0; index < count; ++index) {
      const int32_t events = items[index].events;
      if (!items[index].source) continue;
      const int32_t extra = events & (kZRunLoopEventError | kZRunLoopEventEndOfStream);
      if (events & kZRunLoopEventReadable) dispatchNative(lock, items[index].source, kZRunLoopModeRead, extra);
      if (events & kZRunLoopEventWritable) dispatchNative(lock, items[index].source, kZRunLoopModeWrite, extra);
    }
    const bool polled = pollSources(lock);
    runCalls(lock);
    const bool timers = runTimers(lock);
    needsCadence = polled || timers;
    if ((limit > 0 && realMicroseconds() - start > limit) || m_stopped) break;
  }
  return result;
}

int32_t ZIOLoop::runUntilStopped() {
  const int32_t result = run(-1.0);
  stop();
  return result;
}

void ZIOLoop::dispatchNative(Lock& lock, MRunLoopSourceNative* source, int32_t mode, int32_t extraEvents) {
  // The source may have been removed by an earlier callback of this turn; it
  // is only compared until found.
  const auto found = m_native.find(source);
  if (found == m_native.end()) return;
  const Registration& registration = mode == kZRunLoopModeRead ? found->second.read : found->second.write;
  ZSmartPtr<ZRunLoopSourceListener> listener = registration.listener;
  if (!listener) return;
  MRunLoopSource* registered = registration.registered;
  ZSmartPtr<MRunLoopSourceNative> held = found->second.source;
  listener->retainTarget();
  lock.unlock();
  listener->invoke(registered, mode | extraEvents);
  listener->releaseTarget();
  held = nullptr;
  listener = nullptr;
  lock.lock();
}

bool ZIOLoop::pollSources(Lock& lock) {
  if (m_polled.empty()) return false;
  for (Polled& entry : m_polled) entry.visited = false;
  size_t index = m_polled.size();
  while (index > 0) {
    Polled& entry = m_polled[--index];
    if (entry.visited) continue;
    entry.visited = true;
    ZSmartPtr<MRunLoopSourcePoll> source = entry.source;
    MRunLoopSource* registered = entry.registration.registered;
    ZSmartPtr<ZRunLoopSourceListener> listener = entry.registration.listener;
    const int32_t mode = entry.mode;
    const uint64_t changes = m_polledChanges;
    // Asked without the loop's lock: a stream answers under its own mutex,
    // which it may hold while it calls the loop.
    lock.unlock();
    const int32_t events = source->pollEvents(mode);
    if (events != 0) {
      listener->retainTarget();
      listener->invoke(registered, events);
      listener->releaseTarget();
    }
    source = nullptr;
    listener = nullptr;
    lock.lock();
    // Visited entries are skipped, so starting again from the most recent
    // asks each registration at most once a turn.
    if (events != 0 || changes != m_polledChanges) index = m_polled.size();
  }
  return true;
}

void ZIOLoop::runCalls(Lock& lock) {
  while (!m_calls.empty()) {
    ZSmartPtr<ZSelector> call = std::move(m_calls.front());
    m_calls.pop_front();
    lock.unlock();
    call->invoke();
    call->releaseTarget();
    call = nullptr;
    lock.lock();
  }
}

bool ZIOLoop::runTimers(Lock& lock) {
  if (m_timers.empty()) return false;
  const double now = m_clock->now();
  const uint64_t turn = ++m_timerTurn;
  size_t index = m_timers.size();
  while (index > 0) {
    Timer& timer = m_timers[--index];
    if (timer.fireTime > now || timer.armedTurn == turn) continue;
    if (timer.call) {
      // The hold taken by performAfterDelay lasts until the call has run.
      ZSmartPtr<ZSelector> call = std::move(timer.call);
      m_timers.erase(m_timers.begin() + static_cast<ptrdiff_t>(index));
      lock.unlock();
      call->invoke();
      call->releaseTarget();
      call = nullptr;
      lock.lock();
    } else {
      ZSmartPtr<ZRunLoopTimerListener> listener = timer.listener;
      const int64_t identifier = timer.identifier;
      if (timer.repeats) {
        timer.fireTime = now + timer.interval;
        timer.armedTurn = turn;
      } else {
        m_timers.erase(m_timers.begin() + static_cast<ptrdiff_t>(index));
      }
      listener->retainTarget();
      lock.unlock();
      listener->invoke(this, static_cast<int32_t>(identifier));
      listener->releaseTarget();
      listener = nullptr;
      lock.lock();
    }
    index = m_timers.size();
  }
  return true;
}

void ZIOLoop::stop() {
  std::deque<ZSmartPtr<ZSelector>> dropped;
  {
    std::lock_guard lock(m_mutex);
    if (m_stopped) return;
    m_stopped = true;
    dropped.swap(m_calls);
    if (m_poll) m_poll->wakeUp();
  }
  for (ZSmartPtr<ZSelector>& call : dropped) call->releaseTarget();
}

void ZIOLoop::perform(ZSelector* call) {
  if (!call) return;
  std::lock_guard lock(m_mutex);
  if (m_stopped) return;
  call->retainTarget();
  m_calls.emplace_back(call);
  if (m_poll) m_poll->wakeUp();
}

void ZIOLoop::performAfterDelay(ZSelector* call, double seconds) {
  if (!call) return;
  std::lock_guard lock(m_mutex);
  if (m_stopped) return;
  call->retainTarget();
  m_timers.push_back({-1, nullptr, ZSmartPtr<ZSelector>(call), false, m_clock->now() + sanitizedDelay(seconds), 0,
                      nullptr, m_timerTurn});
  if (m_poll) m_poll->wakeUp();
}

void ZIOLoop::cancelPerforms(ZSelectorTarget target) {
  std::vector<ZSmartPtr<ZSelector>> dropped;
  {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_timers, [&](Timer& timer) {
      if (!timer.call || !timer.call->isTarget(target)) return false;
      dropped.push_back(std::move(timer.call));
      return true;
    });
    std::erase_if(m_calls, [&](ZSmartPtr<ZSelector>& call) {
      if (!call->isTarget(target)) return false;
      dropped.push_back(std::move(call));
      return true;
    });
  }
  for (ZSmartPtr<ZSelector>& call : dropped) call->releaseTarget();
}

int64_t ZIOLoop::sourceCount() {
  std::lock_guard lock(m_mutex);
  int64_t count = static_cast<int64_t>(m_polled.size());
  for (const auto& [source, native] : m_native)
    count += (native.read.listener ? 1 : 0) + (native.write.listener ? 1 : 0);
  return count;
}

int32_t ZIOLoop::addSource(MRunLoopSource* source, ZRunLoopSourceListener* listener, int32_t mode, const char* name) {
  if (!source || !listener) return kZResultInvalidArguments;
  mode = storedMode(mode);
  if (MRunLoopSourceNative* native = zCastBorrowed<MRunLoopSourceNative>(source)) {
    std::lock_guard lock(m_mutex);
    if (!m_poll) return kZResultFail;
    const auto found = m_native.find(native);
    if (found != m_native.end()) {
      Native& entry = found->second;
      Registration& registration = mode == kZRunLoopModeRead ? entry.read : entry.write;
      if (registration.listener) return 0;
      // The other mode is registered: watch both.
      if (const int32_t result = m_poll->modify(native, kZRunLoopEventReadable | kZRunLoopEventWritable); result != 0)
        return result;
      registration = {ZSmartPtr<ZRunLoopSourceListener>(listener), name, source};
      return 0;
    }
    if (const int32_t result = m_poll->add(native, mode); result != 0) return result;
    Native& entry = m_native[native];
    entry.source.reset(native);
    (mode == kZRunLoopModeRead ? entry.read : entry.write) = {ZSmartPtr<ZRunLoopSourceListener>(listener), name,
                                                              source};
    return 0;
  }
  MRunLoopSourcePoll* polled = zCastBorrowed<MRunLoopSourcePoll>(source);
  if (!polled) return kZResultInvalidArguments;
  std::lock_guard lock(m_mutex);
  const bool present = std::any_of(m_polled.begin(), m_polled.end(), [&](const Polled& entry) {
    return entry.source.get() == polled && entry.mode == mode;
  });
  if (present) return 0;
  m_polled.push_back({ZSmartPtr<MRunLoopSourcePoll>(polled),
                      {ZSmartPtr<ZRunLoopSourceListener>(listener), name, source},
                      mode,
                      false});
  ++m_polledChanges;
  // A wait without limit in progress switches to the polling cadence.
  if (m_poll) m_poll->wakeUp();
  return 0;
}

int32_t ZIOLoop::removeSource(MRunLoopSource* source, int32_t mode) {
  if (!source) return kZResultFail;
  mode = storedMode(mode);
  // Released after the lock: a source's or listener's destructor may call
  // back into the loop.
  Registration removed;
  Native removedEntry;
  Polled removedPolled{};
  Lock lock(m_mutex);
  if (MRunLoopSourceNative* native = zCastBorrowed<MRunLoopSourceNative>(source)) {
    const auto found = m_native.find(native);
    if (found == m_native.end()) return kZResultFail;
    Native& entry = found->second;
    Registration& registration = mode == kZRunLoopModeRead ? entry.read : entry.write;
    if (!registration.listener) return kZResultFail;
    const bool otherRemains = (mode == kZRunLoopModeRead ? entry.write : entry.read).listener != nullptr;
    const int32_t result = otherRemains ? m_poll->modify(native, otherMode(mode)) : m_poll->remove(native);
    removed = std::move(registration);
    if (!otherRemains) {
      removedEntry = std::move(entry);
      m_native.erase(found);
    }
    lock.unlock();
    return result;
  }
  MRunLoopSourcePoll* polled = zCastBorrowed<MRunLoopSourcePoll>(source);
  const auto found = std::find_if(m_polled.begin(), m_polled.end(), [&](const Polled& entry) {
    return entry.source.get() == polled && entry.mode == mode;
  });
  if (!polled || found == m_polled.end()) return kZResultFail;
  removedPolled = std::move(*found);
  m_polled.erase(found);
  ++m_polledChanges;
  lock.unlock();
  return 0;
}

int64_t ZIOLoop::timerCount() {
  std::lock_guard lock(m_mutex);
  return static_cast<int64_t>(m_timers.size());
}

int64_t ZIOLoop::addTimer(ZRunLoopTimerListener* listener, bool repeats, const char* name, double interval) {
  if (!listener) return kZResultFail;
  std::lock_guard lock(m_mutex);
  const int64_t identifier = m_nextTimer++;
  interval = sanitizedDelay(interval);
  m_timers.push_back({identifier, ZSmartPtr<ZRunLoopTimerListener>(listener), nullptr, repeats,
                      m_clock->now() + interval, interval, name, m_timerTurn});
  if (m_poll) m_poll->wakeUp();
  return identifier;
}

void ZIOLoop::removeTimer(int64_t identifier) {
  ZSmartPtr<ZRunLoopTimerListener> removed;
  std::lock_guard lock(m_mutex);
  // The most recent first, as the timers are walked.
  for (auto timer = m_timers.rbegin(); timer != m_timers.rend(); ++timer) {
    if (timer->call || timer->identifier != identifier) continue;
    removed = std::move(timer->listener);
    m_timers.erase(std::next(timer).base());
    return;
  }
}

int64_t ZIOLoop::resolveHost(const ZString* host, ZIOLoopResolveCallback* callback) {
  if (!host || !callback) return kZResultFail;
  const ZSmartPtr<ZIOLoopResolution> relay(new ZIOLoopResolution(this));
  int64_t identifier;
  {
    std::lock_guard lock(m_mutex);
    identifier = m_nextResolution++;
    callback->retainTarget();
    m_resolutions.push_back({identifier, ZSmartPtr<ZIOLoopResolveCallback>(callback), relay});
  }
  if (relay->start(host) == 0) return identifier;
  cancelResolve(identifier);
  return kZResultFail;
}

void ZIOLoop::cancelResolve(int64_t identifier) {
  Resolution taken = takeResolution(nullptr, identifier);
  if (!taken.relay) return;
  taken.relay->detach();
  taken.callback->releaseTarget();
}

ZIOLoop::Resolution ZIOLoop::takeResolution(const ZIOLoopResolution* relay, int64_t identifier) {
  std::lock_guard lock(m_mutex);
  const auto found = std::find_if(m_resolutions.begin(), m_resolutions.end(), [&](const Resolution& resolution) {
    return relay ? resolution.relay.get() == relay : resolution.identifier == identifier;
  });
  if (found == m_resolutions.end()) return {};
  Resolution taken = std::move(*found);
  m_resolutions.erase(found);
  return taken;
}

void ZIOLoop::finishResolution(ZIOLoopResolution* relay, ZString* host, ZArray* addresses) {
  Resolution taken = takeResolution(relay, -1);
  // Cancelled meanwhile.
  if (!taken.relay) return;
  taken.relay->detach();
  // The hold taken by resolveHost lasts until the callback has run.
  taken.callback->invoke(static_cast<int32_t>(taken.identifier), host, addresses);
  taken.callback->releaseTarget();
}

void ZIOLoop::dumpState() {
  std::lock_guard lock(m_mutex);
  zLog("IOLoop", this, 2, "%s: %lld native, %lld polled, %lld timers, %lld queued calls, %lld resolutions",
       m_stopped ? "stopped" : "idle", static_cast<long long>(m_native.size()), static_cast<long long>(m_polled.size()),
       static_cast<long long>(m_timers.size()), static_cast<long long>(m_calls.size()),
       static_cast<long long>(m_resolutions.size()));
  for (const auto& [source, native] : m_native) {
    zLog("IOLoop", this, 2, "  descriptor %d read %s write %s", source->nativeDescriptor(),
         native.read.listener ? (native.read.name ? native.read.name : "(unnamed)") : "-",
         native.write.listener ? (native.write.name ? native.write.name : "(unnamed)") : "-");
  }
  for (const Polled& entry : m_polled)
    zLog("IOLoop", this, 2, "  polled %s mode %d", entry.registration.name ? entry.registration.name : "(unnamed)",
         entry.mode);
  const double now = m_clock->now();
  for (const Timer& timer : m_timers) {
    zLog("IOLoop", this, 2, "  %s %lld %s in %.3f s", timer.call ? "delayed call" : "timer",
         static_cast<long long>(timer.identifier), timer.name ? timer.name : "", timer.fireTime - now);
  }
}
