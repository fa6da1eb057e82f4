// What a sprite draw costs beyond its pixels: frames of tiny sprites (one
// point, so filling is negligible) sharing one texture and the built-in
// effect, drawn through a render tree into the headless 320 × 240 view once
// the device state is cached, with 1 and 4 raster threads; a frame without
// sprites gives the fixed cost of clearing and presenting. sceneDrawCost
// times both frames in every iteration and counts only the difference, so
// its per_draw is the cost of a cached draw without the fill of the frame
// (clearing, presenting) or of the sprite (one pixel). The baseline is
// pixman compositing the same tiny image OVER the same places of a target of
// the same size, one call per image. A frame's first draw, which makes the
// pipeline state, is timed on its own.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include "bench/MetalFrameRig.h"
#include "foundation/ZGeometry.h"
#include "foundation/ZNumber.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLRenderTree.h"
#include "graphics/ZGLSprite.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLTexture.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "platform/Metal/SMSettings.h"
#include "platform/QuartzCore/CAMetalLayer.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

// Spread over the view, a few points apart, so no two sprites share a pixel.
ZRect spriteFrame(int index, double side) {
  return {double(index % 25) * 12 + 4, double(index / 25) * 11 + 4, side, side};
}

// A render manager on a Metal context over a headless view, with one root
// tree of `sprites` sprites sharing one texture.
class SceneRig {
 public:
  explicit SceneRig(int sprites) : m_rig(kWidth, kHeight, false) {
    // Premultiplied orange at three-quarters alpha: every draw blends.
    const uint32_t texel = 0xC0005AC0u;
    const std::vector<uint32_t> words(4, texel);
    ZSmartPtr<ZBitmap> bitmap =
        ZBitmapGeneric::createWithData(kZBitmapFormatRGBA32, 2, 2, 8, false, words.data(), true);
    ZSmartPtr<ZGLTexture> texture =
        m_rig.manager()->stateManager()->newTextureFromBitmap(bitmap.get(), ZGLTexturedObject::kFilterPoint);
    for (int i = 0; i < sprites; ++i) {
      ZSmartPtr<ZGLSprite> sprite = ZGLSprite::create();
      sprite->attach(m_rig.manager());
      sprite->setFrame(spriteFrame(i, 1));
      m_rig.manager()->setProperty(sprite.get(), texture.get(), ZGLTexturedObject::kKeyTexture);
      m_rig.root()->addChild(sprite.get());
    }
    m_rig.commit();
  }

  void drawFrame() { m_rig.drawFrame(); }

 private:
  MetalFrameRig m_rig;
};

void reportPerDraw(benchmark::State& state, int draws) {
  state.SetItemsProcessed(state.iterations() * draws);
  if (draws > 0) {
    state.counters["per_draw"] = benchmark::Counter(double(state.iterations()) * draws,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
}

// One frame into each of the view's drawables, which make their depth
// textures on first use.
void warmUp(SceneRig& rig) {
  for (int frame = 0; frame < kCAMetalLayerDrawableCount; ++frame) rig.drawFrame();
}

// Fails the benchmark when the frames since `start` made pipeline states or
// textures.
class NoNewDeviceState {
 public:
  NoNewDeviceState()
      : m_pipelines(smCounters().pipelineStatesCreated.load()), m_textures(smCounters().texturesCreated.load()) {}
  void check(benchmark::State& state) const {
    if (smCounters().pipelineStatesCreated.load() != m_pipelines || smCounters().texturesCreated.load() != m_textures)
      state.SkipWithError("a cached frame created device state");
  }

 private:
  int64_t m_pipelines, m_textures;
};

// Arguments: sprites per frame, raster threads.
void sceneCachedFrame(benchmark::State& state) {
  const int sprites = static_cast<int>(state.range(0));
  const int threads = smRasterThreads();
  smSetRasterThreads(static_cast<int>(state.range(1)));
  SceneRig rig(sprites);
  warmUp(rig);
  const NoNewDeviceState cached;
  for (auto _ : state) rig.drawFrame();
  cached.check(state);
  smSetRasterThreads(threads);
  reportPerDraw(state, sprites);
}
BENCHMARK(sceneCachedFrame)
    ->ArgNames({"sprites", "threads"})
    ->Args({0, 1})
    ->Args({500, 1})
    ->Args({500, 4})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// A frame of sprites less a frame of none, one after the other in each
// iteration so that both see the same machine. With one raster thread the
// whole frame runs on the calling thread, so its processor time is the
// frame's cost, and other processes on a loaded machine do not add to it.
void sceneDrawCost(benchmark::State& state) {
  const int sprites = static_cast<int>(state.range(0));
  const int threads = smRasterThreads();
  smSetRasterThreads(1);
  SceneRig rig(sprites), empty(0);
  warmUp(rig);
  warmUp(empty);
  const NoNewDeviceState cached;
  auto now = [] {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
  };
  for (auto _ : state) {
    const double start = now();
    rig.drawFrame();
    const double drawn = now();
    empty.drawFrame();
    const double end = now();
    state.SetIterationTime(std::max(0.0, (drawn - start) - (end - drawn)));
  }
  cached.check(state);
  smSetRasterThreads(threads);
  reportPerDraw(state, sprites);
}
BENCHMARK(sceneDrawCost)->ArgName("sprites")->Arg(500)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The first frame of a new state manager, which makes the pipeline state
// its sprite draws with; the set-up is not timed.
void sceneFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      SceneRig rig(1);
      state.ResumeTiming();
      rig.drawFrame();
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(sceneFirstFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// --- pixman: the same tiny image composited OVER at the same places.

void pixmanTinyOver(benchmark::State& state) {
  const int images = static_cast<int>(state.range(0));
  std::vector<uint32_t> target(size_t(kWidth) * kHeight, 0xFF285078u);
  // The same premultiplied texel as the sprites', as a8r8g8b8.
  uint32_t texels[4] = {0xC0C05A00u, 0xC0C05A00u, 0xC0C05A00u, 0xC0C05A00u};
  pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, target.data(), kWidth * 4);
  pixman_image_t* from = pixman_image_create_bits(PIXMAN_a8r8g8b8, 2, 2, texels, 8);
  for (auto _ : state) {
    for (int i = 0; i < images; ++i) {
      const ZRect frame = spriteFrame(i, 1);
      // Engine frames count up from the bottom; pixman rows from the top.
      pixman_image_composite32(PIXMAN_OP_OVER, from, nullptr, to, 0, 0, 0, 0, int32_t(frame.x),
                               kHeight - int32_t(frame.y) - 1, 1, 1);
    }
    benchmark::ClobberMemory();
  }
  pixman_image_unref(from);
  pixman_image_unref(to);
  reportPerDraw(state, images);
}
BENCHMARK(pixmanTinyOver)->ArgName("images")->Arg(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
