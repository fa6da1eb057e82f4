// The performance monitor's lines from synthetic counters, and the snapshot
// that resets them.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/perfmon/CYPerfMon.h"
#include "app/perfmon/ZPerfCounters.h"
#include "foundation/ZClock.h"
#include "platform/Foundation/ZMainLoop.h"

namespace {

constexpr uint64_t kMillisecond = 1000000;  // units of the 1/1 time base

TEST(PerfMon, LinesFromSyntheticCounters) {
  ZPerfSnapshot snapshot;
  snapshot.cache = {40 * kMillisecond, 10 * kMillisecond, 20 * kMillisecond, 4};
  snapshot.norm = {200 * kMillisecond, 50 * kMillisecond, 100 * kMillisecond, 1000, 10};
  snapshot.part = {30 * kMillisecond, 3 * kMillisecond, 6 * kMillisecond, 300, 3};
  EXPECT_EQ(CYPerfMon::reportLines(snapshot, {}),
            (std::vector<std::string>{
                "perfmon MVS CACHE (FULL: 10.000000 IDCT: 2.500000 CC: 5.000000) [100 % / 25 / 50] 4",
                "perfmon MVS NORM (FULL: 20.000000ms IDCT: 0.050000ms/block CC: 0.100000ms/block) [25 / 25 / 50] 10",
                "perfmon MVS PART (FULL: 10.000000ms IDCT: 0.010000ms/block CC: 0.020000ms/block) [70 / 10 / 20] 3",
            }));
}

TEST(PerfMon, ARecordWithoutSamplesPrintsNothing) {
  EXPECT_TRUE(CYPerfMon::reportLines({}, {}).empty());
  ZPerfSnapshot blocksOnly;
  // NORM and PART count by frames; blocks without a frame print nothing.
  blocksOnly.norm = {kMillisecond, 0, 0, 5, 0};
  blocksOnly.part.frames = 0;
  EXPECT_TRUE(CYPerfMon::reportLines(blocksOnly, {}).empty());
  ZPerfSnapshot partOnly;
  partOnly.part = {4 * kMillisecond, kMillisecond, kMillisecond, 2, 1};
  const std::vector<std::string> lines = CYPerfMon::reportLines(partOnly, {});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("perfmon MVS PART ", 0), 0u);
}

TEST(PerfMon, TheTimeBaseScalesUnitsToSeconds) {
  EXPECT_DOUBLE_EQ(ZPerfCounters::seconds(3000000000u, {}), 3.0);
  EXPECT_DOUBLE_EQ(ZPerfCounters::seconds(3000000000u, {125, 3}), 125.0);
  EXPECT_EQ(ZPerfCounters::seconds(3000000000u, {1, 0}), 0.0);
  ZPerfSnapshot snapshot;
  snapshot.cache = {2000, 1000, 500, 1};
  // 2000 units of 1/2 ns: 1 µs in all, half of it IDCT, a quarter CC.
  EXPECT_EQ(CYPerfMon::reportLines(snapshot, {1, 2})[0],
            "perfmon MVS CACHE (FULL: 0.001000 IDCT: 0.000500 CC: 0.000250) [100 % / 50 / 25] 1");
}

// Every sample lands in exactly one report, also while others add.
TEST(PerfMon, TheSnapshotResetsTheCounters) {
  ZPerfCounters::snapshot();
  ZPerfSnapshot sample;
  sample.cache = {3, 2, 1, 1};
  sample.norm = {6, 4, 2, 8, 1};
  sample.part = {9, 6, 3, 4, 1};
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  ZPerfSnapshot total;
  std::vector<std::thread> adders;
  for (int thread = 0; thread < kThreads; ++thread) {
    adders.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) ZPerfCounters::add(sample);
    });
  }
  for (int round = 0; round < 50; ++round) {
    const ZPerfSnapshot taken = ZPerfCounters::snapshot();
    total.cache.samples += taken.cache.samples;
    total.norm.blocks += taken.norm.blocks;
    total.part.full += taken.part.full;
  }
  for (std::thread& adder : adders) adder.join();
  const ZPerfSnapshot rest = ZPerfCounters::snapshot();
  total.cache.samples += rest.cache.samples;
  total.norm.blocks += rest.norm.blocks;
  total.part.full += rest.part.full;
  EXPECT_EQ(total.cache.samples, kThreads * kEach);
  EXPECT_EQ(total.norm.blocks, kThreads * kEach * 8);
  EXPECT_EQ(total.part.full, uint64_t{kThreads * kEach * 9});
  const ZPerfSnapshot empty = ZPerfCounters::snapshot();
  EXPECT_EQ(empty.cache.samples, 0);
  EXPECT_EQ(empty.norm.frames, 0);
  EXPECT_EQ(empty.part.full, 0u);
}

TEST(PerfMon, AReportLogsTheCountersSinceTheLastOne) {
  ZPerfCounters::snapshot();
  std::vector<std::string> logged;
  ZSmartPtr<CYPerfMon> monitor = CYPerfMon::create([&](const std::string& line) { logged.push_back(line); });
  ZPerfSnapshot sample;
  sample.norm = {10 * kMillisecond, 2 * kMillisecond, 3 * kMillisecond, 100, 2};
  ZPerfCounters::add(sample);
  monitor->report();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0],
            "perfmon MVS NORM (FULL: 5.000000ms IDCT: 0.020000ms/block CC: 0.030000ms/block) [50 / 20 / 30] 2");
  monitor->report();
  EXPECT_EQ(logged.size(), 1u);
}

}  // namespace

// Every 20 seconds of the main loop's clock, and never after the monitor
// has gone.
TEST(PerfMonTimer, ReportsEveryTwentySecondsWhileTheMonitorLives) {
  ZMainLoop* loop = ZMainLoop::main();
  ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  loop->setClock(clock.get());
  const auto advance = [&](double seconds) {
    clock->advance(seconds);
    loop->runFor(0);
  };
  ZPerfCounters::snapshot();
  ZPerfSnapshot sample;
  sample.cache = {kMillisecond, 0, 0, 1};

  std::vector<std::string> logged;
  ZSmartPtr<CYPerfMon> monitor = CYPerfMon::create([&](const std::string& line) { logged.push_back(line); });
  monitor->start();
  ZPerfCounters::add(sample);
  advance(19.5);
  EXPECT_TRUE(logged.empty());
  advance(0.5);
  EXPECT_EQ(logged.size(), 1u);
  ZPerfCounters::add(sample);
  advance(20);
  EXPECT_EQ(logged.size(), 2u);

  monitor = nullptr;
  ZPerfCounters::add(sample);
  advance(20);
  advance(20);
  EXPECT_EQ(logged.size(), 2u);
  EXPECT_EQ(ZPerfCounters::snapshot().cache.samples, 1);
  loop->setClock(nullptr);
}
