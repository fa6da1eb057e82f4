// Tight through the whole engine: Xvnc and x11vnc paint xhelper's test
// pattern (blocks, text, a block of 256 colours, gradients, noise) and the
// frame buffer is compared with the X server's own XGetImage; the scripted
// server's Tight encoder covers what no real server sends on demand (a
// corrupt JPEG, a CopyRect of pixels a lane is still drawing).

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "app/vnc/RFBDecoderTight.h"
#include "tests/fakerfb/FakeRFBMessages.h"
#include "tests/fakerfb/FakeRFBSession.h"
#include "tests/fakerfb/FakeRFBTightEncoder.h"
#include "tests/rfbrec/PeerRecordings.h"
#include "tests/support/XHelper.h"
#include "tests/vnc/HeapPeak.h"
#include "tests/vnc/PeerDecodeSession.h"
#include "tests/xhelper/XHelperPictures.h"

namespace {

using fakerfb::Bytes;
using fakerfb::operator+;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int32_t kTight = 7;
// Tight's JPEG quality level 8, a pseudo-encoding only tests announce.
constexpr int32_t kJpegQuality8 = -24;

class Peer : public vnc_test::PeerDecodeSession {
 public:
  uint64_t path(int index) { return session.client()->paintCounts(kTight).pathPixels[index]; }
};

class TightPeer : public ::testing::Test {
 protected:
  void start(rfbrec::RecordingPeer::Kind kind) {
    if (kind == rfbrec::RecordingPeer::Kind::kX11vnc && !X11vncPeer::available())
      GTEST_SKIP() << "x11vnc or Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(m_server.start(kind, kWidth, kHeight, &error)) << error;
    ASSERT_TRUE(rfbrec::preparePatternScreen(m_server.displayName(), 1, &error)) << error;
    // x11vnc finds the new picture by polling the screen.
    if (kind == rfbrec::RecordingPeer::Kind::kX11vnc) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  rfbrec::RecordingPeer m_server;
};

// The pattern, then tiles of 2 to 256 colours drawn a few at a time: Xvnc
// sends a changed tile of 256 colours as a palette of 256 (its count byte
// 255), and the screen stays exact throughout.
TEST_F(TightPeer, XvncPatternAndTilesAreExactAndTakeTheFullPalette) {
  start(rfbrec::RecordingPeer::Kind::kXvnc);
  if (IsSkipped() || HasFatalFailure()) return;
  Peer peer;
  ASSERT_EQ(peer.open(m_server.port(), {kTight}), 0) << peer.session.error();
  ASSERT_TRUE(peer.readFullFrame());
  const std::vector<uint32_t> expected = xhelper_test::snapWords(m_server.displayName());
  const std::vector<uint32_t> shown = peer.frame();
  ASSERT_EQ(shown.size(), expected.size());
  size_t differing = 0;
  for (size_t i = 0; i < expected.size(); ++i) differing += shown[i] != expected[i];
  EXPECT_EQ(differing, 0u);
  EXPECT_GE(peer.session.client()->paintCounts(kTight).pixels, uint64_t{kWidth} * kHeight);

  xhelper_test::Process tiles;
  std::string line;
  ASSERT_TRUE(tiles.start(m_server.displayName(), {"workload", "tiles", "3"}));
  ASSERT_TRUE(tiles.readLine(&line, 60));
  for (int frame = 1; frame <= 12; ++frame) {
    ASSERT_TRUE(tiles.writeLine("next"));
    ASSERT_TRUE(tiles.readLine(&line, 60));
    ASSERT_EQ(line, std::to_string(frame));
    const std::vector<uint32_t> screen = xhelper_test::snapWords(m_server.displayName());
    ASSERT_EQ(peer.session.client()->requestUpdate(true, {}), 0);
    EXPECT_TRUE(peer.readUntil([&] { return peer.frame() == screen; }, 40)) << "frame " << frame;
  }
  EXPECT_GT(peer.path(RFBDecoderTight::kPathPalette256), 0u);
  EXPECT_GT(peer.path(RFBDecoderTight::kPathPalette), 0u);
}

class X11vncTight : public TightPeer, public ::testing::WithParamInterface<int32_t> {};

// x11vnc's Tight never uses the gradient filter (it copies smooth areas, or
// sends them as JPEG when asked); the scripted server's encoder sends
// gradients instead (TightScripted, and the decoder's own tests at 16 bits).
TEST_P(X11vncTight, PatternIsTheScreen) {
  start(rfbrec::RecordingPeer::Kind::kX11vnc);
  if (IsSkipped() || HasFatalFailure()) return;
  const int32_t bits = GetParam();
  Peer peer;
  ASSERT_EQ(peer.open(m_server.port(), {kTight}, bits), 0) << peer.session.error();
  ASSERT_TRUE(peer.readFullFrame());
  const std::vector<uint32_t> expected = xhelper_test::snapWords(m_server.displayName());
  const std::vector<uint32_t> shown = peer.frame();
  ASSERT_EQ(shown.size(), expected.size());
  // At 32 bits every pixel; narrower, the colours that survive the server's
  // narrowing and the engine's widening exactly.
  size_t compared = 0, differing = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (bits != 32 && !xhelper::isRoundTripExact(expected[i])) continue;
    ++compared;
    differing += shown[i] != expected[i];
  }
  EXPECT_GT(compared, expected.size() / 2);
  EXPECT_EQ(differing, 0u);
  EXPECT_GE(peer.session.client()->paintCounts(kTight).pixels, uint64_t{kWidth} * kHeight);
}

INSTANTIATE_TEST_SUITE_P(Depths, X11vncTight, ::testing::Values(32, 16, 8));

double psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  double squares = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      const double d = double(a[i] >> shift & 0xFF) - double(b[i] >> shift & 0xFF);
      squares += d * d;
    }
  }
  if (squares == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (squares / (double(a.size()) * 3)));
}

TEST_F(TightPeer, X11vncJpegIsCloseToTheScreen) {
  start(rfbrec::RecordingPeer::Kind::kX11vnc);
  if (IsSkipped() || HasFatalFailure()) return;
  Peer peer;
  ASSERT_EQ(peer.open(m_server.port(), {kTight, kJpegQuality8}), 0) << peer.session.error();
  ASSERT_TRUE(peer.readFullFrame());
  const std::vector<uint32_t> expected = xhelper_test::snapWords(m_server.displayName());
  const std::vector<uint32_t> shown = peer.frame();
  ASSERT_EQ(shown.size(), expected.size());
  EXPECT_GE(psnr(shown, expected), 30.0);
  EXPECT_GT(peer.path(RFBDecoderTight::kPathJpeg), 0u);
}

// --- The scripted server.

constexpr uint16_t kFakeWidth = 320;
constexpr uint16_t kFakeHeight = 200;

std::vector<uint32_t> photo(int width, int height, uint64_t seed) {
  xhelper::Picture picture(width, height);
  xhelper::drawPhoto(&picture, 0, 0, width, height, seed, 0);
  return picture.pixels;
}

// Serves one session: the raw picture, then the updates, then ends its side
// and reads what the client still sends until it goes. Closing with the
// client's requests unread would end the link with a reset, which can reach
// the client before the updates it has not read yet.
class ScriptedTight {
 public:
  explicit ScriptedTight(std::vector<Bytes> updates)
      : m_server([updates](fakerfb::Peer& peer) {
          fakerfb::servePlainSession(peer, kFakeWidth, kFakeHeight, nullptr, true, [&](fakerfb::Peer& p) {
            for (const Bytes& update : updates) p.write(update);
            p.shutdownWrite();
            fakerfb::readUntilClosed(p);
          });
        }) {}
  int port() const { return m_server.port(); }
  std::vector<std::string> join() { return m_server.join(); }

 private:
  fakerfb::FakeRFBServer m_server;
};

TEST(TightScripted, ACorruptJpegEndsTheSessionWithBadData) {
  fakerfb::TightEncoder encoder(32);
  Bytes jpeg = encoder.jpeg(photo(64, 48, 3), 64, 48, 80);
  for (size_t i = 6; i < 60; ++i) jpeg[i] ^= 0xA5;
  ScriptedTight server({fakerfb::TightEncoder::update(10, 10, 64, 48, jpeg)});
  Peer peer;
  ASSERT_EQ(peer.open(server.port(), {kTight}), 0) << peer.session.error();
  EXPECT_EQ(peer.session.run(), RFBDecoderTight::kBadData);
  server.join();
}

// A JPEG header up to its first scan: one quantisation table, the frame
// (baseline or progressive) of the size with the components given as
// sampling bytes, a DC table, and a DC scan; an invalid first scan (a DC
// band that reaches into the AC coefficients) makes libjpeg fail as soon as
// it starts decoding, past the point where it has made the image's buffers.
Bytes jpegHeader(uint16_t width, uint16_t height, bool progressive, const std::vector<uint8_t>& samplings,
                 bool invalidScan) {
  fakerfb::Writer w;
  w.u16(0xFFD8);
  w.u16(0xFFDB).u16(67).u8(0);
  for (int i = 0; i < 64; ++i) w.u8(1);
  w.u16(progressive ? 0xFFC2 : 0xFFC0).u16(8 + 3 * samplings.size()).u8(8).u16(height).u16(width).u8(samplings.size());
  for (size_t i = 0; i < samplings.size(); ++i) w.u8(i + 1).u8(samplings[i]).u8(0);
  // One code of one bit, for the difference category 0.
  w.u16(0xFFC4).u16(20).u8(0x00).u8(1).zeros(15).u8(0);
  w.u16(0xFFDA).u16(6 + 2 * samplings.size()).u8(samplings.size());
  for (size_t i = 0; i < samplings.size(); ++i) w.u8(i + 1).u8(0x00);
  w.u8(0).u8(invalidScan ? 1 : 0).u8(0);
  w.zeros(8).u16(0xFFD9);
  return w.bytes;
}

struct DeclaredSizeCase {
  const char* name;
  uint16_t width, height;
  bool progressive;
};

class TightDeclaredSize : public ::testing::TestWithParam<DeclaredSizeCase> {};

// An 8 x 8 rectangle whose JPEG declares another size is refused from its
// header: libjpeg never makes the declared image's buffers (a progressive
// 65500 x 65500 image would take gigabytes), and the session ends with bad
// data.
TEST_P(TightDeclaredSize, IsRefusedBeforeTheImagesBuffers) {
  const DeclaredSizeCase& c = GetParam();
  const Bytes jpeg = jpegHeader(c.width, c.height, c.progressive, {0x22, 0x11, 0x11}, true);
  ScriptedTight server({fakerfb::TightEncoder::update(
      10, 10, 8, 8, Bytes{0x90} + fakerfb::TightEncoder::compactLength(static_cast<uint32_t>(jpeg.size())) + jpeg)});
  Peer peer;
  ASSERT_EQ(peer.open(server.port(), {kTight}), 0) << peer.session.error();
  const vnc_test::HeapPeak heap;
  EXPECT_EQ(peer.session.run(), RFBDecoderTight::kBadData);
  RecordProperty("peakHeapMB", std::to_string(heap.megabytes()));
  if (vnc_test::HeapPeak::available()) {
    EXPECT_LT(heap.bytes(), 100 << 20) << heap.megabytes() << " MB";
  }
  server.join();
}

INSTANTIATE_TEST_SUITE_P(Cases, TightDeclaredSize,
                         ::testing::Values(DeclaredSizeCase{"Progressive65500", 65500, 65500, true},
                                           DeclaredSizeCase{"BaselineWider", 16, 8, false},
                                           DeclaredSizeCase{"BaselineLower", 8, 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy of pixels a lane may still be drawing, and an update of every
// Tight kind, the gradient filter included: the frame buffer is the
// encoder's picture, the copy too.
TEST(TightScripted, AnUpdateOfEveryKindThenACopyOfIt) {
  fakerfb::TightEncoder encoder(32);
  const std::vector<uint32_t> smooth = photo(160, 100, 4);
  xhelper::Picture tiles(160, 100);
  xhelper::Random random(6);
  xhelper::drawPaletteTile(&tiles, 0, 0, 160, 100, 256, &random);
  fakerfb::TightEncoder::Options stream1;
  stream1.stream = 1;
  fakerfb::TightEncoder::Options stream2;
  stream2.stream = 2;
  Bytes update = fakerfb::updateHead(5);
  update = update + fakerfb::rectHead(0, 0, 160, 100, kTight) +
           encoder.basic(smooth, 160, 100, fakerfb::TightEncoder::Filter::kGradient, stream1) +
           fakerfb::rectHead(160, 0, 160, 100, kTight) +
           encoder.basic(tiles.pixels, 160, 100, fakerfb::TightEncoder::Filter::kPalette, stream2) +
           fakerfb::rectHead(0, 100, 160, 100, kTight) + encoder.jpeg(smooth, 160, 100, 95) +
           fakerfb::rectHead(160, 100, 160, 50, kTight) + encoder.fill(0x336699) +
           // The gradient rectangle's top left, copied over the fill.
           fakerfb::rectHead(160, 150, 160, 50, 1) + fakerfb::Writer().u16(0).u16(0).bytes;
  ScriptedTight server({update});
  Peer peer;
  ASSERT_EQ(peer.open(server.port(), {kTight, 1}), 0) << peer.session.error();
  ASSERT_EQ(peer.session.run(), 0) << peer.session.error();
  server.join();
  const std::vector<uint32_t> shown = peer.frame();
  auto at = [&](int x, int y) { return shown[static_cast<size_t>(y) * kFakeWidth + x]; };
  size_t wrong = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 160; ++x) {
      wrong += at(x, y) != (smooth[static_cast<size_t>(y) * 160 + x] & 0xFFFFFF);
      wrong += at(160 + x, y) != (tiles.at(x, y) & 0xFFFFFF);
      if (y < 50) wrong += at(160 + x, 150 + y) != at(x, y);
      if (y < 50) wrong += at(160 + x, 100 + y) != 0x336699u;
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(peer.path(RFBDecoderTight::kPathJpeg), 0u);
  EXPECT_EQ(peer.path(RFBDecoderTight::kPathPalette256), 160u * 100u);
  EXPECT_EQ(peer.path(RFBDecoderTight::kPathGradient), 160u * 100u);
}

}  // namespace
