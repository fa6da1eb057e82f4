// calyra-vnc-decode HOST PORT ENCODING: decodes one VNC session with the
// engine at 32 bits per pixel and a single forced encoding until the server
// ends it, then prints one line of what it cost and a checksum of the final
// frame:
//   cpu_ms=… user_ms=… sys_ms=… wall_ms=… updates=… rects=… pixels=… crc32=XXXXXXXX
// The times cover the message loop alone, from after ServerInit to the end of
// the stream. Exit status 0 on success, 1 when the session failed (a stream
// that ends in the middle of a message included), 2 for a usage error or an
// encoding without a decoder.

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/calyra-vnc-decode/CYVNCDecodeSession.h"

namespace {

double milliseconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) * 1e-3;
}

int usage() {
  std::fprintf(stderr,
               "usage: calyra-vnc-decode HOST PORT ENCODING\n"
               "  ENCODING: raw, hextile, rre, corre, zlib, zrle, tight, tightjpeg\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string host = argv[1], name = argv[3];
  char* end = nullptr;
  errno = 0;
  const long port = std::strtol(argv[2], &end, 10);
  if (errno != 0 || end == argv[2] || *end != '\0' || port < 1 || port > 65535) {
    std::fprintf(stderr, "calyra-vnc-decode: \"%s\" is not a port number\n", argv[2]);
    return usage();
  }
  std::vector<int32_t> encodings;
  if (!CYVNCDecodeSession::encodingsForName(name, &encodings)) {
    std::fprintf(stderr, "calyra-vnc-decode: unknown encoding \"%s\"\n", name.c_str());
    return usage();
  }
  // The picture encoding comes first; what follows only tunes it.
  if (!RFBClient::canReceiveEncoding(encodings[0])) {
    std::fprintf(stderr, "calyra-vnc-decode: encoding \"%s\" has no decoder yet\n", name.c_str());
    return 2;
  }
  CYVNCDecodeSession session;
  if (session.open(host, port, encodings) != 0 || session.run() != 0) {
    std::fprintf(stderr, "calyra-vnc-decode: %s\n", session.error().c_str());
    return 1;
  }
  const rusage& before = session.usageBefore();
  const rusage& after = session.usageAfter();
  const double user = milliseconds(after.ru_utime) - milliseconds(before.ru_utime);
  const double sys = milliseconds(after.ru_stime) - milliseconds(before.ru_stime);
  std::printf("cpu_ms=%.3f user_ms=%.3f sys_ms=%.3f wall_ms=%.3f updates=%lld rects=%llu pixels=%llu crc32=%08X\n",
              user + sys, user, sys, session.wallSeconds() * 1e3, static_cast<long long>(session.updates()),
              static_cast<unsigned long long>(session.rectangles()), static_cast<unsigned long long>(session.pixels()),
              session.frameCrc32());
  return 0;
}
