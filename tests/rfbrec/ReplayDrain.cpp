#include "tests/rfbrec/ReplayDrain.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace rfbrec {

namespace {

constexpr size_t kReadSize = 16384;

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool readAll(int fd, void* to, size_t size) {
  auto* p = static_cast<uint8_t*>(to);
  while (size > 0) {
    const ssize_t got = recv(fd, p, size, 0);
    if (got <= 0) return false;
    p += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool writeAll(int fd, const void* from, size_t size) {
  const auto* p = static_cast<const uint8_t*>(from);
  while (size > 0) {
    const ssize_t sent = send(fd, p, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    p += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

void putBE16(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value >> 8);
  p[1] = static_cast<uint8_t>(value);
}

// Version, security None, ClientInit, ServerInit, then the format and the
// encodings.
bool handshake(int fd, const Recording& recording, std::string* error) {
  uint8_t version[12];
  uint8_t count = 0;
  uint8_t types[255];
  uint8_t status[4];
  uint8_t init[24];
  if (!readAll(fd, version, sizeof version) || !writeAll(fd, "RFB 003.008\n", 12) || !readAll(fd, &count, 1) ||
      count == 0 || !readAll(fd, types, count) || std::find(types, types + count, 1) == types + count) {
    *error = "the replayer offered no plain session";
    return false;
  }
  const uint8_t none = 1, shared = 1;
  if (!writeAll(fd, &none, 1) || !readAll(fd, status, sizeof status) || !writeAll(fd, &shared, 1) ||
      !readAll(fd, init, sizeof init)) {
    *error = "the handshake failed";
    return false;
  }
  std::vector<uint8_t> name(static_cast<size_t>(init[20]) << 24 | static_cast<size_t>(init[21]) << 16 |
                            static_cast<size_t>(init[22]) << 8 | init[23]);
  if (!readAll(fd, name.data(), name.size())) {
    *error = "the server init was cut short";
    return false;
  }
  uint8_t format[20] = {0};
  std::memcpy(format + 4, recording.pixelFormat, 16);
  std::vector<uint8_t> encodings(4 + 4 * recording.encodings.size());
  encodings[0] = 2;
  putBE16(&encodings[2], static_cast<uint32_t>(recording.encodings.size()));
  for (size_t i = 0; i < recording.encodings.size(); ++i) {
    const uint32_t encoding = static_cast<uint32_t>(recording.encodings[i]);
    for (int b = 0; b < 4; ++b) encodings[4 + 4 * i + b] = static_cast<uint8_t>(encoding >> (24 - 8 * b));
  }
  if (!writeAll(fd, format, sizeof format) || !writeAll(fd, encodings.data(), encodings.size())) {
    *error = "the set-up messages could not be sent";
    return false;
  }
  return true;
}

}  // namespace

bool drainReplay(int64_t port, const Recording& recording, std::vector<double>* updateCpuSeconds,
                 std::string* error) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    *error = "no socket";
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (!ok) *error = "could not connect to the replayer";
  ok = ok && handshake(fd, recording, error);
  std::vector<uint8_t> buffer(kReadSize);
  const int width = recording.width(), height = recording.height();
  for (size_t i = 0; ok && i < recording.updates.size(); ++i) {
    uint8_t request[10] = {3, static_cast<uint8_t>(i > 0 ? 1 : 0), 0, 0, 0, 0};
    putBE16(request + 6, static_cast<uint32_t>(width));
    putBE16(request + 8, static_cast<uint32_t>(height));
    if (!writeAll(fd, request, sizeof request)) {
      *error = "a request could not be sent";
      ok = false;
      break;
    }
    const double before = threadCpuSeconds();
    size_t left = recording.updates[i].size();
    while (ok && left > 0) {
      const ssize_t got = recv(fd, buffer.data(), std::min(left, buffer.size()), 0);
      if (got <= 0) {
        *error = "the replayer ended an update early";
        ok = false;
        break;
      }
      left -= static_cast<size_t>(got);
    }
    if (ok) updateCpuSeconds->push_back(threadCpuSeconds() - before);
  }
  // The replayer ends its side after the last update and waits for ours.
  while (ok && recv(fd, buffer.data(), buffer.size(), 0) > 0) {
  }
  close(fd);
  return ok;
}

}  // namespace rfbrec
