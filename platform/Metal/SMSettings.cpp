#include "platform/Metal/SMSettings.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

int threadsFromEnvironment() {
  const char* text = std::getenv("SM_THREADS");
  int threads = 1;
  if (text) std::from_chars(text, text + std::strlen(text), threads);
  return std::clamp(threads, 1, kSMMaxRasterThreads);
}

std::atomic<int>& threadSetting() {
  static std::atomic<int> threads{threadsFromEnvironment()};
  return threads;
}

}  // namespace

int smRasterThreads() { return threadSetting().load(std::memory_order_relaxed); }

void smSetRasterThreads(int threads) {
  threadSetting().store(std::clamp(threads, 1, kSMMaxRasterThreads), std::memory_order_relaxed);
}

SMCounters& smCounters() {
  static SMCounters counters;
  return counters;
}

void smResetCounters() {
  SMCounters& counters = smCounters();
  counters.bytesUploaded = 0;
  counters.texturesCreated = 0;
  counters.draws = 0;
  counters.pipelineStatesCreated = 0;
  counters.setupsReused = 0;
}
