// The viewer at rest: the Metal view over the renderer from the class
// registry, showing a 1920 × 1080 desktop that does not change, with no
// input, while the real main loop runs its display link for ten seconds.
// It reports the frames presented (the viewer draws none when nothing
// changed) and the share of one core the process used (getrusage), against
// the floor of the same main loop running with no view at all.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>

#include "app/screen/RFBFramebuffer.h"
#include "app/viewer-scene/CYGLFrameBufferLayer.h"
#include "app/viewer/CYViewerRendererMetalView.h"
#include "platform/Foundation/ZMainLoop.h"
#include "platform/QuartzCore/CAMetalLayer.h"
#include "platform/QuartzCore/CAPresentationSink.h"
#include "platform/UIKit/UIScreen.h"
#include "platform/UIKit/UIWindow.h"
#include "tests/viewer-scene/RendererTestSupport.h"

namespace {

constexpr double kSeconds = 10;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the main loop for the time and reports the share of a core it took.
void runIdle(benchmark::State& state) {
  const double cpu = cpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  ZMainLoop::main()->runUntil([] { return false; }, kSeconds);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["core_percent"] = 100 * (cpuSeconds() - cpu) / wall;
}

void idleViewer(benchmark::State& state) {
  const ZSmartPtr<CYGLRenderer> renderer = renderer_test::rendererFromRegistry();
  const ZRect bounds = UIScreen::mainScreen()->bounds();
  const ZSmartPtr<UIWindow> window = UIWindow::create(bounds);
  const ZSmartPtr<CYViewerRendererMetalView> view = CYViewerRendererMetalView::create(bounds, renderer.get(), false);
  window->addSubview(view.get());
  window->makeKeyAndVisible();
  const ZSmartPtr<RFBFramebuffer> frameBuffer = zNew<RFBFramebuffer>(0);
  frameBuffer->setPixelFormat(kZBitmapFormatBGRA32);
  if (frameBuffer->resize(1920, 1080) != 0) {
    state.SkipWithError("no frame buffer");
    return;
  }
  const uint32_t grey = 0xFF808080u;
  frameBuffer->fillRect(&grey, {0, 0, 1920, 1080});
  const ZSmartPtr<CYGLFrameBufferLayer> layer = renderer_test::showWholeFrameBuffer(renderer.get(), frameBuffer.get());
  auto* sink = zCastBorrowed<CAHeadlessPresentationSink>(view->metalView()->layer()->presentationSink());
  if (!sink) {
    state.SkipWithError("no headless sink");
    return;
  }
  // The first frames draw the desktop; then it rests.
  ZMainLoop::main()->runUntil([] { return false; }, 1);
  state.counters["first_frames"] = double(sink->presentCount());
  if (sink->presentCount() == 0) state.SkipWithError("the view never drew the desktop");
  for (auto _ : state) {
    const int64_t presented = sink->presentCount();
    runIdle(state);
    state.counters["frames"] = double(sink->presentCount() - presented);
  }
  view->clean();
  view->removeFromSuperview();
}
BENCHMARK(idleViewer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The floor: the same main loop with nothing on it.
void idleMainLoop(benchmark::State& state) {
  for (auto _ : state) runIdle(state);
}
BENCHMARK(idleMainLoop)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
