// The canvas's copies and its scaled blit against the work they stand for:
// an overlapping move against memmove of the same rows, 8×8 blocks against
// memcpy of their eight rows, and the bilinear scaled blit against pixman's
// bilinear SRC composite with the same scale, single threaded.

#include <benchmark/benchmark.h>

#include <pixman.h>

#include <cstring>

#include "graphics2d/ZBitmapCanvas.h"
#include "graphics2d/ZBitmapGeneric.h"

namespace {

ZSmartPtr<ZBitmapGeneric> makeBitmap(int64_t width, int64_t height) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(kZBitmapFormatBGRA32);
  bitmap->resize(width, height);
  for (int64_t i = 0; i < bitmap->dataSize(); ++i) bitmap->data()[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  return bitmap;
}

// --- copyRect: a rectangle moved down and right by a few pixels, so rows go
// bottom-up and each row overlaps itself.

constexpr int64_t kShift = 3;

void canvasCopyRect(benchmark::State& state) {
  const int64_t side = state.range(0), width = side == 64 ? 64 : 1920 - kShift,
                height = side == 64 ? 64 : 1080 - kShift;
  auto bitmap = makeBitmap(1920, 1080);
  auto canvas = ZBitmapCanvas::create(bitmap.get());
  for (auto _ : state) {
    canvas->copyRect({0, 0, width, height}, kShift, kShift);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * width * height * 4);
}
BENCHMARK(canvasCopyRect)->Arg(64)->Arg(1080);

void memmoveRows(benchmark::State& state) {
  const int64_t side = state.range(0), width = side == 64 ? 64 : 1920 - kShift,
                height = side == 64 ? 64 : 1080 - kShift;
  auto bitmap = makeBitmap(1920, 1080);
  const int64_t stride = bitmap->bytesPerRow();
  for (auto _ : state) {
    for (int64_t row = height - 1; row >= 0; --row)
      std::memmove(bitmap->data() + (row + kShift) * stride + kShift * 4, bitmap->data() + row * stride,
                   static_cast<size_t>(width * 4));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * width * height * 4);
}
BENCHMARK(memmoveRows)->Arg(64)->Arg(1080);

// --- copyBlock8x8: one row of blocks across a 1920-pixel frame buffer, each
// taken from 8 rows further down (the motion a block decoder copies).

constexpr int64_t kBlocks = 1920 / 8;

void canvasCopyBlock8x8(benchmark::State& state) {
  auto bitmap = makeBitmap(1920, 1080);
  auto canvas = ZBitmapCanvas::create(bitmap.get());
  for (auto _ : state) {
    for (int64_t block = 0; block < kBlocks; ++block) canvas->copyBlock8x8(block * 8, 24, block * 8, 16);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(canvasCopyBlock8x8);

void memcpyBlockRows(benchmark::State& state) {
  auto bitmap = makeBitmap(1920, 1080);
  const int64_t stride = bitmap->bytesPerRow();
  for (auto _ : state) {
    for (int64_t block = 0; block < kBlocks; ++block) {
      const uint8_t* from = bitmap->data() + 24 * stride + block * 32;
      uint8_t* to = bitmap->data() + 16 * stride + block * 32;
      for (int row = 0; row < 8; ++row) std::memcpy(to + row * stride, from + row * stride, 32);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(memcpyBlockRows);

// --- drawBitmapScaled, 32-bit: 1280×720 up to 1920×1080 and back down.

struct ScaleSizes {
  int64_t fromWidth, fromHeight, toWidth, toHeight;
};
ScaleSizes scaleSizes(const benchmark::State& state) {
  return state.range(0) ? ScaleSizes{1280, 720, 1920, 1080} : ScaleSizes{1920, 1080, 1280, 720};
}

void canvasScaled(benchmark::State& state) {
  const ScaleSizes sizes = scaleSizes(state);
  auto source = makeBitmap(sizes.fromWidth, sizes.fromHeight);
  auto target = makeBitmap(sizes.toWidth, sizes.toHeight);
  auto canvas = ZBitmapCanvas::create(target.get());
  for (auto _ : state) {
    canvas->drawBitmapScaled(source.get(), {0, 0, sizes.fromWidth, sizes.fromHeight},
                             {0, 0, sizes.toWidth, sizes.toHeight});
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * sizes.toWidth * sizes.toHeight);
}
BENCHMARK(canvasScaled)->ArgName("up")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void pixmanScaled(benchmark::State& state) {
  const ScaleSizes sizes = scaleSizes(state);
  auto source = makeBitmap(sizes.fromWidth, sizes.fromHeight);
  auto target = makeBitmap(sizes.toWidth, sizes.toHeight);
  pixman_image_t* from =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, static_cast<int>(sizes.fromWidth), static_cast<int>(sizes.fromHeight),
                               reinterpret_cast<uint32_t*>(source->data()), static_cast<int>(source->bytesPerRow()));
  pixman_image_t* to =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, static_cast<int>(sizes.toWidth), static_cast<int>(sizes.toHeight),
                               reinterpret_cast<uint32_t*>(target->data()), static_cast<int>(target->bytesPerRow()));
  pixman_transform_t transform;
  pixman_transform_init_scale(&transform, pixman_double_to_fixed(static_cast<double>(sizes.fromWidth) / sizes.toWidth),
                              pixman_double_to_fixed(static_cast<double>(sizes.fromHeight) / sizes.toHeight));
  pixman_image_set_transform(from, &transform);
  pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(from, PIXMAN_REPEAT_PAD);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, static_cast<int>(sizes.toWidth),
                             static_cast<int>(sizes.toHeight));
    benchmark::ClobberMemory();
  }
  pixman_image_unref(from);
  pixman_image_unref(to);
  state.SetItemsProcessed(state.iterations() * sizes.toWidth * sizes.toHeight);
}
BENCHMARK(pixmanScaled)->ArgName("up")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
