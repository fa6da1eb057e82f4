// The software canvas's pixel runs and fills, which every decoded rectangle of
// a remote screen goes through, against the best library for the same job on
// the same buffers: row-by-row memcpy for copies, libyuv for swizzles and
// conversions, pixman for fills. Each case runs at 64×64 (a typical decoded
// tile) and 1920×1080 (a whole screen).

#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "graphics2d/ZBitmapCanvas.h"
#include "graphics2d/ZBitmapGeneric.h"

namespace {

struct Extent {
  int64_t width;
  int64_t height;
};

Extent extentOf(const benchmark::State& state) { return state.range(0) == 64 ? Extent{64, 64} : Extent{1920, 1080}; }

// A bitmap of the format and size with a canvas over it, and a source picture
// of `sourceBytesPerPixel` bytes a pixel, tightly packed.
struct Setup {
  Setup(ZBitmapFormat format, const benchmark::State& state, int64_t sourceBytesPerPixel)
      : extent(extentOf(state)),
        bitmap(ZBitmapGeneric::create(format)),
        sourceStride(extent.width * sourceBytesPerPixel),
        source(static_cast<size_t>(sourceStride * extent.height)) {
    bitmap->resize(extent.width, extent.height);
    canvas = ZBitmapCanvas::create(bitmap.get());
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 131 + 7);
  }
  void account(benchmark::State& state) const {
    state.SetBytesProcessed(state.iterations() * extent.width * extent.height * bitmap->bytesPerPixel());
  }

  Extent extent;
  ZSmartPtr<ZBitmapGeneric> bitmap;
  ZSmartPtr<ZBitmapCanvas> canvas;
  int64_t sourceStride;
  std::vector<uint8_t> source;
};

void sizes(benchmark::internal::Benchmark* benchmark) { benchmark->Arg(64)->Arg(1920); }

// --- Copies.

void canvasDrawPixels32(benchmark::State& state) {
  Setup s(kZBitmapFormatRGBA32, state, 4);
  for (auto _ : state) {
    s.canvas->drawPixels32(s.source.data(), s.extent.width, s.extent.height, s.sourceStride, 0, 0);
    benchmark::ClobberMemory();
  }
  s.account(state);
}
BENCHMARK(canvasDrawPixels32)->Apply(sizes);

void canvasCopyPixels32(benchmark::State& state) {
  Setup s(kZBitmapFormatBGRA32, state, 4);
  for (auto _ : state) {
    s.canvas->copyPixels32(s.source.data(), s.extent.width, s.extent.height, s.sourceStride, 0, 0);
    benchmark::ClobberMemory();
  }
  s.account(state);
}
BENCHMARK(canvasCopyPixels32)->Apply(sizes);

void baselineMemcpyRows(benchmark::State& state) {
  Setup s(kZBitmapFormatBGRA32, state, 4);
  for (auto _ : state) {
    for (int64_t y = 0; y < s.extent.height; ++y)
      std::memcpy(s.bitmap->rowPointer(y), s.source.data() + y * s.sourceStride, static_cast<size_t>(s.sourceStride));
    benchmark::ClobberMemory();
  }
  s.account(state);
}
BENCHMARK(baselineMemcpyRows)->Apply(sizes);

// --- Swizzle and conversions. libyuv's "ARGB" is memory order B, G, R, A (our
// BGRA32) and its "ABGR" is R, G, B, A (our RGBA32).

void canvasPutPixels32(benchmark::State& state) {
  Setup s(kZBitmapFormatRGBA32, state, 4);
  for (auto _ : state) {
    s.canvas->putPixels32(s.source.data(), s.extent.width, s.extent.height, s.sourceStride, 0, 0);
    benchmark::ClobberMemory();
  }
  s.account(state);
}
BENCHMARK(canvasPutPixels32)->Apply(sizes);

void libyuvARGBToABGR(benchmark::State& state) {
  Setup s(kZBitmapFormatRGBA32, state, 4);
  for (auto _ : state) {
    libyuv::ARGBToABGR(s.source.data(), static_cast<int>(s.sourceStride), s.bitmap->data(),
                       static_cast<int>(s.bitmap->bytesPerRow()), static_cast<int>(s.extent.width),
                       static_cast<int>(s.extent.height));
    benchmark::ClobberMemory();
  }
  s.account(state);
}
BENCHMARK(libyuvARGBToABGR)->Apply(sizes);

void canvasPutPixels16RGB565(benchmark::State& state) {
  Setup s(kZBitmapFormatBGRA32, state, 2);
  for (auto _ : state) {
    s.canvas->putPixels16RGB565(s.source.data(), s.extent.width, s.extent.height, s.sourceStride, 0, 0);
    benchmark::ClobberMemory();
  }
  s.account(state);
}
BENCHMARK(canvasPutPixels16RGB565)->Apply(sizes);

void libyuvRGB565ToARGB(benchmark::State& state) {
  Setup s(kZBitmapFormatBGRA32, state, 2);
  for (auto _ : state) {
    libyuv::RGB565ToARGB(s.source.data(), static_cast<int>(s.sourceStride), s.bitmap->data(),
                         static_cast<int>(s.bitmap->bytesPerRow()), static_cast<int>(s.extent.width),
                         static_cast<int>(s.extent.height));
    benchmark::ClobberMemory();
  }
  s.account(state);
}
BENCHMARK(libyuvRGB565ToARGB)->Apply(sizes);

void canvasPutPixels24(benchmark::State& state) {
  Setup s(kZBitmapFormatBGRA32, state, 3);
  for (auto _ : state) {
    s.canvas->putPixels24(s.source.data(), s.extent.width, s.extent.height, s.sourceStride, 0, 0);
    benchmark::ClobberMemory();
  }
  s.account(state);
}
BENCHMARK(canvasPutPixels24)->Apply(sizes);

void libyuvRGB24ToARGB(benchmark::State& state) {
  Setup s(kZBitmapFormatBGRA32, state, 3);
  for (auto _ : state) {
    libyuv::RGB24ToARGB(s.source.data(), static_cast<int>(s.sourceStride), s.bitmap->data(),
                        static_cast<int>(s.bitmap->bytesPerRow()), static_cast<int>(s.extent.width),
                        static_cast<int>(s.extent.height));
    benchmark::ClobberMemory();
  }
  s.account(state);
}
BENCHMARK(libyuvRGB24ToARGB)->Apply(sizes);

// --- Fills.

void canvasFillRect32(benchmark::State& state) {
  Setup s(kZBitmapFormatBGRA32, state, 0);
  const ZIntRect rect{0, 0, s.extent.width, s.extent.height};
  for (auto _ : state) {
    s.canvas->fillRect32(0xFF336699, rect);
    benchmark::ClobberMemory();
  }
  s.account(state);
}
BENCHMARK(canvasFillRect32)->Apply(sizes);

void pixmanFill32(benchmark::State& state) {
  Setup s(kZBitmapFormatBGRA32, state, 0);
  for (auto _ : state) {
    pixman_fill(reinterpret_cast<uint32_t*>(s.bitmap->data()), static_cast<int>(s.bitmap->bytesPerRow() / 4), 32, 0, 0,
                static_cast<int>(s.extent.width), static_cast<int>(s.extent.height), 0xFF996633);
    benchmark::ClobberMemory();
  }
  s.account(state);
}
BENCHMARK(pixmanFill32)->Apply(sizes);

void canvasFillRect16(benchmark::State& state) {
  Setup s(kZBitmapFormatRGB565, state, 0);
  const ZIntRect rect{0, 0, s.extent.width, s.extent.height};
  for (auto _ : state) {
    s.canvas->fillRect16RGB565(0x3366, rect);
    benchmark::ClobberMemory();
  }
  s.account(state);
}
BENCHMARK(canvasFillRect16)->Apply(sizes);

void pixmanFill16(benchmark::State& state) {
  Setup s(kZBitmapFormatRGB565, state, 0);
  for (auto _ : state) {
    pixman_fill(reinterpret_cast<uint32_t*>(s.bitmap->data()), static_cast<int>(s.bitmap->bytesPerRow() / 4), 16, 0, 0,
                static_cast<int>(s.extent.width), static_cast<int>(s.extent.height), 0x3366);
    benchmark::ClobberMemory();
  }
  s.account(state);
}
BENCHMARK(pixmanFill16)->Apply(sizes);

}  // namespace
