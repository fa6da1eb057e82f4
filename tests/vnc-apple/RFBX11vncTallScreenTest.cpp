// A real x11vnc with a client-side cache keeps its cache below the screen in
// a frame buffer many screens tall; the session shows only the screen.

#include <gtest/gtest.h>

#include "tests/support/X11vncPeer.h"
#include "tests/vnc/RFBConnectionTestSupport.h"

namespace {

TEST(X11vncTallScreen, OnlyTheScreenAtTheTopOfTheCacheIsShown) {
  if (!X11vncPeer::available()) GTEST_SKIP() << "x11vnc or Xvfb is not installed";
  X11vncPeer peer;
  X11vncOptions options;
  options.arguments = {"-ncache", "10"};
  ASSERT_TRUE(peer.start(options)) << peer.output();
  vnc_test::Session session(peer.port(), vnc_test::vncSettings("x11vnc").get());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("didValidateFramebuffer"))
      << ::testing::PrintToString(session.recorder->events());
  const ZIntSize frameBuffer = session.connection->frameBuffer()->bitmapSize();
  EXPECT_EQ(frameBuffer.width, 1024);
  // The screen and the cache below it, whole screens tall (Debian's x11vnc
  // keeps two more than asked for).
  EXPECT_GE(frameBuffer.height, 768 * 11);
  EXPECT_EQ(frameBuffer.height % 768, 0);
  const ZIntRect shown = session.renderer->desktopRect();
  EXPECT_EQ(shown.width, 1024);
  EXPECT_EQ(shown.height, 768);
}

// Recorded as another server, the same frame buffer is shown whole.
TEST(X11vncTallScreen, AnotherServerTypeShowsTheWholeFrameBuffer) {
  if (!X11vncPeer::available()) GTEST_SKIP() << "x11vnc or Xvfb is not installed";
  X11vncPeer peer;
  X11vncOptions options;
  options.arguments = {"-ncache", "10"};
  ASSERT_TRUE(peer.start(options)) << peer.output();
  vnc_test::Session session(peer.port(), vnc_test::vncSettings().get());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("didValidateFramebuffer"))
      << ::testing::PrintToString(session.recorder->events());
  EXPECT_EQ(session.renderer->desktopRect().height, session.connection->frameBuffer()->bitmapSize().height);
  EXPECT_GE(session.renderer->desktopRect().height, 768 * 11);
}

}  // namespace
