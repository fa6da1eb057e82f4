// Recording and replay: the message walker knows where each server message
// ends, a recording survives a file, and the bytes recorded from Xvnc and
// x11vnc, replayed to libvncclient, decode to exactly what the X server shows.

#include "tests/rfbrec/RFBRecording.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/rfbrec/LibVNCClientDecoder.h"
#include "tests/rfbrec/PeerRecordings.h"
#include "tests/support/XHelper.h"

namespace {

using rfbrec::Bytes;

void put16(Bytes* out, int v) {
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}
void put32(Bytes* out, int64_t v) {
  put16(out, static_cast<int>((v >> 16) & 0xFFFF));
  put16(out, static_cast<int>(v & 0xFFFF));
}

// An update of one rectangle of the size and encoding, followed by the payload.
Bytes update(int w, int h, int32_t encoding, const Bytes& payload) {
  Bytes out = {0, 0, 0, 1};
  for (int v : {0, 0, w, h}) put16(&out, v);
  put32(&out, encoding);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

TEST(RFBRecordingWalker, EveryMessageEndsWhereItsEncodingSays) {
  const uint8_t* format = rfbrec::kPixelFormat32;
  // Hextile, 20×4: a raw tile (16×4×4 bytes), then a tile with background,
  // foreground and two coloured subrectangles.
  Bytes hextile = {1};
  hextile.resize(1 + 16 * 4 * 4);
  hextile.insert(hextile.end(), {2 | 4 | 8 | 16, 1, 2, 3, 0, 4, 5, 6, 0, 2});
  hextile.insert(hextile.end(), {9, 9, 9, 0, 0x00, 0x00, 9, 9, 9, 0, 0x11, 0x11});
  Bytes rre = {0, 0, 0, 2, 1, 2, 3, 0};
  rre.resize(rre.size() + 2 * 12);
  Bytes corre = {0, 0, 0, 3, 1, 2, 3, 0};
  corre.resize(corre.size() + 3 * 8);
  Bytes tightFill = {0x80, 1, 2, 3};
  // Tight basic, palette of two colours: 1 bit per pixel, 8×8 = 8 bytes < 12, so no length.
  Bytes tightPalette = {0x40, 1, 1, 1, 2, 3, 4, 5, 6};
  tightPalette.resize(tightPalette.size() + 8);
  // Tight JPEG with a two-byte compact length of 200.
  Bytes tightJpeg = {0x90, 0xC8, 0x01};
  tightJpeg.resize(tightJpeg.size() + 200);
  Bytes zlib = {0, 0, 0, 5, 1, 2, 3, 4, 5};
  struct Case {
    const char* name;
    Bytes message;
  };
  const std::vector<Case> cases = {
      {"raw", update(3, 2, 0, Bytes(3 * 2 * 4, 7))},
      {"copyrect", update(8, 8, 1, {0, 1, 0, 2})},
      {"rre", update(8, 8, 2, rre)},
      {"corre", update(8, 8, 4, corre)},
      {"hextile", update(20, 4, 5, hextile)},
      {"zlib", update(8, 8, 6, zlib)},
      {"zrle", update(8, 8, 16, zlib)},
      {"tight fill", update(8, 8, 7, tightFill)},
      {"tight palette", update(8, 8, 7, tightPalette)},
      {"tight jpeg", update(8, 8, 7, tightJpeg)},
      {"desktop size", update(800, 600, -223, {})},
      {"bell", {2}},
      {"cut text", {3, 0, 0, 0, 0, 0, 0, 2, 'h', 'i'}},
      {"extended cut text", {3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFC, 1, 2, 3, 4}},
      {"colour map", {1, 0, 0, 0, 0, 1, 1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    Bytes bytes = c.message;
    bytes.push_back(0xEE);  // the start of the next message
    EXPECT_EQ(rfbrec::serverMessageLength(bytes.data(), bytes.size(), format),
              static_cast<int64_t>(c.message.size()))
        << c.name;
    for (size_t cut = 0; cut < c.message.size(); ++cut) {
      ASSERT_EQ(rfbrec::serverMessageLength(c.message.data(), cut, format), 0) << c.name << " cut at " << cut;
    }
  }
  // LastRect ends an update that announced more rectangles.
  Bytes last = {0, 0, 0xFF, 0xFF};
  for (int v : {0, 0, 0, 0}) put16(&last, v);
  put32(&last, -224);
  EXPECT_EQ(rfbrec::serverMessageLength(last.data(), last.size(), format), static_cast<int64_t>(last.size()));
  // A length near 2^32 asks for more bytes rather than wrapping to a short one.
  const Bytes huge = update(8, 8, 6, {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4});
  EXPECT_EQ(rfbrec::serverMessageLength(huge.data(), huge.size(), format), 0);
  const Bytes unknown = update(8, 8, 9, {});
  EXPECT_EQ(rfbrec::serverMessageLength(unknown.data(), unknown.size(), format), -1);
  const Bytes unknownType = {77, 0, 0, 0};
  EXPECT_EQ(rfbrec::serverMessageLength(unknownType.data(), unknownType.size(), format), -1);
  // At 8 bits per pixel a raw pixel is one byte.
  const Bytes raw8 = update(3, 2, 0, Bytes(6, 1));
  EXPECT_EQ(rfbrec::serverMessageLength(raw8.data(), raw8.size(), rfbrec::kPixelFormat8),
            static_cast<int64_t>(raw8.size()));
}

TEST(RFBRecordingFile, SavedAndLoadedUnchangedAndTruncationRefused) {
  rfbrec::Recording recording;
  recording.serverInit = {0, 16, 0, 8};
  recording.serverInit.resize(24);
  std::memcpy(recording.pixelFormat, rfbrec::kPixelFormat32, 16);
  recording.encodings = {1, 5};
  recording.updates = {update(2, 2, 0, Bytes(16, 3)), update(8, 8, 1, {0, 0, 0, 1})};
  const std::string path = ::testing::TempDir() + "calyra-recording.rfbrec";
  ASSERT_TRUE(recording.save(path));
  rfbrec::Recording loaded;
  ASSERT_TRUE(loaded.load(path));
  EXPECT_EQ(loaded.digest(), recording.digest());
  EXPECT_EQ(loaded.updates, recording.updates);
  EXPECT_EQ(loaded.encodings, recording.encodings);
  EXPECT_EQ(loaded.width(), 16);
  EXPECT_EQ(loaded.height(), 8);
  // Every shorter file is refused and leaves the recording as it was.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(file);
  Bytes whole(4096);
  whole.resize(std::fread(whole.data(), 1, whole.size(), file));
  std::fclose(file);
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    file = std::fopen(path.c_str(), "wb");
    std::fwrite(whole.data(), 1, cut, file);
    std::fclose(file);
    ASSERT_FALSE(loaded.load(path)) << cut;
    ASSERT_EQ(loaded.digest(), recording.digest());
  }
  std::remove(path.c_str());
}

// Pixels painted by each encoding over the recording.
int64_t pixelsOfEncoding(const rfbrec::Recording& recording, int32_t encoding) {
  int64_t pixels = 0;
  for (const Bytes& message : recording.updates) {
    std::vector<rfbrec::RectangleHeader> rectangles;
    EXPECT_TRUE(rfbrec::rectanglesOf(message, recording.pixelFormat, &rectangles));
    for (const rfbrec::RectangleHeader& r : rectangles)
      if (r.encoding == encoding) pixels += int64_t{r.width} * r.height;
  }
  return pixels;
}

// Replays the recording to libvncclient and expects the screen as it is now.
void expectLibVNCClientShowsTheScreen(const rfbrec::Recording& recording, const std::string& display) {
  rfbrec::ReplayServer replay(recording);
  ASSERT_TRUE(replay.start());
  rfbrec::DecodedSession session;
  ASSERT_TRUE(rfbrec::decodeWithLibVNCClient(replay.port(), recording.encodings, &session)) << session.error;
  replay.join();
  EXPECT_EQ(session.updates, static_cast<int>(recording.updates.size()));
  ASSERT_EQ(replay.requestCounts().size(), 1u);
  // One request per update, and one more after the last.
  EXPECT_EQ(replay.requestCounts()[0], static_cast<int>(recording.updates.size()) + 1);
  EXPECT_TRUE(replay.formatsMatched());
  ASSERT_EQ(session.width, recording.width());
  const std::vector<uint32_t> expected = xhelper_test::snapWords(display);
  ASSERT_EQ(session.frame.size(), expected.size());
  size_t differing = 0;
  for (size_t i = 0; i < expected.size(); ++i) differing += session.frame[i] != expected[i];
  EXPECT_EQ(differing, 0u);
}

// The script recorded from a 1024×768 server of the kind, replayed to
// libvncclient, is the screen; the encoding painted at least the share.
void expectRecordingShowsTheScreen(rfbrec::RecordingPeer::Kind kind, const rfbrec::WorkloadScript& script,
                                   const std::vector<int32_t>& encodings, int32_t encoding, double share) {
  if (kind == rfbrec::RecordingPeer::Kind::kX11vnc && !X11vncPeer::available())
    GTEST_SKIP() << "x11vnc or Xvfb is not installed";
  rfbrec::RecordingPeer peer;
  std::string error;
  ASSERT_TRUE(peer.start(kind, 1024, 768, &error)) << error;
  rfbrec::Recording recording;
  ASSERT_TRUE(peer.record(script, encodings, &recording, &error)) << error;
  // The encoding really painted (no fallback to Raw).
  EXPECT_GE(static_cast<double>(pixelsOfEncoding(recording, encoding)), share * 1024 * 768);
  expectLibVNCClientShowsTheScreen(recording, peer.displayName());
}

class XvncRecording : public ::testing::TestWithParam<int32_t> {};

TEST_P(XvncRecording, PatternReplayedToLibVNCClientIsTheScreen) {
  expectRecordingShowsTheScreen(rfbrec::RecordingPeer::Kind::kXvnc, {"pattern", 1, 1, 0}, {GetParam()}, GetParam(),
                                0.9);
}

INSTANTIATE_TEST_SUITE_P(Encodings, XvncRecording, ::testing::Values(0, 2, 5));

TEST(XvncRecordingScroll, CopyRectUpdatesReplayToTheScreen) {
  expectRecordingShowsTheScreen(rfbrec::RecordingPeer::Kind::kXvnc, {"scroll", 3, 6, 0}, {1, 5}, 1, 0.01);
}

class X11vncRecording : public ::testing::TestWithParam<int32_t> {};

// x11vnc finds changes by polling the screen.
TEST_P(X11vncRecording, PatternReplayedToLibVNCClientIsTheScreen) {
  expectRecordingShowsTheScreen(rfbrec::RecordingPeer::Kind::kX11vnc, {"pattern", 1, 1, 1.5}, {GetParam()},
                                GetParam(), 0.9);
}

INSTANTIATE_TEST_SUITE_P(Encodings, X11vncRecording, ::testing::Values(2, 4, 5));

}  // namespace
