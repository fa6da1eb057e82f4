// Members fire from worker threads, as the stage scanners do: every report
// reaches the union on the main thread, in a later turn, never inside the
// member's firing call, and the union's own lists fire there too.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/discovery/ZNetScannerUnion.h"
#include "tests/netscanner/NetScannerTestSupport.h"
#include "tests/support/ScriptedNetScanner.h"

using namespace netscanner_test;
using test_doubles::ScriptedNetScanner;

namespace {

constexpr int kWorkers = 4;
constexpr int kReportsEach = 200;

// Set on a thread while it is inside a member's firing.
thread_local bool tl_firing = false;

struct Firing {
  Firing() { tl_firing = true; }
  ~Firing() { tl_firing = false; }
};

// Checks every call of the union's lists: on the main thread, and not from
// inside a firing.
struct Observer {
  explicit Observer(ZNetScanner* scanner) : recorder(scanner) {
    const auto check = [this] {
      if (std::this_thread::get_id() != mainThread) offThread.fetch_add(1);
      if (tl_firing) inline_.fetch_add(1);
    };
    scanner->m_startedCallback.addSelector(this, [this, check](ZNetScanner*) {
      check();
      ++starts;
    });
    scanner->m_updatedCallback.addSelector(this, [this, check](ZNetScanner*, ZArray*) {
      check();
      ++updates;
    });
    scanner->m_finishedCallback.addSelector(this, [this, check](ZNetScanner*) {
      check();
      ++finishes;
    });
    m_scanner = ZSmartPtr<ZNetScanner>(scanner);
  }
  ~Observer() {
    m_scanner->m_startedCallback.removeTarget(this);
    m_scanner->m_updatedCallback.removeTarget(this);
    m_scanner->m_finishedCallback.removeTarget(this);
  }

  Recorder recorder;
  const std::thread::id mainThread = std::this_thread::get_id();
  std::atomic<int> offThread{0};
  std::atomic<int> inline_{0};
  int starts = 0;
  int updates = 0;
  int finishes = 0;

 private:
  ZSmartPtr<ZNetScanner> m_scanner;
};

TEST(ZNetScannerUnionThreads, ReportsFromFourWorkersReachTheUnionOnlyOnTheMainLoop) {
  std::vector<ZSmartPtr<ScriptedNetScanner>> members;
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (int index = 0; index < kWorkers; ++index) {
    members.push_back(ScriptedNetScanner::create());
    array->addObject(members.back());
  }
  ZSmartPtr<ZNetScannerUnion> scanners = ZNetScannerUnion::create(array.get());
  Observer observer(scanners.get());
  scanners->start();
  // The main thread fires too, from inside a firing of its own.
  {
    Firing firing;
    members[0]->fireUpdated(list(server("main", {"10.1.0.1"}, {service({ZNetScannerService::kTypeRDP, 3389})})).get());
    EXPECT_EQ(observer.updates, 0);
  }

  std::atomic<int> running{kWorkers};
  std::vector<std::thread> workers;
  for (int index = 0; index < kWorkers; ++index) {
    workers.emplace_back([&, index] {
      ScriptedNetScanner* member = members[index].get();
      {
        Firing firing;
        member->fireStarted();
      }
      for (int report = 1; report <= kReportsEach; ++report) {
        const std::string name = "w" + std::to_string(index) + "-" + std::to_string(report);
        const std::string address = "10.0." + std::to_string(index) + "." + std::to_string(report);
        ZSmartPtr<ZArray> servers =
            list(server(name.c_str(), {address}, {service({ZNetScannerService::kTypeVNC, 5900})}));
        Firing firing;
        member->fireUpdated(servers.get());
      }
      {
        Firing firing;
        member->fireFinished();
      }
      running.fetch_sub(1);
    });
  }
  const int expected = kWorkers * kReportsEach + 1;
  EXPECT_TRUE(ZMainLoop::main()->runUntil(
      [&] { return running.load() == 0 && observer.updates == expected && observer.finishes == 1; }, 60));
  for (std::thread& worker : workers) worker.join();
  settle();

  EXPECT_EQ(observer.offThread.load(), 0);
  EXPECT_EQ(observer.inline_.load(), 0);
  EXPECT_EQ(observer.updates, expected);
  EXPECT_EQ(observer.starts, 1);
  EXPECT_EQ(observer.finishes, 1);
  EXPECT_FALSE(scanners->isScanning());
  // Each worker's last list is in the final merge.
  ASSERT_EQ(observer.recorder.last->count(), static_cast<uint64_t>(kWorkers));
  for (int index = 0; index < kWorkers; ++index) {
    ZSmartPtr<ZNetScannerServer> record = observer.recorder.last->objectAtIndexAs<ZNetScannerServer>(index);
    EXPECT_EQ(text(record->name().get()), "w" + std::to_string(index) + "-" + std::to_string(kReportsEach));
  }
}

// The union may go while its members keep firing on their workers: it goes
// at once, and the reports still on their way do nothing.
TEST(ZNetScannerUnionThreads, TheUnionMayGoWhileWorkersFire) {
  std::vector<ZSmartPtr<ScriptedNetScanner>> members;
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (int index = 0; index < kWorkers; ++index) {
    members.push_back(ScriptedNetScanner::create());
    array->addObject(members.back());
  }
  std::atomic<bool> stop{false};
  std::atomic<int> fired{0};
  std::vector<std::thread> workers;
  for (int index = 0; index < kWorkers; ++index) {
    workers.emplace_back([&, index] {
      ZSmartPtr<ZArray> servers = list(server("pc", {"10.0.0.1"}, {service({ZNetScannerService::kTypeVNC, 5900})}));
      // Paced, so the main loop is never flooded with reports.
      while (!stop) {
        members[index]->fireUpdated(servers.get());
        fired.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    });
  }
  for (int round = 0; round < 50; ++round) {
    ZSmartPtr<ZNetScannerUnion> scanners = ZNetScannerUnion::create(array.get());
    const int before = fired.load();
    ZMainLoop::main()->runUntil([&] { return fired.load() > before + kWorkers; }, 10);
    ZMainLoop::main()->runFor(0);
  }
  stop = true;
  for (std::thread& worker : workers) worker.join();
  settle();
  // Every union is gone, and its entries with it.
  for (const ZSmartPtr<ScriptedNetScanner>& member : members) EXPECT_EQ(member->m_updatedCallback.count(), 0u);
}

}  // namespace
