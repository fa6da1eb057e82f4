#include <gtest/gtest.h>

#include <thread>

#include "MainThreadTestSupport.h"
#include "foundation/ZTimer.h"

namespace {

// Counts its firings; may invalidate the timer from inside its own target.
class TimerTarget : public Tracked {
 public:
  using Tracked::Tracked;

  void onTimer(ZTimer* timer) {
    called(timer->userObject() ? "fired with user object" : "fired");
    if (m_invalidateOnFire) timer->invalidate();
  }

  bool m_invalidateOnFire = false;
};

class ZTimerTest : public MainThreadTest {
 protected:
  ZSmartPtr<ZTimer> createTimer(bool repeats, double interval, ZObject* userObject = nullptr) {
    return ZTimer::create(ZTimer::Target::create(m_target.get(), &TimerTarget::onTimer).get(), repeats, userObject,
                          interval);
  }

  Tracked::Record m_record;
  ZSmartPtr<TimerTarget> m_target{new TimerTarget(&m_record, "target")};
};

TEST_F(ZTimerTest, OneShotFiresOnceOnTheMainThreadAfterItsInterval) {
  ZSmartPtr<ZTimer> timer = createTimer(false, 1.0);
  EXPECT_EQ(timer->retainCount(), 2);  // the creator's and the pending firing's
  advance(0.5);
  EXPECT_TRUE(m_record.calls.empty());
  advance(0.5);
  EXPECT_EQ(m_record.calls, std::vector<std::string>{"fired"});
  EXPECT_EQ(m_record.calledOn, std::vector<std::thread::id>{m_mainThread});
  advance(5.0);
  EXPECT_EQ(m_record.calls.size(), 1u);
  EXPECT_EQ(timer->retainCount(), 1);
}

TEST_F(ZTimerTest, OneShotFiresAfterItsCreatorReleasedItThenGoes) {
  Tracked::Record userRecord;
  ZSmartPtr<ZTimer> timer = createTimer(false, 1.0, ZSmartPtr<Tracked>(new Tracked(&userRecord, "user")).get());
  timer = nullptr;
  advance(1.0);
  EXPECT_EQ(m_record.calls, std::vector<std::string>{"fired with user object"});
  // The timer released its user object when it went.
  EXPECT_TRUE(userRecord.destroyed);
}

TEST_F(ZTimerTest, RepeatingTimerFiresEachIntervalUntilInvalidated) {
  ZSmartPtr<ZTimer> timer = createTimer(true, 1.0);
  for (int i = 1; i <= 3; ++i) {
    advance(1.0);
    EXPECT_EQ(m_record.calls.size(), static_cast<size_t>(i));
  }
  // Missed periods are not made up: one firing, then one interval later.
  advance(10.0);
  EXPECT_EQ(m_record.calls.size(), 4u);
  advance(0.5);
  EXPECT_EQ(m_record.calls.size(), 4u);
  std::thread([&] { timer->invalidate(); }).join();
  advance(0.5);
  advance(1.0);
  EXPECT_EQ(m_record.calls.size(), 4u);
  EXPECT_EQ(timer->retainCount(), 1);
}

TEST_F(ZTimerTest, InvalidatingInsideTheTargetStopsARepeatingTimer) {
  m_target->m_invalidateOnFire = true;
  Tracked::Record userRecord;
  ZSmartPtr<ZTimer> timer = createTimer(true, 1.0, ZSmartPtr<Tracked>(new Tracked(&userRecord, "user")).get());
  timer = nullptr;
  advance(1.0);
  advance(1.0);
  advance(1.0);
  EXPECT_EQ(m_record.calls, std::vector<std::string>{"fired with user object"});
  EXPECT_TRUE(userRecord.destroyed);
}

TEST_F(ZTimerTest, InvalidatedBeforeItsFiringNeverFires) {
  ZSmartPtr<ZTimer> timer = createTimer(false, 1.0);
  timer->invalidate();
  advance(1.0);
  EXPECT_TRUE(m_record.calls.empty());
  EXPECT_EQ(timer->retainCount(), 1);
}

TEST_F(ZTimerTest, KeepsItsValues) {
  ZSmartPtr<ZTimer> timer = createTimer(true, 2.5, m_target.get());
  EXPECT_EQ(timer->className(), ZTimer::kClassName);
  EXPECT_TRUE(timer->repeats());
  EXPECT_EQ(timer->interval(), 2.5);
  EXPECT_EQ(timer->userObject(), m_target.get());
  timer->invalidate();
  advance(2.5);
}

}  // namespace
