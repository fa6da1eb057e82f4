#include "tests/rfbrec/PeerRecordings.h"

#include <chrono>
#include <thread>

#include "tests/support/PeerProcess.h"
#include "tests/support/XHelper.h"

namespace rfbrec {

namespace {

// A line of a build log, different for every seed and number.
std::string buildLogLine(uint64_t seed, int number) {
  static const char* const kVerbs[] = {"Building CXX object", "Linking CXX static library", "Generating",
                                       "Scanning dependencies of target", "Building C object"};
  static const char* const kParts[] = {"app/vnc",         "ZeShared/network",    "platform/UIKit",
                                       "tests/vnc-tight", "ZeShared/foundation", "app/serverlist"};
  std::mt19937_64 random(seed * 1000003 + static_cast<uint64_t>(number));
  const auto percent = static_cast<unsigned>(random() % 101);
  const char* verb = kVerbs[random() % std::size(kVerbs)];
  const char* part = kParts[random() % std::size(kParts)];
  const auto unit = static_cast<unsigned>(random() % 400);
  const auto source = static_cast<unsigned>(random() % 9000);
  char line[160];
  std::snprintf(line, sizeof line, "[%3u%%] %s %s/CMakeFiles/unit%u.dir/Source%u.cpp.o", percent, verb, part, unit,
                source);
  return line;
}

// Text scrolling in an xterm (its own fixed font, at the screen's top left):
// each frame writes a few more lines of a build log, which scroll the rest up.
bool recordXtermScroll(int64_t port, const std::string& display, const WorkloadScript& script,
                       const uint8_t pixelFormat[16], const std::vector<int32_t>& encodings, Recording* recording,
                       std::string* error) {
  constexpr int kLinesPerFrame = 6;
  const std::string xterm = findProgram("xterm");
  if (xterm.empty()) {
    *error = "xterm is not installed";
    return false;
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("calyra-xterm-" + std::to_string(getpid()) + "-" + std::to_string(port));
  std::filesystem::create_directories(folder);
  const std::string fifo = (folder / "text").string();
  // Read and written here, the pipe never blocks its opening.
  const int writer = mkfifo(fifo.c_str(), 0600) == 0 ? open(fifo.c_str(), O_RDWR) : -1;
  const pid_t pid = writer < 0 ? -1
                               : spawnProgram({xterm, "-display", display, "-geometry", "80x30+0+0", "-fn", "fixed",
                                               "+sb", "-e", "/bin/sh", "-c", "exec cat < '" + fifo + "'"},
                                              nullptr);
  int line = 0;
  const auto writeLines = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += buildLogLine(static_cast<uint64_t>(script.seed), line++) + "\n";
    return write(writer, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  };
  const auto settle = [&] { std::this_thread::sleep_for(std::chrono::duration<double>(script.settleSeconds)); };
  bool recorded = false;
  if (pid > 0 && xhelper_test::run(display, {"blankcursor"}).status == 0 &&
      xhelper_test::run(display, {"warp", "1279", "719"}).status == 0 && writeLines(30)) {
    // The window maps and draws its first screen of text before frame 0.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto drawFrame = [&](int) {
      if (!writeLines(kLinesPerFrame)) return false;
      settle();
      return true;
    };
    recorded = record(port, pixelFormat, encodings, script.frames, drawFrame, recording, error);
  } else {
    *error = "xterm did not start";
  }
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  if (writer >= 0) close(writer);
  std::filesystem::remove_all(folder);
  return recorded;
}

}  // namespace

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
    return record(
        port, pixelFormat, encodings, 1, [](int) { return true; }, recording, error);
  }
  if (script.name == "xterm") return recordXtermScroll(port, display, script, pixelFormat, encodings, recording, error);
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
