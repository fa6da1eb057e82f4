// sm-view's input handling, headless, over the renderer from the registry in
// a viewer host of the tool's window size with the tool's desktop: ctrl+wheel
// zooms about the desktop point under the pointer, wherever the pointer is
// and at any window scale, and on a zoomed view the wheel and a left-button
// drag move the picture.

#include "tools/sm-view/CYSmViewInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/screen/RFBFramebuffer.h"
#include "tests/viewer-scene/RendererTestSupport.h"

namespace {

constexpr double kViewWidth = 640, kViewHeight = 400;

class SmViewInputTest : public renderer_test::RendererTest {
 protected:
  // The tool's window of points at that scale, showing its desktop.
  void open(double scale = 1) {
    makeViewer(kViewWidth, kViewHeight, scale);
    m_frameBuffer = zNew<RFBFramebuffer>(0);
    m_frameBuffer->setPixelFormat(kZBitmapFormatBGRA32);
    ASSERT_EQ(m_frameBuffer->resize(800, 500), 0);
    m_layer = renderer_test::showWholeFrameBuffer(m_renderer.get(), m_frameBuffer.get());
    m_scale = uiSDLWindowScale({int64_t(kViewWidth * scale), int64_t(kViewHeight * scale)},
                               {int64_t(kViewWidth * scale), int64_t(kViewHeight * scale)}, scale);
    m_input = std::make_unique<CYSmViewInput>(m_renderer.get(), m_scale);
    frames(2);
  }

  // The window closed, so the next case opens one of its own.
  void close() {
    m_input.reset();
    m_renderer->clean();
    m_renderer.reset();
    m_host.reset();
  }

  void frames(int count) {
    for (int i = 0; i < count; ++i) m_host->frame();
  }

  // SDL's positions are the window's pixels.
  void move(ZPoint point, uint32_t buttons = 0) {
    SDL_Event event{};
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.x = int32_t(point.x * m_scale.scale);
    event.motion.y = int32_t(point.y * m_scale.scale);
    event.motion.state = buttons;
    m_input->handle(event, KMOD_NONE);
  }

  void button(ZPoint point, bool down) {
    SDL_Event event{};
    event.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = int32_t(point.x * m_scale.scale);
    event.button.y = int32_t(point.y * m_scale.scale);
    m_input->handle(event, KMOD_NONE);
  }

  void wheel(ZPoint point, float x, float y, uint16_t modifiers) {
    move(point);
    SDL_Event event{};
    event.wheel.type = SDL_MOUSEWHEEL;
    event.wheel.preciseX = x;
    event.wheel.preciseY = y;
    event.wheel.x = int32_t(x);
    event.wheel.y = int32_t(y);
    event.wheel.mouseX = int32_t(point.x * m_scale.scale);
    event.wheel.mouseY = int32_t(point.y * m_scale.scale);
    m_input->handle(event, modifiers);
    frames(2);
  }

  // The desktop point under a point of the window (y down).
  ZIntPoint under(ZPoint point) { return m_renderer->convertPointToLogical(point); }

  ZSmartPtr<RFBFramebuffer> m_frameBuffer;
  ZSmartPtr<CYGLFrameBufferLayer> m_layer;
  UISDLWindowScale m_scale;
  std::unique_ptr<CYSmViewInput> m_input;
};

TEST_F(SmViewInputTest, CtrlWheelZoomsAboutTheDesktopPointUnderThePointer) {
  const struct {
    const char* name;
    ZPoint pointer;
    double scale;
    uint16_t modifiers;
  } kCases[] = {
      {"bottom left", {20, 380}, 1, KMOD_LCTRL},       {"top left", {20, 20}, 1, KMOD_RCTRL},
      {"top right", {620, 30}, 1, KMOD_LCTRL},         {"bottom right", {610, 390}, 1, KMOD_LCTRL},
      {"bottom left at 2x", {20, 380}, 2, KMOD_LCTRL}, {"off centre at 2x", {500, 300}, 2, KMOD_LCTRL},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    open(c.scale);
    const double zoom = tree()->committedZoomScale();
    const ZIntPoint before = under(c.pointer);
    wheel(c.pointer, 0, 3, c.modifiers);
    EXPECT_NEAR(tree()->committedZoomScale(), zoom * std::pow(CYSmViewInput::kZoomPerWheelStep, 3), 1e-4);
    const ZIntPoint after = under(c.pointer);
    EXPECT_NEAR(double(after.x), double(before.x), 1.0);
    EXPECT_NEAR(double(after.y), double(before.y), 1.0);
    close();
  }
}

TEST_F(SmViewInputTest, TheWheelMovesAZoomedPictureTheWayItScrolls) {
  // Desktop pixels per wheel step at zoom 2.
  const double kStep = CYSmViewInput::kPointsPerWheelStep / 2;
  const struct {
    const char* name;
    float x, y;
    ZPoint moved;
  } kCases[] = {
      // Rolled away from the user: up the desktop, whose top comes into view.
      {"away", 0, 1, {0, -kStep}},
      {"towards", 0, -2, {0, 2 * kStep}},
      {"tilted right", 1, 0, {kStep, 0}},
      {"tilted left", -1, 0, {-kStep, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    open();
    m_renderer->setZoomScale(2, false, false);
    frames(2);
    const ZPoint centre{kViewWidth / 2, kViewHeight / 2};
    const ZIntPoint before = under(centre);
    wheel(centre, c.x, c.y, KMOD_NONE);
    EXPECT_DOUBLE_EQ(tree()->committedZoomScale(), 2.0);
    const ZIntPoint after = under(centre);
    EXPECT_NEAR(double(after.x - before.x), c.moved.x, 1.0);
    EXPECT_NEAR(double(after.y - before.y), c.moved.y, 1.0);
    close();
  }
}

TEST_F(SmViewInputTest, ADragKeepsTheDesktopPointItGrabbedUnderThePointer) {
  open();
  m_renderer->setZoomScale(2, false, false);
  frames(2);
  const ZPoint start{300, 200}, end{230, 150};
  const ZIntPoint grabbed = under(start);
  move(start);
  button(start, true);
  move({280, 190}, SDL_BUTTON_LMASK);
  move(end, SDL_BUTTON_LMASK);
  frames(2);
  button(end, false);
  frames(2);
  const ZIntPoint now = under(end);
  EXPECT_NEAR(double(now.x), double(grabbed.x), 1.0);
  EXPECT_NEAR(double(now.y), double(grabbed.y), 1.0);
  EXPECT_DOUBLE_EQ(tree()->committedZoomScale(), 2.0);
}

}  // namespace
