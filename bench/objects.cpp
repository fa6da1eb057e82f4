// Reference counting and casts by name against their standard-library
// counterparts, measured in one run so the ratios compare like with like.

#include <benchmark/benchmark.h>

#include <memory>

#include "foundation/ZObject.h"

namespace {

class MBenchInterface : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MBenchInterface";
  using InterfaceParent = MObject;
  virtual int value() = 0;
};

class BenchBase : public ZObject {
 public:
  static constexpr char kClassName[] = "BenchBase";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<BenchBase, ZObject>(this, name); }
};

class BenchDerived : public BenchBase, public MBenchInterface {
 public:
  static constexpr char kClassName[] = "BenchDerived";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<BenchDerived, BenchBase, MBenchInterface>(this, name); }
  int value() override { return 1; }
};

struct PlainBase {
  virtual ~PlainBase() = default;
};
struct PlainInterface {
  virtual ~PlainInterface() = default;
  virtual int value() = 0;
};
struct PlainDerived : PlainBase, PlainInterface {
  int value() override { return 1; }
};

void BM_ZSmartPtrCopy(benchmark::State& state) {
  ZSmartPtr<BenchDerived> object = zNew<BenchDerived>();
  for (auto _ : state) {
    ZSmartPtr<BenchDerived> copy = object;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_ZSmartPtrCopy);

void BM_SharedPtrCopy(benchmark::State& state) {
  auto object = std::make_shared<PlainDerived>();
  for (auto _ : state) {
    std::shared_ptr<PlainDerived> copy = object;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_SharedPtrCopy);

void BM_CastByNameToInterface(benchmark::State& state) {
  ZSmartPtr<BenchDerived> object = zNew<BenchDerived>();
  MObject* base = static_cast<BenchBase*>(object.get());
  for (auto _ : state) {
    MBenchInterface* found = zCastBorrowed<MBenchInterface>(base);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_CastByNameToInterface);

void BM_DynamicCastToInterface(benchmark::State& state) {
  auto object = std::make_unique<PlainDerived>();
  PlainBase* base = object.get();
  for (auto _ : state) {
    benchmark::DoNotOptimize(base);
    auto* found = dynamic_cast<PlainInterface*>(base);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_DynamicCastToInterface);

void BM_CastByNameFailing(benchmark::State& state) {
  ZSmartPtr<BenchBase> object = zNew<BenchBase>();
  MObject* base = object.get();
  for (auto _ : state) {
    MBenchInterface* found = zCastBorrowed<MBenchInterface>(base);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_CastByNameFailing);

void BM_DynamicCastFailing(benchmark::State& state) {
  auto object = std::make_unique<PlainBase>();
  PlainBase* base = object.get();
  for (auto _ : state) {
    benchmark::DoNotOptimize(base);
    auto* found = dynamic_cast<PlainInterface*>(base);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_DynamicCastFailing);

}  // namespace
