#include "app/perfmon/ZPerfCounters.h"

#include <time.h>

#include <mutex>

namespace {

std::mutex& countersMutex() {
  static std::mutex mutex;
  return mutex;
}

ZPerfSnapshot& records() {
  static ZPerfSnapshot counters;
  return counters;
}

void addBlocks(ZPerfBlockRecord& to, const ZPerfBlockRecord& from) {
  to.full += from.full;
  to.idct += from.idct;
  to.cc += from.cc;
  to.blocks += from.blocks;
  to.frames += from.frames;
}

}  // namespace

uint64_t ZPerfCounters::now() {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return static_cast<uint64_t>(time.tv_sec) * 1000000000u + static_cast<uint64_t>(time.tv_nsec);
}

void ZPerfCounters::add(const ZPerfSnapshot& samples) {
  std::lock_guard lock(countersMutex());
  ZPerfSnapshot& counters = records();
  counters.cache.full += samples.cache.full;
  counters.cache.idct += samples.cache.idct;
  counters.cache.cc += samples.cache.cc;
  counters.cache.samples += samples.cache.samples;
  addBlocks(counters.norm, samples.norm);
  addBlocks(counters.part, samples.part);
}

ZPerfSnapshot ZPerfCounters::snapshot() {
  std::lock_guard lock(countersMutex());
  const ZPerfSnapshot taken = records();
  records() = {};
  return taken;
}

double ZPerfCounters::seconds(uint64_t units, ZPerfTimeBase base) {
  if (base.denominator == 0) return 0;
  return static_cast<double>(units) * base.numerator / base.denominator / 1e9;
}
