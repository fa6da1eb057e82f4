// The sm-view tool in a real X server: its screenshot of a fixed number of
// frames of the synthetic desktop, taken from the SDL2 window after the
// renderer presented into it, matches the golden exactly.

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/GoldenImage.h"
#include "tests/support/PeerProcess.h"

namespace {

namespace fs = std::filesystem;

// The exit status of the child, or -1 if it ran past the deadline (then it
// is stopped).
int waitForExit(pid_t pid, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stopChildProcess(&pid);
  return -1;
}

TEST(SmViewScreenshot, FramesOfTheSyntheticDesktopMatchTheGolden) {
  const std::string xvfb = findProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "no Xvfb";
  ASSERT_TRUE(ensureX11SocketFolder());
  const fs::path folder = fs::temp_directory_path() / ("calyra-sm-view-" + std::to_string(getpid()));
  fs::create_directories(folder);

  PeerProcess server;
  int display = -1;
  for (int attempt = 0; attempt < 5 && display < 0; ++attempt) {
    const int candidate = freeXDisplay();
    ASSERT_GE(candidate, 0);
    ASSERT_TRUE(server.start({xvfb, ":" + std::to_string(candidate), "-screen", "0", "1024x768x24", "-nolisten",
                              "tcp"},
                             (folder / "xvfb.log").string()));
    for (int i = 0; i < 1000 && server.running() && !abstractXSocketTaken(candidate); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (abstractXSocketTaken(candidate) && server.running()) display = candidate;
  }
  ASSERT_GE(display, 0) << "Xvfb did not start";

  // The child finds the display in its environment. SDL's D-Bus use keeps a
  // few allocations to the end, which the leak checker would call leaks.
  setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
  const char* asanOptions = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", (std::string(asanOptions ? asanOptions : "") + ":detect_leaks=0").c_str(), 1);
  // The window's pixels go through X's own framebuffer rather than a GL
  // texture: Mesa's software GL runs threads the thread checker cannot see
  // into, and reports races inside the driver now and then.
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  const fs::path shot = folder / "shot.png";
  const pid_t viewer =
      spawnPeer({CALYRA_SM_VIEW, "--screenshot", shot.string(), "--frames", "30"}, (folder / "sm-view.log").string());
  ASSERT_GT(viewer, 0);
  ASSERT_EQ(waitForExit(viewer, 120), 0) << "see " << (folder / "sm-view.log");

  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, shot.c_str())) << png.message;
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  ASSERT_TRUE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) << png.message;
  EXPECT_EQ(png.width, 640u);
  EXPECT_EQ(png.height, 400u);
  golden::expectMatchesGolden("sm-view/synthetic-desktop-30-frames", png.width, png.height, pixels.data(),
                              int64_t(png.width) * 4, golden::PixelFormat::kRGBA8);
  server.stop();
  fs::remove_all(folder);
}

}  // namespace
