#pragma once
// libvncclient as the reference decoder: it connects to a (replaying) server,
// asks for 32 bits per pixel with 0x00RRGGBB words, reads every update until
// the server ends the stream, and hands back the final frame and the CPU
// time its thread spent on each update.

#include <cstdint>
#include <string>
#include <vector>

namespace rfbrec {

struct DecodedSession {
  int width = 0;
  int height = 0;
  // 0x00RRGGBB, top row first.
  std::vector<uint32_t> frame;
  int updates = 0;
  // The decoding thread's CPU time for each update, in seconds.
  std::vector<double> updateCpuSeconds;
  // The wall time of the same steps.
  std::vector<double> updateWallSeconds;
  std::string error;
};

// The encodings by number, in libvncclient's names ("copyrect hextile").
std::string libVNCClientEncodingNames(const std::vector<int32_t>& encodings);

// Decodes the session on 127.0.0.1:port; false with the reason in error.
bool decodeWithLibVNCClient(int64_t port, const std::vector<int32_t>& encodings, DecodedSession* session);

}  // namespace rfbrec
