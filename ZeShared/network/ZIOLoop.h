#pragma once
// The run loop of worker threads: what ZRunLoop::create makes. A thread that
// wants asynchronous work creates one, registers descriptors, polled sources,
// timers and calls on it, and runs it; every listener, timer, queued and
// delayed call runs on the thread inside run, with the loop's mutex released,
// so a callback may add, remove, perform or stop on the same loop, the
// registration being dispatched included. The main thread keeps its own loop
// (ZMainLoop).
//
// Each turn waits on a ZSocketPoll (at most 64 ready registrations), then
// dispatches them, asks the polled sources, runs the queued calls (also those
// queued meanwhile by these calls) and the due timers and delayed calls. The
// wait does not block while the previous turn found ready registrations; it
// blocks 10 ms while polled sources or timers exist, else until a wake-up, at
// most 60 s or up to the run's time limit. perform, performAfterDelay,
// addTimer, adding a polled source and stop wake it; native registrations reach
// a wait in progress by themselves.
//
// Timers and delayed calls are measured on the loop's clock. Those due in one
// turn fire from the most recently added to the oldest; a repeating timer
// fires at most once a turn, and whatever is added or re-armed while the
// timers of a turn fire waits for the next turn.
//
// Host names are resolved on the resolver's worker thread and the result is
// handed to the loop's thread.
//
// stop is final: queued calls are dropped, later perform and
// performAfterDelay calls are ignored and run returns at once; registrations,
// timers and resolutions stay until removed or the loop goes.

#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "foundation/MRunLoopSource.h"
#include "foundation/ZClock.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"
#include "network/ZSocketPoll.h"

template <class T>
class ZClassRegistration;
class ZArray;
class ZIOLoopResolution;
class ZString;

// Invoked on the loop's thread with (resolution identifier, the host name as
// looked up (trimmed of white space), the addresses or null when none).
using ZIOLoopResolveCallback = ZSelectorMethod<void(int32_t, ZString*, ZArray*)>;

class ZIOLoop final : public ZRunLoop {
 public:
  static constexpr char kClassName[] = "ZIOLoop";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZIOLoop, ZRunLoop>(this, name); }

  // Ready registrations one turn takes from the poll.
  static constexpr int32_t kItemsPerWait = 64;

  // Borrowed; valid while it is the loop's clock.
  ZClock* clock() override;
  // Measures timers and delayed calls on this clock from now on (null: the
  // monotonic clock), so a test can let long timers pass at once.
  void setClock(ZClock* clock);

  // Runs turns until stopped or until the first turn that ends after the time
  // limit (0 or less: none). 0 or -102 (the last wait's result), or the
  // failure of a wait, which ends the run; 0 at once on a stopped loop.
  int32_t run(double timeLimit) override;
  // run without a limit, then stop.
  int32_t runUntilStopped() override;
  void stop() override;
  void perform(ZSelector* call) override;
  void performAfterDelay(ZSelector* call, double seconds) override;
  void cancelPerforms(ZSelectorTarget target) override;
  int64_t sourceCount() override;
  // Registers the source for one mode (2 write, anything else read): by its
  // descriptor when it is a MRunLoopSourceNative, else asked on every turn
  // through MRunLoopSourcePoll. Registering a (source, mode) again keeps the
  // first listener. 0; -1 when the poll refused the descriptor; -5 for a
  // missing source or listener.
  int32_t addSource(MRunLoopSource* source, ZRunLoopSourceListener* listener, int32_t mode, const char* name) override;
  // 0 when the registration was removed, -1 when there was none.
  int32_t removeSource(MRunLoopSource* source, int32_t mode) override;
  int64_t timerCount() override;
  // Also on a stopped loop. -1 for a missing listener.
  int64_t addTimer(ZRunLoopTimerListener* listener, bool repeats, const char* name, double interval) override;
  void removeTimer(int64_t identifier) override;
  // Looks the host up asynchronously; the callback, whose target is held
  // meanwhile, runs once on the loop's thread. The identifier, or -1 when the
  // lookup could not start (the callback is then never called).
  int64_t resolveHost(const ZString* host, ZIOLoopResolveCallback* callback);
  // Drops a pending resolution; its callback is never called.
  void cancelResolve(int64_t identifier);
  // Logs every registration, timer, resolution and queued call; changes
  // nothing.
  void dumpState();

 private:
  friend class ZClassRegistration<ZIOLoop>;
  friend class ZIOLoopResolution;

  struct Registration {
    ZSmartPtr<ZRunLoopSourceListener> listener;
    const char* name = nullptr;
    // The source as given to addSource, which is what the listener gets: an
    // object may reach MRunLoopSource along more than one path.
    MRunLoopSource* registered = nullptr;
  };
  struct Native {
    ZSmartPtr<MRunLoopSourceNative> source;
    Registration read;
    Registration write;
  };
  struct Polled {
    ZSmartPtr<MRunLoopSourcePoll> source;
    Registration registration;
    int32_t mode;
    bool visited;
  };
  // A timer, or a delayed call (identifier -1) when there is a call.
  struct Timer {
    int64_t identifier;
    ZSmartPtr<ZRunLoopTimerListener> listener;
    ZSmartPtr<ZSelector> call;
    bool repeats;
    double fireTime;
    double interval;
    const char* name;
    // The turn whose timer step armed it: it does not fire in that step.
    uint64_t armedTurn;
  };
  struct Resolution {
    int64_t identifier;
    ZSmartPtr<ZIOLoopResolveCallback> callback;
    ZSmartPtr<ZIOLoopResolution> relay;
  };
  using Lock = std::unique_lock<ZMutexInline>;

  ZIOLoop();
  ~ZIOLoop() override;

  // The steps of a turn. Each is entered and left with the lock held and
  // releases it around every callback.
  void dispatchNative(Lock& lock, MRunLoopSourceNative* source, int32_t mode, int32_t extraEvents);
  // Whether there was a polled source.
  bool pollSources(Lock& lock);
  void runCalls(Lock& lock);
  // Whether there was a timer.
  bool runTimers(Lock& lock);
  // On the loop's thread: the relay's lookup has finished.
  void finishResolution(ZIOLoopResolution* relay, ZString* host, ZArray* addresses);
  // Takes the resolution out of the list; the caller lets it go without the
  // lock.
  Resolution takeResolution(const ZIOLoopResolution* relay, int64_t identifier);

  ZMutexInline m_mutex;
  bool m_stopped = false;
  ZSmartPtr<ZSocketPoll> m_poll;
  ZSmartPtr<ZClock> m_clock;
  std::unordered_map<MRunLoopSourceNative*, Native> m_native;
  // The most recent entry last: walks start there.
  std::vector<Polled> m_polled;
  // Counts additions and removals of polled sources, so a walk knows when its
  // place may have moved.
  uint64_t m_polledChanges = 0;
  std::vector<Timer> m_timers;
  int64_t m_nextTimer = 0;
  uint64_t m_timerTurn = 0;
  std::deque<ZSmartPtr<ZSelector>> m_calls;
  int64_t m_nextResolution = 0;
  std::vector<Resolution> m_resolutions;
};
