// Recorded Xvnc Tight streams, lossless and with JPEG, replayed over
// loopback: the engine decoding serially, the engine with its lanes on, and
// libvncclient all end with the same frame.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/vnc/RFBDecoderTight.h"
#include "tests/rfbrec/LibVNCClientDecoder.h"
#include "tests/rfbrec/PeerRecordings.h"
#include "tools/calyra-vnc-decode/CYVNCDecodeSession.h"

// libvncclient never frees the JPEG decompressor it makes for a client; in
// a leak-checking build what it allocates is left out of the check.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace {

struct TightStream {
  const char* name;
  rfbrec::WorkloadScript script;
  std::vector<int32_t> encodings;
};

std::string streamName(const ::testing::TestParamInfo<TightStream>& info) { return info.param.name; }

// The engine's final frame for the replayed recording, with the lanes given.
std::vector<uint32_t> engineFrame(const rfbrec::Recording& recording, int lanes) {
  RFBDecoderTight::setDefaultJpegLanes(lanes);
  rfbrec::ReplayServer replay(recording);
  EXPECT_TRUE(replay.start(1));
  CYVNCDecodeSession ours;
  EXPECT_EQ(ours.open("127.0.0.1", replay.port(), recording.encodings), 0) << ours.error();
  EXPECT_EQ(ours.run(), 0) << ours.error();
  replay.join();
  RFBDecoderTight::setDefaultJpegLanes(-1);
  EXPECT_EQ(ours.updates(), static_cast<int64_t>(recording.updates.size()));
  int64_t width = 0, height = 0;
  return ours.frame(&width, &height);
}

size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t count = 0;
  for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
  return count;
}

class TightReplay : public ::testing::TestWithParam<TightStream> {};

TEST_P(TightReplay, SerialLanesAndLibVNCClientShowTheSameFrame) {
  rfbrec::RecordingPeer peer;
  rfbrec::Recording recording;
  std::string error;
  ASSERT_TRUE(peer.start(rfbrec::RecordingPeer::Kind::kXvnc, 640, 480, &error)) << error;
  ASSERT_TRUE(peer.record(GetParam().script, GetParam().encodings, &recording, &error)) << error;

  const std::vector<uint32_t> serial = engineFrame(recording, 0);
  const std::vector<uint32_t> lanes = engineFrame(recording, 3);
  EXPECT_EQ(differing(serial, lanes), 0u);

  rfbrec::ReplayServer replay(recording);
  ASSERT_TRUE(replay.start(1));
  rfbrec::DecodedSession reference;
  if (__lsan_disable) __lsan_disable();
  const bool decoded = rfbrec::decodeWithLibVNCClient(replay.port(), recording.encodings, &reference);
  if (__lsan_enable) __lsan_enable();
  ASSERT_TRUE(decoded) << reference.error;
  replay.join();
  EXPECT_EQ(differing(serial, reference.frame), 0u);
}

// Quality level 4 (-28) makes Xvnc send its smooth areas as JPEG.
INSTANTIATE_TEST_SUITE_P(Streams, TightReplay,
                         ::testing::Values(TightStream{"Pattern", {"pattern", 1, 1, 0}, {7}},
                                           TightStream{"Tiles", {"tiles", 2, 6, 0}, {7}},
                                           TightStream{"Photo", {"photo", 3, 2, 0}, {7}},
                                           TightStream{"PhotoJpeg", {"photo", 4, 2, 0}, {7, -28}},
                                           TightStream{"VideoJpeg", {"video", 5, 6, 0}, {7, -28}}),
                         streamName);

}  // namespace
