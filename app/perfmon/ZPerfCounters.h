#pragma once
// The process-wide decoder timing counters: three records, CACHE, NORM and
// PART, of summed times in absolute-time units (the monotonic clock's
// nanoseconds here, so the time base is 1/1) and counts. Any thread may add
// samples; snapshot copies the records and zeroes them in one step, so every
// sample lands in exactly one snapshot.

#include <cstdint>

struct ZPerfCacheRecord {
  uint64_t full = 0;
  uint64_t idct = 0;
  uint64_t cc = 0;
  int32_t samples = 0;
};

struct ZPerfBlockRecord {
  uint64_t full = 0;
  uint64_t idct = 0;
  uint64_t cc = 0;
  int32_t blocks = 0;
  int32_t frames = 0;
};

struct ZPerfSnapshot {
  ZPerfCacheRecord cache;
  ZPerfBlockRecord norm;
  ZPerfBlockRecord part;
};

// Absolute-time units are numerator / denominator nanoseconds.
struct ZPerfTimeBase {
  uint32_t numerator = 1;
  uint32_t denominator = 1;
};

class ZPerfCounters {
 public:
  static ZPerfTimeBase timeBase() { return {}; }
  // The clock the samples are measured with, in absolute-time units.
  static uint64_t now();
  // Adds every field of the samples to the records.
  static void add(const ZPerfSnapshot& samples);
  // The records as they stand, which are zeroed.
  static ZPerfSnapshot snapshot();
  // units × numerator ÷ denominator ÷ 1e9; 0 when the denominator is 0.
  static double seconds(uint64_t units, ZPerfTimeBase base);
};
