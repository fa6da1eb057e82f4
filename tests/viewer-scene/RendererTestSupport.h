#pragma once
// What the renderer tests share: a viewer host that does what the viewer's
// Metal view does with its renderer (a context set up on the headless view,
// `attach`, the layout pass, and the draw callback that locks the context
// around the renderer's frame), a renderer made through the class registry
// by its interface name, a manual engine clock, and a log of every listener
// call in remote coordinates.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/screen/MCYPRenderer.h"
#include "app/screen/RFBFramebuffer.h"
#include "app/viewer-scene/CYGLFrameBufferLayer.h"
#include "app/viewer-scene/CYGLLayerHolder.h"
#include "app/viewer-scene/CYGLRenderer.h"
#include "app/viewer-scene/CYGLScrollRenderer.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZClock.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLEngineClock.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics2d/ZBitmap.h"
#include "metal/ZGLMetalContext.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/MetalKit/MTKView.h"
#include "platform/QuartzCore/CAMetalLayer.h"
#include "platform/QuartzCore/CAPresentationSink.h"

namespace renderer_test {

// The viewer's side of a renderer: the Metal view's delegate.
class ViewerHost final : public ZObject, public MMTKViewDelegate {
 public:
  static constexpr char kClassName[] = "ViewerHost";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ViewerHost, ZObject, MMTKViewDelegate>(this, name); }

  ViewerHost(double width, double height, double contentScale)
      : m_width(width), m_height(height), m_contentScale(contentScale) {
    m_device = MTLCreateSystemDefaultDevice();
    m_view = zNew<MTKView>(m_device.get(), width, height, contentScale);
  }

  // What the view's attachRenderer: does: the context with the view's
  // attributes, the scene, the first layout, and the draw callback.
  void attachRenderer(CYGLRenderer* renderer) {
    m_renderer.reset(renderer);
    m_context = ZGLMetalContext::create(m_view.get());
    m_context->setAttributes(CYGLRenderer::viewerContextAttributes());
    renderer->attach(m_context.get());
    layout();
    m_view->setPaused(true);
    m_view->setDelegate(this);
  }

  void layout() { m_renderer->layout({0, 0, m_width, m_height}, float(m_contentScale), 1.0f, 1.0f); }

  void drawInMTKView(MTKView*) override {
    if (!m_renderer || m_paused) return;
    m_context->lock();
    m_renderer->drawFrame();
    m_context->unlock();
  }

  // The view leaving and coming back on screen.
  void pause() { m_paused = true; }
  void resume() { m_paused = false; }

  // The commit the main loop would run, then one drawn frame.
  void frame() {
    if (ZGLRenderManager* manager = m_renderer->renderManager()) manager->commitTransactions();
    m_view->drawNow();
  }

  CAPresentedImage presented() const {
    return zCastBorrowed<CAHeadlessPresentationSink>(m_view->layer()->presentationSink())->presentedImage();
  }
  int64_t presentCount() const {
    return zCastBorrowed<CAHeadlessPresentationSink>(m_view->layer()->presentationSink())->presentCount();
  }

  MTKView* view() const { return m_view.get(); }
  ZGLMetalContext* context() const { return m_context.get(); }

 private:
  double m_width, m_height, m_contentScale;
  ZSmartPtr<MTLDevice> m_device;
  ZSmartPtr<MTKView> m_view;
  ZSmartPtr<ZGLMetalContext> m_context;
  ZSmartPtr<CYGLRenderer> m_renderer;
  bool m_paused = false;
};

// An empty platform bitmap of the size, as the viewer's pictures are.
inline ZSmartPtr<ZBitmap> bitmapOfSize(int64_t width, int64_t height) {
  ZSmartPtr<ZBitmap> bitmap = ZBitmap::createPlatform(kZBitmapFormatBGRA32, nullptr);
  EXPECT_EQ(bitmap->resize(width, height), 0);
  return bitmap;
}

// The renderer as a connection gets it: by interface name from the class
// registry.
inline ZSmartPtr<CYGLRenderer> rendererFromRegistry() {
  const ZSmartPtr<ZObject> made = ZClassFactory::shared()->createInstance(0, "MCYPRenderer", 0);
  return zCast<CYGLRenderer>(made.get());
}

// What a connection does once its first full frame is in: the renderer's
// layer over the whole frame buffer, added to it with the desktop it fills.
inline ZSmartPtr<CYGLFrameBufferLayer> showWholeFrameBuffer(MCYPRenderer* connectionSide, RFBFramebuffer* frameBuffer) {
  const ZIntSize size = frameBuffer->bitmapSize();
  const ZIntRect desktop{0, 0, size.width, size.height};
  const ZSmartPtr<CYGLFrameBufferLayer> layer =
      zCast<CYGLFrameBufferLayer>(connectionSide->createFrameBufferLayer(frameBuffer).get());
  layer->setContentRect(desktop);
  layer->setFrameRect(desktop);
  connectionSide->addLayer(layer.get());
  connectionSide->setDesktopRect(desktop);
  frameBuffer->setFullFrameReceived(true);
  return layer;
}

// Every listener call of a renderer, one line each.
class ListenerLog : public ZObject {
 public:
  static constexpr char kClassName[] = "ListenerLog";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ListenerLog, ZObject>(this, name); }

  void listenTo(CYGLRenderer* renderer) {
    auto point = [this](const char* name) {
      return [this, name](CYGLRenderer*, int64_t x, int64_t y) { add(name, {x, y}); };
    };
    auto scroll = [this](const char* name) {
      return [this, name](CYGLRenderer*, int64_t x, int64_t y, int64_t ticks) { add(name, {x, y, ticks}); };
    };
    renderer->moveCursorListeners().addSelector(this, point("moveCursor"));
    renderer->leftClickListeners().addSelector(this, point("leftClick"));
    renderer->rightClickListeners().addSelector(this, point("rightClick"));
    renderer->doubleTapListeners().addSelector(this, point("doubleTap"));
    renderer->scrolledLeftListeners().addSelector(this, scroll("scrolledLeft"));
    renderer->scrolledRightListeners().addSelector(this, scroll("scrolledRight"));
    renderer->scrolledUpListeners().addSelector(this, scroll("scrolledUp"));
    renderer->scrolledDownListeners().addSelector(this, scroll("scrolledDown"));
    renderer->mouseButtonListeners().addSelector(
        this, [this](CYGLRenderer*, int64_t x, int64_t y, int32_t button, bool pressed, bool physical) {
          add("mouseButton", {x, y, button, pressed ? 1 : 0, physical ? 1 : 0});
        });
    renderer->valueEvent2Listeners().addSelector(this, [this](CYGLRenderer*, int64_t x, int64_t y, float value) {
      add("value2", {x, y, int64_t(value)});
    });
    renderer->valueEvent3Listeners().addSelector(this, [this](CYGLRenderer*, int64_t x, int64_t y, float value) {
      add("value3", {x, y, int64_t(value)});
    });
    renderer->showDockListeners().addSelector(this, [this](CYGLRenderer*, int32_t edge) { add("showDock", {edge}); });
    renderer->viewDragListeners().addSelector(this, [this](CYGLRenderer*, int32_t on) { add("viewDrag", {on}); });
    renderer->pointerOverControlsListeners().addSelector(
        this, [this](CYGLRenderer*, bool over) { add("pointerOverControls", {over ? 1 : 0}); });
    renderer->scaleChangedListeners().addSelector(
        this, [this](CYGLRenderer*, float scale) { m_lines.push_back("scaleChanged " + std::to_string(scale)); });
  }

  void add(const std::string& name, const std::vector<int64_t>& values) {
    std::string line = name;
    for (const int64_t value : values) line += " " + std::to_string(value);
    m_lines.push_back(line);
  }

  std::vector<std::string> m_lines;
};

// A renderer from the registry on a host of the view size, with a manual
// engine clock.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_clock = ZManualClock::create();
    ZGLEngineClock::setClock(m_clock.get());
  }

  void TearDown() override {
    if (m_renderer) m_renderer->clean();
    m_host.reset();
    ZGLEngineClock::setClock(nullptr);
  }

  void makeViewer(double width, double height, double contentScale = 1.0) {
    m_renderer = rendererFromRegistry();
    ASSERT_TRUE(m_renderer);
    m_host = zNew<ViewerHost>(width, height, contentScale);
    m_host->attachRenderer(m_renderer.get());
    m_log = zNew<ListenerLog>();
    m_log->listenTo(m_renderer.get());
  }

  CYGLScrollRenderer* tree() const { return m_renderer->scrollRenderer(); }

  ZSmartPtr<ZManualClock> m_clock;
  ZSmartPtr<CYGLRenderer> m_renderer;
  ZSmartPtr<ViewerHost> m_host;
  ZSmartPtr<ListenerLog> m_log;
};

}  // namespace renderer_test
