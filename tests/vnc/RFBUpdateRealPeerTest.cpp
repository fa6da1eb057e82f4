// The update loop against real servers: Xvnc and x11vnc paint xhelper's test
// pattern with one forced encoding, and every pixel of the frame buffer is
// what the X server's own XGetImage reads; the forced encoding painted it
// (a fallback to Raw cannot pass). Copies arrive as CopyRect, and a resize,
// the bell and pointer moves reach the delegate.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/rfbrec/PeerRecordings.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/XHelper.h"
#include "tests/vnc/PeerDecodeSession.h"
#include "tests/vnc/RFBServerMessageSupport.h"
#include "tests/xhelper/XHelperPictures.h"

namespace {

using vnc_test::RecordingDelegate;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// A session of the engine with a delegate that records what it hears.
class PeerSession : public vnc_test::PeerDecodeSession {
 public:
  PeerSession() : delegate(new RecordingDelegate(session.layer(), session.renderer())) {}

  int32_t open(int64_t port, const std::vector<int32_t>& encodings, int32_t bitsPerPixel = 32) {
    return PeerDecodeSession::open(port, encodings, bitsPerPixel, delegate.get());
  }
  int count(const std::string& event) {
    return static_cast<int>(std::count(delegate->events.begin(), delegate->events.end(), event));
  }

  ZSmartPtr<RecordingDelegate> delegate;
};

// A 1024×768 server of the kind showing the test pattern.
class PatternServer : public ::testing::Test {
 protected:
  void startShowingThePattern(rfbrec::RecordingPeer::Kind kind) {
    if (kind == rfbrec::RecordingPeer::Kind::kX11vnc && !X11vncPeer::available())
      GTEST_SKIP() << "x11vnc or Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(m_server.start(kind, kWidth, kHeight, &error)) << error;
    ASSERT_TRUE(rfbrec::preparePatternScreen(m_server.displayName(), 1, &error)) << error;
  }
  rfbrec::RecordingPeer m_server;
};

class XvncUpdate : public PatternServer {
 protected:
  void SetUp() override { startShowingThePattern(rfbrec::RecordingPeer::Kind::kXvnc); }
};

class XvncForcedEncoding : public XvncUpdate, public ::testing::WithParamInterface<int32_t> {};

TEST_P(XvncForcedEncoding, FirstFullFrameIsTheScreenPaintedByTheEncoding) {
  PeerSession peer;
  ASSERT_EQ(peer.open(m_server.port(), {GetParam()}), 0) << peer.session.error();
  ASSERT_TRUE(peer.readFullFrame());
  const std::vector<uint32_t> expected = xhelper_test::snapWords(m_server.displayName());
  const std::vector<uint32_t> shown = peer.frame();
  ASSERT_EQ(shown.size(), expected.size());
  size_t differing = 0;
  for (size_t i = 0; i < expected.size(); ++i) differing += shown[i] != expected[i];
  EXPECT_EQ(differing, 0u);
  EXPECT_GE(peer.session.client()->paintCounts(GetParam()).pixels * 10, uint64_t{kWidth} * kHeight * 9);
}

INSTANTIATE_TEST_SUITE_P(Encodings, XvncForcedEncoding, ::testing::Values(0, 2, 5));

TEST_F(XvncUpdate, ScrollArrivesAsCopyRectAndKeepsTheScreen) {
  PeerSession peer;
  ASSERT_EQ(peer.open(m_server.port(), {1, 5}), 0) << peer.session.error();
  ASSERT_TRUE(peer.readFullFrame());
  EXPECT_EQ(peer.session.client()->paintCounts(1).rectangles, 0u);
  ASSERT_EQ(peer.session.client()->requestUpdate(true, {}), 0);
  ASSERT_EQ(xhelper_test::run(m_server.displayName(), {"copyarea", "37"}).status, 0);
  const std::vector<uint32_t> expected = xhelper_test::snapWords(m_server.displayName());
  EXPECT_TRUE(peer.readUntil([&] { return peer.frame() == expected; }, 20));
  EXPECT_GT(peer.session.client()->paintCounts(1).rectangles, 0u);
}

TEST_F(XvncUpdate, ResizeReachesTheDelegateAndTheFrameBuffer) {
  const std::string xrandr = findProgram("xrandr");
  if (xrandr.empty()) GTEST_SKIP() << "xrandr (x11-xserver-utils) is not installed";
  PeerSession peer;
  ASSERT_EQ(peer.open(m_server.port(), {5, -223}), 0) << peer.session.error();
  ASSERT_TRUE(peer.readFullFrame());
  ASSERT_EQ(peer.session.client()->requestUpdate(true, {}), 0);
  PeerProcess resize;
  ASSERT_TRUE(resize.start({xrandr, "-display", m_server.displayName(), "-s", "800x600"},
                           ::testing::TempDir() + "xrandr.log"));
  EXPECT_TRUE(peer.readUntil([&] { return peer.count("size 800x600 800x600") > 0; }, 20));
  EXPECT_EQ(peer.count("size 800x600 800x600"), 1);
  EXPECT_EQ(peer.session.frameBuffer()->bitmapSize(), (ZIntSize{800, 600}));
}

// Xvnc rings once for each of its keyboard devices: a second client of the
// same server counts the Bell messages, and the delegate hears each once.
TEST_F(XvncUpdate, EachBellMessageRingsOnce) {
  PeerSession peer;
  ASSERT_EQ(peer.open(m_server.port(), {5}), 0) << peer.session.error();
  ASSERT_TRUE(peer.readFullFrame());
  rfbrec::RawClient witness;
  ASSERT_TRUE(witness.connect(m_server.port())) << witness.error();
  ASSERT_TRUE(witness.setEncodings({5}));
  ASSERT_EQ(xhelper_test::run(m_server.displayName(), {"bell"}).status, 0);
  int bells = 0;
  rfbrec::Bytes message;
  while (witness.readMessage(&message, 2)) bells += message[0] == 2;
  ASSERT_GE(bells, 1);
  // Then a change to the screen, so that the update after the bells ends the
  // reading.
  const uint64_t before = peer.session.client()->paintCounts(5).rectangles;
  ASSERT_EQ(peer.session.client()->requestUpdate(true, {}), 0);
  ASSERT_EQ(xhelper_test::run(m_server.displayName(), {"copyarea", "16"}).status, 0);
  EXPECT_TRUE(peer.readUntil([&] { return peer.session.client()->paintCounts(5).rectangles > before; }, 20));
  EXPECT_EQ(peer.count("bell"), bells);
}

// Xvnc never sends -232 (it tells cursor positions another way); x11vnc
// does, in the update after the pointer moved on its display, but only to a
// client that also takes cursor shapes (-239).
TEST_F(PatternServer, X11vncPointerMovedOnTheServerReachesTheDelegate) {
  if (!RFBClient::canReceiveEncoding(-239)) GTEST_SKIP() << "the engine takes no cursor shapes yet";
  startShowingThePattern(rfbrec::RecordingPeer::Kind::kX11vnc);
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_EQ(xhelper_test::run(m_server.displayName(), {"warp", "100", "200"}).status, 0);
  PeerSession peer;
  ASSERT_EQ(peer.open(m_server.port(), {5, -232, -239}), 0) << peer.session.error();
  EXPECT_TRUE(peer.readUntil([&] { return peer.count("pointer 100,200") > 0; }, 20));
}

struct X11vncCase {
  int32_t encoding;
  int32_t bitsPerPixel;
  rfbrec::RecordingPeer::Kind server = rfbrec::RecordingPeer::Kind::kX11vnc;
  // Bit n: the decoder's path n painted something.
  uint32_t pathsRun = 0;
};

std::string x11vncCaseName(const ::testing::TestParamInfo<X11vncCase>& info) {
  const char* name = "Hextile";
  switch (info.param.encoding) {
    case 2: name = "RRE"; break;
    case 4: name = "CoRRE"; break;
    case 6: name = "Zlib"; break;
    case 8: name = "ZlibHex"; break;
    case 16: name = "ZRLE"; break;
    default: break;
  }
  const char* server = info.param.server == rfbrec::RecordingPeer::Kind::kXvnc ? "Xvnc" : "";
  return server + std::string(name) + std::to_string(info.param.bitsPerPixel);
}

class X11vncForcedEncoding : public PatternServer, public ::testing::WithParamInterface<X11vncCase> {};

TEST_P(X11vncForcedEncoding, FirstFullFrameIsTheScreen) {
  startShowingThePattern(GetParam().server);
  if (IsSkipped() || HasFatalFailure()) return;
  // x11vnc finds the new picture by polling the screen.
  if (GetParam().server == rfbrec::RecordingPeer::Kind::kX11vnc)
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  PeerSession peer;
  ASSERT_EQ(peer.open(m_server.port(), {GetParam().encoding}, GetParam().bitsPerPixel), 0) << peer.session.error();
  ASSERT_TRUE(peer.readFullFrame());
  const std::vector<uint32_t> expected = xhelper_test::snapWords(m_server.displayName());
  const std::vector<uint32_t> shown = peer.frame();
  ASSERT_EQ(shown.size(), expected.size());
  // At 32 bits every pixel; narrower, the colours that survive the server's
  // narrowing and the engine's widening exactly.
  size_t compared = 0, differing = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (GetParam().bitsPerPixel != 32 && !xhelper::isRoundTripExact(expected[i])) continue;
    ++compared;
    differing += shown[i] != expected[i];
  }
  EXPECT_GT(compared, expected.size() / 2);
  EXPECT_EQ(differing, 0u);
  EXPECT_GE(peer.session.client()->paintCounts(GetParam().encoding).pixels * 10, uint64_t{kWidth} * kHeight * 9);
  // The decoder paths the server's choice of subencodings must have run.
  const RFBClient::PaintCounts counts = peer.session.client()->paintCounts(GetParam().encoding);
  for (int path = 0; path < RFBClient::kDecoderPaths; ++path) {
    if (GetParam().pathsRun & (1u << path)) {
      EXPECT_GT(counts.pathPixels[path], 0u) << "path " << path;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EncodingsAndDepths, X11vncForcedEncoding,
                         ::testing::Values(X11vncCase{4, 32}, X11vncCase{4, 16}, X11vncCase{4, 8}, X11vncCase{2, 32},
                                           X11vncCase{2, 16}, X11vncCase{2, 8}, X11vncCase{5, 32},
                                           X11vncCase{5, 16}, X11vncCase{5, 8}, X11vncCase{6, 32},
                                           X11vncCase{6, 16}, X11vncCase{6, 8},
                                           // x11vnc's ZRLE runs plain runs, Xvnc's raw, solid,
                                           // packed-palette and palette-run tiles.
                                           X11vncCase{16, 8, rfbrec::RecordingPeer::Kind::kX11vnc, 0x18},
                                           X11vncCase{16, 32, rfbrec::RecordingPeer::Kind::kXvnc, 0x17},
                                           X11vncCase{16, 16, rfbrec::RecordingPeer::Kind::kXvnc, 0x17}),
                         x11vncCaseName);

}  // namespace
