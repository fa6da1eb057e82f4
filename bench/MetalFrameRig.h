#pragma once
// What the frame benchmarks share: a render manager on a Metal context over a
// headless view of the software device, its drawable the view's size, one
// root tree that draws over what the drawable holds (no clear), and a
// presentation sink that keeps nothing, so a timed frame is the tree's
// drawing and the frame's own fixed steps, not a copy of the picture.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLNotifierRenderer.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLRenderTree.h"
#include "graphics/ZGLStateManager.h"
#include "metal/ZGLMetalContext.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/Metal/SMFastPath.h"
#include "platform/Metal/SMSettings.h"
#include "platform/MetalKit/MTKView.h"
#include "platform/QuartzCore/CAMetalLayer.h"
#include "platform/QuartzCore/CAPresentationSink.h"

class BenchNullSink final : public ZObject, public MCAPresentationSink {
 public:
  static constexpr char kClassName[] = "BenchNullSink";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<BenchNullSink, ZObject, MCAPresentationSink>(this, name); }
  void presentTexture(const MTLTexture*) override {}
};

// The raster threads and the fast-loop switch for a benchmark's run, put back
// after it.
class RasterModeScope {
 public:
  RasterModeScope(int threads, bool fast) : m_threads(smRasterThreads()), m_fast(smFastPathsEnabled()) {
    smSetRasterThreads(threads);
    smSetFastPathsEnabled(fast);
  }
  ~RasterModeScope() {
    smSetRasterThreads(m_threads);
    smSetFastPathsEnabled(m_fast);
  }
  RasterModeScope(const RasterModeScope&) = delete;
  RasterModeScope& operator=(const RasterModeScope&) = delete;

 private:
  int m_threads;
  bool m_fast;
};

class MetalFrameRig {
 public:
  // `overDrawable` false keeps the layer's own presentation and the tree's
  // clear, as the scene benchmarks measure them.
  MetalFrameRig(int64_t width, int64_t height, bool overDrawable = true) {
    m_device = MTLCreateSystemDefaultDevice();
    m_view = zNew<MTKView>(m_device.get(), double(width), double(height), 1.0);
    if (overDrawable) m_view->layer()->setPresentationSink(zNew<BenchNullSink>().get());
    m_context = ZGLMetalContext::create(m_view.get());
    ZGLContextAttributes attributes;
    attributes.backendType = kZGLBackendMetal;
    m_context->setAttributes(attributes);
    m_manager = ZGLRenderManager::create(m_context.get());
    // What the viewer's layout writes: the view in points and the drawable
    // in pixels.
    const ZRect view{0, 0, double(width), double(height)};
    ZGLNotifierRenderer::setScreenRect(m_manager->mainTree(), view);
    ZGLNotifierRenderer::setDrawableViewport(m_manager->mainTree(), view);
    m_manager->stateManager()->setBlendingEnabled(kZGLBlendingPremultiplied);
    m_root = ZGLRenderTree::create();
    m_root->attach(m_manager.get());
    m_root->setFrame(view);
    if (overDrawable) m_root->setClearMask(0);
    m_manager->addRenderTree(m_root.get());
    commit();
  }

  ~MetalFrameRig() { m_manager->shutdown(); }

  ZGLRenderManager* manager() const { return m_manager.get(); }
  ZGLMetalContext* context() const { return m_context.get(); }
  ZGLRenderTree* root() const { return m_root.get(); }

  void commit() {
    m_manager->commitTransactions();
    m_manager->advanceTransactions();
  }

  // A few frames to make the device state, one whose fast-loop counts are
  // reported (and must be some when `fast`), then the timed frames.
  void timeFrames(benchmark::State& state, bool fast) {
    for (int frame = 0; frame < 3; ++frame) drawFrame();
    smResetFastPathCounters();
    drawFrame();
    state.counters["fast_triangles"] = double(smFastPathCounters().triangles.load());
    state.counters["fast_pixels"] = double(smFastPathCounters().pixels.load());
    if (fast && smFastPathCounters().triangles.load() == 0) {
      state.SkipWithError("the fast loops drew nothing");
      return;
    }
    for (auto _ : state) drawFrame();
  }

  // One frame as the frame loop draws it.
  void drawFrame() {
    m_root->prepareFrame(0);
    m_manager->stateManager()->beginDrawableFrame();
    m_root->renderFrame();
    m_manager->stateManager()->endFrame(0);
  }

 private:
  ZSmartPtr<MTLDevice> m_device;
  ZSmartPtr<MTKView> m_view;
  ZSmartPtr<ZGLMetalContext> m_context;
  ZSmartPtr<ZGLRenderManager> m_manager;
  ZSmartPtr<ZGLRenderTree> m_root;
};
