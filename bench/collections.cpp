// Dictionaries and array sorting against their standard-library counterparts,
// measured in one run so the ratios compare like with like. Keys are made
// before the timed loops; lookups use other objects equal to the stored keys,
// as callers do with keys they build themselves.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/ZDictionary.h"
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

}  // namespace
