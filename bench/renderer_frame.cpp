// One whole frame of the viewer as a connection keeps it busy: a 1920 × 1080
// desktop in a frame-buffer layer of the renderer from the class registry, a
// 64 × 64 change written into the frame buffer and marked dirty before each
// frame, then the commit, the tile update, the draw and the present the
// view's draw callback runs. At zoom 1 (nearest) into a 1920 × 1080 view and
// fitted at 0.75 (linear) into a 1440 × 810 one, on 1 and 4 raster threads. The baselines are what a minimal compositor must at least
// move for the same frame: memcpy of the change and of the whole drawable,
// and that with the two full clears the renderer's frame begins with.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/screen/RFBFramebuffer.h"
#include "app/viewer-scene/CYGLFrameBufferLayer.h"
#include "bench/MetalFrameRig.h"
#include "tests/viewer-scene/RendererTestSupport.h"

namespace {

constexpr int64_t kWidth = 1920, kHeight = 1080, kChange = 64;

// The change of frame `frame`: a square of one colour walking across the
// desktop, so each frame dirties a new place.
ZIntRect changeRect(int64_t frame) {
  const int64_t columns = kWidth / kChange, rows = kHeight / kChange;
  return {(frame % columns) * kChange, ((frame / columns) % rows) * kChange, kChange, kChange};
}

// Arguments: zoom in percent, raster threads.
void wholeFrame(benchmark::State& state) {
  const RasterModeScope mode(int(state.range(1)), true);
  const ZSmartPtr<CYGLRenderer> renderer = renderer_test::rendererFromRegistry();
  // The renderer fits the desktop to the view, so a view of the zoomed size
  // shows the whole desktop at that zoom.
  const double zoom = double(state.range(0)) / 100;
  const ZSmartPtr<renderer_test::ViewerHost> host =
      zNew<renderer_test::ViewerHost>(double(kWidth) * zoom, double(kHeight) * zoom, 1.0);
  host->attachRenderer(renderer.get());
  // A sink that keeps nothing: presenting hands the drawable on, no copy.
  host->view()->layer()->setPresentationSink(zNew<BenchNullSink>().get());

  const ZSmartPtr<RFBFramebuffer> frameBuffer = zNew<RFBFramebuffer>(0);
  frameBuffer->setPixelFormat(kZBitmapFormatBGRA32);
  if (frameBuffer->resize(kWidth, kHeight) != 0) {
    state.SkipWithError("no frame buffer");
    return;
  }
  const uint32_t grey = 0xFF808080u;
  frameBuffer->fillRect(&grey, {0, 0, kWidth, kHeight});
  const ZSmartPtr<CYGLFrameBufferLayer> layer =
      renderer_test::showWholeFrameBuffer(renderer.get(), frameBuffer.get());
  host->frame();
  for (int frame = 0; frame < 3; ++frame) host->frame();

  std::vector<uint32_t> change(kChange * kChange);
  int64_t frame = 0;
  smResetFastPathCounters();
  for (auto _ : state) {
    const uint32_t colour = 0xFF000000u | uint32_t(frame * 0x9E3779u);
    std::fill(change.begin(), change.end(), colour);
    const ZIntRect rect = changeRect(frame++);
    frameBuffer->copyPixels32(change.data(), rect);
    frameBuffer->addDirtyRect(rect);
    host->frame();
  }
  // How many pixels a frame the fast loops drew (the rest took the general
  // path).
  state.counters["fast_pixels"] = double(smFastPathCounters().pixels.load()) / double(std::max<int64_t>(frame, 1));
  state.counters["zoom"] = renderer->zoomScale();
  if (renderer->zoomScale() != zoom) state.SkipWithError("the renderer did not fit the desktop at the zoom");
  renderer->clean();
}
BENCHMARK(wholeFrame)
    ->ArgNames({"zoom%", "threads"})
    ->ArgsProduct({{100, 75}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The change of frame `frame` copied into a desktop of the benchmark's size.
void copyChange(const std::vector<uint32_t>& change, std::vector<uint32_t>& desktop, int64_t frame) {
  const ZIntRect rect = changeRect(frame);
  for (int64_t y = 0; y < kChange; ++y)
    std::memcpy(&desktop[(rect.y + y) * kWidth + rect.x], &change[y * kChange], kChange * 4);
}

// What any compositor moves for the same frame: the change into the desktop
// copy and the whole desktop into the drawable.
void memcpyBaseline(benchmark::State& state) {
  std::vector<uint32_t> change(kChange * kChange, 0xFF336699u);
  std::vector<uint32_t> desktop(kWidth * kHeight, 0xFF808080u), drawable(kWidth * kHeight);
  int64_t frame = 0;
  for (auto _ : state) {
    copyChange(change, desktop, frame++);
    std::memcpy(drawable.data(), desktop.data(), drawable.size() * 4);
    benchmark::DoNotOptimize(drawable.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(memcpyBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the renderer's frame must move at least: the background tree clears
// the drawable's colour and depth in full every frame before the desktop is
// drawn over it, so two fills of the drawable's size join the copies above.
void clearsAndMemcpyBaseline(benchmark::State& state) {
  std::vector<uint32_t> change(kChange * kChange, 0xFF336699u);
  std::vector<uint32_t> desktop(kWidth * kHeight, 0xFF808080u), drawable(kWidth * kHeight);
  std::vector<float> depth(kWidth * kHeight);
  int64_t frame = 0;
  for (auto _ : state) {
    copyChange(change, desktop, frame++);
    std::fill(drawable.begin(), drawable.end(), 0u);
    std::fill(depth.begin(), depth.end(), 1.0f);
    benchmark::DoNotOptimize(depth.data());
    benchmark::ClobberMemory();
    std::memcpy(drawable.data(), desktop.data(), drawable.size() * 4);
    benchmark::DoNotOptimize(drawable.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(clearsAndMemcpyBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
