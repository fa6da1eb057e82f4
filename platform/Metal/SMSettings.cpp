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

bool fastPathsFromEnvironment() {
  const char* text = std::getenv("SM_FASTPATH");
  return !(text && std::strcmp(text, "0") == 0);
}

std::atomic<int>& threadSetting() {
  static std::atomic<int> threads{threadsFromEnvironment()};
  return threads;
}

std::atomic<bool>& fastPathSetting() {
  static std::atomic<bool> enabled{fastPathsFromEnvironment()};
  return enabled;
}

}  // namespace

int smRasterThreads() { return threadSetting().load(std::memory_order_relaxed); }

void smSetRasterThreads(int threads) {
  threadSetting().store(std::clamp(threads, 1, kSMMaxRasterThreads), std::memory_order_relaxed);
}

bool smFastPathsEnabled() { return fastPathSetting().load(std::memory_order_relaxed); }

void smSetFastPathsEnabled(bool enabled) { fastPathSetting().store(enabled, std::memory_order_relaxed); }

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
  counters.fastPathHits = 0;
}
