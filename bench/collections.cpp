// Dictionaries and array sorting against their standard-library counterparts,
// measured in one run so the ratios compare like with like. Keys are made
// before the timed loops; lookups use other objects equal to the stored keys,
// as callers do with keys they build themselves.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"

namespace {

constexpr int kKeys = 10000;

std::string keyText(int i) { return "setting-" + std::to_string(i * 7919); }

std::vector<ZSmartPtr<ZString>> makeStringKeys() {
  std::vector<ZSmartPtr<ZString>> keys;
  for (int i = 0; i < kKeys; ++i) keys.push_back(ZString::createWithUTF8String(keyText(i).c_str()));
  return keys;
}

std::vector<std::string> makeStdKeys() {
  std::vector<std::string> keys;
  for (int i = 0; i < kKeys; ++i) keys.push_back(keyText(i));
  return keys;
}

void BM_ZDictionaryInsertStrings(benchmark::State& state) {
  const std::vector<ZSmartPtr<ZString>> keys = makeStringKeys();
  ZSmartPtr<ZString> value = ZString::createWithUTF8String("value");
  for (auto _ : state) {
    ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
    for (const ZSmartPtr<ZString>& key : keys) dictionary->setObjectForKey(value, key);
    benchmark::DoNotOptimize(dictionary.get());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_ZDictionaryInsertStrings);

void BM_UnorderedMapInsertStrings(benchmark::State& state) {
  const std::vector<std::string> keys = makeStdKeys();
  for (auto _ : state) {
    std::unordered_map<std::string, int> map;
    for (const std::string& key : keys) map[key] = 1;
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_UnorderedMapInsertStrings);

void BM_ZDictionaryLookupStrings(benchmark::State& state) {
  const std::vector<ZSmartPtr<ZString>> stored = makeStringKeys();
  const std::vector<ZSmartPtr<ZString>> probes = makeStringKeys();
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  for (const ZSmartPtr<ZString>& key : stored) dictionary->setObjectForKey(key, key);
  for (auto _ : state) {
    for (const ZSmartPtr<ZString>& key : probes) benchmark::DoNotOptimize(dictionary->objectForKey(key.get()));
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_ZDictionaryLookupStrings);

void BM_UnorderedMapLookupStrings(benchmark::State& state) {
  const std::vector<std::string> stored = makeStdKeys();
  const std::vector<std::string> probes = makeStdKeys();
  std::unordered_map<std::string, int> map;
  for (const std::string& key : stored) map[key] = 1;
  for (auto _ : state) {
    for (const std::string& key : probes) benchmark::DoNotOptimize(map.find(key));
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_UnorderedMapLookupStrings);

int64_t keyNumber(int i) { return static_cast<int64_t>(i) * 7919; }

std::vector<ZSmartPtr<ZNumber>> makeNumberKeys() {
  std::vector<ZSmartPtr<ZNumber>> keys;
  for (int i = 0; i < kKeys; ++i) keys.push_back(ZNumber::numberWithLongLong(keyNumber(i)));
  return keys;
}

void BM_ZDictionaryInsertNumbers(benchmark::State& state) {
  const std::vector<ZSmartPtr<ZNumber>> keys = makeNumberKeys();
  ZSmartPtr<ZString> value = ZString::createWithUTF8String("value");
  for (auto _ : state) {
    ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
    for (const ZSmartPtr<ZNumber>& key : keys) dictionary->setObjectForKey(value, key);
    benchmark::DoNotOptimize(dictionary.get());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_ZDictionaryInsertNumbers);

void BM_UnorderedMapInsertNumbers(benchmark::State& state) {
  for (auto _ : state) {
    std::unordered_map<int64_t, int> map;
    for (int i = 0; i < kKeys; ++i) map[keyNumber(i)] = 1;
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_UnorderedMapInsertNumbers);

void BM_ZDictionaryLookupNumbers(benchmark::State& state) {
  const std::vector<ZSmartPtr<ZNumber>> stored = makeNumberKeys();
  const std::vector<ZSmartPtr<ZNumber>> probes = makeNumberKeys();
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  for (const ZSmartPtr<ZNumber>& key : stored) dictionary->setObjectForKey(key, key);
  for (auto _ : state) {
    for (const ZSmartPtr<ZNumber>& key : probes) benchmark::DoNotOptimize(dictionary->objectForKey(key.get()));
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_ZDictionaryLookupNumbers);

void BM_UnorderedMapLookupNumbers(benchmark::State& state) {
  std::unordered_map<int64_t, int> map;
  for (int i = 0; i < kKeys; ++i) map[keyNumber(i)] = 1;
  for (auto _ : state) {
    for (int i = 0; i < kKeys; ++i) benchmark::DoNotOptimize(map.find(keyNumber(i)));
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_UnorderedMapLookupNumbers);

// Sorting 100,000 numbers in a shuffled order, restored before every round.
constexpr int kSorted = 100000;

std::vector<int64_t> shuffledValues() {
  std::vector<int64_t> values(kSorted);
  for (int i = 0; i < kSorted; ++i) values[i] = i;
  std::shuffle(values.begin(), values.end(), std::mt19937(7));
  return values;
}

ZSmartPtr<ZArray> shuffledNumbers() {
  ZSmartPtr<ZMutableArray> numbers = ZMutableArray::create();
  for (int64_t value : shuffledValues()) numbers->addObject(ZNumber::numberWithLongLong(value));
  return numbers;
}

int64_t compareNumbers(ZObject* a, ZObject* b, void*) {
  const int64_t x = static_cast<ZNumber*>(a)->longLongValue();
  const int64_t y = static_cast<ZNumber*>(b)->longLongValue();
  return x < y ? -1 : x > y ? 1 : 0;
}

class NumberOrder : public ZObject {
 public:
  int64_t compare(ZObject* a, ZObject* b) { return compareNumbers(a, b, nullptr); }
};

void BM_ZMutableArraySortComparator(benchmark::State& state) {
  const ZSmartPtr<ZArray> shuffled = shuffledNumbers();
  ZSmartPtr<NumberOrder> order = zNew<NumberOrder>();
  ZSmartPtr<ZComparator> comparator = ZComparator::create(order.get(), &NumberOrder::compare);
  for (auto _ : state) {
    state.PauseTiming();
    ZSmartPtr<ZMutableArray> array = ZMutableArray::createWithArray(shuffled.get());
    state.ResumeTiming();
    array->sortUsingComparator(comparator.get());
    benchmark::DoNotOptimize(array.get());
  }
  state.SetItemsProcessed(state.iterations() * kSorted);
}
BENCHMARK(BM_ZMutableArraySortComparator)->Unit(benchmark::kMillisecond);

void BM_ZMutableArraySortFunction(benchmark::State& state) {
  const ZSmartPtr<ZArray> shuffled = shuffledNumbers();
  for (auto _ : state) {
    state.PauseTiming();
    ZSmartPtr<ZMutableArray> array = ZMutableArray::createWithArray(shuffled.get());
    state.ResumeTiming();
    array->sortUsingFunction(compareNumbers);
    benchmark::DoNotOptimize(array.get());
  }
  state.SetItemsProcessed(state.iterations() * kSorted);
}
BENCHMARK(BM_ZMutableArraySortFunction)->Unit(benchmark::kMillisecond);

// The same number objects through std::sort: what the element type costs
// apart from the algorithm.
void BM_StdSortNumberObjects(benchmark::State& state) {
  const ZSmartPtr<ZArray> shuffled = shuffledNumbers();
  std::vector<ZObject*> pristine;
  for (uint64_t i = 0; i < shuffled->count(); ++i) pristine.push_back(shuffled->objectAtIndexNoRetain(i));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ZObject*> objects = pristine;
    state.ResumeTiming();
    std::sort(objects.begin(), objects.end(), [](ZObject* a, ZObject* b) { return compareNumbers(a, b, nullptr) < 0; });
    benchmark::DoNotOptimize(objects.data());
  }
  state.SetItemsProcessed(state.iterations() * kSorted);
}
BENCHMARK(BM_StdSortNumberObjects)->Unit(benchmark::kMillisecond);

void BM_StdSortValues(benchmark::State& state) {
  const std::vector<int64_t> pristine = shuffledValues();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<int64_t> values = pristine;
    state.ResumeTiming();
    std::sort(values.begin(), values.end());
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * kSorted);
}
BENCHMARK(BM_StdSortValues)->Unit(benchmark::kMillisecond);

}  // namespace
