// The storage content hash against one SHA-256 over the same bytes: what the
// per-block digests cost on top of hashing the data once. Sizes: a small
// settings document, one block, several blocks.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "http/ZCloudContentHash.h"
#include "security/ZSHA.h"

namespace {

std::vector<uint8_t> buffer(size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  return bytes;
}

void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(4096)->Arg(4194304)->Arg(16 * 1048576 + 1)->Unit(benchmark::kMicrosecond);
}

void BM_ContentHash(benchmark::State& state) {
  const std::vector<uint8_t> bytes = buffer(static_cast<size_t>(state.range(0)));
  ZSmartPtr<ZCloudContentHasher> hasher = ZCloudContentHasher::create();
  for (auto _ : state) benchmark::DoNotOptimize(hasher->hashOfBytes(bytes.data(), bytes.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ContentHash)->Apply(sizes);

void BM_PlainSha256(benchmark::State& state) {
  const std::vector<uint8_t> bytes = buffer(static_cast<size_t>(state.range(0)));
  ZSmartPtr<ZSHA> hasher = ZSHA::createSHA256();
  for (auto _ : state) {
    hasher->reset();
    hasher->update(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(ZData::hexString(hasher->finish().get()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PlainSha256)->Apply(sizes);

}  // namespace
