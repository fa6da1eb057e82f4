// Varint coding against a plain LEB128 loop over the same codes (the zigzag
// step and the reader's bounds and length checks are what the difference pays
// for), and
// the ring buffer's copy in and out against two plain memcpy calls.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "foundation/ZByteReader.h"
#include "foundation/ZByteRingBuffer.h"
#include "foundation/ZVarInt.h"
#include "foundation/ZWriteByteBuffer.h"

namespace {

constexpr int kValues = 256;

// Lengths, counts and identifiers: mostly small, some wide, a few negative.
std::vector<int64_t> sampleValues() {
  std::mt19937_64 random(42);
  std::vector<int64_t> values(kValues);
  for (int64_t& value : values) {
    const int bits = static_cast<int>(random() % 64);
    value = static_cast<int64_t>(random() >> (63 - bits) >> 1);
    if (random() % 8 == 0) value = -value;
  }
  return values;
}

size_t plainEncode(uint64_t value, uint8_t* out) {
  size_t length = 0;
  while (value >= 0x80) {
    out[length++] = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  out[length++] = static_cast<uint8_t>(value);
  return length;
}

size_t plainDecode(const uint8_t* in, uint64_t* value) {
  uint64_t result = 0;
  size_t length = 0;
  int shift = 0;
  uint8_t byte = 0;
  do {
    byte = in[length++];
    result |= static_cast<uint64_t>(byte & 0x7F) << shift;
    shift += 7;
  } while (byte & 0x80);
  *value = result;
  return length;
}

void BM_VarIntEncode(benchmark::State& state) {
  const std::vector<int64_t> values = sampleValues();
  std::vector<uint8_t> out(kValues * kZVarIntMaxLength);
  for (auto _ : state) {
    uint8_t* at = out.data();
    for (int64_t value : values) at += zEncodeVarInt(value, at);
    benchmark::DoNotOptimize(at);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_VarIntEncode);

std::vector<uint64_t> sampleCodes() {
  std::vector<uint64_t> codes;
  for (int64_t value : sampleValues()) codes.push_back(zZigZagEncode(value));
  return codes;
}

void BM_PlainLEB128Encode(benchmark::State& state) {
  const std::vector<uint64_t> codes = sampleCodes();
  std::vector<uint8_t> out(kValues * kZVarIntMaxLength);
  for (auto _ : state) {
    uint8_t* at = out.data();
    for (uint64_t code : codes) at += plainEncode(code, at);
    benchmark::DoNotOptimize(at);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_PlainLEB128Encode);

// What a message builder pays: one write buffer per message.
void BM_WriteByteBufferVarInts(benchmark::State& state) {
  const std::vector<int64_t> values = sampleValues();
  for (auto _ : state) {
    ZSmartPtr<ZWriteByteBuffer> buffer = ZWriteByteBuffer::create();
    for (int64_t value : values) buffer->writeVarInt(value);
    benchmark::DoNotOptimize(buffer->length());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_WriteByteBufferVarInts);

void BM_VarIntDecode(benchmark::State& state) {
  const std::vector<int64_t> values = sampleValues();
  std::vector<uint8_t> bytes(kValues * kZVarIntMaxLength);
  size_t length = 0;
  for (int64_t value : values) length += static_cast<size_t>(zEncodeVarInt(value, bytes.data() + length));
  for (auto _ : state) {
    ZByteReader reader{bytes.data(), length, 0};
    int64_t sum = 0;
    int64_t value = 0;
    while (reader.readVarInt(&value) == 0) sum += value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_VarIntDecode);

void BM_PlainLEB128Decode(benchmark::State& state) {
  const std::vector<uint64_t> codes = sampleCodes();
  std::vector<uint8_t> bytes(kValues * kZVarIntMaxLength);
  size_t length = 0;
  for (uint64_t code : codes) length += plainEncode(code, bytes.data() + length);
  for (auto _ : state) {
    size_t at = 0;
    uint64_t sum = 0;
    uint64_t value = 0;
    while (at < length) {
      at += plainDecode(bytes.data() + at, &value);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_PlainLEB128Decode);

// Chunks written and read through a 32 KiB ring whose positions drift, so
// copies regularly split at the wrap point.
void BM_RingBufferWriteRead(benchmark::State& state) {
  const auto chunk = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> in(chunk, 0x5A);
  std::vector<uint8_t> out(chunk);
  ZByteRingBuffer ring;
  ring.reserve(32768);
  ring.write(in.data(), 1000);
  for (auto _ : state) {
    ring.write(in.data(), chunk);
    ring.read(out.data(), chunk);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk));
}
BENCHMARK(BM_RingBufferWriteRead)->Arg(64)->Arg(1500)->Arg(16384);

void BM_MemcpyInAndOut(benchmark::State& state) {
  const auto chunk = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> in(chunk, 0x5A);
  std::vector<uint8_t> middle(32768);
  std::vector<uint8_t> out(chunk);
  for (auto _ : state) {
    std::memcpy(middle.data(), in.data(), chunk);
    benchmark::ClobberMemory();
    std::memcpy(out.data(), middle.data(), chunk);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk));
}
BENCHMARK(BM_MemcpyInAndOut)->Arg(64)->Arg(1500)->Arg(16384);

}  // namespace
