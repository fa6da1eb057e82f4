// The main road against a real Xvnc (security None): the session logs in
// through the server connection, the viewer comes on screen as the flow puts
// it up, becomes the current viewer, its Metal view presents the session's
// frames, and its thumbnail is the session's picture.

#include <gtest/gtest.h>

#include "app/app-settings/CYAppSettings.h"
#include "app/settings/RFBSettings.h"
#include "app/shell/CYServerConnection.h"
#include "app/viewer-scene/CYGLRenderer.h"
#include "app/viewer/CYViewer.h"
#include "foundation/ZStringUTF8.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZImageDecoder.h"
#include "platform/QuartzCore/CAMetalLayer.h"
#include "platform/QuartzCore/CAPresentationSink.h"
#include "tests/support/UIDriver.h"
#include "tests/support/ViewerFlow.h"
#include "tests/support/XHelper.h"
#include "tests/support/XvncPeer.h"

namespace viewer_test {
namespace {

using FlowDelegate = ViewerFlowDelegate;

class ViewerXvncTest : public testing::Test {
 protected:
  void SetUp() override {
    if (XvncPeer::program().empty()) GTEST_SKIP() << "Xvnc is not installed";
    CYAppSettings::appSettings()->setIsAutoreconnect(false);
    CYAppSettings::appSettings()->setIsLockScreenByDefault(false);
    XvncOptions options;
    options.width = 800;
    options.height = 600;
    ASSERT_TRUE(m_peer.start(options)) << m_peer.output();
    ASSERT_EQ(xhelper_test::run(m_peer.displayName(), {"pattern", "7"}).status, 0);
    m_delegate = zNew<FlowDelegate>();
    m_delegate->onScreen = [this](CYViewer* viewer) { m_driver.show(viewer); };
  }
  void TearDown() override {
    if (m_server) m_server->drop();
    m_server = nullptr;
    if (m_delegate && m_delegate->viewer) m_delegate->viewer->stop(nullptr);
    m_driver.window()->setRootViewController(nullptr);
    m_driver.pump();
  }

  CYViewer* viewer() const { return m_delegate->viewer.get(); }
  CYGLRenderer* renderer() const { return viewer()->rendererView()->renderer().get(); }
  CAPresentedImage presented() const {
    CAMetalLayer* layer = viewer()->rendererView()->metalView()->layer();
    return zCastBorrowed<CAHeadlessPresentationSink>(layer->presentationSink())->presentedImage();
  }
  UIDriver m_driver;
  XvncPeer m_peer;
  ZSmartPtr<FlowDelegate> m_delegate;
  ZSmartPtr<CYServerConnection> m_server;
};

TEST_F(ViewerXvncTest, TheViewerComesOnScreenAndPresentsTheSession) {
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithType(
      zString(RFBServerSettings::kConnectionTypeVNC).get(), zString("xvnc").get(), zString("127.0.0.1").get(), nullptr);
  record->setPort(static_cast<int32_t>(m_peer.port()));
  m_server = CYServerConnection::create(record.get(), 0, nullptr);
  m_server->setDelegate(m_delegate.get());
  m_server->establish();
  ASSERT_TRUE(m_driver.runUntil([&] { return m_delegate->last == CYServerConnection::kStateRunning; }, 30, 30))
      << "state " << m_delegate->last;
  ASSERT_EQ(m_driver.window()->rootViewController(), viewer());
  EXPECT_EQ(CYViewer::currentViewer().get(), viewer());

  // The session's frames reach the Metal view's drawable.
  CAMetalLayer* layer = viewer()->rendererView()->metalView()->layer();
  auto* sink = zCastBorrowed<CAHeadlessPresentationSink>(layer->presentationSink());
  EXPECT_TRUE(m_driver.runUntil(
      [&] {
        const CAPresentedImage image = presented();
        return sink->presentCount() > 0 && renderer()->desktopRect().width == 800 && image.width == 1024 &&
               image.height == 768;
      },
      10, 20))
      << presented().width << "x" << presented().height << " presented";
  // The thumbnail the flow stores on stop is the session's picture.
  const ZSmartPtr<ZData> png = viewer()->generateThumbnail({500, 500});
  ASSERT_TRUE(png);
  const ZSmartPtr<ZBitmapGeneric> decoded = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  ASSERT_EQ(ZImageDecoder::decode(png.get(), decoded.get()), 0);
  EXPECT_EQ(decoded->size(), (ZIntSize{500, 375}));
}

}  // namespace
}  // namespace viewer_test
