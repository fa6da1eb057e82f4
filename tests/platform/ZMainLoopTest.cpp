#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "foundation/ZWaitHandle.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/foundation/MainThreadTestSupport.h"
#include "tests/network/SocketTestSupport.h"

namespace {

double realNow() { return ZClock::monotonic()->now(); }

using ZMainLoopTest = MainThreadTest;

ZSmartPtr<ZSelector> callOf(Tracked* target, int32_t value) {
  return ZSelectorMethod<void()>::create(target, &Tracked::callWith, value);
}

TEST_F(ZMainLoopTest, RunsPostedCallsInTheOrderPostedFromEveryThread) {
  constexpr int kPosters = 5;
  constexpr int kCalls = 500;
  std::vector<Tracked::Record> records(kPosters);
  std::vector<std::thread> posters;
  auto post = [&](int poster) {
    ZSmartPtr<Tracked> target(new Tracked(&records[poster], "call"));
    for (int i = 0; i < kCalls; ++i) m_loop->perform(callOf(target.get(), i).get());
  };
  for (int poster = 1; poster < kPosters; ++poster) posters.emplace_back(post, poster);
  post(0);
  for (std::thread& poster : posters) poster.join();
  EXPECT_TRUE(m_loop->runUntil(
      [&] { return std::all_of(records.begin(), records.end(), [](const Tracked::Record& r) { return r.destroyed; }); },
      10.0));
  for (const Tracked::Record& record : records) {
    ASSERT_EQ(record.calls.size(), static_cast<size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(record.calls[i], "call " + std::to_string(i));
    for (std::thread::id thread : record.calledOn) EXPECT_EQ(thread, m_mainThread);
  }
}

TEST_F(ZMainLoopTest, ACallPostedDuringATurnRunsInALaterTurn) {
  std::vector<std::string> order;
  ZSmartPtr<ZSelector> second = ZSelectorMethod<void()>::createPlatform(nullptr, [&] { order.push_back("second"); });
  ZSmartPtr<ZSelector> first = ZSelectorMethod<void()>::createPlatform(nullptr, [&] {
    order.push_back("first");
    m_loop->perform(second.get());
    m_loop->performAfterDelay(second.get(), 0);
  });
  m_loop->perform(first.get());
  m_loop->runFor(0);
  EXPECT_EQ(order, std::vector<std::string>{"first"});
  m_loop->runFor(0);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "second"}));
}

TEST_F(ZMainLoopTest, DelayedCallsRunByDeadlineAndEqualDeadlinesInPostingOrder) {
  Tracked::Record record;
  ZSmartPtr<Tracked> target(new Tracked(&record, "d"));
  m_loop->performAfterDelay(callOf(target.get(), 1).get(), 1.0);
  m_loop->performAfterDelay(callOf(target.get(), 2).get(), 1.0);
  m_loop->performAfterDelay(callOf(target.get(), 3).get(), 0.5);
  m_loop->performAfterDelay(callOf(target.get(), 4).get(), 1.0);
  m_loop->performAfterDelay(callOf(target.get(), 5).get(), -3.0);
  EXPECT_EQ(m_loop->timerCount(), 5);
  m_loop->runFor(0);
  EXPECT_EQ(record.calls, std::vector<std::string>{"d 5"});
  advance(1.0);
  EXPECT_EQ(record.calls, (std::vector<std::string>{"d 5", "d 3", "d 1", "d 2", "d 4"}));
  EXPECT_EQ(m_loop->timerCount(), 0);
}

TEST_F(ZMainLoopTest, ALongDelayPassesOnTheManualClockAtOnce) {
  Tracked::Record record;
  ZSmartPtr<Tracked> target(new Tracked(&record, "long"));
  m_loop->performAfterDelay(callOf(target.get(), 150).get(), 150.0);
  const double start = realNow();
  advance(149.5);
  EXPECT_TRUE(record.calls.empty());
  advance(0.5);
  EXPECT_EQ(record.calls, std::vector<std::string>{"long 150"});
  EXPECT_LT(realNow() - start, 5.0);
}

TEST_F(ZMainLoopTest, ADelayOnTheMonotonicClockWaitsInRealTime) {
  m_loop->setClock(nullptr);
  bool ran = false;
  const double start = realNow();
  // Long enough that a busy machine pausing this thread cannot let it pass
  // before the first turn.
  m_loop->performAfterDelay(ZSelectorMethod<void()>::createPlatform(nullptr, [&] { ran = true; }).get(), 0.5);
  m_loop->runFor(0);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(m_loop->runUntil([&] { return ran; }, 10.0));
  EXPECT_GE(realNow() - start, 0.5 - 1e-4);
}

TEST_F(ZMainLoopTest, SwitchingClocksKeepsTheTimeLeft) {
  bool ran = false;
  m_loop->performAfterDelay(ZSelectorMethod<void()>::createPlatform(nullptr, [&] { ran = true; }).get(), 10.0);
  advance(4.0);
  ZSmartPtr<ZManualClock> other = ZManualClock::create();
  other->advance(1000.0);
  m_loop->setClock(other.get());
  other->advance(5.5);
  m_loop->runFor(0);
  EXPECT_FALSE(ran);
  other->advance(0.5);
  m_loop->runFor(0);
  EXPECT_TRUE(ran);
}

TEST_F(ZMainLoopTest, RunForReturnsAfterItsTimeAndAPostFromAnotherThreadWakesIt) {
  double start = realNow();
  EXPECT_EQ(m_loop->runFor(0.03), 0);
  EXPECT_GE(realNow() - start, 0.03 - 1e-4);

  std::atomic<bool> ran{false};
  start = realNow();
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_loop->perform(ZSelectorMethod<void()>::createPlatform(nullptr, [&] { ran = true; }).get());
  });
  EXPECT_TRUE(m_loop->runUntil([&] { return ran.load(); }, 30.0));
  EXPECT_LT(realNow() - start, 10.0);
  poster.join();
  EXPECT_FALSE(m_loop->runUntil([] { return false; }, 0.01));
}

TEST_F(ZMainLoopTest, CancelPerformsDropsTheTargetsCallsAndItsHolds) {
  Tracked::Record cancelledRecord;
  Tracked::Record keptRecord;
  ZSmartPtr<Tracked> cancelled(new Tracked(&cancelledRecord, "cancelled"));
  ZSmartPtr<Tracked> kept(new Tracked(&keptRecord, "kept"));
  m_loop->perform(callOf(cancelled.get(), 1).get());
  m_loop->perform(callOf(kept.get(), 1).get());
  m_loop->performAfterDelay(callOf(cancelled.get(), 2).get(), 1.0);
  m_loop->performAfterDelay(callOf(kept.get(), 2).get(), 1.0);
  m_loop->perform(callOf(cancelled.get(), 3).get());
  Tracked* cancelledObject = cancelled.get();
  cancelled = nullptr;
  EXPECT_FALSE(cancelledRecord.destroyed);
  m_loop->cancelPerforms(cancelledObject);
  EXPECT_TRUE(cancelledRecord.destroyed);
  EXPECT_EQ(m_loop->timerCount(), 1);
  advance(1.0);
  EXPECT_TRUE(cancelledRecord.calls.empty());
  EXPECT_EQ(keptRecord.calls, (std::vector<std::string>{"kept 1", "kept 2"}));
}

TEST_F(ZMainLoopTest, StopEndsTheRunAndKeepsWhatIsQueued) {
  bool later = false;
  ZSmartPtr<ZSelector> stop = ZSelectorMethod<void()>::createPlatform(nullptr, [&] {
    m_loop->perform(ZSelectorMethod<void()>::createPlatform(nullptr, [&] { later = true; }).get());
    m_loop->stop();
  });
  m_loop->perform(stop.get());
  EXPECT_EQ(m_loop->runUntilStopped(), 0);
  EXPECT_FALSE(later);
  m_loop->runFor(0);
  EXPECT_TRUE(later);
  // A stop from another thread ends a run without limit.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    m_loop->stop();
  });
  EXPECT_EQ(m_loop->run(0), 0);
  stopper.join();
}

TEST_F(ZMainLoopTest, RunsOnTheMainThreadOnly) {
  m_loop->runFor(0);
  EXPECT_TRUE(m_loop->isMainThread());
  int32_t result = 0;
  bool isMain = true;
  std::thread([&] {
    result = m_loop->runFor(0);
    isMain = m_loop->isMainThread();
  }).join();
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(isMain);
}

TEST_F(ZMainLoopTest, TimersRepeatUntilRemovedAndOneShotsGo) {
  std::vector<int32_t> fired;
  ZSmartPtr<ZRunLoopTimerListener> listener =
      ZRunLoopTimerListener::createPlatform(nullptr, [&](ZRunLoop* loop, int32_t identifier) {
        EXPECT_EQ(loop, m_loop);
        fired.push_back(identifier);
      });
  const int64_t repeating = m_loop->addTimer(listener.get(), true, "repeating", 1.0);
  const int64_t oneShot = m_loop->addTimer(listener.get(), false, "one shot", 1.5);
  EXPECT_NE(repeating, oneShot);
  EXPECT_EQ(m_loop->timerCount(), 2);
  advance(1.0);
  advance(1.0);
  EXPECT_EQ(fired, (std::vector<int32_t>{int32_t(repeating), int32_t(oneShot), int32_t(repeating)}));
  EXPECT_EQ(m_loop->timerCount(), 1);
  m_loop->removeTimer(repeating);
  EXPECT_EQ(m_loop->timerCount(), 0);
  advance(1.0);
  EXPECT_EQ(fired.size(), 3u);
}

TEST_F(ZMainLoopTest, ATimerRemovedInsideItsListenerStops) {
  int fired = 0;
  int64_t identifier = -1;
  ZSmartPtr<ZRunLoopTimerListener> listener =
      ZRunLoopTimerListener::createPlatform(nullptr, [&](ZRunLoop* loop, int32_t) {
        ++fired;
        loop->removeTimer(identifier);
      });
  identifier = m_loop->addTimer(listener.get(), true, "removed", 0.5);
  advance(0.5);
  advance(0.5);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(m_loop->timerCount(), 0);
}

// A descriptor end of a pipe as a native source.
class PipeEnd : public ZObject, public MRunLoopSourceNative {
 public:
  static constexpr char kClassName[] = "PipeEnd";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<PipeEnd, ZObject, MRunLoopSourceNative>(this, name); }
  explicit PipeEnd(int descriptor) : m_descriptor(descriptor) {}
  ~PipeEnd() override { closeEnd(); }
  int32_t nativeDescriptor() override { return m_descriptor; }
  void closeEnd() {
    if (m_descriptor >= 0) close(m_descriptor);
    m_descriptor = -1;
  }

 private:
  int m_descriptor;
};

// What a source listener saw.
struct SourceEvents {
  std::vector<int32_t> bits;
  std::vector<MRunLoopSource*> sources;
  ZSmartPtr<ZRunLoopSourceListener> listener() {
    return ZRunLoopSourceListener::createPlatform(nullptr, [this](MRunLoopSource* source, int32_t events) {
      sources.push_back(source);
      bits.push_back(events);
    });
  }
};

TEST_F(ZMainLoopTest, AWaitHandleSignalledFromAWorkerWakesItsListener) {
  ZSmartPtr<ZWaitHandle> handle = ZWaitHandle::create();
  std::atomic<bool> called{false};
  std::thread::id calledOn;
  ZSmartPtr<ZRunLoopSourceListener> listener =
      ZRunLoopSourceListener::createPlatform(nullptr, [&](MRunLoopSource* source, int32_t events) {
        EXPECT_EQ(source, static_cast<MRunLoopSource*>(handle.get()));
        EXPECT_EQ(events, kZRunLoopEventReadable);
        calledOn = std::this_thread::get_id();
        handle->reset();
        called = true;
      });
  ASSERT_EQ(m_loop->addSource(handle.get(), listener.get(), kZRunLoopModeRead, "handle"), 0);
  EXPECT_EQ(m_loop->sourceCount(), 1);
  std::thread signaller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    handle->signal();
  });
  EXPECT_TRUE(m_loop->runUntil([&] { return called.load(); }, 30.0));
  signaller.join();
  EXPECT_EQ(calledOn, m_mainThread);
  called = false;
  m_loop->runFor(0);
  EXPECT_FALSE(called);
  EXPECT_EQ(m_loop->removeSource(handle.get(), kZRunLoopModeRead), 0);
  EXPECT_EQ(m_loop->sourceCount(), 0);
  EXPECT_EQ(handle->retainCount(), 1);
}

TEST_F(ZMainLoopTest, ReadAndWriteRegistrationsOfNativeSources) {
  int descriptors[2];
  ASSERT_EQ(pipe2(descriptors, O_CLOEXEC | O_NONBLOCK), 0);
  ZSmartPtr<PipeEnd> reader(new PipeEnd(descriptors[0]));
  ZSmartPtr<PipeEnd> writer(new PipeEnd(descriptors[1]));
  SourceEvents readEvents;
  SourceEvents writeEvents;
  SourceEvents ignored;
  ASSERT_EQ(m_loop->addSource(writer.get(), writeEvents.listener().get(), kZRunLoopModeWrite, "writer"), 0);
  ASSERT_EQ(m_loop->addSource(reader.get(), readEvents.listener().get(), kZRunLoopModeRead, "reader"), 0);
  // The same source and mode again keeps the first listener.
  EXPECT_EQ(m_loop->addSource(reader.get(), ignored.listener().get(), kZRunLoopModeRead, "again"), 0);
  EXPECT_EQ(m_loop->sourceCount(), 2);
  EXPECT_EQ(m_loop->removeSource(reader.get(), kZRunLoopModeWrite), -1);

  m_loop->runFor(0);
  EXPECT_EQ(writeEvents.bits, std::vector<int32_t>{kZRunLoopEventWritable});
  EXPECT_EQ(writeEvents.sources, std::vector<MRunLoopSource*>{writer.get()});
  EXPECT_TRUE(readEvents.bits.empty());
  ASSERT_EQ(m_loop->removeSource(writer.get(), kZRunLoopModeWrite), 0);

  ASSERT_EQ(write(writer->nativeDescriptor(), "x", 1), 1);
  m_loop->runFor(0);
  EXPECT_EQ(readEvents.bits, std::vector<int32_t>{kZRunLoopEventReadable});
  char byte;
  ASSERT_EQ(read(reader->nativeDescriptor(), &byte, 1), 1);
  // The writer goes: the reader sees the end as readable with end of stream.
  writer->closeEnd();
  m_loop->runFor(0);
  EXPECT_EQ(readEvents.bits,
            (std::vector<int32_t>{kZRunLoopEventReadable, kZRunLoopEventReadable | kZRunLoopEventEndOfStream}));
  EXPECT_TRUE(ignored.bits.empty());
  EXPECT_EQ(m_loop->removeSource(reader.get(), kZRunLoopModeRead), 0);
  EXPECT_EQ(m_loop->removeSource(reader.get(), kZRunLoopModeRead), -1);
  EXPECT_EQ(m_loop->sourceCount(), 0);
}

TEST_F(ZMainLoopTest, ListenersGetTheSourceAsRegisteredWhenItIsReachedAlongTwoPaths) {
  // A socket is a run-loop source as a socket and again as a native source;
  // a reader compares what it gets with what it registered.
  ConnectedPair pair = connectedPair(kZSocketFamilyIPv4);
  ASSERT_TRUE(pair.client && pair.server);
  MRunLoopSource* registered = zCastBorrowed<MRunLoopSource>(pair.client.get());
  ASSERT_NE(static_cast<MRunLoopSource*>(zCastBorrowed<MRunLoopSourceNative>(pair.client.get())), registered);
  SourceEvents events;
  ASSERT_EQ(m_loop->addSource(registered, events.listener().get(), kZRunLoopModeRead, "socket"), 0);
  uint64_t sent = 0;
  ASSERT_EQ(pair.server->send("x", 1, &sent, nullptr), 0);
  EXPECT_TRUE(m_loop->runUntil([&] { return !events.sources.empty(); }, 5));
  EXPECT_EQ(events.sources, std::vector<MRunLoopSource*>{registered});
  EXPECT_EQ(m_loop->removeSource(registered, kZRunLoopModeRead), 0);
}

TEST_F(ZMainLoopTest, AListenerThatRemovesAnotherSourceSkipsItsPendingEvent) {
  ZSmartPtr<ZWaitHandle> first = ZWaitHandle::create();
  ZSmartPtr<ZWaitHandle> second = ZWaitHandle::create();
  int calls = 0;
  ZSmartPtr<ZRunLoopSourceListener> listener =
      ZRunLoopSourceListener::createPlatform(nullptr, [&](MRunLoopSource* source, int32_t) {
        ++calls;
        m_loop->removeSource(first.get(), kZRunLoopModeRead);
        m_loop->removeSource(second.get(), kZRunLoopModeRead);
      });
  m_loop->addSource(first.get(), listener.get(), kZRunLoopModeRead, "first");
  m_loop->addSource(second.get(), listener.get(), kZRunLoopModeRead, "second");
  first->signal();
  second->signal();
  m_loop->runFor(0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(m_loop->sourceCount(), 0);
}

// A source that is asked each turn.
class PolledSource : public ZObject, public MRunLoopSourcePoll {
 public:
  static constexpr char kClassName[] = "PolledSource";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<PolledSource, ZObject, MRunLoopSourcePoll>(this, name); }
  int32_t pollEvents(int32_t mode) override {
    ++m_asked;
    return m_ready.load() ? mode : 0;
  }
  std::atomic<bool> m_ready{false};
  int m_asked = 0;
};

TEST_F(ZMainLoopTest, PolledSourcesAreAskedOnceATurnAndAtLeastEveryTenMilliseconds) {
  ZSmartPtr<PolledSource> source(new PolledSource());
  SourceEvents events;
  ASSERT_EQ(m_loop->addSource(source.get(), events.listener().get(), kZRunLoopModeRead, "polled"), 0);
  m_loop->runFor(0);
  EXPECT_EQ(source->m_asked, 1);
  EXPECT_TRUE(events.bits.empty());
  std::thread([&] { source->m_ready = true; }).join();
  // Nothing wakes the loop: it finds the source ready by asking.
  EXPECT_TRUE(m_loop->runUntil([&] { return !events.bits.empty(); }, 10.0));
  EXPECT_EQ(events.bits.front(), kZRunLoopEventReadable);
  EXPECT_EQ(events.sources.front(), static_cast<MRunLoopSource*>(source.get()));
  EXPECT_EQ(m_loop->removeSource(source.get(), kZRunLoopModeRead), 0);
  EXPECT_EQ(m_loop->removeSource(source.get(), kZRunLoopModeRead), -1);
  EXPECT_EQ(source->retainCount(), 1);
}

TEST_F(ZMainLoopTest, RefusesWhatIsNotASource) {
  SourceEvents events;
  ZSmartPtr<ZWaitHandle> handle = ZWaitHandle::create();
  EXPECT_EQ(m_loop->addSource(nullptr, events.listener().get(), kZRunLoopModeRead, "none"), -5);
  EXPECT_EQ(m_loop->addSource(handle.get(), nullptr, kZRunLoopModeRead, "no listener"), -5);
  EXPECT_EQ(m_loop->removeSource(nullptr, kZRunLoopModeRead), -5);
  EXPECT_EQ(m_loop->removeSource(handle.get(), kZRunLoopModeRead), -1);
  EXPECT_EQ(m_loop->sourceCount(), 0);
}

}  // namespace
