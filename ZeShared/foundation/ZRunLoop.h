#pragma once
// A run loop: a thread that wants asynchronous work creates one (through the
// class registry), registers sources, timers and posted calls on it and runs
// it; every callback is delivered on the thread that runs the loop. The main
// thread has its own loop (the platform's), reached by posting with no run
// loop.
//
// Posted and delayed calls are bound calls without arguments. The loop takes
// the call's target hold (retainTarget) when the call is posted and gives it
// back (releaseTarget) after the call ran or was dropped, so whatever the call
// is bound to stays alive until then.

#include <cstdint>

#include "foundation/MRunLoopSource.h"
#include "foundation/ZObject.h"
#include "foundation/ZSelector.h"

class ZClock;
class ZRunLoop;

// Invoked with the source as registered and the ready event bits.
using ZRunLoopSourceListener = ZSelectorMethod<void(MRunLoopSource*, int32_t)>;
// Invoked with the loop and the timer's identifier.
using ZRunLoopTimerListener = ZSelectorMethod<void(ZRunLoop*, int32_t)>;

class ZRunLoop : public ZObject {
 public:
  static constexpr char kClassName[] = "ZRunLoop";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZRunLoop, ZObject>(this, name); }

  // A new run loop of the registered implementation, or null.
  static ZSmartPtr<ZRunLoop> create();
  // Queues the call on the loop, or on the main thread when the loop is null.
  // Never waits for the call to run; the call's target is held until it ran.
  static void perform(ZSelector* call, ZRunLoop* loop);
  static void performAfterDelay(ZSelector* call, ZRunLoop* loop, double seconds);
  // The main thread's loop, which the calls posted with no run loop reach; it
  // lives as long as the process. Borrowed.
  static ZRunLoop* mainLoop();

  // The clock the loop's delays and timers are measured on.
  virtual ZClock* clock() = 0;

  // Runs turns until stopped or until the time limit has passed (0 or less:
  // no limit).
  virtual int32_t run(double timeLimit) = 0;
  virtual int32_t runUntilStopped() = 0;
  // Makes a running loop return at the end of its current turn. A loop that
  // belongs to one thread also drops its queued calls and stays stopped; the
  // main loop, which lives as long as the process, only ends the current run.
  virtual void stop() = 0;
  virtual void perform(ZSelector* call) = 0;
  virtual void performAfterDelay(ZSelector* call, double seconds) = 0;
  // Removes every delayed and queued call bound to the target.
  virtual void cancelPerforms(ZSelectorTarget target) = 0;
  virtual int64_t sourceCount() = 0;
  virtual int32_t addSource(MRunLoopSource* source, ZRunLoopSourceListener* listener, int32_t mode,
                            const char* name) = 0;
  virtual int32_t removeSource(MRunLoopSource* source, int32_t mode) = 0;
  virtual int64_t timerCount() = 0;
  virtual int64_t addTimer(ZRunLoopTimerListener* listener, bool repeats, const char* name, double interval) = 0;
  virtual void removeTimer(int64_t identifier) = 0;

 protected:
  ZRunLoop() = default;
};
