#include "app/viewer-scene/CYGLRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

#include "app/screen/RFBFramebuffer.h"
#include "app/viewer-scene/CYGLConnectionInfoPanel.h"
#include "app/viewer-scene/CYGLCursor.h"
#include "app/viewer-scene/CYGLFrameBufferLayer.h"
#include "app/viewer-scene/CYGLLayerHolder.h"
#include "app/viewer-scene/CYGLVideoLayer.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "graphics/ZGLMultiTouchEvent.h"
#include "graphics/ZGLZPointValue.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZColor.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/support/GoldenImage.h"
#include "tests/viewer-scene/LayerTestSupport.h"
#include "tests/viewer-scene/RendererTestSupport.h"

namespace {

using renderer_test::RendererTest;

// A frame buffer of the size with the numbered pattern, its full frame not
// yet received.
ZSmartPtr<RFBFramebuffer> patternFrameBuffer(int64_t width, int64_t height) {
  ZSmartPtr<RFBFramebuffer> frameBuffer = zNew<RFBFramebuffer>(0);
  frameBuffer->setPixelFormat(kZBitmapFormatBGRA32);
  EXPECT_EQ(frameBuffer->resize(width, height), 0);
  layer_test::paint(frameBuffer.get(), {0, 0, width, height}, 3, false);
  return frameBuffer;
}

class RendererFrameTest : public RendererTest {
 protected:
  // What a connection's thread does: the renderer's frame-buffer layer over
  // the whole desktop, the desktop rectangle, then the first full frame.
  ZSmartPtr<CYGLFrameBufferLayer> connect(int64_t width, int64_t height, bool fullFrame = true) {
    m_frameBuffer = patternFrameBuffer(width, height);
    ZSmartPtr<CYGLFrameBufferLayer> layer;
    MCYPRenderer* connectionSide = m_renderer.get();
    std::thread connection([&] {
      layer = zCast<CYGLFrameBufferLayer>(connectionSide->createFrameBufferLayer(m_frameBuffer.get()).get());
      layer->setContentRect({0, 0, width, height});
      layer->setFrameRect({0, 0, width, height});
      connectionSide->addLayer(layer.get());
      connectionSide->setDesktopRect({0, 0, width, height});
      if (fullFrame) m_frameBuffer->setFullFrameReceived(true);
    });
    connection.join();
    return layer;
  }

  // The frame buffer's pixel (x, y) as the screen shows it: BGRA, opaque.
  uint32_t remoteWord(int64_t x, int64_t y) const {
    return *reinterpret_cast<const uint32_t*>(m_frameBuffer->bitmap()->rowPointer(y) + x * 4) | 0xFF000000u;
  }

  static uint32_t presentedWord(const CAPresentedImage& image, int64_t x, int64_t y) {
    return *reinterpret_cast<const uint32_t*>(image.bytes.data() + (y * image.width + x) * 4);
  }

  void frames(int count) {
    for (int i = 0; i < count; ++i) m_host->frame();
  }

  ZSmartPtr<RFBFramebuffer> m_frameBuffer;
};

// --- Creation and the connection's side.

TEST_F(RendererFrameTest, RegistryGivesTheRendererAndItsInterfaces) {
  makeViewer(320, 240);
  EXPECT_STREQ(m_renderer->className(), "CYGLRenderer");
  EXPECT_TRUE(zCastBorrowed<MCYPRenderer>(m_renderer.get()));
  EXPECT_TRUE(zCastBorrowed<CYGLScrollRendererDelegate>(m_renderer.get()));
  EXPECT_FALSE(m_renderer->copy());
  EXPECT_EQ(m_renderer->graphicsContext().get(), static_cast<ZGLContext*>(m_host->context()));
  EXPECT_FALSE(renderer_test::rendererFromRegistry()->graphicsContext()) << "no context before attach";
}

// A session's layers come from its renderer, on the session's thread; the
// frame-buffer layer locks with its frame buffer's layer mutex, which the
// decoders take.
TEST_F(RendererFrameTest, MakesTheLayersASessionAsksFor) {
  makeViewer(320, 240);
  const ZSmartPtr<RFBFramebuffer> frameBuffer = patternFrameBuffer(64, 48);
  MCYPRenderer* connectionSide = m_renderer.get();
  ZSmartPtr<CYPLayer> plain, shared, sharedOverVideo, video;
  std::thread connection([&] {
    plain = connectionSide->createFrameBufferLayer(frameBuffer.get());
    shared = connectionSide->createSharedLayer(plain.get());
    video = connectionSide->createVideoAlphaLayer(frameBuffer.get());
    sharedOverVideo = connectionSide->createSharedLayer(video.get());
  });
  connection.join();
  CYGLFrameBufferLayer* frameBufferLayer = zCastBorrowed<CYGLFrameBufferLayer>(plain.get());
  ASSERT_TRUE(frameBufferLayer);
  EXPECT_EQ(frameBufferLayer->frameBuffer().get(), frameBuffer.get());
  EXPECT_EQ(&plain->mutex(), &frameBuffer->layerMutex()->inlineMutex());
  CYGLSharedFrameBufferLayer* sharedLayer = zCastBorrowed<CYGLSharedFrameBufferLayer>(shared.get());
  ASSERT_TRUE(sharedLayer);
  EXPECT_EQ(sharedLayer->source(), frameBufferLayer);
  EXPECT_NE(&shared->mutex(), &plain->mutex()) << "its own mutex, taken before its source's";
  CYGLVideoAlphaLayer* videoLayer = zCastBorrowed<CYGLVideoAlphaLayer>(video.get());
  ASSERT_TRUE(videoLayer);
  EXPECT_EQ(videoLayer->alphaSource().get(), frameBuffer.get());
  CYGLSharedFrameBufferLayer* showsNothing = zCastBorrowed<CYGLSharedFrameBufferLayer>(sharedOverVideo.get());
  ASSERT_TRUE(showsNothing);
  EXPECT_FALSE(showsNothing->source());
  EXPECT_FALSE(showsNothing->frameBuffer());
}

TEST_F(RendererFrameTest, LayersReadyAfterTheFirstFullFrameAndTheFirstFrameMatchesItsGolden) {
  makeViewer(320, 240);
  EXPECT_FALSE(m_renderer->layersReady()) << "no layers";
  const ZSmartPtr<ZBitmap> cursor = scene_test::solidBitmap(8, 8, scene_test::rgbaWord(255, 255, 255, 255));
  m_renderer->setCursorImage(cursor.get(), 2, 1);
  m_renderer->setCursorScale(1);
  m_renderer->setCursorPosition(100, 60, false);
  const ZSmartPtr<CYGLFrameBufferLayer> layer = connect(320, 240, false);
  frames(2);
  EXPECT_FALSE(m_renderer->layersReady()) << "no full frame yet";
  m_frameBuffer->setFullFrameReceived(true);
  EXPECT_TRUE(m_renderer->layersReady());
  frames(3);

  const CAPresentedImage image = m_host->presented();
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 240);
  // At zoom 1 every screen pixel is the frame buffer's, but under the
  // cursor: 8 × 8 white from (100 − 2, 60 − 1).
  for (int64_t y = 0; y < 240; ++y) {
    for (int64_t x = 0; x < 320; ++x) {
      const bool underCursor = x >= 98 && x < 106 && y >= 59 && y < 67;
      const uint32_t expected = underCursor ? 0xFFFFFFFFu : remoteWord(x, y);
      ASSERT_EQ(presentedWord(image, x, y), expected) << "at " << x << ", " << y;
    }
  }
  golden::expectMatchesGolden("viewer-scene/renderer_first_frame", image.width, image.height, image.bytes.data(),
                              image.width * 4, golden::PixelFormat::kBGRA8);
}

TEST_F(RendererFrameTest, PausedViewDrawsNothingAndResumes) {
  makeViewer(320, 240);
  connect(320, 240);
  frames(2);
  const int64_t drawn = m_host->presentCount();
  m_host->pause();
  frames(2);
  EXPECT_EQ(m_host->presentCount(), drawn);
  m_host->resume();
  m_renderer->renderManager()->setNeedsRedraw();
  frames(1);
  EXPECT_GT(m_host->presentCount(), drawn);
}

TEST_F(RendererFrameTest, AddThenRemoveLeavesTheHolderEmpty) {
  makeViewer(320, 240);
  const ZSmartPtr<CYGLFrameBufferLayer> layer = connect(320, 240);
  frames(1);
  EXPECT_TRUE(m_renderer->layersReady());
  m_renderer->removeLayer(layer.get());
  m_renderer->addLayer(ZNumber::numberWithInt(1).get());
  frames(1);
  EXPECT_FALSE(m_renderer->layersReady());
  EXPECT_EQ(m_renderer->layerHolder()->layers()->count(), 0u);
}

TEST_F(RendererFrameTest, CleanMakesEveryConnectionCallHarmless) {
  makeViewer(320, 240);
  const ZSmartPtr<CYGLFrameBufferLayer> layer = connect(320, 240);
  frames(1);
  m_renderer->clean();
  MCYPRenderer* connectionSide = m_renderer.get();
  std::thread connection([&] {
    connectionSide->addLayer(layer.get());
    connectionSide->removeLayer(layer.get());
    connectionSide->setDesktopRect({0, 0, 10, 10});
    connectionSide->setLayersAlphaEffect(true);
    connectionSide->useDefaultScreenMode();
    EXPECT_FALSE(connectionSide->layersReady());
    EXPECT_FALSE(m_renderer->graphicsContext());
    const ZIntRect rect = connectionSide->desktopRect();
    EXPECT_EQ(rect.width, 0);
    EXPECT_EQ(rect.height, 0);
  });
  connection.join();
  const int64_t drawn = m_host->presentCount();
  frames(1);
  EXPECT_EQ(m_host->presentCount(), drawn) << "nothing is drawn after clean";
  EXPECT_FALSE(m_renderer->captureScreenshot(0, 0));
}

// A connection that fails before its viewer shows lets go of the renderer
// on its own thread: the engine still shuts down, on the main thread.
TEST_F(RendererFrameTest, RendererLetGoWithoutCleanStopsItsEngine) {
  ZSmartPtr<CYGLRenderer> renderer = renderer_test::rendererFromRegistry();
  const ZSmartPtr<ZGLRenderManager> manager(renderer->renderManager());
  std::thread connection([dropped = std::move(renderer)]() mutable { dropped.reset(); });
  connection.join();
  EXPECT_TRUE(ZMainLoop::main()->runUntil([&] { return manager->isStopped(); }, 5));
}

// --- Fit and conversions.

TEST_F(RendererFrameTest, DesktopFitsTheViewAndTheCentreMapsToTheDesktopCentre) {
  makeViewer(960, 540);
  connect(1920, 1080);
  frames(2);
  EXPECT_FLOAT_EQ(tree()->committedZoomScale(), 0.5f);
  EXPECT_FLOAT_EQ(tree()->minZoomScale(), 0.5f);
  EXPECT_FLOAT_EQ(tree()->maxZoomScale(), 2.0f);
  const ZIntPoint centre = m_renderer->viewToRemote({480, 270});
  EXPECT_EQ(centre.x, 960);
  EXPECT_EQ(centre.y, 540);
  // The UI's y runs down: its top left is the picture's top left.
  const ZIntPoint topLeft = m_renderer->convertPointToLogical({0, 0});
  EXPECT_EQ(topLeft.x, 0);
  EXPECT_EQ(topLeft.y, 0);
}

TEST_F(RendererFrameTest, FitLimitsFollowTheContentScale) {
  makeViewer(480, 270, 2.0);
  connect(960, 540);
  frames(2);
  EXPECT_FLOAT_EQ(tree()->committedZoomScale(), 0.5f);
  EXPECT_FLOAT_EQ(tree()->minZoomScale(), 0.5f);
  EXPECT_FLOAT_EQ(tree()->maxZoomScale(), 4.0f);
}

TEST_F(RendererFrameTest, ZoomAnchoredAtAFingerKeepsItsRemotePoint) {
  makeViewer(960, 540);
  connect(1920, 1080);
  frames(2);
  const ZPoint finger = {300, 200};
  const ZIntPoint before = m_renderer->viewToRemote(finger);
  tree()->setZoomAnchor(finger);
  m_renderer->renderManager()->setProperty(tree(), ZNumber::numberWithFloat(2.0f).get(),
                                           ZGLScrollRenderTree::kKeyZoomScale);
  frames(1);
  EXPECT_FLOAT_EQ(tree()->committedZoomScale(), 2.0f);
  const ZIntPoint after = m_renderer->viewToRemote(finger);
  EXPECT_NEAR(double(after.x), double(before.x), 1.0);
  EXPECT_NEAR(double(after.y), double(before.y), 1.0);
}

// Where the picture lies, worked out from how each mode shows it: its top
// left corner on the screen (y up) and its scale on each axis.
struct Placement {
  double left, top, scaleX, scaleY;
};

Placement placementOf(int32_t mode, const ZRect& f, const ZRect& c, const ZPoint& o, double z) {
  switch (mode) {
    case 2: return {f.x, f.y + f.height, f.width / c.width, f.height / c.height};
    case 3: return {f.x, f.y + f.height, z, z};
    default: return {f.x + f.width / 2 - o.x * z, f.y + f.height / 2 + (c.height - o.y) * z, z, z};
  }
}

TEST_F(RendererFrameTest, ViewToRemoteMatchesThePictureInEveryMode) {
  makeViewer(960, 540);
  connect(1920, 1080);
  frames(2);
  std::mt19937 random(33);
  std::uniform_real_distribution<double> zooms(0.25, 4.0);
  std::uniform_real_distribution<double> offsetsX(0, 1920);
  std::uniform_real_distribution<double> offsetsY(0, 1080);
  std::uniform_real_distribution<double> pointsX(0, 960);
  std::uniform_real_distribution<double> pointsY(0, 540);
  ZGLRenderManager* manager = m_renderer->renderManager();
  for (int round = 0; round < 200; ++round) {
    const int32_t mode = round % 4;
    const double z = mode == 2 ? 1.0 : zooms(random);
    const ZPoint o = {std::round(offsetsX(random)), std::round(offsetsY(random))};
    tree()->clearZoomAnchor();
    manager->setPropertyDirect(tree(), ZNumber::numberWithInt(mode).get(), CYGLScrollRenderer::kKeyScreenMode);
    manager->setPropertyDirect(tree(), ZGLZPointValue::create({-1, -1}).get(), ZGLScrollRenderTree::kKeyZoomAnchor);
    manager->setPropertyDirect(tree(), ZNumber::numberWithFloat(float(z)).get(), ZGLScrollRenderTree::kKeyZoomScale);
    manager->setPropertyDirect(tree(), ZGLZPointValue::create(o).get(), ZGLScrollRenderTree::kKeyContentOffset);
    const double zoom = tree()->committedZoomScale();
    const Placement at = placementOf(mode, {0, 0, 960, 540}, {0, 0, 1920, 1080}, o, zoom);
    for (int point = 0; point < 20; ++point) {
      const ZPoint p = {pointsX(random), pointsY(random)};
      const ZIntPoint remote = m_renderer->viewToRemote(p);
      EXPECT_EQ(remote.x, int64_t(std::trunc((p.x - at.left) / at.scaleX)))
          << "mode " << mode << " zoom " << zoom << " at " << p.x << ", " << p.y;
      EXPECT_EQ(remote.y, int64_t(std::trunc((at.top - p.y) / at.scaleY)))
          << "mode " << mode << " zoom " << zoom << " at " << p.x << ", " << p.y;
    }
    // Back and forth is the identity for integer remote points.
    for (const ZIntPoint r : {ZIntPoint{0, 0}, ZIntPoint{17, 1033}, ZIntPoint{1919, 1079}, ZIntPoint{960, 540}}) {
      const ZPoint view = m_renderer->remoteToView(r);
      const Placement check = at;
      const ZIntPoint back = m_renderer->viewToRemote({view.x + 0.25 * check.scaleX, view.y - 0.25 * check.scaleY});
      EXPECT_EQ(back.x, r.x) << "mode " << mode << " zoom " << zoom;
      EXPECT_EQ(back.y, r.y) << "mode " << mode << " zoom " << zoom;
    }
  }
}

// The picture pinned at the top left at its own size: a click lands on the
// remote pixel drawn under it, wherever the offset was.
TEST_F(RendererFrameTest, ModeThreeClicksLandOnThePixelDrawnThere) {
  makeViewer(320, 240);
  connect(640, 480);
  m_renderer->setScreenMode(3);
  frames(3);
  EXPECT_FLOAT_EQ(tree()->committedZoomScale(), 1.0f);
  const CAPresentedImage image = m_host->presented();
  for (const ZIntPoint p : {ZIntPoint{0, 0}, ZIntPoint{100, 50}, ZIntPoint{319, 239}}) {
    EXPECT_EQ(presentedWord(image, p.x, p.y), remoteWord(p.x, p.y));
    const ZIntPoint remote = m_renderer->viewToRemote({double(p.x) + 0.5, 240.0 - double(p.y) - 0.5});
    EXPECT_EQ(remote.x, p.x);
    EXPECT_EQ(remote.y, p.y);
  }
}

// Opaque green as the drawable stores it (BGRA).
constexpr uint32_t kGreen = 0xFF00FF00u;

TEST_F(RendererFrameTest, ModeTwoStretchesThePicture) {
  makeViewer(320, 240);
  connect(640, 240);
  m_renderer->setBackgroundColor(ZColor::create(0, 255, 0, 255).get());
  m_renderer->setScreenMode(2);
  frames(3);
  const CAPresentedImage image = m_host->presented();
  // The whole view shows the picture: no pixel of the background's colour
  // at the corners.
  for (const ZIntPoint corner : {ZIntPoint{0, 0}, ZIntPoint{319, 0}, ZIntPoint{0, 239}, ZIntPoint{319, 239}}) {
    EXPECT_NE(presentedWord(image, corner.x, corner.y), kGreen) << corner.x << ", " << corner.y;
  }
  const ZIntPoint right = m_renderer->viewToRemote({319.5, 0.5});
  EXPECT_EQ(right.x, 639);
  EXPECT_EQ(right.y, 239);
  const ZIntPoint middle = m_renderer->viewToRemote({160.5, 120.5});
  EXPECT_EQ(middle.x, 321);
  EXPECT_EQ(middle.y, 119);
}

TEST_F(RendererFrameTest, NewDesktopForcesAFitAndALayoutRefitsOnlyAtTheFitZoom) {
  makeViewer(320, 240);
  connect(640, 480);
  frames(2);
  EXPECT_FLOAT_EQ(tree()->committedZoomScale(), 0.5f);
  m_renderer->setZoomScale(1.0f, false, false);
  frames(1);
  m_host->layout();
  frames(2);
  EXPECT_FLOAT_EQ(tree()->committedZoomScale(), 1.0f) << "the user's zoom stays";
  m_renderer->setDesktopRect({0, 0, 640, 480});
  frames(2);
  EXPECT_FLOAT_EQ(tree()->committedZoomScale(), 0.5f) << "a new desktop fits again";
  m_renderer->layout({0, 0, 160, 120}, 1, 1, 1);
  frames(2);
  EXPECT_FLOAT_EQ(tree()->committedZoomScale(), 0.25f) << "at the fit zoom a new view re-fits";
}

TEST_F(RendererFrameTest, ModeThreeShowsTheDesktopAtItsOwnSizeAndTheSameModeAgainDoesNothing) {
  makeViewer(320, 240);
  connect(640, 480);
  frames(2);
  m_renderer->useDefaultScreenMode();
  frames(2);
  EXPECT_EQ(tree()->committedScreenMode(), 3);
  EXPECT_FLOAT_EQ(tree()->committedZoomScale(), 1.0f);
  EXPECT_FALSE(m_renderer->layerHolder()->shadowsVisible());
  m_renderer->setZoomScale(1.5f, false, false);
  frames(1);
  m_renderer->setScreenMode(3);
  frames(2);
  EXPECT_FLOAT_EQ(tree()->committedZoomScale(), 1.5f) << "no new fit for the mode it already has";
}

// Outside free mode the view is fixed: pinches are ignored and, without
// immediate drag, one-finger pans do not reach the scroll renderer.
TEST_F(RendererFrameTest, FixedModesIgnorePinchesAndOneFingerPans) {
  makeViewer(320, 240);
  connect(640, 480);
  m_renderer->setObserveMode(false);
  m_renderer->setScreenMode(1);
  frames(2);
  const ZPoint offset = tree()->committedContentOffset();
  m_renderer->pinchZoomBegan({160, 120});
  m_renderer->pinchZoomChanged({160, 120}, 2.0f, 0);
  m_renderer->pinchZoomEnded({160, 120});
  m_renderer->pinchPanBegan({160, 120});
  m_renderer->pinchPanChanged({160, 120}, {40, 0}, {0, 0});
  m_renderer->pinchPanEnded({160, 120});
  m_renderer->handleEvent(ZGLPanEvent::create(0, 1, 160, 120, 0, 0, 0, 0).get());
  m_renderer->handleEvent(ZGLPanEvent::create(1, 1, 160, 120, 40, 0, 0, 0).get());
  m_renderer->handleEvent(ZGLPanEvent::create(2, 1, 160, 120, 40, 0, 0, 0).get());
  frames(2);
  EXPECT_FLOAT_EQ(tree()->committedZoomScale(), 0.5f);
  EXPECT_EQ(tree()->committedContentOffset().x, offset.x);
  EXPECT_EQ(tree()->committedContentOffset().y, offset.y);
}

TEST_F(RendererFrameTest, ShowDockReportsEdgesAndNothingWhileObserving) {
  makeViewer(320, 240);
  connect(320, 240);
  m_renderer->showDock(1);
  m_renderer->setObserveMode(false);
  for (const int32_t edge : {1, 2, 3, 4, 5, 0}) m_renderer->showDock(edge);
  EXPECT_EQ(m_log->m_lines,
            (std::vector<std::string>{"showDock 1", "showDock 2", "showDock 3", "showDock 0"}));
}

TEST_F(RendererFrameTest, CursorPositionPlacesTheCursorInContentCoordinates) {
  makeViewer(320, 240);
  connect(320, 240);
  const ZSmartPtr<ZBitmap> image = scene_test::solidBitmap(4, 4, 0xFFFFFFFFu);
  m_renderer->setCursorImage(image.get(), 0, 0);
  m_renderer->setCursorPosition(30, 40, false);
  frames(2);
  EXPECT_EQ(m_renderer->cursorPosition().x, 30);
  EXPECT_EQ(m_renderer->cursorPosition().y, 40);
  EXPECT_EQ(m_renderer->cursor()->anchor().x, 30);
  EXPECT_EQ(m_renderer->cursor()->anchor().y, 240 - 40);
}

#ifndef NDEBUG
TEST_F(RendererFrameTest, MainThreadOperationsAssertOnOtherThreads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  makeViewer(64, 48);
  CYGLRenderer* renderer = m_renderer.get();
  EXPECT_DEATH(std::thread([renderer] { renderer->drawFrame(); }).join(), "off the main thread");
  EXPECT_DEATH(std::thread([renderer] { renderer->leftClick({1, 1}); }).join(), "off the main thread");
}
#endif

// --- Screenshots.

TEST_F(RendererFrameTest, ScreenshotPixelsAreTheFrameBuffer) {
  makeViewer(320, 240, 2.0);
  connect(200, 100);
  frames(2);
  m_renderer->setZoomScale(2.0f, false, false);
  frames(1);
  const ZSmartPtr<ZBitmap> shot = m_renderer->captureScreenshot(0, 0);
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->size().width, 200) << "one pixel per remote pixel";
  ASSERT_EQ(shot->size().height, 100);
  for (int64_t y = 0; y < 100; ++y) {
    const uint8_t* row = shot->rowPointer(y);
    for (int64_t x = 0; x < 200; ++x) {
      const uint32_t bgra = remoteWord(x, y);
      const uint8_t* rgba = row + x * 4;
      ASSERT_EQ(rgba[0], (bgra >> 16) & 0xFF) << x << ", " << y;
      ASSERT_EQ(rgba[1], (bgra >> 8) & 0xFF) << x << ", " << y;
      ASSERT_EQ(rgba[2], bgra & 0xFF) << x << ", " << y;
      ASSERT_EQ(rgba[3], 255) << x << ", " << y;
    }
  }
}

TEST_F(RendererFrameTest, ScreenshotSizes) {
  makeViewer(320, 240);
  EXPECT_FALSE(m_renderer->captureScreenshot(0, 0)) << "no desktop";
  connect(1000, 1000);
  frames(2);
  const ZSmartPtr<ZBitmap> asked = m_renderer->captureScreenshot(100, 50);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->size().width, 50);
  EXPECT_EQ(asked->size().height, 50);
  const ZSmartPtr<ZBitmap> automatic = m_renderer->captureScreenshot(0, 0);
  ASSERT_TRUE(automatic);
  // The fit scale 0.24 in single precision is a little below 0.24.
  EXPECT_EQ(automatic->size().width, 239) << "at the on-screen scale";
}

// --- Hover over the overlays.

TEST_F(RendererFrameTest, HoverOntoTheInfoPanelAndBack) {
  makeViewer(320, 240);
  connect(320, 240);
  m_renderer->setObserveMode(false);
  const ZSmartPtr<ZBitmap> background = scene_test::solidBitmap(60, 40, scene_test::rgbaWord(0, 0, 0, 255));
  m_renderer->setInfoPanelImages(background.get(), nullptr, nullptr, nullptr);
  m_renderer->updateConnectionInfo(nullptr, ZString::createWithUTF8String("Desk").get(), nullptr, nullptr);
  m_clock->advance(1);
  frames(3);
  m_clock->advance(1);
  frames(2);
  const ZRect panel = m_renderer->connectionInfoPanel()->currentFrame();
  EXPECT_EQ(panel.x, 320 - 60 - 10);
  EXPECT_EQ(panel.y, 10);
  m_renderer->handleEvent(ZGLMouseEvent::createMove(100, 150).get());
  m_renderer->handleEvent(ZGLMouseEvent::createMove(panel.x + 5, panel.y + 5).get());
  m_renderer->handleEvent(ZGLMouseEvent::createMove(100, 150).get());
  std::vector<std::string> hover;
  for (const std::string& line : m_log->m_lines) {
    if (line.rfind("pointerOverControls", 0) == 0) hover.push_back(line);
  }
  EXPECT_EQ(hover, (std::vector<std::string>{"pointerOverControls 1", "pointerOverControls 0"}));
}

}  // namespace
