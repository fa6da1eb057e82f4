#pragma once
// The main thread's run loop: what the platform's main run loop is elsewhere.
// Calls posted to the main thread (ZObjectExecutor, ZRunLoop::perform with no
// loop), delayed calls, timers and native or polled sources all land here and
// run on the thread that runs it, one at a time, never inside the poster.
//
// Any thread may post; a post wakes the loop through an eventfd and never
// blocks. Posted calls run in the order posted; a call posted during a turn
// runs in a later turn. Delayed calls and timers wait in a queue ordered by
// deadline on the loop's clock, equal deadlines in the order they were added.
// Native sources are watched with epoll (read: readable, or the peer's end
// reported as readable plus end of stream; write: writable; errors add the
// error bit); polled sources are asked once per turn, at least every 10 ms.
//
// There is one loop for the process. The first thread that runs it is the main
// thread from then on; running it from another thread fails. The app runs it
// until stopped; tests pump it with runFor and runUntil, and may replace its
// clock so that long delays pass at once.

#include <sys/epoll.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/ZClock.h"
#include "foundation/ZEpollWakeUp.h"
#include "foundation/ZRunLoop.h"

class ZMainLoop final : public ZRunLoop {
 public:
  static constexpr char kClassName[] = "ZMainLoop";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMainLoop, ZRunLoop>(this, name); }

  // The process-wide loop, created on first use and kept for the life of the
  // process. Borrowed.
  static ZMainLoop* main();

  // Runs turns for that many seconds of real time, at least one; with 0, one
  // turn that does what is ready without waiting.
  int32_t runFor(double seconds);
  // Runs turns until the predicate holds (asked first, then after each turn)
  // or the time-out in real seconds has passed; whether it held.
  bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds);
  bool isMainThread() const;
  // Measures delays and timers on this clock from now on (null: the monotonic
  // clock). Pending deadlines keep the time they had left.
  void setClock(ZClock* clock);

  // Borrowed; valid while it is the loop's clock.
  ZClock* clock() override;
  int32_t run(double timeLimit) override;
  int32_t runUntilStopped() override;
  // Ends the current run (or the next one, when none is running) after its
  // turn. Queued calls stay queued for the next run.
  void stop() override;
  void perform(ZSelector* call) override;
  void performAfterDelay(ZSelector* call, double seconds) override;
  void cancelPerforms(ZSelectorTarget target) override;
  int64_t sourceCount() override;
  int32_t addSource(MRunLoopSource* source, ZRunLoopSourceListener* listener, int32_t mode, const char* name) override;
  int32_t removeSource(MRunLoopSource* source, int32_t mode) override;
  int64_t timerCount() override;
  int64_t addTimer(ZRunLoopTimerListener* listener, bool repeats, const char* name, double interval) override;
  void removeTimer(int64_t identifier) override;

 private:
  struct Posted {
    ZSmartPtr<ZSelector> call;
    uint64_t sequence;
  };
  // Deadline, then the order of adding.
  using ScheduleKey = std::pair<double, uint64_t>;
  // A delayed call, or a timer when there is no call.
  struct Scheduled {
    ZSmartPtr<ZSelector> call;
    ZSmartPtr<ZRunLoopTimerListener> listener;
    int64_t timer = -1;
    bool repeats = false;
    double interval = 0;
    const char* name = nullptr;
  };
  struct Registration {
    ZSmartPtr<ZRunLoopSourceListener> listener;
    const char* name = nullptr;
    // The source as given to addSource, which is what the listener gets: an
    // object may reach MRunLoopSource along more than one path (a socket is
    // one as a socket and again as a native source).
    MRunLoopSource* registered = nullptr;
  };
  // One descriptor in epoll with its read and write registrations.
  struct Watched {
    ZSmartPtr<MRunLoopSourceNative> source;
    int32_t descriptor;
    uint64_t key;
    Registration read;
    Registration write;
  };
  struct Polled {
    ZSmartPtr<MRunLoopSourcePoll> source;
    Registration registration;
    int32_t mode;
    uint64_t key;
  };

  ZMainLoop();
  ~ZMainLoop() override;

  bool claimThread();
  // Runs turns until stopped, until the predicate holds or until that many
  // seconds have passed (negative: no limit).
  int32_t pump(double seconds, const std::function<bool()>* predicate);
  // One turn, waiting at most that many seconds (negative: no limit) for
  // something to do.
  int32_t turn(double wait);
  void dispatchNative(uint64_t key, uint32_t events);
  void pollSources();
  void runPosted(uint64_t before);
  void runScheduled(uint64_t before);
  static epoll_event epollEvent(const Watched& watched);

  std::mutex m_mutex;
  ZSmartPtr<ZClock> m_clock;
  std::deque<Posted> m_posted;
  std::map<ScheduleKey, Scheduled> m_scheduled;
  std::vector<Watched> m_watched;
  std::vector<Polled> m_polled;
  uint64_t m_nextSequence = 0;
  uint64_t m_nextKey = 1;
  int64_t m_nextTimer = 0;
  // One eventfd write per turn however many posts arrive.
  ZEpollWakeUp m_wakeUp;
  const int m_epoll;
  std::atomic<bool> m_stopRequested{false};
  std::atomic<std::thread::id> m_thread{};
};
