#pragma once
// What the viewer input tests share: the Metal view on a real renderer
// (made through the class registry, as a connection gets it) over an
// 800 × 600 desktop, in the headless window at 1:1, with a delegate that
// writes down every call and a log of every engine event the view hands the
// renderer, both as text lines. The view's display link is paused: the
// tests draw their frames themselves.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/screen/RFBFramebuffer.h"
#include "app/viewer-scene/CYGLFrameBufferLayer.h"
#include "app/viewer-scene/CYGLRenderer.h"
#include "app/viewer/CYViewerRendererMetalView.h"
#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "graphics/ZGLEngineClock.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMultiTouchEvent.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLTouch.h"
#include "tests/support/UIDriver.h"

namespace viewer_input {

inline std::string point(double x, double y) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f,%.2f", x, y);
  return text;
}

// One engine event as a line: its kind, its numbers and its points.
inline std::string describe(const ZGLEvent* event) {
  auto* e = const_cast<ZGLEvent*>(event);
  if (auto* touches = zCastBorrowed<ZGLMultiTouchEvent>(e)) {
    std::string line = "touches";
    ZArray* list = touches->touches();
    for (uint64_t i = 0; list && i < list->count(); ++i) {
      auto* touch = zCastBorrowed<ZGLTouch>(list->objectAtIndexNoRetain(i));
      line += " " + std::to_string(touch->phase()) + "@" + point(touch->location().x, touch->location().y);
    }
    return line;
  }
  if (auto* mouse = zCastBorrowed<ZGLMouseEvent>(e)) {
    if (mouse->type() == ZGLMouseEvent::kTypeMoved) return "move " + point(mouse->location().x, mouse->location().y);
    return "button " + std::to_string(mouse->button()) + (mouse->isPressed() ? " down " : " up ") +
           point(mouse->location().x, mouse->location().y);
  }
  if (auto* tap = zCastBorrowed<ZGLTapEvent>(e))
    return "tap " + std::to_string(tap->touchCount()) + " " + std::to_string(tap->tapCount()) + " " +
           point(tap->location().x, tap->location().y);
  if (auto* press = zCastBorrowed<ZGLLongPressEvent>(e))
    return "press " + std::to_string(press->state()) + " " + point(press->location().x, press->location().y) + " " +
           std::to_string(press->pressure());
  return std::string("event ") + e->className();
}

// Every delegate call as a line.
class SpyDelegate final : public UIObject, public MCYViewerRendererViewDelegate {
 public:
  static constexpr char kClassName[] = "SpyDelegate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<SpyDelegate, UIObject, MCYViewerRendererViewDelegate>(this, name);
  }

  void rendererViewLayoutChanged(CYViewerRendererMetalView*, const ZRect& b) override {
    add("layout " + point(b.width, b.height));
  }
  void rendererViewLeftClick(CYViewerRendererMetalView*, ZIntPoint p) override { add("left " + at(p)); }
  void rendererViewRightClick(CYViewerRendererMetalView*, ZIntPoint p, bool toolbar) override {
    add("right " + at(p) + (toolbar ? " toolbar" : ""));
  }
  void rendererViewMiddleClick(CYViewerRendererMetalView*, ZIntPoint p, bool toolbar) override {
    add("middle " + at(p) + (toolbar ? " toolbar" : ""));
  }
  void rendererViewScrollUp(CYViewerRendererMetalView*, ZIntPoint p, int64_t n) override { scroll("up", p, n); }
  void rendererViewScrollDown(CYViewerRendererMetalView*, ZIntPoint p, int64_t n) override { scroll("down", p, n); }
  void rendererViewScrollLeft(CYViewerRendererMetalView*, ZIntPoint p, int64_t n) override { scroll("left", p, n); }
  void rendererViewScrollRight(CYViewerRendererMetalView*, ZIntPoint p, int64_t n) override { scroll("right", p, n); }
  void rendererViewDockBounce(CYViewerRendererMetalView*, int32_t edge) override {
    add("dock " + std::to_string(edge));
  }
  void rendererViewScaleChange(CYViewerRendererMetalView*, double scale) override { add("scale " + point(scale, 0)); }
  void rendererViewMoveCursor(CYViewerRendererMetalView*, ZIntPoint p) override { add("cursor " + at(p)); }
  void rendererViewMouseButton(CYViewerRendererMetalView*, int32_t button, ZIntPoint p, bool pressed,
                               bool physical) override {
    add("mouse " + std::to_string(button) + (pressed ? " down " : " up ") + at(p) + (physical ? " physical" : ""));
  }
  void rendererViewPenEvent(CYViewerRendererMetalView*, int32_t phase, ZIntPoint p, double force, double altitude,
                            double azimuth) override {
    char text[96];
    std::snprintf(text, sizeof text, "pen %d %s %.3f %.2f %.2f", phase, at(p).c_str(), force, altitude, azimuth);
    add(text);
  }

  // The lines of one kind (their first word), in order.
  std::vector<std::string> of(const std::string& kind) const {
    std::vector<std::string> found;
    for (const std::string& line : lines)
      if (line.rfind(kind + " ", 0) == 0) found.push_back(line);
    return found;
  }

  std::vector<std::string> lines;

 private:
  static std::string at(ZIntPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
  void scroll(const char* direction, ZIntPoint p, int64_t n) {
    add(std::string("scroll ") + direction + " " + std::to_string(n) + " at " + at(p));
  }
  void add(std::string line) { lines.push_back(std::move(line)); }
};

class ViewerInputTest : public ::testing::Test {
 protected:
  static constexpr double kWidth = 800, kHeight = 600;

  void SetUp() override {
    ZGLEngineClock::setClock(m_driver.clock());
    m_driver.window()->makeKeyAndVisible();
  }

  void TearDown() override {
    if (m_view) {
      m_view->removeFromSuperview();
      m_view->clean();
    }
    m_view = nullptr;
    m_layer = nullptr;
    ZGLEngineClock::setClock(nullptr);
  }

  // The view over a fresh renderer with a whole 800 × 600 frame buffer
  // shown, laid out and drawn once, at zoom 1.
  void makeView(bool observe = false) {
    const ZSmartPtr<ZObject> made = ZClassFactory::shared()->createInstance(0, "MCYPRenderer", 0);
    ZSmartPtr<CYGLRenderer> renderer = zCast<CYGLRenderer>(made.get());
    ASSERT_TRUE(renderer);
    m_view = CYViewerRendererMetalView::create({0, 0, kWidth, kHeight}, renderer.get(), observe);
    // Frames are drawn by hand (frame()), not at every tick of the virtual
    // clock.
    m_view->metalView()->setPaused(true);
    m_view->setViewerDelegate(m_delegate.get());
    m_view->setEngineEventObserver([this](const ZGLEvent* event) { events.push_back(describe(event)); });
    m_driver.window()->addSubview(m_view.get());
    m_view->layoutIfNeeded();
    m_frameBuffer = zNew<RFBFramebuffer>(0);
    m_frameBuffer->setPixelFormat(kZBitmapFormatBGRA32);
    ASSERT_EQ(m_frameBuffer->resize(int64_t(kWidth), int64_t(kHeight)), 0);
    const ZIntRect desktop{0, 0, int64_t(kWidth), int64_t(kHeight)};
    m_layer = zCast<CYGLFrameBufferLayer>(renderer->createFrameBufferLayer(m_frameBuffer.get()).get());
    m_layer->setContentRect(desktop);
    m_layer->setFrameRect(desktop);
    renderer->addLayer(m_layer.get());
    renderer->setDesktopRect(desktop);
    m_frameBuffer->setFullFrameReceived(true);
    frame();
    renderer->setZoomScale(1.0f, false, false);
    frame();
    events.clear();
    m_delegate->lines.clear();
  }

  // The commit the main loop would run, then one drawn frame.
  void frame() {
    if (ZGLRenderManager* manager = m_view->renderer()->renderManager()) manager->commitTransactions();
    m_view->metalView()->drawNow();
    m_driver.pump();
  }

  CYGLRenderer* renderer() const { return m_view->renderer().get(); }

  UIDriver m_driver;
  ZSmartPtr<SpyDelegate> m_delegate = zNew<SpyDelegate>();
  ZSmartPtr<CYViewerRendererMetalView> m_view;
  ZSmartPtr<RFBFramebuffer> m_frameBuffer;
  ZSmartPtr<CYGLFrameBufferLayer> m_layer;
  std::vector<std::string> events;
};

}  // namespace viewer_input
