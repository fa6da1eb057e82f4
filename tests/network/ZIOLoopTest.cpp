#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IOLoopTestSupport.h"
#include "foundation/ZClock.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZThread.h"
#include "network/ZIOLoop.h"
#include "network/ZSocketAddress.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/foundation/StreamTestSupport.h"
#include "tests/network/SocketTestSupport.h"

namespace {

// Records what reached it, and on which thread.
class Recorder : public ZObject {
 public:
  static constexpr char kClassName[] = "Recorder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Recorder, ZObject>(this, name); }

  static ZSmartPtr<Recorder> create() { return ZSmartPtr<Recorder>(new Recorder()); }

  void note(const char* what) {
    std::lock_guard lock(m_mutex);
    m_calls.emplace_back(what);
    m_threads.push_back(std::this_thread::get_id());
  }
  void noteTimer(ZRunLoop* loop, int32_t identifier) { note(("timer " + std::to_string(identifier)).c_str()); }
  std::vector<std::string> calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard lock(m_mutex);
    return m_threads;
  }

 private:
  Recorder() = default;

  std::mutex m_mutex;
  std::vector<std::string> m_calls;
  std::vector<std::thread::id> m_threads;
};

ZSmartPtr<ZSelector> noteCall(Recorder* recorder, const char* what) {
  return ZSelectorMethod<void()>::create(recorder, &Recorder::note, what);
}

template <class Callable>
ZSmartPtr<ZRunLoopSourceListener> sourceListener(Callable callable) {
  return ZRunLoopSourceListener::createPlatform(nullptr, std::move(callable));
}

template <class Callable>
ZSmartPtr<ZRunLoopTimerListener> timerListener(Callable callable) {
  return ZRunLoopTimerListener::createPlatform(nullptr, std::move(callable));
}

template <class Callable>
ZSmartPtr<ZSelector> call(Callable callable) {
  return ZSelectorMethod<void()>::createPlatform(nullptr, std::move(callable));
}

class ZIOLoopTest : public ::testing::Test {
 protected:
  // Runs the loop on the test's thread until the callbacks stop it (or five
  // seconds have passed).
  int32_t runToStop() { return m_loop->run(5.0); }

  ZSmartPtr<ZIOLoop> m_loop = createIOLoop();
};

TEST(ZIOLoopCreateTest, CreatingARunLoopGivesANewIOLoopWhileTheMainLoopStays) {
  ZSmartPtr<ZRunLoop> first = ZRunLoop::create();
  ZSmartPtr<ZRunLoop> second = ZRunLoop::create();
  ASSERT_TRUE(first && second);
  EXPECT_STREQ(first->className(), ZIOLoop::kClassName);
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(first.get(), ZRunLoop::mainLoop());
  EXPECT_STREQ(ZRunLoop::mainLoop()->className(), ZMainLoop::kClassName);

  // Calls posted without a loop still reach the main thread's loop.
  ZSmartPtr<Recorder> recorder = Recorder::create();
  ZRunLoop::perform(noteCall(recorder.get(), "main").get(), nullptr);
  EXPECT_TRUE(ZMainLoop::main()->runUntil([&] { return recorder->calls().size() == 1; }, 5.0));
  EXPECT_EQ(recorder->threads(), std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(ZIOLoopTest, CallsDelayedCallsAndTimersRunOnTheLoopsThread) {
  ZSmartPtr<Recorder> recorder = Recorder::create();
  LoopThread thread(m_loop.get());
  m_loop->perform(noteCall(recorder.get(), "first").get());
  m_loop->perform(noteCall(recorder.get(), "second").get());
  m_loop->performAfterDelay(noteCall(recorder.get(), "delayed").get(), 0.02);
  const int64_t timer =
      m_loop->addTimer(ZRunLoopTimerListener::create(recorder.get(), &Recorder::noteTimer).get(), false, "once", 0.01);
  ASSERT_TRUE(eventually([&] { return recorder->calls().size() == 4; }));
  std::vector<std::string> calls = recorder->calls();
  EXPECT_EQ(calls[0], "first");
  EXPECT_EQ(calls[1], "second");
  EXPECT_TRUE(std::find(calls.begin(), calls.end(), "delayed") != calls.end());
  EXPECT_TRUE(std::find(calls.begin(), calls.end(), "timer " + std::to_string(timer)) != calls.end());
  for (const std::thread::id id : recorder->threads()) EXPECT_EQ(id, thread.id());
  EXPECT_EQ(m_loop->timerCount(), 0);
}

TEST_F(ZIOLoopTest, ADelayedCallWaitsForItsDelayOnTheLoopsClock) {
  ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  m_loop->setClock(clock.get());
  EXPECT_EQ(m_loop->clock(), clock.get());
  ZSmartPtr<Recorder> recorder = Recorder::create();
  m_loop->performAfterDelay(noteCall(recorder.get(), "later").get(), 100.0);
  m_loop->run(0.03);
  EXPECT_TRUE(recorder->calls().empty());
  clock->advance(99.0);
  m_loop->run(0.03);
  EXPECT_TRUE(recorder->calls().empty());
  clock->advance(1.0);
  m_loop->run(0.03);
  EXPECT_EQ(recorder->calls(), std::vector<std::string>{"later"});
}

TEST_F(ZIOLoopTest, CallsQueuedByACallRunInOrder) {
  ZSmartPtr<Recorder> recorder = Recorder::create();
  m_loop->perform(call([&] {
                    recorder->note("outer");
                    m_loop->perform(noteCall(recorder.get(), "inner").get());
                    m_loop->perform(call([&] { m_loop->stop(); }).get());
                  }).get());
  m_loop->perform(noteCall(recorder.get(), "after").get());
  runToStop();
  EXPECT_EQ(recorder->calls(), (std::vector<std::string>{"outer", "after", "inner"}));
}

TEST_F(ZIOLoopTest, TimersDueInOneTurnFireFromTheLatestAdded) {
  ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  m_loop->setClock(clock.get());
  ZSmartPtr<Recorder> recorder = Recorder::create();
  int64_t removedByFirst = -1;
  const int64_t older =
      m_loop->addTimer(timerListener([&](ZRunLoop*, int32_t) { recorder->note("older"); }).get(), false, "older", 1.0);
  removedByFirst = m_loop->addTimer(timerListener([&](ZRunLoop*, int32_t) { recorder->note("removed"); }).get(), false,
                                    "removed", 1.0);
  m_loop->addTimer(timerListener([&](ZRunLoop* loop, int32_t) {
                     recorder->note("newest");
                     loop->removeTimer(removedByFirst);
                   }).get(),
                   false, "newest", 1.0);
  EXPECT_EQ(m_loop->timerCount(), 3);
  clock->advance(2.0);
  m_loop->run(0.03);
  EXPECT_EQ(recorder->calls(), (std::vector<std::string>{"newest", "older"}));
  EXPECT_EQ(m_loop->timerCount(), 0);
  EXPECT_GE(older, 0);
}

TEST_F(ZIOLoopTest, ARepeatingTimerFiresOnceATurnEvenWithoutInterval) {
  int firings = 0;
  const int64_t repeating =
      m_loop->addTimer(timerListener([&](ZRunLoop*, int32_t) { ++firings; }).get(), true, "every turn", 0);
  // Added after it, so it fires first in the same turn, and ends the run.
  m_loop->addTimer(timerListener([&](ZRunLoop* loop, int32_t) { loop->stop(); }).get(), false, "stop", 0);
  EXPECT_EQ(runToStop(), -102);
  EXPECT_EQ(firings, 1);
  EXPECT_EQ(m_loop->timerCount(), 1);
  m_loop->removeTimer(repeating);
  EXPECT_EQ(m_loop->timerCount(), 0);
}

TEST_F(ZIOLoopTest, ARepeatingTimerKeepsFiring) {
  std::atomic<int> firings = 0;
  std::atomic<std::thread::id> firedOn;
  LoopThread thread(m_loop.get());
  const int64_t timer = m_loop->addTimer(timerListener([&](ZRunLoop*, int32_t) {
                                           firedOn = std::this_thread::get_id();
                                           ++firings;
                                         }).get(),
                                         true, "repeating", 0.005);
  ASSERT_TRUE(eventually([&] { return firings >= 3; }));
  EXPECT_EQ(firedOn.load(), thread.id());
  m_loop->removeTimer(timer);
  EXPECT_EQ(m_loop->timerCount(), 0);
}

TEST_F(ZIOLoopTest, RunWithALimitReturnsAfterTheFirstTurnPastIt) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(m_loop->run(0.2), -102);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(200));
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST_F(ZIOLoopTest, RunWithoutALimitGoesOnUntilStoppedFromAnotherThread) {
  for (const double limit : {0.0, -1.0}) {
    ZSmartPtr<ZIOLoop> loop = createIOLoop();
    // A native source only: the wait blocks as long as it may.
    auto [a, b] = DescriptorSource::pair();
    ASSERT_EQ(
        loop->addSource(a.get(), sourceListener([](MRunLoopSource*, int32_t) {}).get(), kZRunLoopModeRead, "idle"), 0);
    std::atomic<bool> stopped = false;
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      stopped = true;
      loop->stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(loop->run(limit), -102);
    EXPECT_TRUE(stopped) << limit;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << limit;
    stopper.join();
    loop->removeSource(a.get(), kZRunLoopModeRead);
  }
}

TEST_F(ZIOLoopTest, AStoppedLoopRunsNothingAndTakesNoCalls) {
  ZSmartPtr<Recorder> recorder = Recorder::create();
  m_loop->perform(noteCall(recorder.get(), "dropped").get());
  m_loop->performAfterDelay(noteCall(recorder.get(), "kept until cancelled").get(), 0);
  const int32_t held = recorder->retainCount();
  m_loop->stop();
  m_loop->stop();
  EXPECT_EQ(recorder->retainCount(), held - 1) << "the queued call's hold went with it";
  m_loop->perform(noteCall(recorder.get(), "ignored").get());
  m_loop->performAfterDelay(noteCall(recorder.get(), "ignored").get(), 0);
  EXPECT_EQ(recorder->retainCount(), held - 1);
  EXPECT_EQ(m_loop->timerCount(), 1);
  m_loop->addTimer(ZRunLoopTimerListener::create(recorder.get(), &Recorder::noteTimer).get(), false, "added", 0);
  EXPECT_EQ(m_loop->timerCount(), 2);
  EXPECT_EQ(m_loop->run(5.0), 0);
  EXPECT_EQ(m_loop->runUntilStopped(), 0);
  EXPECT_TRUE(recorder->calls().empty());
  m_loop->cancelPerforms(recorder.get());
  EXPECT_EQ(m_loop->timerCount(), 1);
  EXPECT_EQ(recorder->retainCount(), 1);
}

TEST_F(ZIOLoopTest, CancelPerformsDropsTheTargetsQueuedAndDelayedCalls) {
  ZSmartPtr<Recorder> cancelled = Recorder::create();
  ZSmartPtr<Recorder> kept = Recorder::create();
  m_loop->perform(noteCall(cancelled.get(), "queued").get());
  m_loop->performAfterDelay(noteCall(cancelled.get(), "delayed").get(), 0);
  m_loop->perform(noteCall(kept.get(), "queued").get());
  m_loop->performAfterDelay(noteCall(kept.get(), "delayed").get(), 0);
  m_loop->cancelPerforms(cancelled.get());
  EXPECT_EQ(cancelled->retainCount(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  m_loop->run(0.03);
  EXPECT_TRUE(cancelled->calls().empty());
  EXPECT_EQ(kept->calls(), (std::vector<std::string>{"queued", "delayed"}));
}

TEST_F(ZIOLoopTest, PendingCallsHoldTheirTargetsUntilTheLoopGoes) {
  ZSmartPtr<Recorder> recorder = Recorder::create();
  m_loop->perform(noteCall(recorder.get(), "never").get());
  m_loop->performAfterDelay(noteCall(recorder.get(), "never").get(), 60);
  EXPECT_EQ(recorder->retainCount(), 3);
  m_loop = nullptr;
  EXPECT_EQ(recorder->retainCount(), 1);
}

TEST_F(ZIOLoopTest, ASecondRegistrationOfTheSameModeKeepsTheFirstListener) {
  auto [a, b] = DescriptorSource::pair();
  std::vector<std::string> heard;
  ASSERT_EQ(m_loop->addSource(a.get(), sourceListener([&](MRunLoopSource*, int32_t) {
                                         heard.push_back("first");
                                         m_loop->stop();
                                       }).get(),
                              kZRunLoopModeRead, "first"),
            0);
  ASSERT_EQ(
      m_loop->addSource(a.get(), sourceListener([&](MRunLoopSource*, int32_t) { heard.push_back("second"); }).get(),
                        kZRunLoopModeRead, "second"),
      0);
  EXPECT_EQ(m_loop->sourceCount(), 1);
  b->send("x");
  runToStop();
  EXPECT_EQ(heard, std::vector<std::string>{"first"});
  EXPECT_EQ(m_loop->removeSource(a.get(), kZRunLoopModeRead), 0);
  EXPECT_EQ(m_loop->removeSource(a.get(), kZRunLoopModeRead), -1);
  EXPECT_EQ(m_loop->sourceCount(), 0);
}

TEST_F(ZIOLoopTest, RemovingTheReadRegistrationKeepsTheWriteOne) {
  auto [a, b] = DescriptorSource::pair();
  int reads = 0;
  int writes = 0;
  MRunLoopSource* heardSource = nullptr;
  ZSmartPtr<ZRunLoopSourceListener> reader = sourceListener([&](MRunLoopSource*, int32_t events) { ++reads; });
  ZSmartPtr<ZRunLoopSourceListener> writer = sourceListener([&](MRunLoopSource* source, int32_t events) {
    EXPECT_EQ(events, kZRunLoopModeWrite);
    heardSource = source;
    ++writes;
  });
  ASSERT_EQ(m_loop->addSource(a.get(), reader.get(), kZRunLoopModeRead, "read"), 0);
  ASSERT_EQ(m_loop->addSource(a.get(), writer.get(), kZRunLoopModeWrite, "write"), 0);
  EXPECT_EQ(m_loop->sourceCount(), 2);
  ASSERT_EQ(m_loop->removeSource(a.get(), kZRunLoopModeRead), 0);
  EXPECT_EQ(m_loop->sourceCount(), 1);
  b->send("unread");
  m_loop->run(0.05);
  EXPECT_EQ(reads, 0);
  EXPECT_GT(writes, 0);
  EXPECT_EQ(zCastBorrowed<MRunLoopSourceNative>(heardSource), a.get());

  // Removing the last registration takes the descriptor out of the poll.
  ASSERT_EQ(m_loop->removeSource(a.get(), kZRunLoopModeWrite), 0);
  EXPECT_EQ(m_loop->sourceCount(), 0);
  writes = 0;
  m_loop->run(0.05);
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(writes, 0);
}

// A system socket reaches MRunLoopSource along two paths (as a socket and as a
// descriptor source): listeners get the pointer they registered.
TEST_F(ZIOLoopTest, ListenersGetTheSourceAsRegistered) {
  ConnectedPair pair = connectedPair(kZSocketFamilyIPv4);
  MRunLoopSource* registered = zCastBorrowed<MRunLoopSource>(pair.client.get());
  MRunLoopSource* heard = nullptr;
  ASSERT_EQ(m_loop->addSource(registered, sourceListener([&](MRunLoopSource* source, int32_t) {
                                            heard = source;
                                            m_loop->stop();
                                          }).get(),
                              kZRunLoopModeWrite, "socket"),
            0);
  runToStop();
  EXPECT_EQ(heard, registered);
  m_loop->removeSource(registered, kZRunLoopModeWrite);
}

TEST_F(ZIOLoopTest, TheEndOfAPeerReachesTheReadListener) {
  auto [a, b] = DescriptorSource::pair();
  std::vector<int32_t> heard;
  ASSERT_EQ(m_loop->addSource(a.get(), sourceListener([&, reader = a.get()](MRunLoopSource*, int32_t events) {
                                         heard.push_back(events);
                                         reader->receive();
                                         if (events & kZRunLoopEventEndOfStream) m_loop->stop();
                                       }).get(),
                              kZRunLoopModeRead, "read"),
            0);
  b->send("bye");
  b->closeDescriptor();
  runToStop();
  EXPECT_EQ(heard, (std::vector<int32_t>{kZRunLoopModeRead, kZRunLoopModeRead | kZRunLoopEventEndOfStream}));
  m_loop->removeSource(a.get(), kZRunLoopModeRead);
}

TEST_F(ZIOLoopTest, AListenerThatRemovesAnotherReadySourceKeepsItsEventFromBeingDispatched) {
  auto [a, aPeer] = DescriptorSource::pair();
  auto [b, bPeer] = DescriptorSource::pair();
  int dispatched = 0;
  auto removeTheOther = [&](DescriptorSource* other) {
    return sourceListener([&, other](MRunLoopSource*, int32_t) {
      ++dispatched;
      m_loop->removeSource(other, kZRunLoopModeRead);
      m_loop->perform(call([&] { m_loop->stop(); }).get());
    });
  };
  ASSERT_EQ(m_loop->addSource(a.get(), removeTheOther(b.get()).get(), kZRunLoopModeRead, "a"), 0);
  ASSERT_EQ(m_loop->addSource(b.get(), removeTheOther(a.get()).get(), kZRunLoopModeRead, "b"), 0);
  aPeer->send("x");
  bPeer->send("x");
  runToStop();
  EXPECT_EQ(dispatched, 1);
  EXPECT_EQ(m_loop->sourceCount(), 1);
}

// 200 ready sockets: each turn dispatches at most 64 of them, and every one is
// served. A repeating timer fires once at the end of each turn, which
// separates the batches.
TEST_F(ZIOLoopTest, TwoHundredSocketsAreServedInBatchesOfSixtyFour) {
  constexpr int kSockets = 200;
  std::vector<std::pair<ZSmartPtr<DescriptorSource>, ZSmartPtr<DescriptorSource>>> pairs;
  int served = 0;
  int inThisTurn = 0;
  std::vector<int> batches;
  ZSmartPtr<ZRunLoopSourceListener> serve = sourceListener([&](MRunLoopSource* source, int32_t events) {
    auto* descriptor = static_cast<DescriptorSource*>(zCastBorrowed<MRunLoopSourceNative>(source));
    EXPECT_EQ(descriptor->receive(), "request");
    descriptor->send("reply");
    // Removing the registration being dispatched.
    EXPECT_EQ(m_loop->removeSource(source, kZRunLoopModeRead), 0);
    ++served;
    ++inThisTurn;
  });
  for (int index = 0; index < kSockets; ++index) {
    pairs.push_back(DescriptorSource::pair());
    ASSERT_EQ(m_loop->addSource(pairs.back().first.get(), serve.get(), kZRunLoopModeRead, "server"), 0);
    pairs.back().second->send("request");
  }
  m_loop->addTimer(timerListener([&](ZRunLoop* loop, int32_t) {
                     if (inThisTurn > 0) batches.push_back(inThisTurn);
                     inThisTurn = 0;
                     if (served == kSockets) loop->stop();
                   }).get(),
                   true, "turns", 0);
  runToStop();
  EXPECT_EQ(served, kSockets);
  EXPECT_EQ(batches, (std::vector<int>{64, 64, 64, 8}));
  for (auto& pair : pairs) EXPECT_EQ(pair.second->receive(), "reply");
  EXPECT_EQ(m_loop->sourceCount(), 0);
}

TEST_F(ZIOLoopTest, PolledSourcesAreAskedEveryTurn) {
  ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create();
  std::atomic<int> dispatches = 0;
  std::atomic<int32_t> heard = 0;
  ASSERT_EQ(m_loop->addSource(stream.get(), sourceListener([&](MRunLoopSource* source, int32_t events) {
                                              heard = events;
                                              m_loop->removeSource(source, kZRunLoopModeRead);
                                              ++dispatches;
                                            }).get(),
                              kZRunLoopModeRead, "polled"),
            0);
  EXPECT_EQ(m_loop->sourceCount(), 1);
  LoopThread thread(m_loop.get());
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(dispatches, 0);
  stream->arrive({0, "now"});
  ASSERT_TRUE(eventually([&] { return dispatches > 0; }));
  thread.join();
  EXPECT_EQ(dispatches, 1);
  EXPECT_EQ(heard, kZRunLoopEventReadable);
  EXPECT_EQ(m_loop->sourceCount(), 0);
  EXPECT_EQ(m_loop->removeSource(stream.get(), kZRunLoopModeRead), -1);
}

TEST_F(ZIOLoopTest, MissingSourcesAndListenersAreRefused) {
  auto [a, b] = DescriptorSource::pair();
  ZSmartPtr<ZRunLoopSourceListener> listener = sourceListener([](MRunLoopSource*, int32_t) {});
  EXPECT_EQ(m_loop->addSource(nullptr, listener.get(), kZRunLoopModeRead, "none"), -5);
  EXPECT_EQ(m_loop->addSource(a.get(), nullptr, kZRunLoopModeRead, "none"), -5);
  EXPECT_EQ(m_loop->removeSource(nullptr, kZRunLoopModeRead), -1);
  EXPECT_EQ(m_loop->addTimer(nullptr, false, "none", 1), -1);
  a->closeDescriptor();
  EXPECT_EQ(m_loop->addSource(a.get(), listener.get(), kZRunLoopModeRead, "closed"), -1);
  EXPECT_EQ(m_loop->sourceCount(), 0);
}

TEST_F(ZIOLoopTest, CancellingTheThreadThatRunsTheLoopStopsIt) {
  std::atomic<bool> running = false;
  ZSmartPtr<ZIOLoop> loop = m_loop;
  ZSmartPtr<ZThread> thread =
      ZThread::create(call([loop, &running] {
                        ZThread::current()->threadDictionary()->setObjectForKey(
                            static_cast<ZObject*>(loop.get()), static_cast<ZObject*>(kZThreadRunLoopKey));
                        running = true;
                        loop->runUntilStopped();
                      }).get(),
                      "IOLoopTest", false);
  thread->start();
  ASSERT_TRUE(eventually([&] { return running.load(); }));
  thread->cancel();
  thread->join();
  ZSmartPtr<Recorder> recorder = Recorder::create();
  m_loop->perform(noteCall(recorder.get(), "after").get());
  EXPECT_EQ(recorder->retainCount(), 1) << "a stopped loop takes no calls";
}

// Collects what resolution callbacks report.
class ResolutionRecorder : public ZObject {
 public:
  static constexpr char kClassName[] = "ResolutionRecorder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ResolutionRecorder, ZObject>(this, name); }

  static ZSmartPtr<ResolutionRecorder> create() { return ZSmartPtr<ResolutionRecorder>(new ResolutionRecorder()); }

  void resolved(int32_t identifier, ZString* host, ZArray* addresses) {
    std::lock_guard lock(m_mutex);
    m_identifiers.push_back(identifier);
    m_hosts.push_back(zUTF8(host));
    m_thread = std::this_thread::get_id();
    for (uint64_t index = 0; addresses && index < addresses->count(); ++index) {
      const ZSmartPtr<ZSocketAddress> address = zCast<ZSocketAddress>(addresses->objectAtIndex(index));
      if (address) m_loopback = m_loopback || address->isLoopback();
    }
  }
  std::vector<int32_t> identifiers() {
    std::lock_guard lock(m_mutex);
    return m_identifiers;
  }

  std::mutex m_mutex;
  std::vector<int32_t> m_identifiers;
  std::vector<std::string> m_hosts;
  std::thread::id m_thread;
  bool m_loopback = false;

 private:
  ResolutionRecorder() = default;
};

TEST_F(ZIOLoopTest, AResolvedHostIsReportedOnTheLoopsThread) {
  ZSmartPtr<ResolutionRecorder> recorder = ResolutionRecorder::create();
  LoopThread thread(m_loop.get());
  const int64_t identifier =
      m_loop->resolveHost(zString("  localhost ").get(),
                          ZIOLoopResolveCallback::create(recorder.get(), &ResolutionRecorder::resolved).get());
  ASSERT_GE(identifier, 0);
  ASSERT_TRUE(eventually([&] { return recorder->identifiers().size() == 1; }));
  std::lock_guard lock(recorder->m_mutex);
  EXPECT_EQ(recorder->m_identifiers, std::vector<int32_t>{static_cast<int32_t>(identifier)});
  EXPECT_EQ(recorder->m_hosts, std::vector<std::string>{"localhost"});
  EXPECT_TRUE(recorder->m_loopback);
  EXPECT_EQ(recorder->m_thread, thread.id());
}

TEST_F(ZIOLoopTest, ACancelledResolutionNeverCallsBack) {
  ZSmartPtr<ResolutionRecorder> recorder = ResolutionRecorder::create();
  ZSmartPtr<ZIOLoopResolveCallback> callback =
      ZIOLoopResolveCallback::create(recorder.get(), &ResolutionRecorder::resolved);
  const int64_t cancelled = m_loop->resolveHost(zString("localhost").get(), callback.get());
  const int64_t kept = m_loop->resolveHost(zString("localhost").get(), callback.get());
  EXPECT_NE(cancelled, kept);
  m_loop->cancelResolve(cancelled);
  m_loop->run(0.01);
  LoopThread thread(m_loop.get());
  ASSERT_TRUE(eventually([&] { return recorder->identifiers().size() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(recorder->identifiers(), std::vector<int32_t>{static_cast<int32_t>(kept)});
}

TEST_F(ZIOLoopTest, ALoopThatGoesTakesItsResolutionsWithIt) {
  ZSmartPtr<ResolutionRecorder> recorder = ResolutionRecorder::create();
  ASSERT_GE(m_loop->resolveHost(zString("localhost").get(),
                                ZIOLoopResolveCallback::create(recorder.get(), &ResolutionRecorder::resolved).get()),
            0);
  EXPECT_EQ(recorder->retainCount(), 2) << "the pending callback holds its target";
  m_loop = nullptr;
  EXPECT_EQ(recorder->retainCount(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(recorder->identifiers().empty());
}

TEST_F(ZIOLoopTest, DumpStateChangesNothing) {
  auto [a, b] = DescriptorSource::pair();
  ZSmartPtr<ZRunLoopSourceListener> listener = sourceListener([](MRunLoopSource*, int32_t) {});
  m_loop->addSource(a.get(), listener.get(), kZRunLoopModeRead, "dumped");
  m_loop->addTimer(timerListener([](ZRunLoop*, int32_t) {}).get(), true, "dumped", 10);
  m_loop->dumpState();
  EXPECT_EQ(m_loop->sourceCount(), 1);
  EXPECT_EQ(m_loop->timerCount(), 1);
  m_loop->removeSource(a.get(), kZRunLoopModeRead);
}

}  // namespace
