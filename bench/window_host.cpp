// The desktop application in a real X server (Xvfb, started here): how long
// calyra takes from its start to its first drawn window, and then, with a
// static screen and no input, the share of one core it uses over ten
// seconds and its resident memory; beside TigerVNC's viewer (Debian's
// tigervnc-viewer) measured the same way, from its start to its first drawn
// window (the connection dialog) and at rest there.
//
// calyra's window counts as drawn once it says so (its screen may be all
// black: the root screens draw nothing yet); TigerVNC's once the X server
// holds a pixel in the middle of its window that is not the black of a
// window nobody drew yet. The CPU share comes
// from the kernel's accounting of the process (/proc/PID/stat, the counts
// getrusage reports), the memory from VmRSS.
//
// Run from a release build: build/release/bench/bench_window_host

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PeerProcess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kIdleSeconds = 10;

std::string calyraProgram() {
  const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
  return (here.parent_path() / "app" / "shell" / "calyra").string();
}

class Server {
 public:
  static Server& shared() {
    static Server server;
    return server;
  }
  Display* display() const { return m_x; }
  const std::string& name() const { return m_name; }

 private:
  Server() {
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty() || !ensureX11SocketFolder()) return;
    const int number = freeXDisplay();
    m_name = ":" + std::to_string(number);
    m_server.start({xvfb, m_name, "-screen", "0", "1280x1024x24", "-dpi", "96", "-nolisten", "tcp"},
                   (fs::temp_directory_path() / "calyra-bench-xvfb.log").string());
    for (int i = 0; i < 500 && !abstractXSocketTaken(number); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_x = XOpenDisplay(m_name.c_str());
  }

  PeerProcess m_server;
  std::string m_name;
  Display* m_x = nullptr;
};

// A drawn top-level window of the program's, or 0.
Window drawnWindow(Display* x) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (attributes.width < 100 || attributes.height < 100) continue;
    XImage* image = XGetImage(x, children[i], attributes.width / 2, attributes.height / 2, 1, 1, AllPlanes, ZPixmap);
    if (image) {
      if ((XGetPixel(image, 0, 0) & 0xFFFFFF) != 0) found = children[i];
      XDestroyImage(image);
    }
  }
  if (children) XFree(children);
  return found;
}

double processCPUSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14 || index == 15) ticks += std::stod(field);
    if (index == 15) break;
  }
  return ticks / double(sysconf(_SC_CLK_TCK));
}

double residentMegabytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

// One start of the program in a home of its own: until its window is drawn.
struct Started {
  pid_t pid = -1;
  double seconds = 0;
};

bool saysDrawn(const fs::path& log) {
  std::ifstream file(log);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return text.find("the window is drawn.") != std::string::npos;
}

Started start(const std::vector<std::string>& command, const fs::path& home, bool byLog) {
  fs::remove_all(home);
  for (const char* sub : {"config", "data", "cache", "run"}) fs::create_directories(home / sub);
  fs::permissions(home / "run", fs::perms::owner_all);
  setenv("DISPLAY", Server::shared().name().c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
  setenv("CALYRA_KEYCHAIN", "file", 1);
  Started started;
  const auto begin = Clock::now();
  started.pid = spawnPeer(command, (home / "log").string());
  const fs::path log = home / "log";
  while (started.pid > 0 && !(byLog ? saysDrawn(log) : drawnWindow(Server::shared().display()) != 0)) {
    if (Clock::now() - begin > std::chrono::seconds(60)) {
      stopChildProcess(&started.pid);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  started.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  return started;
}

void startToWindow(benchmark::State& state, const std::vector<std::string>& command, const char* name, bool byLog) {
  if (!Server::shared().display()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  const fs::path home = fs::temp_directory_path() / (std::string("calyra-bench-") + name);
  // One start first so that the disk cache is warm.
  Started warm = start(command, home, byLog);
  stopChildProcess(&warm.pid);
  for (auto _ : state) {
    Started started = start(command, home, byLog);
    if (started.pid < 0) {
      state.SkipWithError("the program drew no window");
      return;
    }
    state.SetIterationTime(started.seconds);
    stopChildProcess(&started.pid);
  }
}

void idleWindow(benchmark::State& state, const std::vector<std::string>& command, const char* name, bool byLog) {
  if (!Server::shared().display()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  const fs::path home = fs::temp_directory_path() / (std::string("calyra-bench-idle-") + name);
  for (auto _ : state) {
    Started started = start(command, home, byLog);
    if (started.pid < 0) {
      state.SkipWithError("the program drew no window");
      return;
    }
    // Whatever the start left to settle, then the screen at rest.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpu = processCPUSeconds(started.pid);
    const auto begin = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    state.counters["core_percent"] = 100 * (processCPUSeconds(started.pid) - cpu) / wall;
    state.counters["resident_MB"] = residentMegabytes(started.pid);
    stopChildProcess(&started.pid);
  }
}

void BM_CalyraStartToFirstDrawnWindow(benchmark::State& state) {
  startToWindow(state, {calyraProgram()}, "calyra", true);
}
void BM_VncviewerStartToFirstDrawnWindow(benchmark::State& state) {
  startToWindow(state, {findProgram("xtigervncviewer")}, "vncviewer", false);
}
void BM_CalyraIdleWindow(benchmark::State& state) { idleWindow(state, {calyraProgram()}, "calyra", true); }
void BM_VncviewerIdleWindow(benchmark::State& state) {
  idleWindow(state, {findProgram("xtigervncviewer")}, "vncviewer", false);
}

BENCHMARK(BM_CalyraStartToFirstDrawnWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_VncviewerStartToFirstDrawnWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CalyraIdleWindow)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_VncviewerIdleWindow)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
