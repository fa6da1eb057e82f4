#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MainThreadTestSupport.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZObjectExecutor.h"
#include "foundation/ZRunLoop.h"

namespace {

using ZRunLoopTest = MainThreadTest;

TEST(ZRunLoopCreateTest, CreatingARunLoopNeverGivesTheMainLoop) {
  // The main loop is reachable, but it is not what creating a run loop makes.
  EXPECT_NE(ZRunLoop::create().get(), ZRunLoop::mainLoop());
  ASSERT_NE(ZRunLoop::mainLoop(), nullptr);
  EXPECT_EQ(ZRunLoop::mainLoop()->className(), ZMainLoop::kClassName);
  EXPECT_TRUE(zCastBorrowed<ZRunLoop>(ZRunLoop::mainLoop()));
}

TEST_F(ZRunLoopTest, PostingWithoutALoopRunsOnTheMainThreadInALaterTurn) {
  Tracked::Record record;
  ZSmartPtr<Tracked> target(new Tracked(&record, "posted"));
  ZRunLoop::perform(ZSelectorMethod<void()>::create(target.get(), &Tracked::call).get(), nullptr);
  EXPECT_TRUE(record.calls.empty());
  std::thread worker(
      [&] { ZRunLoop::perform(ZSelectorMethod<void()>::create(target.get(), &Tracked::callWith, 2).get(), nullptr); });
  worker.join();
  EXPECT_TRUE(m_loop->runUntil([&] { return record.calls.size() == 2; }, 5.0));
  EXPECT_EQ(record.calls, (std::vector<std::string>{"posted", "posted 2"}));
  EXPECT_EQ(record.calledOn, (std::vector<std::thread::id>{m_mainThread, m_mainThread}));
}

TEST_F(ZRunLoopTest, AGivenLoopGetsTheCall) {
  Tracked::Record record;
  ZSmartPtr<Tracked> target(new Tracked(&record, "given"));
  ZRunLoop::perform(ZSelectorMethod<void()>::create(target.get(), &Tracked::call).get(), m_loop);
  ZRunLoop::performAfterDelay(ZSelectorMethod<void()>::create(target.get(), &Tracked::callWith, 1).get(), m_loop, 1.0);
  m_loop->runFor(0);
  EXPECT_EQ(record.calls, std::vector<std::string>{"given"});
  advance(1.0);
  EXPECT_EQ(record.calls, (std::vector<std::string>{"given", "given 1"}));
}

TEST_F(ZRunLoopTest, APostedCallKeepsItsTargetAliveUntilItRan) {
  Tracked::Record record;
  ZSmartPtr<Tracked> target(new Tracked(&record, "kept"));
  ZObjectExecutor::performOnMainThread(ZSelectorMethod<void()>::create(target.get(), &Tracked::call).get());
  ZObjectExecutor::performAfterDelay(ZSelectorMethod<void()>::create(target.get(), &Tracked::callWith, 5).get(), 5.0);
  target = nullptr;
  EXPECT_FALSE(record.destroyed);
  m_loop->runFor(0);
  EXPECT_EQ(record.calls, std::vector<std::string>{"kept"});
  EXPECT_FALSE(record.destroyed);
  advance(5.0);
  EXPECT_EQ(record.calls, (std::vector<std::string>{"kept", "kept 5"}));
  EXPECT_TRUE(record.destroyed);
  EXPECT_EQ(record.destroyedOn, m_mainThread);
}

// The delay is counted on the main loop's clock from the posting.
TEST_F(ZRunLoopTest, ADelayedPostFromAWorkerRunsAfterTheDelay) {
  Tracked::Record record;
  ZSmartPtr<Tracked> target(new Tracked(&record, "delayed"));
  std::thread worker([&] {
    ZObjectExecutor::performAfterDelay(ZSelectorMethod<void()>::create(target.get(), &Tracked::call).get(), 2.0);
  });
  worker.join();
  m_loop->runFor(0);
  advance(1.5);
  EXPECT_TRUE(record.calls.empty());
  advance(0.5);
  EXPECT_EQ(record.calls, std::vector<std::string>{"delayed"});
  EXPECT_EQ(record.calledOn, std::vector<std::thread::id>{m_mainThread});
}

TEST_F(ZRunLoopTest, RetainForSecondsKeepsTheObjectForItsGracePeriod) {
  Tracked::Record record;
  ZSmartPtr<Tracked> object(new Tracked(&record, "grace"));
  ZClassFactory::shared()->retainForSeconds(object.get(), 1.0);
  object = nullptr;
  m_loop->runFor(0);
  EXPECT_FALSE(record.destroyed);
  advance(0.5);
  EXPECT_FALSE(record.destroyed);
  advance(0.5);
  EXPECT_TRUE(record.destroyed);
  EXPECT_EQ(record.destroyedOn, m_mainThread);
}

TEST_F(ZRunLoopTest, RetainForSecondsReleasesEachObjectWhenItsOwnTimeIsUp) {
  Tracked::Record shortRecord;
  Tracked::Record longRecord;
  ZSmartPtr<ZClassFactory> registry = ZClassFactory::shared();
  registry->retainForSeconds(ZSmartPtr<Tracked>(new Tracked(&longRecord, "long")).get(), 5.0);
  std::thread worker(
      [&] { registry->retainForSeconds(ZSmartPtr<Tracked>(new Tracked(&shortRecord, "short")).get(), 1.0); });
  worker.join();
  advance(1.0);
  EXPECT_TRUE(shortRecord.destroyed);
  EXPECT_FALSE(longRecord.destroyed);
  advance(3.5);
  EXPECT_FALSE(longRecord.destroyed);
  advance(0.5);
  EXPECT_TRUE(longRecord.destroyed);
  EXPECT_EQ(longRecord.destroyedOn, m_mainThread);
}

}  // namespace
