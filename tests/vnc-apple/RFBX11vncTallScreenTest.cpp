// A real x11vnc with a client-side cache keeps its cache below the screen in
// a frame buffer many screens tall; the session shows only the screen.

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/X11vncPeer.h"
#include "tests/vnc/RFBConnectionTestSupport.h"

namespace {

class X11vncTallScreen : public ::testing::Test {
 protected:
  // x11vnc with a cache of ten screens, and a session to it recorded with
  // the server type, run to its first complete picture.
  void open(const char* serverType) {
    if (!X11vncPeer::available()) GTEST_SKIP() << "x11vnc or Xvfb is not installed";
    X11vncOptions options;
    options.arguments = {"-ncache", "10"};
    ASSERT_TRUE(m_peer.start(options)) << m_peer.output();
    m_session = std::make_unique<vnc_test::Session>(m_peer.port(), vnc_test::vncSettings(serverType).get());
    m_session->start();
    ASSERT_TRUE(m_session->recorder->waitFor("didValidateFramebuffer"))
        << ::testing::PrintToString(m_session->recorder->events());
  }
  void TearDown() override { m_session.reset(); }
  ZIntSize frameBuffer() { return m_session->connection->frameBuffer()->bitmapSize(); }
  ZIntRect shown() { return m_session->renderer->desktopRect(); }

  X11vncPeer m_peer;
  std::unique_ptr<vnc_test::Session> m_session;
};

TEST_F(X11vncTallScreen, OnlyTheScreenAtTheTopOfTheCacheIsShown) {
  open("x11vnc");
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_EQ(frameBuffer().width, 1024);
  // The screen and the cache below it, whole screens tall (Debian's x11vnc
  // keeps two more than asked for).
  EXPECT_GE(frameBuffer().height, 768 * 11);
  EXPECT_EQ(frameBuffer().height % 768, 0);
  EXPECT_EQ(shown().width, 1024);
  EXPECT_EQ(shown().height, 768);
}

// Recorded as another server, the same frame buffer is shown whole.
TEST_F(X11vncTallScreen, AnotherServerTypeShowsTheWholeFrameBuffer) {
  open(nullptr);
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_EQ(shown().height, frameBuffer().height);
  EXPECT_GE(shown().height, 768 * 11);
}

}  // namespace
