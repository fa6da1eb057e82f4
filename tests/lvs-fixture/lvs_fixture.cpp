// A tiny VNC server on libvncserver for the tests: it listens on the given
// port of 127.0.0.1 and ::1 only, and serves a fixed test pattern. Options:
//   --port N                the port
//   --version 3.3|3.7|3.8   the protocol version it announces
//   --password TEXT         VNC authentication with that password (else none)
//   --size WxH              the screen size (default 320x240)
//   --pattern blocks        blocks and a patch of single pixels in the eight
//                           colours whose channels are 0 or 255, which every
//                           pixel format carries exactly (default: red x,
//                           green y, blue x ^ y)
//   --no-cursor             no cursor, so none is drawn into the picture
//   --control PATH          a FIFO the fixture reads commands from, one a
//                           line: "bell", "cut HEX" (a ServerCutText of those
//                           bytes), "resize WxH" (a new frame buffer in the
//                           current pattern)
// It ends with its parent.

#include <arpa/inet.h>
#include <fcntl.h>
#include <rfb/rfb.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
volatile sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

bool gBlocks = false;

// The blocks pattern's colour at (x, y): bit 0 red, bit 1 green, bit 2 blue.
int blockColour(int x, int y) {
  if (x < 32 && y < 32) return (x + 3 * y) % 8;
  return (x / 16 + (y / 8) * 5) % 8;
}

char* makePicture(int width, int height) {
  auto* pixels = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(width) * height, 4));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* pixel = pixels + (static_cast<size_t>(y) * width + x) * 4;
      if (gBlocks) {
        const int colour = blockColour(x, y);
        pixel[0] = colour & 1 ? 255 : 0;
        pixel[1] = colour & 2 ? 255 : 0;
        pixel[2] = colour & 4 ? 255 : 0;
      } else {
        pixel[0] = static_cast<unsigned char>(x);
        pixel[1] = static_cast<unsigned char>(y);
        pixel[2] = static_cast<unsigned char>(x ^ y);
      }
    }
  }
  return reinterpret_cast<char*>(pixels);
}

std::vector<char> fromHex(const std::string& hex) {
  std::vector<char> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Runs the complete lines the control FIFO holds; keeps a partial one.
void runCommands(rfbScreenInfoPtr screen, int control, std::string* pending) {
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(control, buffer, sizeof buffer)) > 0) pending->append(buffer, static_cast<size_t>(got));
  size_t end = 0;
  while ((end = pending->find('\n')) != std::string::npos) {
    const std::string line = pending->substr(0, end);
    pending->erase(0, end + 1);
    if (line == "bell") {
      rfbSendBell(screen);
    } else if (line.rfind("cut ", 0) == 0) {
      std::vector<char> bytes = fromHex(line.substr(4));
      rfbSendServerCutText(screen, bytes.data(), static_cast<int>(bytes.size()));
    } else if (line.rfind("resize ", 0) == 0) {
      int width = 0;
      int height = 0;
      if (std::sscanf(line.c_str() + 7, "%dx%d", &width, &height) != 2) continue;
      char* old = screen->frameBuffer;
      rfbNewFramebuffer(screen, makePicture(width, height), width, height, 8, 3, 4);
      std::free(old);
    }
  }
}
}  // namespace

int main(int argc, char** argv) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  signal(SIGTERM, onSignal);
  signal(SIGINT, onSignal);
  int major = 3;
  int minor = 8;
  int width = 320;
  int height = 240;
  int port = 0;
  const char* password = nullptr;
  const char* controlPath = nullptr;
  bool cursor = true;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--no-cursor") {
      cursor = false;
      continue;
    }
    if (i + 1 >= argc) break;
    const char* value = argv[++i];
    if (option == "--port") {
      port = std::atoi(value);
    } else if (option == "--version") {
      std::sscanf(value, "%d.%d", &major, &minor);
    } else if (option == "--password") {
      password = value;
    } else if (option == "--size") {
      std::sscanf(value, "%dx%d", &width, &height);
    } else if (option == "--pattern") {
      gBlocks = std::string(value) == "blocks";
    } else if (option == "--control") {
      controlPath = value;
    }
  }
  rfbLogEnable(0);
  int noArguments = 0;
  rfbScreenInfoPtr screen = rfbGetScreen(&noArguments, nullptr, width, height, 8, 3, 4);
  if (!screen) return 1;
  screen->desktopName = "lvs-fixture";
  screen->frameBuffer = makePicture(width, height);
  if (!cursor) screen->cursor = nullptr;
  screen->protocolMajorVersion = major;
  screen->protocolMinorVersion = minor;
  screen->listenInterface = htonl(INADDR_LOOPBACK);
  screen->port = port;
  screen->ipv6port = port;
  screen->listen6Interface = const_cast<char*>("::1");
  screen->autoPort = FALSE;
  screen->alwaysShared = TRUE;
  static const char* passwords[2] = {nullptr, nullptr};
  if (password) {
    passwords[0] = password;
    screen->authPasswdData = static_cast<void*>(passwords);
    screen->passwordCheck = rfbCheckPasswordByList;
  }
  if (port <= 0) return 2;
  rfbInitServer(screen);
  // Opened read-write so that the FIFO never reports an end between writers.
  const int control = controlPath ? open(controlPath, O_RDWR | O_NONBLOCK) : -1;
  std::string pending;
  while (!gStop && rfbIsActive(screen)) {
    rfbProcessEvents(screen, 20000);
    if (control >= 0) runCommands(screen, control, &pending);
  }
  if (control >= 0) close(control);
  rfbShutdownServer(screen, TRUE);
  std::free(screen->frameBuffer);
  rfbScreenCleanup(screen);
  return 0;
}
