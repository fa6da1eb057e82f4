// Firing a listener list of 8 entries against calling a vector of 8
// std::function objects with the same arguments. The list pays for what the
// vector does not do: its mutex, a pinned snapshot of the entries and the
// sender held for the firing.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "foundation/ZCallback.h"

namespace {

constexpr int kListeners = 8;

class Sink : public ZObject {
 public:
  static constexpr char kClassName[] = "Sink";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Sink, ZObject>(this, name); }

  void onEvent(ZObject* sender, int32_t value) {
    m_sum += value;
    benchmark::DoNotOptimize(sender);
  }

  int64_t m_sum = 0;
};

std::vector<ZSmartPtr<Sink>> makeSinks() {
  std::vector<ZSmartPtr<Sink>> sinks;
  for (int index = 0; index < kListeners; ++index) sinks.push_back(zNew<Sink>());
  return sinks;
}

void BM_ZCallbackMethodEntries(benchmark::State& state) {
  auto sender = zNew<Sink>();
  auto sinks = makeSinks();
  ZCallback<ZObject*, int32_t> events;
  for (const auto& sink : sinks) events.addMethod(sink.get(), &Sink::onEvent);
  for (auto _ : state) events.fire(sender.get(), 1);
  benchmark::DoNotOptimize(sinks.front()->m_sum);
}
BENCHMARK(BM_ZCallbackMethodEntries);

void BM_ZCallbackPlatformEntries(benchmark::State& state) {
  auto sender = zNew<Sink>();
  auto sinks = makeSinks();
  ZCallback<ZObject*, int32_t> events;
  for (const auto& sink : sinks) {
    Sink* target = sink.get();
    events.addSelector(target, [target](ZObject* from, int32_t value) { target->onEvent(from, value); });
  }
  for (auto _ : state) events.fire(sender.get(), 1);
  benchmark::DoNotOptimize(sinks.front()->m_sum);
}
BENCHMARK(BM_ZCallbackPlatformEntries);

void BM_StdFunctionVector(benchmark::State& state) {
  auto sender = zNew<Sink>();
  auto sinks = makeSinks();
  std::vector<std::function<void(ZObject*, int32_t)>> events;
  for (const auto& sink : sinks) {
    Sink* target = sink.get();
    events.emplace_back([target](ZObject* from, int32_t value) { target->onEvent(from, value); });
  }
  for (auto _ : state) {
    for (const auto& listener : events) listener(sender.get(), 1);
  }
  benchmark::DoNotOptimize(sinks.front()->m_sum);
}
BENCHMARK(BM_StdFunctionVector);

}  // namespace
