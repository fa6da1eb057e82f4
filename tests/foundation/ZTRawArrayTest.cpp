#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/ZMutexInline.h"
#include "foundation/ZTRawArray.h"

namespace {

std::vector<int> contents(const ZTRawArray<int>& array) {
  return std::vector<int>(array.elements(), array.elements() + array.count());
}

TEST(ZTRawArrayTest, GrowableBlockDoublesFromEight) {
  ZTRawArray<int> array(ZTRawArray<int>::kGrowable);
  EXPECT_EQ(array.elements(), nullptr);
  EXPECT_EQ(array.capacity(), 0u);
  const struct { uint64_t count, capacity; } steps[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {32, 32}};
  for (const auto& step : steps) {
    array.resize(step.count);
    EXPECT_EQ(array.capacity(), step.capacity) << "count " << step.count;
  }
}

TEST(ZTRawArrayTest, GrowableBlockShrinksOnlyWhenMoreThanTwiceTooBig) {
  ZTRawArray<int> array(ZTRawArray<int>::kGrowable);
  array.resize(32);
  const struct { uint64_t count, capacity; } steps[] = {{17, 32}, {9, 32}, {8, 8}, {0, 8}};
  for (const auto& step : steps) {
    array.resize(step.count);
    EXPECT_EQ(array.capacity(), step.capacity) << "count " << step.count;
  }
}

TEST(ZTRawArrayTest, NeverShrinkKeepsTheBlock) {
  ZTRawArray<int> array(ZTRawArray<int>::kGrowable | ZTRawArray<int>::kNeverShrink);
  array.resize(100);
  array.resize(1);
  EXPECT_EQ(array.capacity(), 128u);
}

TEST(ZTRawArrayTest, ExactModeSizesExactlyAndFreesAtZero) {
  ZTRawArray<int> array;
  array.resize(3);
  EXPECT_EQ(array.capacity(), 3u);
  array.resize(5);
  EXPECT_EQ(array.capacity(), 5u);
  array.resize(0);
  EXPECT_EQ(array.capacity(), 0u);
  EXPECT_EQ(array.elements(), nullptr);
}

TEST(ZTRawArrayTest, Splices) {
  struct Case {
    std::vector<int> start;
    uint64_t index, removed;
    std::vector<int> inserted;
    std::vector<int> expected;
  } cases[] = {
      {{1, 2, 3}, 0, 2, {9}, {9, 3}},
      {{1, 2, 3}, 1, 1, {7, 8, 9}, {1, 7, 8, 9, 3}},
      {{1, 2, 3}, 3, 0, {4, 5}, {1, 2, 3, 4, 5}},
      {{1, 2, 3}, 0, 3, {}, {}},
      {{1, 2, 3}, 1, 2, {5, 6}, {1, 5, 6}},
      {{}, 0, 0, {1}, {1}},
      {{1, 2, 3, 4, 5, 6, 7, 8}, 2, 0, {0, 0}, {1, 2, 0, 0, 3, 4, 5, 6, 7, 8}},
  };
  for (uint8_t flags : {uint8_t(0), uint8_t(ZTRawArray<int>::kGrowable)}) {
    for (const Case& c : cases) {
      ZTRawArray<int> array(flags);
      array.replace(0, 0, c.start.data(), c.start.size());
      array.replace(c.index, c.removed, c.inserted.data(), c.inserted.size());
      EXPECT_EQ(contents(array), c.expected);
    }
  }
}

TEST(ZTRawArrayTest, SpliceWithNullSourceOpensAGap) {
  ZTRawArray<int> array;
  const int start[] = {1, 2};
  array.replace(0, 0, start, 2);
  array.replace(1, 0, nullptr, 2);
  ASSERT_EQ(array.count(), 4u);
  EXPECT_EQ(array[0], 1);
  EXPECT_EQ(array[3], 2);
}

TEST(ZTRawArrayTest, RemoveAtIndex) {
  ZTRawArray<int> array(ZTRawArray<int>::kGrowable);
  for (int i = 0; i < 5; ++i) array.append(i);
  array.removeAtIndex(0);
  array.removeAtIndex(3);
  array.removeAtIndex(1);
  EXPECT_EQ(contents(array), (std::vector<int>{1, 3}));
}

TEST(ZMutexInlineTest, IsRecursiveAndExcludesOtherThreads) {
  ZMutexInline mutex;
  mutex.lock();
  mutex.lock();
  bool otherGotIt = true;
  std::thread([&] { otherGotIt = mutex.tryLock(); }).join();
  EXPECT_FALSE(otherGotIt);
  mutex.unlock();
  std::thread([&] { otherGotIt = mutex.tryLock(); }).join();
  EXPECT_FALSE(otherGotIt);
  mutex.unlock();
  std::thread([&] {
    otherGotIt = mutex.tryLock();
    if (otherGotIt) mutex.unlock();
  }).join();
  EXPECT_TRUE(otherGotIt);
}

}  // namespace
