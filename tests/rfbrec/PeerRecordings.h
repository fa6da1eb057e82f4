#pragma once
// Recordings of real servers' sessions, made by the test or benchmark that
// uses them: the screen prepared with xhelper on the server's display, then
// one update per frame recorded in lock step.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/rfbrec/RFBRecording.h"

namespace rfbrec {

// The test pattern of the seed, a blank cursor on the root window and the
// pointer at (0, 0), so that a server-drawn cursor adds no pixels.
bool preparePatternScreen(const std::string& display, int seed, std::string* error);

struct WorkloadPlan {
  std::string name;  // an xhelper workload, or "pattern" for one full frame of the test pattern
  int seed = 1;
  int frames = 1;
  // Time to wait after each frame is drawn, for servers that poll the screen
  // (x11vnc) rather than hear of each drawing.
  double settleSeconds = 0;
};

bool recordWorkload(int64_t port, const std::string& display, const WorkloadPlan& plan,
                    const uint8_t pixelFormat[16], const std::vector<int32_t>& encodings, Recording* recording,
                    std::string* error);

}  // namespace rfbrec
