// What a connection pays to describe the device's zone: mapping an IANA name
// (directly and through a link) to its Windows name, and working out a Windows
// record's rules from the zone's transitions.

#include <benchmark/benchmark.h>

#include "foundation/ZString.h"
#include "foundation/ZTimeZone.h"
#include "foundation/ZTimeZoneInformation.h"

namespace {

void BM_WindowsNameForIANAName(benchmark::State& state, const char* ianaName) {
  const ZSmartPtr<ZString> name = ZString::createWithUTF8String(ianaName);
  for (auto _ : state) benchmark::DoNotOptimize(ZTimeZone::windowsNameForIANAName(name.get()));
}
BENCHMARK_CAPTURE(BM_WindowsNameForIANAName, direct, "Europe/Berlin");
BENCHMARK_CAPTURE(BM_WindowsNameForIANAName, alias, "Asia/Kolkata");
BENCHMARK_CAPTURE(BM_WindowsNameForIANAName, unmapped, "Antarctica/Troll");

void BM_CreateForWindowsName(benchmark::State& state, const char* windowsName) {
  for (auto _ : state) benchmark::DoNotOptimize(ZTimeZoneInformation::createForWindowsName(windowsName));
}
BENCHMARK_CAPTURE(BM_CreateForWindowsName, berlin, "W. Europe Standard Time");
BENCHMARK_CAPTURE(BM_CreateForWindowsName, morocco, "Morocco Standard Time");

void BM_Current(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ZTimeZone::current());
}
BENCHMARK(BM_Current);

}  // namespace
