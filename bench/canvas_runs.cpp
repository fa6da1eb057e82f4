// The software canvas's pixel runs and fills, which every decoded rectangle of
// a remote screen goes through, against the best library for the same job on
// the same buffers: row-by-row memcpy for copies, libyuv for swizzles and
// conversions, pixman for fills. Each case runs a 64×64 run (a typical decoded
// tile) into a bitmap of its own size, the same tile into a 1920×1080 screen
// (rows apart in memory, as in a frame buffer), and a whole 1920×1080 screen.

#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics2d/ZBitmapCanvas.h"
#include "graphics2d/ZBitmapGeneric.h"

namespace {

struct Extent {
  int64_t width;
  int64_t height;
};

// Argument 0 is the run's width, argument 1 the bitmap's.
Extent extentOf(int64_t width) { return width == 64 ? Extent{64, 64} : Extent{1920, 1080}; }

// A bitmap of the format and size with a canvas over it, and a source picture
// of `sourceBytesPerPixel` bytes a pixel, tightly packed. A run smaller than
// the bitmap goes to (x, y) = (128, 128).
struct Setup {
  Setup(ZBitmapFormat format, const benchmark::State& state, int64_t sourceBytesPerPixel)
      : extent(extentOf(state.range(0))),
        bitmap(ZBitmapGeneric::create(format)),
        sourceStride(extent.width * sourceBytesPerPixel),
        source(static_cast<size_t>(sourceStride * extent.height)) {
    const Extent bitmapExtent = extentOf(state.range(1));
    bitmap->resize(bitmapExtent.width, bitmapExtent.height);
    if (bitmapExtent.width > extent.width) x = y = 128;
    canvas = ZBitmapCanvas::create(bitmap.get());
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 131 + 7);
  }
  void account(benchmark::State& state) const {
    state.SetBytesProcessed(state.iterations() * extent.width * extent.height * bitmap->bytesPerPixel());
  }

  // Where the run goes in the bitmap's memory.
  uint8_t* target() const { return bitmap->rowPointer(y) + x * bitmap->bytesPerPixel(); }

  Extent extent;
  int64_t x = 0;
  int64_t y = 0;
  ZSmartPtr<ZBitmapGeneric> bitmap;
  ZSmartPtr<ZBitmapCanvas> canvas;
  int64_t sourceStride;
  std::vector<uint8_t> source;
};

// The fastest repetition is reported too: on a shared machine it is the one
// least disturbed by other work.
void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"run", "bitmap"})->Args({64, 64})->Args({64, 1920})->Args({1920, 1920});
  benchmark->ComputeStatistics(
      "min", [](const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); });
}

// Times `body(setup)` over a fresh bitmap and source of the case's size.
template <class Body>
void measure(benchmark::State& state, ZBitmapFormat format, int64_t sourceBytesPerPixel, Body body) {
  Setup s(format, state, sourceBytesPerPixel);
  for (auto _ : state) {
    body(s);
    benchmark::ClobberMemory();
  }
  s.account(state);
}

int narrow(int64_t value) { return static_cast<int>(value); }

// --- Copies.

void canvasDrawPixels32(benchmark::State& state) {
  measure(state, kZBitmapFormatRGBA32, 4, [](Setup& s) {
    s.canvas->drawPixels32(s.source.data(), s.extent.width, s.extent.height, s.sourceStride, s.x, s.y);
  });
}
BENCHMARK(canvasDrawPixels32)->Apply(sizes);

void canvasCopyPixels32(benchmark::State& state) {
  measure(state, kZBitmapFormatBGRA32, 4, [](Setup& s) {
    s.canvas->copyPixels32(s.source.data(), s.extent.width, s.extent.height, s.sourceStride, s.x, s.y);
  });
}
BENCHMARK(canvasCopyPixels32)->Apply(sizes);

void baselineMemcpyRows(benchmark::State& state) {
  measure(state, kZBitmapFormatBGRA32, 4, [](Setup& s) {
    for (int64_t y = 0; y < s.extent.height; ++y)
      std::memcpy(s.bitmap->rowPointer(s.y + y) + s.x * 4, s.source.data() + y * s.sourceStride,
                  static_cast<size_t>(s.sourceStride));
  });
}
BENCHMARK(baselineMemcpyRows)->Apply(sizes);

// --- Swizzle and conversions. libyuv's "ARGB" is memory order B, G, R, A (our
// BGRA32) and its "ABGR" is R, G, B, A (our RGBA32).

void canvasPutPixels32(benchmark::State& state) {
  measure(state, kZBitmapFormatRGBA32, 4, [](Setup& s) {
    s.canvas->putPixels32(s.source.data(), s.extent.width, s.extent.height, s.sourceStride, s.x, s.y);
  });
}
BENCHMARK(canvasPutPixels32)->Apply(sizes);

void libyuvARGBToABGR(benchmark::State& state) {
  measure(state, kZBitmapFormatRGBA32, 4, [](Setup& s) {
    libyuv::ARGBToABGR(s.source.data(), narrow(s.sourceStride), s.target(), narrow(s.bitmap->bytesPerRow()),
                       narrow(s.extent.width), narrow(s.extent.height));
  });
}
BENCHMARK(libyuvARGBToABGR)->Apply(sizes);

void canvasPutPixels16RGB565(benchmark::State& state) {
  measure(state, kZBitmapFormatBGRA32, 2, [](Setup& s) {
    s.canvas->putPixels16RGB565(s.source.data(), s.extent.width, s.extent.height, s.sourceStride, s.x, s.y);
  });
}
BENCHMARK(canvasPutPixels16RGB565)->Apply(sizes);

void libyuvRGB565ToARGB(benchmark::State& state) {
  measure(state, kZBitmapFormatBGRA32, 2, [](Setup& s) {
    libyuv::RGB565ToARGB(s.source.data(), narrow(s.sourceStride), s.target(), narrow(s.bitmap->bytesPerRow()),
                         narrow(s.extent.width), narrow(s.extent.height));
  });
}
BENCHMARK(libyuvRGB565ToARGB)->Apply(sizes);

void canvasPutPixels24(benchmark::State& state) {
  measure(state, kZBitmapFormatBGRA32, 3, [](Setup& s) {
    s.canvas->putPixels24(s.source.data(), s.extent.width, s.extent.height, s.sourceStride, s.x, s.y);
  });
}
BENCHMARK(canvasPutPixels24)->Apply(sizes);

void libyuvRGB24ToARGB(benchmark::State& state) {
  measure(state, kZBitmapFormatBGRA32, 3, [](Setup& s) {
    libyuv::RGB24ToARGB(s.source.data(), narrow(s.sourceStride), s.target(), narrow(s.bitmap->bytesPerRow()),
                        narrow(s.extent.width), narrow(s.extent.height));
  });
}
BENCHMARK(libyuvRGB24ToARGB)->Apply(sizes);

// --- Fills.

void canvasFillRect32(benchmark::State& state) {
  measure(state, kZBitmapFormatBGRA32, 0, [](Setup& s) {
    s.canvas->fillRect32(0xFF336699, {s.x, s.y, s.extent.width, s.extent.height});
  });
}
BENCHMARK(canvasFillRect32)->Apply(sizes);

void pixmanFill32(benchmark::State& state) {
  measure(state, kZBitmapFormatBGRA32, 0, [](Setup& s) {
    pixman_fill(reinterpret_cast<uint32_t*>(s.bitmap->data()), narrow(s.bitmap->bytesPerRow() / 4), 32, narrow(s.x),
                narrow(s.y), narrow(s.extent.width), narrow(s.extent.height), 0xFF996633);
  });
}
BENCHMARK(pixmanFill32)->Apply(sizes);

void canvasFillRect16(benchmark::State& state) {
  measure(state, kZBitmapFormatRGB565, 0, [](Setup& s) {
    s.canvas->fillRect16RGB565(0x3366, {s.x, s.y, s.extent.width, s.extent.height});
  });
}
BENCHMARK(canvasFillRect16)->Apply(sizes);

void pixmanFill16(benchmark::State& state) {
  measure(state, kZBitmapFormatRGB565, 0, [](Setup& s) {
    pixman_fill(reinterpret_cast<uint32_t*>(s.bitmap->data()), narrow(s.bitmap->bytesPerRow() / 4), 16, narrow(s.x),
                narrow(s.y), narrow(s.extent.width), narrow(s.extent.height), 0x3366);
  });
}
BENCHMARK(pixmanFill16)->Apply(sizes);

}  // namespace
