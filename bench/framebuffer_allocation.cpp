// What a session's first picture costs in fresh memory: a 1280 × 720 BGRA
// frame buffer made (pixel format, size), then written whole once, as the
// first Raw or Hextile update writes it. The frame buffer prepares its memory
// when it is allocated (huge pages where the kernel grants them, cleared), so
// the first update no longer pays the page faults; the counters split the
// CPU time between the two steps and give the total. The baseline is what a
// client that allocates with malloc and writes the first frame pays
// (libvncclient does this): aligned_alloc, then the same rows copied.
//
// Every big block is a fresh mapping here (a fixed mmap threshold), as the
// first session of a client process meets it; allocator reuse would hide the
// faults on both sides.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/screen/RFBFramebuffer.h"

namespace {

constexpr int64_t kWidth = 1280, kHeight = 720;

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

const bool kFreshMappings = [] { return mallopt(M_MMAP_THRESHOLD, 1 << 20) == 1; }();

const std::vector<uint32_t>& picture() {
  static const std::vector<uint32_t> pixels = [] {
    std::vector<uint32_t> made(kWidth * kHeight);
    for (size_t i = 0; i < made.size(); ++i) made[i] = static_cast<uint32_t>(i * 2654435761u) | 0xFF000000u;
    return made;
  }();
  return pixels;
}

void report(benchmark::State& state, double allocation, double firstWrite, int64_t runs) {
  state.counters["allocation_us"] = allocation / static_cast<double>(runs) * 1e6;
  state.counters["first_write_us"] = firstWrite / static_cast<double>(runs) * 1e6;
  state.counters["total_us"] = (allocation + firstWrite) / static_cast<double>(runs) * 1e6;
  if (!kFreshMappings) state.SetLabel("allocator reuse not turned off");
}

void frameBufferFirstFrame(benchmark::State& state) {
  const std::vector<uint32_t>& pixels = picture();
  double allocation = 0, firstWrite = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const double start = threadCpuSeconds();
    ZSmartPtr<RFBFramebuffer> frameBuffer(new RFBFramebuffer(0));
    frameBuffer->setPixelFormat(kZBitmapFormatBGRA32);
    if (frameBuffer->resize(kWidth, kHeight) != 0) {
      state.SkipWithError("no frame buffer");
      return;
    }
    const double made = threadCpuSeconds();
    frameBuffer->copyPixels32(pixels.data(), {0, 0, kWidth, kHeight});
    const double written = threadCpuSeconds();
    allocation += made - start;
    firstWrite += written - made;
    ++runs;
    state.SetIterationTime(written - start);
    benchmark::DoNotOptimize(frameBuffer->bitmap()->data());
  }
  report(state, allocation, firstWrite, runs);
}

void mallocFirstFrame(benchmark::State& state) {
  const std::vector<uint32_t>& pixels = picture();
  const size_t rowBytes = kWidth * 4;
  double allocation = 0, firstWrite = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const double start = threadCpuSeconds();
    auto* memory = static_cast<uint8_t*>(std::aligned_alloc(64, rowBytes * (kHeight + 8)));
    if (!memory) {
      state.SkipWithError("no memory");
      return;
    }
    const double made = threadCpuSeconds();
    for (int64_t y = 0; y < kHeight; ++y) std::memcpy(memory + y * rowBytes, pixels.data() + y * kWidth, rowBytes);
    const double written = threadCpuSeconds();
    benchmark::DoNotOptimize(memory);
    std::free(memory);
    allocation += made - start;
    firstWrite += written - made;
    ++runs;
    state.SetIterationTime(written - start);
  }
  report(state, allocation, firstWrite, runs);
}

BENCHMARK(frameBufferFirstFrame)->Name("FirstFrame/frameBuffer")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(mallocFirstFrame)->Name("FirstFrame/malloc")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
