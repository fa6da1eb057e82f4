#pragma once
// The raster-thread switch and the counters of the software device. The
// switch starts from the environment (SM_THREADS, 1 by default) and tests may
// change it between command buffers; the bytes drawn do not depend on it.

#include <atomic>
#include <cstdint>

int smRasterThreads();
// Clamped to 1 … kSMMaxRasterThreads.
void smSetRasterThreads(int threads);
inline constexpr int kSMMaxRasterThreads = 64;

struct SMCounters {
  std::atomic<int64_t> bytesUploaded{0};
  std::atomic<int64_t> texturesCreated{0};
  std::atomic<int64_t> draws{0};
  std::atomic<int64_t> pipelineStatesCreated{0};
  // Draws whose primitives were taken from an earlier pass's set-up.
  std::atomic<int64_t> setupsReused{0};
};

SMCounters& smCounters();
void smResetCounters();
