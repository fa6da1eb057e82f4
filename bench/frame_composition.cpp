// Composition of the remote screen: a 1920 × 1080 frame-buffer layer (an
// updatable tiled sprite of 256 × 256 tiles drawn with the viewer's cyNormal
// effect, as the viewer draws a connection's screen) into a 1920 × 1080
// drawable, at zoom 1 with the nearest filter and at zooms 0.75, 1.5, 0.4
// (a large screen in a small window) and 0.8 (whose tile rows are no whole
// number of eight-pixel steps) with the linear filter, on 1 and 4
// raster threads, with the fast loops on and off. Baselines on the same
// sizes: memcpy of the drawable's bytes (zoom 1) and pixman compositing SRC
// through the same scaling with its BILINEAR filter, on one thread (scaled),
// each on plain vectors (pixels:0) and on the pixel memory the device's
// textures take (pixels:1).

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "app/viewer-scene/CYGLMetalShaderCreator.h"
#include "bench/MetalFrameRig.h"
#include "bench/PixelMemory.h"
#include "foundation/ZNumber.h"
#include "graphics/ZGLSprite.h"
#include "graphics/ZGLUpdatableTiledSprite2.h"
#include "graphics/ZGLZIntRectValue.h"
#include "graphics2d/ZBitmapGeneric.h"

namespace {

constexpr int64_t kWidth = 1920, kHeight = 1080;

// A screen's worth of pixels: runs of a few colours, as desktops have, with
// an undefined alpha byte.
void fillScreen(uint8_t* pixels, int64_t bytesPerRow) {
  std::mt19937 random(1080);
  for (int64_t y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(pixels + y * bytesPerRow);
    uint32_t word = random();
    for (int64_t x = 0; x < kWidth; ++x) {
      if (random() % 8 == 0) word = random();
      row[x] = word;
    }
  }
}

// Arguments: zoom in percent, raster threads, fast loops (1) or not (0).
void compositeLayer(benchmark::State& state) {
  const double zoom = double(state.range(0)) / 100;
  const RasterModeScope mode(int(state.range(1)), state.range(2) != 0);
  {
    MetalFrameRig rig(kWidth, kHeight);
    ZGLRenderManager* manager = rig.manager();
    ZSmartPtr<ZBitmapGeneric> screen = ZBitmapGeneric::create(kZBitmapFormatBGRA32);
    screen->resize(kWidth, kHeight);
    fillScreen(screen->rowPointer(0), screen->rowPointer(1) - screen->rowPointer(0));
    ZSmartPtr<ZGLUpdatableTiledSprite2> layer = ZGLUpdatableTiledSprite2::create();
    layer->attach(manager);
    layer->setEffectId(CYGLMetalShaderCreator::kEffectNormal);
    const int32_t filter = zoom == 1 ? ZGLTexturedObject::kFilterPoint : ZGLTexturedObject::kFilterSmooth;
    manager->setProperty(layer.get(), ZNumber::numberWithInt(filter).get(), ZGLTexturedObject::kKeyTextureFilter);
    layer->setBitmap(screen.get());
    manager->setProperty(layer.get(), ZGLZIntRectValue::create({0, 0, int32_t(kWidth), int32_t(kHeight)}).get(),
                         ZGLTiledSprite2::kKeyVisibleRect);
    manager->setProperty(layer.get(), nullptr, ZGLUpdatableTiledSprite2::kKeyUpdate);
    // The content is stretched over the frame, which keeps the screen's
    // top-left corner at the drawable's as the viewer zooms (frames count up
    // from the bottom).
    layer->setFrame({0, double(kHeight) * (1 - zoom), double(kWidth) * zoom, double(kHeight) * zoom});
    rig.root()->addChild(layer.get());
    rig.commit();
    rig.timeFrames(state, state.range(2) != 0);
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(compositeLayer)
    ->ArgNames({"zoom%", "threads", "fast"})
    ->ArgsProduct({{100, 75, 150, 40, 80}, {1, 4}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same frame with a one-point sprite instead of the layer: what
// acquiring the drawable, presenting and the frame's other fixed steps cost,
// to take from the frames above for the layer's own composition.
void onePointFrame(benchmark::State& state) {
  MetalFrameRig rig(kWidth, kHeight);
  const uint32_t texel = 0xFF0000FFu;
  ZSmartPtr<ZGLSprite> sprite = ZGLSprite::create();
  sprite->attach(rig.manager());
  sprite->setFrame({0, 0, 1, 1});
  sprite->setBitmap(ZBitmapGeneric::createWithData(kZBitmapFormatRGBA32, 1, 1, 4, false, &texel, true).get());
  rig.root()->addChild(sprite.get());
  rig.commit();
  for (int frame = 0; frame < 3; ++frame) rig.drawFrame();
  for (auto _ : state) rig.drawFrame();
}
BENCHMARK(onePointFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Baselines

// Argument: pixel memory (1) or vectors (0).
void memcpyDrawable(benchmark::State& state) {
  const BenchPixels from(size_t(kWidth * kHeight * 4), state.range(0) != 0), to(from.size(), state.range(0) != 0);
  fillScreen(from.data(), kWidth * 4);
  for (auto _ : state) {
    // The destination escapes, or the compiler drops a copy nobody reads.
    benchmark::DoNotOptimize(to.data());
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(to.size()));
}
BENCHMARK(memcpyDrawable)->ArgName("pixels")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The screen scaled by the zoom into the drawable: the destination area the
// scaled screen covers, cut to the drawable. Arguments: zoom in percent,
// pixel memory (1) or vectors (0).
void pixmanScaled(benchmark::State& state) {
  const double zoom = double(state.range(0)) / 100;
  const BenchPixels from(size_t(kWidth * kHeight * 4), state.range(1) != 0), to(from.size(), state.range(1) != 0);
  fillScreen(from.data(), kWidth * 4);
  pixman_image_t* source = pixman_image_create_bits(PIXMAN_x8r8g8b8, int(kWidth), int(kHeight),
                                                    reinterpret_cast<uint32_t*>(from.data()), int(kWidth * 4));
  pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(kWidth), int(kHeight),
                                                    reinterpret_cast<uint32_t*>(to.data()), int(kWidth * 4));
  pixman_transform_t transform;
  pixman_transform_init_scale(&transform, pixman_double_to_fixed(1 / zoom), pixman_double_to_fixed(1 / zoom));
  pixman_image_set_transform(source, &transform);
  pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  // The edge texels repeat outward, as the device's ClampToEdge samplers read.
  pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
  const int width = int(std::min<double>(double(kWidth), double(kWidth) * zoom));
  const int height = int(std::min<double>(double(kHeight), double(kHeight) * zoom));
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, width, height);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(source);
  pixman_image_unref(target);
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(pixmanScaled)
    ->ArgNames({"zoom%", "pixels"})
    ->ArgsProduct({{75, 150, 40, 80}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
