#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "SystemCallRefusal.h"
#include "foundation/ZDate.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZSelector.h"
#include "foundation/ZString.h"
#include "foundation/ZThread.h"
#include "platform/Foundation/ZMainLoop.h"

namespace {

// Runs a std::function as a thread body.
class Body : public ZObject {
 public:
  static constexpr char kClassName[] = "ThreadTestBody";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Body, ZObject>(this, name); }

  explicit Body(std::function<void()> run, std::atomic<bool>* destroyed = nullptr)
      : m_run(std::move(run)), m_destroyed(destroyed) {}
  ~Body() override {
    if (m_destroyed) *m_destroyed = true;
  }

  void run() { m_run(); }
  ZSmartPtr<ZSelector> call() { return ZSelectorMethod<void()>::create(this, &Body::run); }

 private:
  std::function<void()> m_run;
  std::atomic<bool>* m_destroyed;
};

// Records its cancels, and the thread it was destroyed on: a thread object
// releases its listeners when it goes.
class Listener : public ZObject, public MCancellable {
 public:
  static constexpr char kClassName[] = "ThreadTestListener";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Listener, ZObject, MCancellable>(this, name); }

  struct Record {
    std::vector<std::string> cancels;
    // Set by the one listener that reports where it went.
    std::promise<std::thread::id> destroyedOn;
  };

  Listener(Record* record, std::string name, bool reportsDestruction = false)
      : m_record(record), m_name(std::move(name)), m_reportsDestruction(reportsDestruction) {}
  ~Listener() override {
    if (m_reportsDestruction) m_record->destroyedOn.set_value(std::this_thread::get_id());
  }

  void cancel() override { m_record->cancels.push_back(m_name); }

 private:
  Record* m_record;
  std::string m_name;
  bool m_reportsDestruction;
};

struct Started {
  ZSmartPtr<ZThread> thread;
  ZSmartPtr<Body> body;
};

Started startThread(const char* name, std::function<void()> run, bool keepTargetAlive = true) {
  Started started{nullptr, zNew<Body>(std::move(run))};
  started.thread = ZThread::create(started.body->call().get(), name, keepTargetAlive);
  started.thread->start();
  return started;
}

std::string systemName() {
  char name[64] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(ZThreadTest, TheMainThreadIsNoZThread) {
  EXPECT_TRUE(ZThread::isMainThread());
  EXPECT_FALSE(ZThread::current());
  EXPECT_STREQ(ZThread::currentName(), "Main");
  EXPECT_TRUE(pthread_equal(ZThread::currentSystemThread(), pthread_self()));
  bool mainOnOtherThread = true;
  std::thread([&] { mainOnOtherThread = ZThread::isMainThread(); }).join();
  EXPECT_FALSE(mainOnOtherThread);
}

TEST(ZThreadTest, BodyRunsOnANamedThreadThatKnowsItself) {
  struct Case {
    const char* name;
    const char* systemName;
  };
  const Case cases[] = {
      {"CYP", "CYP"},
      {"RDPDevicePrinter", "RDPDevicePrinte"},
      {"ZSocketDispatcherVirtualReader", "ZSocketDispatch"},
      // "Übertragungsfaden": Ü takes two bytes, so byte 15 starts a character.
      {"\xC3\x9C"
       "bertragungsfaden",
       "\xC3\x9C"
       "bertragungsfa"},
      // "Dateiübertragung": byte 15 is the second byte of ü, which goes too.
      {"AB-Datei\xC3\xBC"
       "bertragung",
       "AB-Datei\xC3\xBC"
       "bertr"},
  };
  for (const Case& c : cases) {
    std::string currentName, osName;
    ZThread* seenCurrent = nullptr;
    bool isMain = true;
    Started started = startThread(c.name, [&] {
      currentName = ZThread::currentName();
      osName = systemName();
      seenCurrent = ZThread::current().get();
      isMain = ZThread::isMainThread();
    });
    started.thread->join();
    EXPECT_EQ(currentName, c.name);
    EXPECT_EQ(osName, c.systemName);
    EXPECT_EQ(seenCurrent, started.thread.get());
    EXPECT_FALSE(isMain);
    EXPECT_STREQ(started.thread->name(), c.name);
  }
}

TEST(ZThreadTest, SystemNamesAreCutToFifteenBytesOnCharacterBoundaries) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"Hyper", "Hyper"},
      {"FifteenBytesNam", "FifteenBytesNam"},
      {"SixteenBytesName", "SixteenBytesNam"},
      {"Fourteen bytes\xE2\x82\xAC", "Fourteen bytes"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
       "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
  };
  for (const auto& [name, cut] : cases) EXPECT_EQ(zSystemThreadName(name), cut) << name;
}

TEST(ZThreadTest, SetCurrentThreadNameRenamesTheSystemThreadOnly) {
  std::string renamed;
  Started started = startThread("Original", [&] {
    ZThread::current()->setCurrentThreadName("AFTSession_TX_renamed");
    renamed = systemName();
  });
  started.thread->join();
  EXPECT_EQ(renamed, "AFTSession_TX_r");
  EXPECT_STREQ(started.thread->name(), "Original");
}

TEST(ZThreadTest, StartTwiceRunsTheBodyOnce) {
  std::atomic<int> runs{0};
  Started started = startThread("Once", [&] { ++runs; });
  started.thread->start();
  started.thread->join();
  started.thread->start();
  EXPECT_EQ(runs, 1);
}

TEST(ZThreadTest, AStartTheSystemRefusesLeavesTheThreadUnstartedAndItsTargetFree) {
  EXPECT_EXIT(
      {
#ifdef SYS_clone3
        if (!syscall_refusal::refuse({SYS_clone, SYS_clone3}, EAGAIN)) _exit(10);
#else
        if (!syscall_refusal::refuse({SYS_clone}, EAGAIN)) _exit(10);
#endif
        bool ran = false;
        ZSmartPtr<Body> body = zNew<Body>([&] { ran = true; });
        ZSmartPtr<ZThread> thread = ZThread::create(body->call().get(), "Refused", true);
        thread->start();
        // Nothing to wait for, and the hold on the bound object is given back.
        thread->join();
        if (ran) _exit(11);
        if (body->retainCount() != 1) _exit(12);
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(ZThreadTest, TargetCanBeReplacedBeforeStart) {
  std::atomic<int> which{0};
  ZSmartPtr<Body> first = zNew<Body>([&] { which = 1; });
  ZSmartPtr<Body> second = zNew<Body>([&] { which = 2; });
  ZSmartPtr<ZThread> thread = ZThread::create(first->call().get(), "Replaced", true);
  ZSmartPtr<ZSelector> replacement = second->call();
  thread->setTarget(replacement.get());
  EXPECT_EQ(thread->target().get(), replacement.get());
  thread->start();
  thread->join();
  EXPECT_EQ(which, 2);
}

TEST(ZThreadTest, KeepTargetAliveHoldsTheBoundObjectWhileTheBodyRuns) {
  for (const bool keep : {true, false}) {
    std::atomic<int32_t> countInBody{0};
    // Set while the first thread may be running its body: atomic, and that
    // run counts nothing when it comes too early.
    std::atomic<Body*> raw{nullptr};
    Started started = startThread(
        "Holder",
        [&] {
          if (Body* body = raw.load()) countInBody = body->retainCount();
        },
        keep);
    raw = started.body.get();
    // The body may already have run before raw was set; run it again on a
    // thread that starts now.
    started.thread->join();
    ZSmartPtr<ZThread> thread = ZThread::create(started.body->call().get(), "Holder", keep);
    thread->start();
    thread->join();
    EXPECT_EQ(countInBody, keep ? 2 : 1) << keep;
    EXPECT_EQ(started.body->retainCount(), 1) << keep;
  }
}

TEST(ZThreadTest, KeptTargetOutlivesItsCreatorUntilTheBodyEnds) {
  std::atomic<bool> destroyed{false};
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  ZSmartPtr<Body> body = zNew<Body>([opened] { opened.wait(); }, &destroyed);
  ZSmartPtr<ZThread> thread = ZThread::create(body->call().get(), "Keeper", true);
  thread->start();
  body = nullptr;
  EXPECT_FALSE(destroyed);
  gate.set_value();
  thread->join();
  EXPECT_TRUE(destroyed);
}

TEST(ZThreadTest, CancelWithoutRunLoopSetsTheFlagAndCallsListenersInOrder) {
  Listener::Record record;
  ZSmartPtr<ZThread> thread = ZThread::create(nullptr, "Listeners", true);
  ZSmartPtr<Listener> a = zNew<Listener>(&record, "a");
  ZSmartPtr<Listener> b = zNew<Listener>(&record, "b");
  ZSmartPtr<Listener> gone = zNew<Listener>(&record, "gone");
  thread->addCancelListener(a.get());
  thread->addCancelListener(gone.get());
  thread->addCancelListener(b.get());
  thread->addCancelListener(a.get());
  thread->removeCancelListener(gone.get());
  EXPECT_FALSE(thread->isCancelled());
  thread->cancel();
  EXPECT_TRUE(thread->isCancelled());
  EXPECT_EQ(record.cancels, (std::vector<std::string>{"a", "b", "a"}));

  // Added twice, removed twice.
  record.cancels.clear();
  thread->removeCancelListener(a.get());
  thread->cancel();
  EXPECT_EQ(record.cancels, (std::vector<std::string>{"b", "a"}));
  record.cancels.clear();
  thread->removeCancelListener(a.get());
  thread->removeCancelListener(a.get());
  thread->cancel();
  EXPECT_EQ(record.cancels, (std::vector<std::string>{"b"}));
  EXPECT_TRUE(thread->isCancelled());
  EXPECT_EQ(a->retainCount(), 1);
}

TEST(ZThreadTest, CancelFromAnotherThreadEndsTheBodysLoop) {
  std::promise<void> running;
  Started started = startThread("Looper", [&] {
    running.set_value();
    while (!ZThread::current()->isCancelled()) ZThread::sleep(0.001);
  });
  running.get_future().wait();
  started.thread->cancel();
  started.thread->join();
  EXPECT_TRUE(started.thread->isCancelled());
}

TEST(ZThreadTest, CancelStopsTheRunLoopKeptInTheThreadDictionary) {
  ZMainLoop* loop = ZMainLoop::main();
  ZSmartPtr<ZThread> thread = ZThread::create(nullptr, "LoopOwner", true);
  thread->threadDictionary()->setObjectForKey(static_cast<ZObject*>(loop), static_cast<ZObject*>(kZThreadRunLoopKey));
  // Should the cancel not stop the loop, this guard does, and says so.
  bool guardRan = false;
  ZSmartPtr<Body> guard = zNew<Body>([&] {
    guardRan = true;
    loop->stop();
  });
  ZSmartPtr<ZSelector> guardCall = guard->call();
  loop->performAfterDelay(guardCall.get(), 10);
  std::thread([&] { thread->cancel(); }).join();
  loop->runUntilStopped();
  loop->cancelPerforms(guard.get());
  EXPECT_FALSE(guardRan);
  EXPECT_TRUE(thread->isCancelled());
}

TEST(ZThreadTest, LastReleaseOnTheThreadItselfDetachesAfterTheBody) {
  Listener::Record record;
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::atomic<bool> bodyEnded{false};
  std::thread::id bodyThread;
  Started started = startThread("Detacher", [&, opened] {
    bodyThread = std::this_thread::get_id();
    opened.wait();
    // The creator's reference is gone, yet the object is still there.
    EXPECT_STREQ(ZThread::currentName(), "Detacher");
    bodyEnded = true;
  });
  ZSmartPtr<Listener> listener = zNew<Listener>(&record, "probe", true);
  started.thread->addCancelListener(listener.get());
  listener = nullptr;
  std::future<std::thread::id> destroyedOn = record.destroyedOn.get_future();
  started.thread = nullptr;
  EXPECT_EQ(destroyedOn.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  gate.set_value();
  const std::thread::id where = destroyedOn.get();
  EXPECT_TRUE(bodyEnded);
  EXPECT_EQ(where, bodyThread);
}

TEST(ZThreadTest, LastReleaseOnAnotherThreadDestroysTheObjectThere) {
  Listener::Record record;
  std::promise<void> ended;
  Started started = startThread("Joiner", [&] { ended.set_value(); });
  ZSmartPtr<Listener> listener = zNew<Listener>(&record, "probe", true);
  started.thread->addCancelListener(listener.get());
  listener = nullptr;
  ended.get_future().wait();
  // Wait until the body has let go of its own reference.
  while (started.thread->retainCount() > 1) std::this_thread::yield();
  std::future<std::thread::id> destroyedOn = record.destroyedOn.get_future();
  started.thread = nullptr;
  EXPECT_EQ(destroyedOn.get(), std::this_thread::get_id());
}

// A thread whose body has returned gives its system thread back at once,
// although its object lives on: nothing is left to join or to reschedule
// (and no finished thread is left behind at exit).
TEST(ZThreadTest, AFinishedThreadWhoseObjectLivesOnIsDetached) {
  Started started = startThread("Finisher", [] {});
  // The body's own reference goes after it has detached the thread.
  while (started.thread->retainCount() > 1) std::this_thread::yield();
  EXPECT_EQ(started.thread->setPriority(3), -1);
  started.thread->join();
}

TEST(ZThreadTest, JoinReturnsAtOnceWhenThereIsNothingToWaitFor) {
  ZSmartPtr<ZThread> never = ZThread::create(nullptr, "Never", true);
  never->join();

  std::atomic<bool> joinedItself{false};
  Started started = startThread("SelfJoin", [&] {
    ZThread::current()->join();
    joinedItself = true;
  });
  started.thread->join();
  started.thread->join();
  EXPECT_TRUE(joinedItself);
}

TEST(ZThreadTest, PriorityIsStoredUntilStartAndAppliedAfter) {
  struct Policy {
    int policy = -1;
    int priority = -1;
  };
  auto readPolicy = [] {
    Policy read;
    sched_param parameters = {};
    pthread_getschedparam(pthread_self(), &read.policy, &parameters);
    read.priority = parameters.sched_priority;
    return read;
  };
  std::promise<void> firstGate, secondGate, firstRead;
  Policy afterRealTime, afterNormal;
  ZSmartPtr<Body> body = zNew<Body>([&] {
    firstGate.get_future().wait();
    afterRealTime = readPolicy();
    firstRead.set_value();
    secondGate.get_future().wait();
    afterNormal = readPolicy();
  });
  ZSmartPtr<ZThread> thread = ZThread::create(body->call().get(), "Priority", true);
  EXPECT_EQ(thread->setPriority(5), 0);
  thread->start();
  // Real-time scheduling needs a privilege the test may not have: it is
  // either granted in full or refused with -1 and nothing changed.
  const int32_t realTime = thread->setPriority(0);
  firstGate.set_value();
  firstRead.get_future().wait();
  EXPECT_EQ(thread->setPriority(3), 0);
  secondGate.set_value();
  thread->join();
  if (realTime == 0) {
    EXPECT_EQ(afterRealTime.policy, SCHED_RR);
    EXPECT_EQ(afterRealTime.priority, sched_get_priority_max(SCHED_RR));
  } else {
    EXPECT_EQ(realTime, -1);
    EXPECT_EQ(afterRealTime.policy, SCHED_OTHER);
  }
  EXPECT_EQ(afterNormal.policy, SCHED_OTHER);
  EXPECT_EQ(afterNormal.priority, 0);
}

TEST(ZThreadTest, SleepLastsTheWholeTimeAndIgnoresNonsense) {
  for (const double nonsense : {-1.0, -0.0, 0.0, std::nan("")}) {
    const int64_t before = zMonotonicMicroseconds();
    ZThread::sleep(nonsense);
    EXPECT_LT(zMonotonicMicroseconds() - before, 500000) << nonsense;
  }
  const int64_t before = zMonotonicMicroseconds();
  ZThread::sleep(0.25);
  EXPECT_GE(zMonotonicMicroseconds() - before, 250000);
}

void noteSignal(int) {}

TEST(ZThreadTest, SleepGoesOnAfterASignal) {
  struct sigaction handler = {}, previous = {};
  handler.sa_handler = &noteSignal;
  sigemptyset(&handler.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &handler, &previous), 0);
  const pthread_t sleeper = pthread_self();
  std::thread interrupter([sleeper] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pthread_kill(sleeper, SIGUSR1);
  });
  const int64_t before = zMonotonicMicroseconds();
  ZThread::sleep(0.2);
  const int64_t slept = zMonotonicMicroseconds() - before;
  interrupter.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_GE(slept, 200000);
}

TEST(ZThreadTest, SigpipeIsIgnoredSoWritesToAClosedPipeFail) {
  struct sigaction current = {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
  EXPECT_EQ(current.sa_handler, SIG_IGN);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  errno = 0;
  EXPECT_EQ(write(ends[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(ends[1]);
}

TEST(ZThreadTest, ThreadDictionaryIsOneObject) {
  ZSmartPtr<ZThread> thread = ZThread::create(nullptr, "Dictionary", true);
  ZSmartPtr<ZMutableDictionary> dictionary = thread->threadDictionary();
  ASSERT_TRUE(dictionary);
  EXPECT_EQ(dictionary.get(), thread->threadDictionary().get());
  EXPECT_TRUE(zCastBorrowed<MCancellable>(thread.get()));
}

}  // namespace
