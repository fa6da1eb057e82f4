#pragma once
// Switches and counters of the software device. The switches start from the
// environment (SM_THREADS: raster threads, 1 by default; SM_FASTPATH=0: only
// the general paths) and tests may change them between command buffers.
// Whatever they are set to, the bytes drawn are the same.

#include <atomic>
#include <cstdint>

int smRasterThreads();
// Clamped to 1 … kSMMaxRasterThreads.
void smSetRasterThreads(int threads);
inline constexpr int kSMMaxRasterThreads = 64;

bool smFastPathsEnabled();
void smSetFastPathsEnabled(bool enabled);

struct SMCounters {
  std::atomic<int64_t> bytesUploaded{0};
  std::atomic<int64_t> texturesCreated{0};
  std::atomic<int64_t> draws{0};
  std::atomic<int64_t> pipelineStatesCreated{0};
  std::atomic<int64_t> fastPathHits{0};
};

SMCounters& smCounters();
void smResetCounters();
