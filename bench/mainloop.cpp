// Posting 1,000,000 calls to the main loop and running them, against a
// std::mutex + std::deque of std::function drained by one thread. The loop
// pays for what the deque does not do: the call's target hold, a reference on
// the queued call, sequence numbers that keep calls posted during a turn for
// the next one, and the eventfd that wakes a sleeping loop.
//
// Twice each: posted from the draining thread and then drained, and posted from
// a worker while the draining thread runs.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "foundation/ZSelector.h"
#include "platform/Foundation/ZMainLoop.h"

namespace {

constexpr int64_t kCalls = 1'000'000;

class Counter : public ZObject {
 public:
  static constexpr char kClassName[] = "Counter";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Counter, ZObject>(this, name); }

  void count() { ++m_count; }

  int64_t m_count = 0;
};

// The baseline: one lock per push and per pop, a condition variable to sleep
// on when empty.
class DequeQueue {
 public:
  void post(std::function<void()> call) {
    {
      std::lock_guard lock(m_mutex);
      m_calls.push_back(std::move(call));
    }
    m_available.notify_one();
  }
  // Runs calls until `done` holds.
  template <class Done>
  void drainUntil(Done done) {
    while (!done()) {
      std::function<void()> call;
      {
        std::unique_lock lock(m_mutex);
        m_available.wait(lock, [&] { return !m_calls.empty(); });
        call = std::move(m_calls.front());
        m_calls.pop_front();
      }
      call();
    }
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_available;
  std::deque<std::function<void()>> m_calls;
};

void setRate(benchmark::State& state) {
  state.counters["calls/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kCalls), benchmark::Counter::kIsRate);
}

void BM_MainLoopPostThenRun(benchmark::State& state) {
  ZMainLoop* loop = ZMainLoop::main();
  ZSmartPtr<Counter> counter = zNew<Counter>();
  ZSmartPtr<ZSelector> call = ZSelectorMethod<void()>::create(counter.get(), &Counter::count);
  for (auto _ : state) {
    counter->m_count = 0;
    for (int64_t i = 0; i < kCalls; ++i) loop->perform(call.get());
    loop->runUntil([&] { return counter->m_count == kCalls; }, 600);
  }
  setRate(state);
}
BENCHMARK(BM_MainLoopPostThenRun)->Unit(benchmark::kMillisecond);

void BM_DequePostThenDrain(benchmark::State& state) {
  DequeQueue queue;
  int64_t count = 0;
  for (auto _ : state) {
    count = 0;
    for (int64_t i = 0; i < kCalls; ++i) queue.post([&count] { ++count; });
    queue.drainUntil([&] { return count == kCalls; });
  }
  setRate(state);
}
BENCHMARK(BM_DequePostThenDrain)->Unit(benchmark::kMillisecond);

void BM_MainLoopPostFromWorker(benchmark::State& state) {
  ZMainLoop* loop = ZMainLoop::main();
  ZSmartPtr<Counter> counter = zNew<Counter>();
  ZSmartPtr<ZSelector> call = ZSelectorMethod<void()>::create(counter.get(), &Counter::count);
  for (auto _ : state) {
    counter->m_count = 0;
    std::thread poster([&] {
      for (int64_t i = 0; i < kCalls; ++i) loop->perform(call.get());
    });
    loop->runUntil([&] { return counter->m_count == kCalls; }, 600);
    poster.join();
  }
  setRate(state);
}
BENCHMARK(BM_MainLoopPostFromWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DequePostFromWorker(benchmark::State& state) {
  DequeQueue queue;
  int64_t count = 0;
  for (auto _ : state) {
    count = 0;
    std::thread poster([&] {
      for (int64_t i = 0; i < kCalls; ++i) queue.post([&count] { ++count; });
    });
    queue.drainUntil([&] { return count == kCalls; });
    poster.join();
  }
  setRate(state);
}
BENCHMARK(BM_DequePostFromWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
