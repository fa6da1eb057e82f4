#pragma once
// A readiness poll over native descriptors: what the I/O loop waits on, and
// what code that serves a few sockets without a loop (the SSH tunnel) polls
// directly. Created through the class registry under "ZSocketPoll".
//
// A source is watched for reading and writing as two separate registrations:
// adding or removing one leaves the other as it was. A wait reports each ready
// registration as one item holding the source given to add and the event bits
// of MRunLoopSource.h: 1 readable (also when the peer has hung up, with 8 when
// nothing is left to read), 2 writable, 4 error; a poll timer's item holds the
// timer's context and 16.
//
// The poll does not retain its sources: whoever adds one removes it before the
// source goes.

#include <cstdint>

#include "foundation/MRunLoopSource.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "network/ZNetworkResults.h"

struct ZSocketPollItem {
  // The source of a descriptor registration, or null for a timer.
  MRunLoopSourceNative* source = nullptr;
  // The context given to addTimer, or null for a descriptor.
  void* timerContext = nullptr;
  int32_t events = 0;
};

class ZSocketPoll : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSocketPoll";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSocketPoll, ZObject>(this, name); }

  // A new poll of the registered implementation, or null.
  static ZSmartPtr<ZSocketPoll> create();

  // Whether this poll can watch the object.
  virtual bool canHandle(MObject* object) = 0;
  // Starts watching the source for the events (1 and/or 2). 0, or -1 when the
  // system refused a registration.
  virtual int32_t add(MRunLoopSourceNative* source, int32_t events) = 0;
  // Makes the watched events exactly the given ones (0 watches nothing). 0 or
  // -1.
  virtual int32_t modify(MRunLoopSourceNative* source, int32_t events) = 0;
  // Stops watching the source for both events. Always 0.
  virtual int32_t remove(MRunLoopSourceNative* source) = 0;
  // Waits up to the time-out (microseconds; 0 polls) and fills at most
  // capacity items: 0 with at least one item, -102 with none (the time-out
  // passed or a wake-up came), another result code when the wait failed.
  virtual int32_t wait(ZSocketPollItem* items, int32_t capacity, int32_t* count, int64_t timeoutMicroseconds) = 0;

  virtual bool supportsWakeUp() { return false; }
  // Makes a wait in progress, or else the next one, return at once.
  virtual void wakeUp() {}

  virtual bool supportsTimers() { return false; }
  // A timer whose firing a wait reports as {context, 16}; once, or every
  // interval when it repeats. -7 where timers are not supported.
  virtual int32_t addTimer(int64_t* identifier, bool repeats, void* context, double interval) {
    return kZResultNotImplemented;
  }
  virtual int32_t removeTimer(int64_t identifier) { return kZResultNotImplemented; }

 protected:
  ZSocketPoll() = default;

  ZMutexInline m_mutex;
};
