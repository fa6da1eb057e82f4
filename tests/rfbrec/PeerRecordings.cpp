#include "tests/rfbrec/PeerRecordings.h"

#include <chrono>
#include <thread>

#include "tests/support/XHelper.h"

namespace rfbrec {

bool preparePatternScreen(const std::string& display, int seed, std::string* error) {
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"pattern", std::to_string(seed)}, {"blankcursor"}, {"warp", "0", "0"}}) {
    const xhelper_test::Outcome outcome = xhelper_test::run(display, command);
    if (outcome.status != 0) {
      *error = "xhelper " + command[0] + ": " + outcome.errors;
      return false;
    }
  }
  return true;
}

bool recordWorkload(int64_t port, const std::string& display, const WorkloadScript& script,
                    const uint8_t pixelFormat[16], const std::vector<int32_t>& encodings, Recording* recording,
                    std::string* error) {
  const auto settle = [&] { std::this_thread::sleep_for(std::chrono::duration<double>(script.settleSeconds)); };
  if (script.name == "pattern") {
    if (!preparePatternScreen(display, script.seed, error)) return false;
    settle();
    return record(port, pixelFormat, encodings, 1, [](int) { return true; }, recording, error);
  }
  if (xhelper_test::run(display, {"blankcursor"}).status != 0 ||
      xhelper_test::run(display, {"warp", "0", "0"}).status != 0) {
    *error = "xhelper could not hide the cursor";
    return false;
  }
  xhelper_test::Process workload;
  std::string line;
  if (!workload.start(display, {"workload", script.name, std::to_string(script.seed)}) ||
      !workload.readLine(&line, 60)) {
    *error = "xhelper workload " + script.name + " did not start";
    return false;
  }
  settle();
  const auto drawFrame = [&](int frame) {
    if (!workload.writeLine("next") || !workload.readLine(&line, 60) || line != std::to_string(frame)) return false;
    settle();
    return true;
  };
  return record(port, pixelFormat, encodings, script.frames, drawFrame, recording, error);
}

bool RecordingPeer::start(Kind kind, int width, int height, std::string* error) {
  m_xvnc.reset();
  m_x11vnc.reset();
  if (kind == Kind::kXvnc) {
    XvncOptions options;
    options.width = width;
    options.height = height;
    m_xvnc = std::make_unique<XvncPeer>();
    if (m_xvnc->start(options)) return true;
    *error = "Xvnc did not start: " + m_xvnc->output();
    m_xvnc.reset();
    return false;
  }
  if (!X11vncPeer::available()) {
    *error = "x11vnc or Xvfb is not installed";
    return false;
  }
  X11vncOptions options;
  options.width = width;
  options.height = height;
  options.arguments = {"-nocursor"};
  m_x11vnc = std::make_unique<X11vncPeer>();
  if (m_x11vnc->start(options)) return true;
  *error = "x11vnc did not start: " + m_x11vnc->output();
  m_x11vnc.reset();
  return false;
}

int64_t RecordingPeer::port() const { return m_xvnc ? m_xvnc->port() : m_x11vnc ? m_x11vnc->port() : 0; }

std::string RecordingPeer::displayName() const {
  return m_xvnc ? m_xvnc->displayName() : m_x11vnc ? m_x11vnc->displayName() : "";
}

bool RecordingPeer::record(const WorkloadScript& script, const std::vector<int32_t>& encodings, Recording* recording,
                           std::string* error) const {
  return recordWorkload(port(), displayName(), script, kPixelFormat32, encodings, recording, error);
}

}  // namespace rfbrec
