// Whole viewer frames with the overlays showing, at content scale 1 and 2,
// compared exactly with their goldens. Beside each golden, pixels worked out
// here from the overlays' own frames and colours (the dimmer's blend, the
// opaque panel and notifier backgrounds, the remote picture) check the
// renderer itself, so that a wrong golden cannot hide a wrong picture.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/viewer-scene/CYGLConnectionInfoPanel.h"
#include "app/viewer-scene/CYGLCursor.h"
#include "app/viewer-scene/CYGLDock.h"
#include "app/viewer-scene/CYGLNotifier.h"
#include "app/viewer-scene/CYGLReconnectScreen.h"
#include "app/viewer-scene/CYGLSpinner.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLTextLabel.h"
#include "graphics/ZGLZPointValue.h"
#include "graphics2d/ZBitmapPlatform.h"
#include "graphics2d/ZColor.h"
#include "tests/support/GoldenImage.h"
#include "tests/viewer-scene/LayerTestSupport.h"
#include "tests/viewer-scene/RendererTestSupport.h"

namespace {

using renderer_test::RendererTest;

constexpr double kWidth = 320;
constexpr double kHeight = 240;

// Opaque colours, RGBA.
constexpr uint32_t kPanelColour = scene_test::rgbaWord(30, 90, 160, 255);
constexpr uint32_t kTooltipColour = scene_test::rgbaWord(250, 220, 120, 255);
constexpr uint32_t kDockColour = scene_test::rgbaWord(0, 200, 80, 255);
constexpr uint32_t kBackgroundColour = scene_test::rgbaWord(90, 20, 60, 255);

constexpr uint32_t bgraOf(uint32_t rgba) {
  return (rgba & 0xFF00FF00u) | (rgba & 0xFFu) << 16 | (rgba >> 16 & 0xFFu);
}

// A picture of the size in points at the content scale: a solid colour with
// a one-pixel frame of another, so stretching and turning show. BGRA, as
// the viewer decodes its pictures: the stretched backgrounds are copied
// into the canvases byte for byte.
ZSmartPtr<ZBitmap> framedBitmap(double width, double height, double scale, uint32_t insideRGBA, uint32_t frameRGBA) {
  const int64_t w = int64_t(width * scale), h = int64_t(height * scale);
  const uint32_t inside = bgraOf(insideRGBA), frame = bgraOf(frameRGBA);
  ZSmartPtr<ZBitmapGeneric> bitmap = scene_test::solidBitmap(kZBitmapFormatBGRA32, w, h, inside);
  for (int64_t y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bitmap->rowPointer(y));
    for (int64_t x = 0; x < w; ++x) {
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) row[x] = frame;
    }
  }
  return bitmap;
}

// One channel of a premultiplied source over the target as the device
// blends (One, OneMinusSourceAlpha): the source rounded to a byte, the
// target weighted by 255 minus the source alpha byte.
uint8_t unorm8(double value) { return value <= 0 ? 0 : value >= 1 ? 255 : uint8_t(value * 255 + 0.5); }
uint8_t over(uint8_t source, uint8_t sourceAlpha, uint8_t target) {
  return uint8_t(source + (target * (255 - sourceAlpha) + 127) / 255);
}

// The reconnect screen's dimmed grey over a BGRA word.
uint32_t dimmed(uint32_t bgra) {
  float grey[4];
  ZColor::create(48, 48, 48, 255)->premultipliedComponents(grey);
  const float k = CYGLDimmer::kDimmedStrength;
  const uint8_t c = unorm8(grey[0] * 1.0f * k), a = unorm8(grey[3] * 1.0f * k);
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t target = uint8_t(bgra >> (8 * i));
    out |= uint32_t(over(i == 3 ? a : c, a, target)) << (8 * i);
  }
  return out;
}

class OverlayGoldenTest : public RendererTest, public testing::WithParamInterface<double> {
 protected:
  double scale() const { return GetParam(); }
  std::string suffix() const { return "_scale" + std::to_string(int(scale())); }

  void SetUp() override {
    RendererTest::SetUp();
    makeViewer(kWidth, kHeight, scale());
  }

  void runFor(double seconds) {
    for (int i = 0; i < int(seconds * 20 + 0.5); ++i) {
      m_clock->advance(0.05);
      m_host->frame();
    }
  }

  // The pixel rectangle of a frame in points, y up, as the screen shows it.
  struct PixelRect {
    int64_t x0, y0, x1, y1;
  };
  PixelRect pixels(const ZRect& frame) const {
    const double s = scale();
    return {int64_t(frame.x * s), int64_t((kHeight - frame.y - frame.height) * s), int64_t((frame.x + frame.width) * s),
            int64_t((kHeight - frame.y) * s)};
  }

  uint32_t word(const CAPresentedImage& image, int64_t x, int64_t y) const {
    return *reinterpret_cast<const uint32_t*>(image.bytes.data() + (y * image.width + x) * 4);
  }

  // Every pixel of the rectangle, shrunk by the margin in pixels, is the
  // word the function gives for it.
  template <class Expected>
  void expectRect(const CAPresentedImage& image, PixelRect r, int64_t margin, Expected expected,
                  const char* what) const {
    ASSERT_LT(r.x0 + margin, r.x1 - margin) << what;
    ASSERT_LT(r.y0 + margin, r.y1 - margin) << what;
    for (int64_t y = r.y0 + margin; y < r.y1 - margin; ++y) {
      for (int64_t x = r.x0 + margin; x < r.x1 - margin; ++x) {
        ASSERT_EQ(word(image, x, y), expected(x, y)) << what << " at " << x << ", " << y;
      }
    }
  }

  void showInfoPanel() {
    const double s = scale();
    m_renderer->setInfoPanelImages(framedBitmap(180, 80, s, kPanelColour, scene_test::rgbaWord(255, 255, 255, 255)).get(),
                                   framedBitmap(16, 12, s, scene_test::rgbaWord(200, 40, 40, 255), 0xFF000000u).get(),
                                   nullptr, nullptr);
    m_renderer->updateConnectionInfo(
        framedBitmap(28, 28, s, scene_test::rgbaWord(240, 240, 240, 255), scene_test::rgbaWord(0, 0, 255, 255)).get(),
        zString("Office desk").get(), zString("192.0.2.7:5900").get(), zString("Encrypted, 24-bit colour").get());
  }

  void showTooltip() {
    const ZSmartPtr<ZMutableDictionary> style = ZMutableDictionary::createWithObjectForKey(
        framedBitmap(20, 20, scale(), kTooltipColour, scene_test::rgbaWord(120, 80, 0, 255)).get(),
        zString("background").get());
    style->setObjectForKey(ZNumber::numberWithInt(CYGLNotifier::kPositionBottomLeft).get(), zString("position").get());
    m_renderer->showTooltip(zString("Copied").get(), style.get(), 0.25f);
  }
};

// The reconnecting screen over a plain background, with the info panel over
// it: the dimmer, the turning spinner, the reason, and the panel's lines.
TEST_P(OverlayGoldenTest, ReconnectScreenAndInfoPanel) {
  m_renderer->setBackgroundColor(ZColor::createWithWord(kBackgroundColour).get());
  const double s = scale();
  m_renderer->setSpinnerImage(
      framedBitmap(24, 24, s, scene_test::rgbaWord(255, 255, 255, 255), scene_test::rgbaWord(255, 0, 0, 255)).get());
  m_renderer->showReconnectScreen(zString("Reconnecting to Office desk").get(), true);
  showInfoPanel();
  runFor(0.6);

  const CAPresentedImage image = m_host->presented();
  ASSERT_EQ(image.width, int64_t(kWidth * s));
  ASSERT_EQ(image.height, int64_t(kHeight * s));
  CYGLReconnectScreen* screen = m_renderer->reconnectScreen();
  EXPECT_GT(screen->spinner()->angle(), 0.0f);
  // The dimmer over the background in the top left corner.
  const uint32_t background = bgraOf(kBackgroundColour);
  expectRect(image, pixels({0, kHeight - 40, 40, 40}), 0, [&](int64_t, int64_t) { return dimmed(background); },
             "dimmer");
  // The panel's background, opaque over the dimmer, right of its lines and
  // above its button.
  const ZRect panel = m_renderer->connectionInfoPanel()->currentFrame();
  EXPECT_EQ(panel.width, 180);
  EXPECT_EQ(panel.height, 80);
  EXPECT_EQ(panel.x, kWidth - 180 - 10);
  expectRect(image, pixels({panel.x + 150, panel.y + 30, 28, 48}), 1,
             [](int64_t, int64_t) { return bgraOf(kPanelColour); }, "panel");
  // The label's text is white on the dimmer: its brightest pixel is white.
  const ZRect label = screen->label()->currentFrame();
  ASSERT_GT(label.width, 0);
  uint32_t brightest = 0;
  const PixelRect text = pixels(label);
  for (int64_t y = text.y0; y < text.y1; ++y) {
    for (int64_t x = text.x0; x < text.x1; ++x) brightest = std::max(brightest, word(image, x, y) & 0xFFu);
  }
  EXPECT_EQ(brightest, 255u);
  golden::expectMatchesGolden("viewer-scene/overlays_reconnect_panel" + suffix(), image.width, image.height,
                              image.bytes.data(), image.width * 4, golden::PixelFormat::kBGRA8);
}

// A whole viewer frame: the remote picture with its cursor and the left dock
// pulled out, the blinking notifier, the display-sleep screen over them, the
// info panel, and the tooltip and the permanent notifier over everything.
TEST_P(OverlayGoldenTest, FullViewerFrameWithEveryOverlay) {
  const double s = scale();
  // Nothing in the renderer shows the blinking notifier: the viewer does.
  CYGLBlinkNotifier* blink = m_renderer->blinkNotifier();
  blink->iconSprite()->setBitmap(
      framedBitmap(24, 24, s, scene_test::rgbaWord(255, 160, 0, 255), scene_test::rgbaWord(0, 0, 0, 255)).get());
  blink->show(0);
  const ZSmartPtr<RFBFramebuffer> frameBuffer = layer_test::filledFrameBuffer(kZBitmapFormatBGRA32, 320, 240, 7);
  const ZSmartPtr<CYGLFrameBufferLayer> layer = renderer_test::showWholeFrameBuffer(m_renderer.get(), frameBuffer.get());
  m_renderer->setSmoothScaling(false);
  const ZSmartPtr<ZBitmap> cursor = scene_test::solidBitmap(8, 8, scene_test::rgbaWord(255, 255, 255, 255));
  m_renderer->setCursorImage(cursor.get(), 1, 1);
  m_renderer->setCursorScale(1);
  m_renderer->setCursorPosition(100, 60, false);
  const ZSmartPtr<ZBitmap> dock = framedBitmap(30, 60, s, kDockColour, scene_test::rgbaWord(0, 0, 0, 255));
  m_renderer->updateDockImages(dock.get(), dock.get(), dock.get(), dock.get());
  m_renderer->setReconnectBackground(
      framedBitmap(64, 48, s, scene_test::rgbaWord(60, 60, 200, 255), scene_test::rgbaWord(255, 255, 255, 255)).get());
  m_renderer->showReconnectScreen(zString("").get(), false);
  showInfoPanel();
  showTooltip();
  m_renderer->showPermanentNotifier(zString("Observing only").get(), nullptr);
  runFor(0.2);
  // The picture dragged right past its left edge, through the display-sleep
  // screen, which lets gestures pass; the finger stays down.
  const ZPoint before = tree()->committedContentOffset();
  m_renderer->handleEvent(ZGLPanEvent::create(0, 1, 160, 120, 0, 0, 0, 0).get());
  m_renderer->handleEvent(ZGLPanEvent::create(1, 1, 160, 120, 100, 0, 0, 0).get());
  runFor(0.5);
  EXPECT_EQ(tree()->committedContentOffset().x, before.x - 50) << "a pull meets resistance past the edge";

  const CAPresentedImage image = m_host->presented();
  ASSERT_EQ(image.width, int64_t(kWidth * s));
  EXPECT_TRUE(m_renderer->reconnectScreen()->background()->visibleCommitted());
  EXPECT_FALSE(m_renderer->reconnectScreen()->blocksEvents());
  // The remote picture, 50 points to the right, under the dimmer, pixel for
  // pixel.
  auto remote = [&](int64_t x, int64_t y) {
    const uint8_t* row = frameBuffer->bitmap()->rowPointer(int64_t(double(y) / s));
    return *reinterpret_cast<const uint32_t*>(row + (int64_t(double(x) / s) - 50) * 4) | 0xFF000000u;
  };
  expectRect(image, pixels({60, 130, 60, 40}), 0, [&](int64_t x, int64_t y) { return dimmed(remote(x, y)); },
             "remote picture");
  // The cursor's 8 × 8 white from (100 − 1, 60 − 1) on the remote screen,
  // dimmed.
  expectRect(image, {int64_t(149 * s), int64_t(59 * s), int64_t(157 * s), int64_t(67 * s)}, 0,
             [&](int64_t, int64_t) { return dimmed(0xFFFFFFFFu); }, "cursor");
  // The left dock's inside, slid fully out, dimmed.
  CYGLDock* leftDock = tree()->dock(0);
  const ZRect dockFrame = leftDock->currentFrame();
  expectRect(image, pixels({0, dockFrame.y, 30, dockFrame.height}), int64_t(s) + 1,
             [&](int64_t, int64_t) { return dimmed(bgraOf(kDockColour)); }, "dock");
  // The panel's and the tooltip's backgrounds are opaque over it all.
  const ZRect panel = m_renderer->connectionInfoPanel()->currentFrame();
  expectRect(image, pixels({panel.x + 150, panel.y + 30, 28, 48}), 1,
             [](int64_t, int64_t) { return bgraOf(kPanelColour); }, "panel");
  const ZRect tooltip = m_renderer->tooltip()->currentFrame();
  EXPECT_EQ(tooltip.x, 10);
  EXPECT_EQ(tooltip.y, 10);
  expectRect(image, pixels({tooltip.x, tooltip.y, 8, 8}), int64_t(s) + 1,
             [](int64_t, int64_t) { return bgraOf(kTooltipColour); }, "tooltip");
  golden::expectMatchesGolden("viewer-scene/full_frame_overlays" + suffix(), image.width, image.height,
                              image.bytes.data(), image.width * 4, golden::PixelFormat::kBGRA8);
}

INSTANTIATE_TEST_SUITE_P(ContentScales, OverlayGoldenTest, testing::Values(1.0, 2.0),
                         [](const testing::TestParamInfo<double>& info) {
                           return "scale" + std::to_string(int(info.param));
                         });

}  // namespace
