#pragma once
// The readiness poll over epoll.
//
// epoll keeps one registration per descriptor, where the poll's contract has a
// read and a write registration that come and go independently and may name
// different sources. A record per descriptor keeps the two and the kernel
// registration is changed to their union. A descriptor closed while
// registered leaves the kernel silently; when its number comes back for
// another file the kernel no longer knows it (ENOENT), and the old record,
// both halves, is dropped and registered anew. Each registration carries a
// generation, so an event that was already on its way for a record replaced
// meanwhile is recognised and dropped.
//
// A hang-up reads as readable, plus the end bit when nothing is left to read
// (what is left is delivered first); an error condition adds the error bit.
// Wake-ups go through an eventfd and at most one is outstanding; timers are
// timerfds.

#include <cstdint>
#include <unordered_map>

#include "foundation/ZEpollWakeUp.h"
#include "network/ZSocketPoll.h"

template <class T>
class ZClassRegistration;

class ZSocketPollEpoll final : public ZSocketPoll {
 public:
  static constexpr char kClassName[] = "ZSocketPollEpoll";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSocketPollEpoll, ZSocketPoll>(this, name); }

  // Most events one wait takes from the kernel.
  static constexpr int32_t kMaximumEventsPerWait = 64;

  bool canHandle(MObject* object) override;
  int32_t add(MRunLoopSourceNative* source, int32_t events) override;
  int32_t modify(MRunLoopSourceNative* source, int32_t events) override;
  int32_t remove(MRunLoopSourceNative* source) override;
  // Negative time-outs wait without limit. A signal that interrupts the wait
  // counts as a wait without items.
  int32_t wait(ZSocketPollItem* items, int32_t capacity, int32_t* count, int64_t timeoutMicroseconds) override;
  bool supportsWakeUp() override { return true; }
  void wakeUp() override;
  bool supportsTimers() override { return true; }
  int32_t addTimer(int64_t* identifier, bool repeats, void* context, double interval) override;
  int32_t removeTimer(int64_t identifier) override;

 private:
  friend class ZClassRegistration<ZSocketPollEpoll>;

  // The two registrations of one descriptor; null where there is none.
  struct Record {
    MRunLoopSourceNative* read = nullptr;
    MRunLoopSourceNative* write = nullptr;
    uint32_t generation = 0;
    // Whether the kernel has the descriptor.
    bool registered = false;
  };
  struct Timer {
    int32_t descriptor;
    void* context;
    bool repeats;
  };

  ZSocketPollEpoll();
  ~ZSocketPollEpoll() override;

  // Gives the kernel the record's events (none: takes the descriptor out).
  // 0; ENOENT when the kernel no longer knows a descriptor it had; else -1.
  int32_t commit(int32_t descriptor, Record& record);
  // Sets the record of the source's descriptor to read and write (null: none)
  // and commits it; on failure the record is left as it was.
  int32_t change(MRunLoopSourceNative* source, bool setRead, MRunLoopSourceNative* read, bool setWrite,
                 MRunLoopSourceNative* write);
  // Adds the items of one event from the kernel, as far as there is room.
  void translate(uint64_t key, uint32_t events, ZSocketPollItem* items, int32_t capacity, int32_t* count);

  ZEpollWakeUp m_wakeUp;
  const int32_t m_epoll;
  int64_t m_nextTimer = 1;
  uint32_t m_nextGeneration = 0;
  std::unordered_map<int32_t, Record> m_records;
  std::unordered_map<int64_t, Timer> m_timers;
};
