// The same recorded server bytes decoded by the engine and by libvncclient
// give the same pixels: Raw, RRE, CoRRE, Hextile and CopyRect streams from
// Xvnc and x11vnc, replayed over loopback to each. calyra-vnc-decode prints
// the CRC-32 of libvncclient's frame for such a stream.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/fakerfb/FakeRFBMessages.h"
#include "tests/rfbrec/LibVNCClientDecoder.h"
#include "tests/rfbrec/PeerRecordings.h"
#include "tools/calyra-vnc-decode/CYVNCDecodeSession.h"

namespace {

struct ReplayCase {
  const char* name;
  bool x11vnc;
  rfbrec::WorkloadScript script;
  std::vector<int32_t> encodings;
};

std::string caseName(const ::testing::TestParamInfo<ReplayCase>& info) { return info.param.name; }

// Records the case from a server of its kind, 640×480.
bool recordCase(const ReplayCase& c, rfbrec::Recording* recording, std::string* error) {
  rfbrec::RecordingPeer peer;
  const auto kind = c.x11vnc ? rfbrec::RecordingPeer::Kind::kX11vnc : rfbrec::RecordingPeer::Kind::kXvnc;
  return peer.start(kind, 640, 480, error) && peer.record(c.script, c.encodings, recording, error);
}

uint32_t crcOf(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes;
  for (uint32_t word : words)
    for (int shift : {0, 8, 16, 24}) bytes.push_back(static_cast<uint8_t>(word >> shift));
  return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Runs calyra-vnc-decode with the arguments; its exit status, with what it
// wrote (standard error too, when asked).
int runTool(const std::string& arguments, std::string* output, bool withErrors = false) {
  const std::string command = std::string(CALYRA_VNC_DECODE) + " " + arguments + (withErrors ? " 2>&1" : "");
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) *output += buffer;
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ReplayDifferential : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(ReplayDifferential, EngineAndLibVNCClientShowTheSamePixels) {
  rfbrec::Recording recording;
  std::string error;
  ASSERT_TRUE(recordCase(GetParam(), &recording, &error)) << error;
  rfbrec::ReplayServer replay(recording);
  ASSERT_TRUE(replay.start(2));

  CYVNCDecodeSession ours;
  ASSERT_EQ(ours.open("127.0.0.1", replay.port(), recording.encodings), 0) << ours.error();
  ASSERT_EQ(ours.run(), 0) << ours.error();
  EXPECT_EQ(ours.updates(), static_cast<int64_t>(recording.updates.size()));
  int64_t width = 0, height = 0;
  const std::vector<uint32_t> ourFrame = ours.frame(&width, &height);

  rfbrec::DecodedSession reference;
  ASSERT_TRUE(rfbrec::decodeWithLibVNCClient(replay.port(), recording.encodings, &reference)) << reference.error;
  replay.join();
  EXPECT_EQ(reference.updates, static_cast<int>(recording.updates.size()));
  // Both asked for the recording's format and sent one request per update
  // (and one after the last).
  EXPECT_TRUE(replay.formatsMatched());
  EXPECT_EQ(replay.requestCounts(), (std::vector<int>(2, static_cast<int>(recording.updates.size()) + 1)));

  ASSERT_EQ(width, reference.width);
  ASSERT_EQ(height, reference.height);
  ASSERT_EQ(ourFrame.size(), reference.frame.size());
  size_t differing = 0, first = ourFrame.size();
  for (size_t i = 0; i < ourFrame.size(); ++i) {
    if (ourFrame[i] == reference.frame[i]) continue;
    if (differing++ == 0) first = i;
  }
  EXPECT_EQ(differing, 0u) << "first at " << first % width << "," << first / width << std::hex << " ours "
                           << (first < ourFrame.size() ? ourFrame[first] : 0) << " libvncclient "
                           << (first < ourFrame.size() ? reference.frame[first] : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ReplayDifferential,
    ::testing::Values(ReplayCase{"XvncRaw", false, {"pattern", 1, 1, 0}, {0}},
                      ReplayCase{"XvncRRE", false, {"tiles", 2, 4, 0}, {2}},
                      ReplayCase{"XvncHextile", false, {"tiles", 3, 4, 0}, {5}},
                      ReplayCase{"XvncCopyRectHextile", false, {"scroll", 4, 8, 0}, {1, 5}},
                      ReplayCase{"XvncHextilePhoto", false, {"photo", 5, 2, 0}, {5}},
                      ReplayCase{"X11vncCoRRE", true, {"tiles", 6, 3, 1.0}, {4}},
                      ReplayCase{"X11vncRRE", true, {"pattern", 7, 1, 1.5}, {2}},
                      ReplayCase{"X11vncHextile", true, {"tiles", 8, 3, 1.0}, {5}},
                      ReplayCase{"X11vncCopyRectCoRRE", true, {"scroll", 9, 4, 1.0}, {1, 4}},
                      ReplayCase{"XvncZRLE", false, {"tiles", 12, 4, 0}, {16}},
                      ReplayCase{"XvncZRLEPhoto", false, {"photo", 13, 2, 0}, {16}},
                      ReplayCase{"X11vncZlib", true, {"tiles", 14, 3, 1.0}, {6}}),
    caseName);

// The built tool against a replayed Hextile stream: one line with every
// field, the counts of the stream and libvncclient's frame's CRC-32.
TEST(CalyraVNCDecode, PrintsTheLineForAReplayedStream) {
  rfbrec::Recording recording;
  std::string error;
  ASSERT_TRUE(recordCase({"tool", false, {"tiles", 11, 3, 0}, {5}}, &recording, &error)) << error;
  rfbrec::ReplayServer replay(recording);
  ASSERT_TRUE(replay.start(2));
  rfbrec::DecodedSession reference;
  ASSERT_TRUE(rfbrec::decodeWithLibVNCClient(replay.port(), recording.encodings, &reference)) << reference.error;

  std::string output;
  EXPECT_EQ(runTool("127.0.0.1 " + std::to_string(replay.port()) + " hextile", &output), 0);
  replay.join();
  const std::regex line(
      "cpu_ms=[0-9.]+ user_ms=[0-9.]+ sys_ms=[0-9.]+ wall_ms=[0-9.]+ updates=([0-9]+) rects=([0-9]+) "
      "pixels=([0-9]+) crc32=([0-9A-F]{8})\n");
  std::smatch fields;
  ASSERT_TRUE(std::regex_match(output, fields, line)) << output;
  EXPECT_EQ(std::stoul(fields[1]), recording.updates.size());
  uint64_t rectangles = 0, pixels = 0;
  for (const rfbrec::Bytes& update : recording.updates) {
    std::vector<rfbrec::RectangleHeader> headers;
    ASSERT_TRUE(rfbrec::rectanglesOf(update, recording.pixelFormat, &headers));
    for (const rfbrec::RectangleHeader& r : headers) {
      if (r.encoding < 0) continue;
      ++rectangles;
      pixels += static_cast<uint64_t>(r.width) * r.height;
    }
  }
  EXPECT_EQ(std::stoull(fields[2]), rectangles);
  EXPECT_EQ(std::stoull(fields[3]), pixels);
  char expected[9];
  std::snprintf(expected, sizeof expected, "%08X", crcOf(reference.frame));
  EXPECT_EQ(fields[4].str(), expected);
}

// Usage errors and encodings without a decoder are refused before anything
// is sent, with status 2 and a line on standard error.
TEST(CalyraVNCDecode, RefusesBadArgumentsAndUnbuiltDecoders) {
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", 2, "usage:"},
      {"127.0.0.1 5900", 2, "usage:"},
      {"127.0.0.1 notaport raw", 2, "not a port number"},
      {"127.0.0.1 70000 raw", 2, "not a port number"},
      {"127.0.0.1 5900 ultra", 2, "unknown encoding \"ultra\""},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(runTool(c.arguments, &output, true), c.status) << c.arguments;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.arguments << ": " << output;
  }
  // A named encoding whose decoder is not built yet says so.
  for (const char* name : {"zlib", "zrle", "tight", "tightjpeg"}) {
    std::vector<int32_t> encodings;
    ASSERT_TRUE(CYVNCDecodeSession::encodingsForName(name, &encodings));
    if (RFBClient::canReceiveEncoding(encodings[0])) continue;
    std::string output;
    EXPECT_EQ(runTool(std::string("127.0.0.1 5900 ") + name, &output, true), 2) << name;
    EXPECT_NE(output.find("has no decoder yet"), std::string::npos) << output;
  }
}

// A stream that ends between messages is a whole recording; one that ends
// inside a message (an update's head, a rectangle's pixels) is broken, and
// the tool says so with status 1 instead of printing a line for it.
TEST(CalyraVNCDecode, AStreamCutInsideAMessageFails) {
  using fakerfb::operator+;
  const fakerfb::Bytes whole = fakerfb::updateHead(1) + fakerfb::rectHead(0, 0, 4, 4, 0) + fakerfb::Bytes(64, 0x40);
  struct Case {
    const char* name;
    fakerfb::Bytes stream;
    int status;
  };
  const std::vector<Case> cases = {
      {"between updates", whole + whole, 0},
      {"inside the update head", whole + fakerfb::Bytes{0, 0}, 1},
      {"inside a rectangle header", whole + fakerfb::updateHead(1) + fakerfb::Bytes{0, 0, 0}, 1},
      {"inside the pixels", whole + fakerfb::updateHead(1) + fakerfb::rectHead(0, 0, 4, 4, 0) + fakerfb::Bytes(10, 0),
       1},
  };
  for (const Case& c : cases) {
    fakerfb::FakeRFBServer server([&c](fakerfb::Peer& peer) {
      if (!fakerfb::plainStart(peer, 16, 16)) return;
      peer.write(c.stream);
      peer.shutdownWrite();
      fakerfb::drainUntilClosed(peer);
    });
    std::string output;
    EXPECT_EQ(runTool("127.0.0.1 " + std::to_string(server.port()) + " raw", &output, true), c.status) << c.name;
    const bool failed = output.find("ended in the middle of a message") != std::string::npos;
    EXPECT_EQ(failed, c.status != 0) << c.name << ": " << output;
    EXPECT_EQ(output.find("crc32=") != std::string::npos, c.status == 0) << c.name << ": " << output;
    server.join();
  }
}

}  // namespace
