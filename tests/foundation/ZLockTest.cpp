#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/ZClock.h"
#include "foundation/ZMutex.h"

namespace {

double elapsedSince(double start) { return ZClock::monotonic()->now() - start; }

TEST(ZMutexTest, SharedMutexIsRecursiveAndGuardsItsOwners) {
  ZSmartPtr<ZMutex> mutex = ZMutex::create();
  EXPECT_EQ(mutex->className(), ZMutex::kClassName);
  EXPECT_EQ(mutex->retainCount(), 1);
  {
    std::lock_guard outer(*mutex);
    std::lock_guard inner(*mutex);
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = mutex->tryLock(); }).join();
    EXPECT_FALSE(otherGotIt);
  }
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        std::lock_guard lock(mutex->inlineMutex());
        ++counter;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 40000);
}

// What a check of a lock discipline needs: a thread that let go of its last
// hold no longer holds the mutex, one that still has an outer hold does, and
// another thread's hold is not this thread's, through condition waits too.
TEST(ZMutexTest, KnowsWhetherTheCallingThreadHoldsIt) {
  ZMutexInline mutex;
  EXPECT_FALSE(mutex.isHeldByCurrentThread());
  mutex.lock();
  mutex.lock();
  mutex.unlock();
  EXPECT_TRUE(mutex.isHeldByCurrentThread());
  bool otherHolds = true;
  std::thread([&] { otherHolds = mutex.isHeldByCurrentThread(); }).join();
  EXPECT_FALSE(otherHolds);
  mutex.unlock();
  EXPECT_FALSE(mutex.isHeldByCurrentThread());

  ZSmartPtr<ZCondition> condition = ZCondition::create();
  std::atomic<bool> waiting{false};
  bool heldAfterWait = false;
  std::thread waiter([&] {
    std::lock_guard lock(mutex);
    waiting = true;
    condition->waitWithTimeout(mutex, 0.2);
    heldAfterWait = mutex.isHeldByCurrentThread();
  });
  while (!waiting) std::this_thread::yield();
  bool heldHere = false;
  {
    std::lock_guard lock(mutex);
    heldHere = mutex.isHeldByCurrentThread();
  }
  waiter.join();
  EXPECT_TRUE(heldHere);
  EXPECT_TRUE(heldAfterWait);
}

struct DeadlineCase {
  timespec start;
  double seconds;
  bool limited;
  timespec deadline;
};

TEST(ZConditionTest, DeadlinesCountWholeMillisecondsAndCarryIntoSeconds) {
  const DeadlineCase cases[] = {
      {{5, 0}, 0.0, true, {5, 0}},
      // Less than a millisecond adds nothing.
      {{5, 999'999'999}, 0.0004, true, {5, 999'999'999}},
      {{5, 999'999'999}, 0.001, true, {6, 999'999}},
      {{5, 500'000'000}, 1.9999, true, {7, 499'000'000}},
      {{5, 0}, 1.0, true, {6, 0}},
      {{5, 999'000'000}, 0.001, true, {6, 0}},
      {{5, 999'000'000}, 2.5, true, {8, 499'000'000}},
      {{5, 0}, -1.0, false, {}},
      {{5, 0}, -0.0001, false, {}},
      {{5, 0}, 1e300, false, {}},
  };
  for (const DeadlineCase& c : cases) {
    SCOPED_TRACE(c.seconds);
    const std::optional<timespec> deadline = zTimeAfter(c.start, c.seconds);
    ASSERT_EQ(deadline.has_value(), c.limited);
    if (!deadline) continue;
    EXPECT_EQ(deadline->tv_sec, c.deadline.tv_sec);
    EXPECT_EQ(deadline->tv_nsec, c.deadline.tv_nsec);
  }
}

class ConditionWaitTest : public ::testing::Test {
 protected:
  ZSmartPtr<ZCondition> m_condition = ZCondition::create();
  ZMutexInline m_mutex;
  bool m_ready = false;
};

TEST_F(ConditionWaitTest, ZeroAndSubMillisecondWaitsTimeOutAtOnce) {
  for (double seconds : {0.0, 0.0004}) {
    std::lock_guard lock(m_mutex);
    const double start = ZClock::monotonic()->now();
    EXPECT_EQ(m_condition->waitWithTimeout(m_mutex, seconds), -2);
    EXPECT_LT(elapsedSince(start), 0.5);
  }
}

TEST_F(ConditionWaitTest, TimedWaitRunsOutNoEarlierThanAsked) {
  std::lock_guard lock(m_mutex);
  const double start = ZClock::monotonic()->now();
  EXPECT_EQ(m_condition->waitWithTimeout(m_mutex, 0.03), -2);
  EXPECT_GE(elapsedSince(start), 0.03 - 1e-4);
  // The mutex is held again on return.
  bool otherGotIt = true;
  std::thread([&] { otherGotIt = m_mutex.tryLock(); }).join();
  EXPECT_FALSE(otherGotIt);
}

TEST_F(ConditionWaitTest, WaitWithoutLimitReturnsWhenWoken) {
  std::thread waker([&] {
    std::lock_guard lock(m_mutex);
    m_ready = true;
    m_condition->broadcast();
  });
  {
    std::unique_lock lock(m_mutex);
    while (!m_ready) ASSERT_EQ(m_condition->waitWithTimeout(m_mutex, -1), 0);
  }
  waker.join();
}

TEST_F(ConditionWaitTest, BroadcastWakesEveryTimedWaiter) {
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      std::lock_guard lock(m_mutex);
      while (!m_ready) {
        if (m_condition->waitWithTimeout(m_mutex, 30.0) != 0) return;
      }
      ++woken;
    });
  }
  {
    std::lock_guard lock(m_mutex);
    m_ready = true;
    m_condition->broadcast();
  }
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(woken, 3);
}

TEST_F(ConditionWaitTest, PlainConditionVariablesWaitTheSameWay) {
  pthread_cond_t condition = PTHREAD_COND_INITIALIZER;
  std::lock_guard lock(m_mutex);
  EXPECT_EQ(waitCondition(&condition, m_mutex.native(), 0), -2);
  const double start = ZClock::monotonic()->now();
  EXPECT_EQ(waitCondition(&condition, m_mutex.native(), 0.02), -2);
  EXPECT_GE(elapsedSince(start), 0.02 - 1e-4);
  pthread_cond_destroy(&condition);
}

}  // namespace
