#pragma once
// Recordings of real servers' sessions, made by the test or benchmark that
// uses them: the screen prepared with xhelper on the server's display, then
// one update per frame recorded in lock step.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/rfbrec/RFBRecording.h"
#include "tests/support/X11vncPeer.h"
#include "tests/support/XvncPeer.h"

namespace rfbrec {

// The test pattern of the seed, a blank cursor on the root window and the
// pointer at (0, 0), so that a server-drawn cursor adds no pixels.
bool preparePatternScreen(const std::string& display, int seed, std::string* error);

struct WorkloadScript {
  // An xhelper workload, "pattern" for one full frame of the test pattern, or
  // "xterm" for a build log scrolling in an xterm.
  std::string name;
  int seed = 1;
  int frames = 1;
  // Time to wait after each frame is drawn, for servers that poll the screen
  // (x11vnc) rather than hear of each drawing.
  double settleSeconds = 0;
};

bool recordWorkload(int64_t port, const std::string& display, const WorkloadScript& script,
                    const uint8_t pixelFormat[16], const std::vector<int32_t>& encodings, Recording* recording,
                    std::string* error);

// A server to record from: Xvnc, or x11vnc over Xvfb with no cursor drawn
// into its picture.
class RecordingPeer {
 public:
  enum class Kind { kXvnc, kX11vnc };
  // Starts it at the size; false with the reason.
  bool start(Kind kind, int width, int height, std::string* error);
  int64_t port() const;
  std::string displayName() const;
  // Records the script at 32 bits per pixel.
  bool record(const WorkloadScript& script, const std::vector<int32_t>& encodings, Recording* recording,
              std::string* error) const;

 private:
  std::unique_ptr<XvncPeer> m_xvnc;
  std::unique_ptr<X11vncPeer> m_x11vnc;
};

}  // namespace rfbrec
