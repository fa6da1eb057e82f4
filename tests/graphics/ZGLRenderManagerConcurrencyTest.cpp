#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/graphics/TransactionTestSupport.h"

namespace transaction_test {
namespace {

constexpr int32_t kThreads = 4;
constexpr int32_t kFirstKey = 20;

// Each writer owns one key of a shared object and writes 0 to count - 1 into
// it, checking after every write that a read sees it. Returns the reads that
// did not.
void runWriters(ZGLRenderManager* manager, Recorder* object, int32_t count, std::atomic<int32_t>& staleReads,
                std::vector<std::thread>& threads) {
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([=, &staleReads] {
      int32_t stale = 0;
      for (int32_t value = 0; value < count; ++value) {
        manager->setProperty(object, ZNumber::numberWithInt(value).get(), kFirstKey + t);
        const ZSmartPtr<ZNumber> read = manager->getProperty<ZNumber>(object, kFirstKey + t);
        if (!read || read->intValue() != value) ++stale;
      }
      staleReads += stale;
    });
  }
}

void expectAppliedInWriteOrder(Recorder* object, int32_t count) {
  for (int32_t t = 0; t < kThreads; ++t) {
    const std::vector<float> applied = object->numbers(kFirstKey + t);
    ASSERT_EQ(applied.size(), static_cast<size_t>(count)) << "key " << kFirstKey + t;
    int32_t outOfOrder = 0;
    for (int32_t i = 0; i < count; ++i) outOfOrder += applied[i] != static_cast<float>(i);
    EXPECT_EQ(outOfOrder, 0) << "key " << kFirstKey + t;
  }
}

TEST_F(TransactionTest, FourWritersThenOneCommitApplyEveryWriteInWriteOrderPerKey) {
  constexpr int32_t kWrites = 100000;
  const auto object = attached<Recorder>();
  notePostedBaseline();
  std::atomic<int32_t> staleReads{0};
  std::vector<std::thread> threads;
  runWriters(m_manager.get(), object.get(), kWrites, staleReads, threads);
  // Meanwhile the main thread's reads of each key never go back.
  std::vector<int32_t> newest(kThreads, -1);
  int32_t wentBack = 0;
  for (int32_t round = 0; round < 2000; ++round) {
    for (int32_t t = 0; t < kThreads; ++t) {
      const ZSmartPtr<ZNumber> read = m_manager->getProperty<ZNumber>(object.get(), kFirstKey + t);
      const int32_t value = read ? read->intValue() : -1;
      wentBack += value < newest[t];
      newest[t] = std::max(newest[t], value);
    }
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(staleReads.load(), 0);
  EXPECT_EQ(wentBack, 0);
  EXPECT_EQ(postedCommits(), 1);
  EXPECT_TRUE(object->applied.empty());

  turn();
  frame();
  expectAppliedInWriteOrder(object.get(), kWrites);
  EXPECT_FALSE(m_manager->animationsActive());
}

TEST_F(TransactionTest, WritersRacingCommitsAndFrameStepsLoseNothing) {
  constexpr int32_t kWrites = 20000;
  const auto object = attached<Recorder>();
  std::atomic<int32_t> staleReads{0};
  std::vector<std::thread> threads;
  runWriters(m_manager.get(), object.get(), kWrites, staleReads, threads);
  std::atomic<int32_t> finished{0};
  std::thread watcher([&] {
    for (std::thread& thread : threads) thread.join();
    finished = 1;
  });
  while (!finished) {
    turn();
    frame(0.016);
  }
  watcher.join();
  turn();
  frame(0.016);
  EXPECT_EQ(staleReads.load(), 0);
  expectAppliedInWriteOrder(object.get(), kWrites);
}

}  // namespace
}  // namespace transaction_test
