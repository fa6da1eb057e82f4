// A tiny VNC server on libvncserver for the tests: it listens on the given
// port of 127.0.0.1 and ::1 only, and serves a fixed test pattern. Options:
//   --port N                the port
//   --version 3.3|3.7|3.8   the protocol version it announces
//   --password TEXT         VNC authentication with that password (else none)
//   --size WxH              the screen size (default 320x240)
// It ends with its parent.

#include <arpa/inet.h>
#include <rfb/rfb.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
volatile sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }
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
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--port") {
      port = std::atoi(argv[i + 1]);
    } else if (option == "--version") {
      std::sscanf(argv[i + 1], "%d.%d", &major, &minor);
    } else if (option == "--password") {
      password = argv[i + 1];
    } else if (option == "--size") {
      std::sscanf(argv[i + 1], "%dx%d", &width, &height);
    }
  }
  rfbLogEnable(0);
  int noArguments = 0;
  rfbScreenInfoPtr screen = rfbGetScreen(&noArguments, nullptr, width, height, 8, 3, 4);
  if (!screen) return 1;
  screen->desktopName = "lvs-fixture";
  screen->frameBuffer = static_cast<char*>(std::calloc(static_cast<size_t>(width) * height, 4));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* pixel = reinterpret_cast<unsigned char*>(screen->frameBuffer) + (y * width + x) * 4;
      pixel[0] = static_cast<unsigned char>(x);
      pixel[1] = static_cast<unsigned char>(y);
      pixel[2] = static_cast<unsigned char>(x ^ y);
    }
  }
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
  while (!gStop && rfbIsActive(screen)) rfbProcessEvents(screen, 50000);
  rfbShutdownServer(screen, TRUE);
  std::free(screen->frameBuffer);
  rfbScreenCleanup(screen);
  return 0;
}
