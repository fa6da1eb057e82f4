#pragma once
// Streams over memory for the stream benchmarks: an output that takes every
// write and keeps nothing, and an input that hands out a buffer in reads as
// large as asked, then its end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "foundation/ZData.h"
#include "foundation/ZStream.h"

// Takes every write and keeps nothing.
class DiscardStream : public ZOutputStream {
 public:
  static constexpr char kClassName[] = "DiscardStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<DiscardStream, ZOutputStream>(this, name); }
  int32_t write(const void* bytes, uint64_t) override {
    benchmark::DoNotOptimize(bytes);
    return 0;
  }
};

// Hands out a buffer in reads as large as asked, then its end.
class MemoryStream : public ZInputStream {
 public:
  static constexpr char kClassName[] = "MemoryStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MemoryStream, ZInputStream>(this, name); }
  explicit MemoryStream(const ZData* data) : m_data(data) {}
  int32_t waitForDataWithTimeout(double) override { return m_position < m_data->length() ? 0 : -103; }
  int32_t read(void* buffer, uint64_t size, uint64_t* count) override {
    *count = 0;
    if (m_position >= m_data->length()) return -103;
    const uint64_t piece = std::min(size, m_data->length() - m_position);
    std::memcpy(buffer, m_data->bytes() + m_position, piece);
    m_position += piece;
    *count = piece;
    return 0;
  }

 private:
  const ZData* m_data;
  uint64_t m_position = 0;
};
