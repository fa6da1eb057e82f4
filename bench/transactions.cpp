// The property transaction store: write throughput from one and four threads,
// how many commit calls a burst of writes posts, and the cost of a frame step
// with nothing to do, with the allocations it makes counted.
//
// Writes are drained (committed and stepped) outside the timed part, so the
// numbers are the cost a writing thread pays. Values are the shared small
// numbers, so only the store allocates.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/ZNumber.h"
#include "graphics/ZGLEngineClock.h"
#include "graphics/ZGLObject.h"
#include "graphics/ZGLRenderManager.h"
#include "platform/Foundation/ZMainLoop.h"

// Allocation counting: every malloc, calloc and realloc of the process while
// counting is on. Sanitizer builds own malloc and report through their hook;
// other builds replace the allocator's entry points with counting ones.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_allocations{0};
void countAllocation() {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CALYRA_BENCH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CALYRA_BENCH_SANITIZED 1
#endif
#endif

#ifdef CALYRA_BENCH_SANITIZED
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
namespace {
const int g_hooksInstalled = __sanitizer_install_malloc_and_free_hooks(
    [](const volatile void*, size_t) { countAllocation(); }, [](const volatile void*) {});
}  // namespace
#else
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) noexcept {
  countAllocation();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
  countAllocation();
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) noexcept {
  countAllocation();
  return __libc_realloc(block, size);
}
void free(void* block) noexcept { __libc_free(block); }
}
#endif

namespace {

constexpr int32_t kFirstKey = 20;
constexpr int32_t kWritesPerIteration = 1024;
constexpr int32_t kCoalescedWrites = 10000;

// An engine object that keeps nothing.
class Sink : public ZGLObject {
 public:
  static constexpr char kClassName[] = "Sink";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Sink, ZGLObject>(this, name); }
};

ZSmartPtr<ZGLRenderManager> g_manager;
ZSmartPtr<Sink> g_object;
ZSmartPtr<ZNumber> g_values[8];

void setUp(const benchmark::State&) {
  g_manager = ZGLRenderManager::create();
  g_object = zNew<Sink>();
  g_object->attach(g_manager.get());
  for (int32_t i = 0; i < 8; ++i) g_values[i] = ZNumber::numberWithInt(i);
}

void tearDown(const benchmark::State&) {
  g_manager->shutdown();
  // Runs the commit call posted by the first write, which holds the manager.
  ZMainLoop::main()->runFor(0);
  g_object = nullptr;
  g_manager = nullptr;
}

void drain() {
  g_manager->commitTransactions();
  g_manager->advanceTransactions();
}

void setProperty(benchmark::State& state) {
  const int32_t key = kFirstKey + state.thread_index();
  ZGLRenderManager* manager = g_manager.get();
  for (auto _ : state) {
    for (int32_t i = 0; i < kWritesPerIteration; ++i) manager->setProperty(g_object.get(), g_values[i & 7].get(), key);
    state.PauseTiming();
    drain();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kWritesPerIteration);
}
BENCHMARK(setProperty)->Setup(setUp)->Teardown(tearDown)->Threads(1)->Threads(4)->UseRealTime();

// One burst of writes between two turns of the main loop.
void commitCoalescing(benchmark::State& state) {
  ZGLRenderManager* manager = g_manager.get();
  int64_t posted = 0;
  g_allocations = 0;
  for (auto _ : state) {
    const int32_t before = manager->retainCount();
    g_counting = true;
    for (int32_t i = 0; i < kCoalescedWrites; ++i)
      manager->setProperty(g_object.get(), g_values[i & 7].get(), kFirstKey);
    g_counting = false;
    state.PauseTiming();
    // Each posted call holds the manager until it runs.
    posted += manager->retainCount() - before;
    ZMainLoop::main()->runFor(0);
    manager->advanceTransactions();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCoalescedWrites);
  state.counters["posted_calls_per_burst"] =
      benchmark::Counter(static_cast<double>(posted), benchmark::Counter::kAvgIterations);
  state.counters["allocations_per_write"] =
      static_cast<double>(g_allocations.load()) / static_cast<double>(state.iterations() * kCoalescedWrites);
}
BENCHMARK(commitCoalescing)->Setup(setUp)->Teardown(tearDown);

// A frame with nothing committed: the clock read and the transaction step.
void idleFrameStep(benchmark::State& state) {
  ZGLRenderManager* manager = g_manager.get();
  g_allocations = 0;
  g_counting = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ZGLEngineClock::now());
    manager->advanceTransactions();
  }
  g_counting = false;
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(g_allocations.load()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(idleFrameStep)->Setup(setUp)->Teardown(tearDown);

}  // namespace
