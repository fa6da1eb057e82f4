// The main road against a real Xvnc (security None): the session logs in
// through the server connection, the viewer comes on screen as the flow puts
// it up, becomes the current viewer, its Metal view presents the session's
// frames, and its thumbnail is the session's picture; at 1:1 the drawable is
// the server's own image, and a pinch zooms within the renderer's limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app-settings/CYAppSettings.h"
#include "app/settings/RFBSettings.h"
#include "app/shell/CYServerConnection.h"
#include "app/viewer-scene/CYGLRenderer.h"
#include "app/viewer-scene/CYGLScrollRenderer.h"
#include "app/viewer/CYViewer.h"
#include "foundation/ZArray.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZImageDecoder.h"
#include "platform/QuartzCore/CAMetalLayer.h"
#include "platform/QuartzCore/CAPresentationSink.h"
#include "tests/support/RFBRecordingProxy.h"
#include "tests/support/UIDriver.h"
#include "tests/support/ViewerFlow.h"
#include "tests/support/XHelper.h"
#include "tests/support/XvncPeer.h"

namespace viewer_test {
namespace {

std::string describe(const ZRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

using FlowDelegate = ViewerFlowDelegate;

class ViewerXvncTest : public testing::Test {
 protected:
  void SetUp() override {
    if (XvncPeer::program().empty()) GTEST_SKIP() << "Xvnc is not installed";
    CYAppSettings::appSettings()->setIsAutoreconnect(false);
    CYAppSettings::appSettings()->setIsLockScreenByDefault(false);
    // Touch mode: the view stays where the zoom puts it, not on a pointer.
    CYAppSettings::appSettings()->setIsTouchpadMode(false);
    ASSERT_TRUE(m_peer.start(options())) << m_peer.output();
    ASSERT_TRUE(m_proxy.start(uint16_t(m_peer.port())));
    ASSERT_EQ(xhelper_test::run(m_peer.displayName(), {"pattern", "7"}).status, 0);
    m_delegate = zNew<FlowDelegate>();
    m_delegate->onScreen = [this](CYViewer* viewer) { m_driver.show(viewer); };
  }
  void TearDown() override {
    if (m_server) m_server->drop();
    m_server = nullptr;
    m_proxy.stop();
    if (m_delegate && m_delegate->viewer) m_delegate->viewer->stop(nullptr);
    m_driver.window()->setRootViewController(nullptr);
    m_driver.pump();
  }

  virtual XvncOptions options() const {
    XvncOptions options;
    options.width = 800;
    options.height = 600;
    return options;
  }
  // Connects to the peer and waits for the running session's first frame
  // at the view's size.
  // Lossless: 32 bits a pixel and ZRLE only, never Tight's JPEG.
  void connect(bool lossless = false) {
    // Through the recording proxy.
    ZSmartPtr<RFBServerSettings> record = loopbackVNCRecord(m_proxy.port());
    if (lossless) {
      const auto pair = [](const char* name, bool enabled) {
        return ZArray::createWithObjects(zString(name).get(), ZNumber::numberWithBool(enabled).get());
      };
      auto* vnc = zCastBorrowed<RFBSettings>(record.get());
      ASSERT_TRUE(vnc);
      vnc->setPreferredEncodings(ZArray::createWithObjects(pair("ZRLE", true), pair("Tight", false)).get());
      vnc->setPreferredBpp(ZNumber::numberWithInt(32).get());
    }
    m_server = startViewerSession(m_driver, m_delegate.get(), record.get());
    ASSERT_EQ(m_delegate->last, CYServerConnection::kStateRunning);
    ASSERT_TRUE(m_driver.runUntil([&] { return presented().width == 1024 && presented().height == 768; }, 10, 20));
  }
  CYViewer* viewer() const { return m_delegate->viewer.get(); }
  CYGLRenderer* renderer() const { return viewer()->rendererView()->renderer().get(); }
  CAPresentedImage presented() const {
    CAMetalLayer* layer = viewer()->rendererView()->metalView()->layer();
    return zCastBorrowed<CAHeadlessPresentationSink>(layer->presentationSink())->presentedImage();
  }
  UIDriver m_driver;
  XvncPeer m_peer;
  rfbproxy_test::RecordingProxy m_proxy;
  ZSmartPtr<FlowDelegate> m_delegate;
  ZSmartPtr<CYServerConnection> m_server;
};

TEST_F(ViewerXvncTest, TheViewerComesOnScreenAndPresentsTheSession) {
  // Up to the first frame at the view's size.
  connect();
  ASSERT_EQ(m_driver.window()->rootViewController(), viewer());
  EXPECT_EQ(CYViewer::currentViewer().get(), viewer());

  // The session's frames reach the Metal view's drawable.
  CAMetalLayer* layer = viewer()->rendererView()->metalView()->layer();
  auto* sink = zCastBorrowed<CAHeadlessPresentationSink>(layer->presentationSink());
  EXPECT_GT(sink->presentCount(), 0);
  EXPECT_EQ(renderer()->desktopRect().width, 800);
  // The proxy between them heard the client ask for updates.
  EXPECT_FALSE(m_proxy.messagesOfType(3).empty());
  // The thumbnail the flow stores on stop is the session's picture.
  const ZSmartPtr<ZData> png = viewer()->generateThumbnail({500, 500});
  ASSERT_TRUE(png);
  const ZSmartPtr<ZBitmapGeneric> decoded = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  ASSERT_EQ(ZImageDecoder::decode(png.get(), decoded.get()), 0);
  EXPECT_EQ(decoded->size(), (ZIntSize{500, 375}));
}

// A desktop larger than the view: an 800 × 600 one fits the 1024 × 768 view
// already, and the fit scale is then the smallest zoom, so 1:1 would stay at
// the fit.
class ViewerXvncLargeTest : public ViewerXvncTest {
 protected:
  XvncOptions options() const override {
    XvncOptions large;
    large.width = 1600;
    large.height = 1200;
    return large;
  }

  // Waits for the zoom to come to rest at the scale.
  ::testing::AssertionResult settlesAt(double scale) {
    CYGLScrollRenderer* scroll = renderer()->scrollRenderer();
    if (m_driver.runUntil([&] { return scroll->committedZoomScale() == float(scale) && scroll->settled(); }, 10, 20)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "zoom " << scroll->committedZoomScale() << ", not " << scale;
  }

  // The drawable's pixel at every view point over the visible rectangle is
  // the X server's own pixel of the desktop point under it.
  ::testing::AssertionResult presentsTheServersPixels(const ZRect& visible) {
    const std::vector<uint8_t> x = xhelper_test::snap(m_peer.displayName());
    const CAPresentedImage image = presented();
    if (x.size() != size_t(1600 * 1200 * 4)) return ::testing::AssertionFailure() << "no X image";
    CYViewerRendererMetalView* view = viewer()->rendererView();
    int64_t compared = 0;
    for (int64_t py = 0; py < image.height; ++py) {
      for (int64_t px = 0; px < image.width; ++px) {
        const ZIntPoint d = view->convertPointToLogical({double(px) + 0.5, double(py) + 0.5});
        if (d.x < visible.x || d.y < visible.y || d.x >= visible.x + visible.width ||
            d.y >= visible.y + visible.height) {
          continue;
        }
        const uint8_t* got = &image.bytes[size_t(py * image.width + px) * 4];
        const uint8_t* want = &x[size_t(d.y * 1600 + d.x) * 4];
        if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) {
          return ::testing::AssertionFailure()
                 << "view pixel " << px << "," << py << " desktop " << d.x << "," << d.y << ": " << int(got[2]) << ","
                 << int(got[1]) << "," << int(got[0]) << " against " << int(want[2]) << "," << int(want[1]) << ","
                 << int(want[0]);
        }
        ++compared;
      }
    }
    if (compared != int64_t(visible.width * visible.height)) {
      return ::testing::AssertionFailure() << compared << " pixels compared";
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(ViewerXvncLargeTest, AtOneToOneTheDrawableIsTheServersImageAndAPinchZoomsWithinTheLimits) {
  connect(true);
  // The client asked for what the comparison needs.
  using rfbproxy_test::ClientMessage;
  const std::vector<ClientMessage> formats = m_proxy.messagesOfType(0);
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats.back().fields[0], 32) << "bits per pixel";
  const std::vector<ClientMessage> encodings = m_proxy.messagesOfType(2);
  ASSERT_FALSE(encodings.empty());
  const std::vector<int64_t>& asked = encodings.back().fields;
  EXPECT_NE(std::find(asked.begin(), asked.end(), 16), asked.end()) << "ZRLE";
  EXPECT_EQ(std::find(asked.begin(), asked.end(), 7), asked.end()) << "no Tight";
  CYViewerRendererMetalView* view = viewer()->rendererView();
  view->setZoom1to1();
  ASSERT_TRUE(m_driver.runUntil(
      [&] { return renderer()->scrollRenderer()->committedZoomScale() == 1.0f && view->visibleRect().width == 1024; },
      10, 20))
      << "zoom " << renderer()->zoomScale() << ", smallest " << renderer()->minZoomScale();
  // Centred on the desktop, the whole view wide and high.
  EXPECT_EQ(describe(view->visibleRect()), describe({288, 216, 1024, 768}));
  // The last frame drawn, once the zoom has settled, is the 1:1 picture.
  ASSERT_TRUE(m_driver.runUntil([&] { return renderer()->scrollRenderer()->settled(); }, 10, 20));
  m_driver.pump();
  EXPECT_TRUE(presentsTheServersPixels(view->visibleRect()));

  // Spreading the fingers fourfold stops at the largest zoom, twice the
  // content scale, and the view then shows a quarter of the pixels.
  m_driver.pinch({512, 384}, 4);
  ASSERT_TRUE(settlesAt(renderer()->maxZoomScale()));
  EXPECT_EQ(renderer()->maxZoomScale(), 2.0);
  const ZRect zoomed = view->visibleRect();
  EXPECT_EQ(zoomed.width, 512);
  EXPECT_EQ(zoomed.height, 384);
  // Pinching them together stops at the fit, where the whole desktop shows.
  m_driver.pinch({512, 384}, 0.1, 10, 400);
  ASSERT_TRUE(settlesAt(renderer()->minZoomScale()));
  EXPECT_FLOAT_EQ(float(renderer()->minZoomScale()), 0.64f);
  EXPECT_EQ(describe(view->visibleRect()), describe({0, 0, 1600, 1200}));
}

}  // namespace
}  // namespace viewer_test
