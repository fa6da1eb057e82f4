#include "tests/rfbrec/RFBRecording.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace rfbrec {

//                                    bpp depth big true  red max  green max  blue max  shifts
const uint8_t kPixelFormat32[16] = {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0};
const uint8_t kPixelFormat16[16] = {16, 16, 0, 1, 0, 31, 0, 63, 0, 31, 11, 5, 0, 0, 0, 0};
const uint8_t kPixelFormat8[16] = {8, 8, 0, 1, 0, 7, 0, 7, 0, 3, 0, 3, 6, 0, 0, 0};

namespace {

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void put16(Bytes* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}
void put32(Bytes* out, uint32_t v) {
  put16(out, v >> 16);
  put16(out, v);
}

// Walks one rectangle's payload at `at`; the offset after it, 0 when more
// bytes are needed, -1 for an unknown encoding. `last` is set by LastRect.
int64_t rectangleEnd(const uint8_t* b, size_t size, size_t at, const uint8_t* format, bool* last) {
  const int64_t bpp = format[0] / 8;
  if (at + 12 > size) return 0;
  const int64_t w = u16(b + at + 4), h = u16(b + at + 6);
  const int32_t encoding = static_cast<int32_t>(u32(b + at + 8));
  size_t p = at + 12;
  auto need = [&](int64_t n) { return p + static_cast<size_t>(n) <= size; };
  switch (encoding) {
    case 0: p += static_cast<size_t>(w * h * bpp); return need(0) ? static_cast<int64_t>(p) : 0;
    case 1: p += 4; return need(0) ? static_cast<int64_t>(p) : 0;
    case 2:
    case 4: {
      if (!need(4 + bpp)) return 0;
      const int64_t n = u32(b + p);
      p += static_cast<size_t>(4 + bpp + n * (bpp + (encoding == 2 ? 8 : 4)));
      return need(0) ? static_cast<int64_t>(p) : 0;
    }
    case 5: {
      for (int64_t ty = 0; ty < h; ty += 16) {
        for (int64_t tx = 0; tx < w; tx += 16) {
          const int64_t tw = std::min<int64_t>(16, w - tx), th = std::min<int64_t>(16, h - ty);
          if (!need(1)) return 0;
          const uint8_t sub = b[p++];
          if (sub & 1) {
            p += static_cast<size_t>(tw * th * bpp);
            continue;
          }
          if (sub & 2) p += static_cast<size_t>(bpp);
          if (sub & 4) p += static_cast<size_t>(bpp);
          if (sub & 8) {
            if (!need(1)) return 0;
            const int64_t n = b[p++];
            p += static_cast<size_t>(n * ((sub & 16) ? bpp + 2 : 2));
          }
        }
      }
      return need(0) ? static_cast<int64_t>(p) : 0;
    }
    case 6:
    case 16: {
      if (!need(4)) return 0;
      p += 4 + size_t{u32(b + p)};
      return need(0) ? static_cast<int64_t>(p) : 0;
    }
    case 7: {
      // A pixel is 3 bytes in 32-bit true colour of depth 24, else the full size.
      const int64_t tpixel = (format[0] == 32 && format[1] == 24) ? 3 : bpp;
      auto compactLength = [&](int64_t* length) {
        *length = 0;
        for (int i = 0; i < 3; ++i) {
          if (!need(1)) return false;
          const uint8_t byte = b[p++];
          *length |= static_cast<int64_t>(byte & (i < 2 ? 0x7F : 0xFF)) << (7 * i);
          if (i < 2 && !(byte & 0x80)) break;
        }
        return true;
      };
      if (!need(1)) return 0;
      const uint8_t control = b[p++];
      const int kind = control >> 4;
      int64_t length = 0;
      if (kind == 8) {
        p += static_cast<size_t>(tpixel);
        return need(0) ? static_cast<int64_t>(p) : 0;
      }
      if (kind == 9) {
        if (!compactLength(&length)) return 0;
        p += static_cast<size_t>(length);
        return need(0) ? static_cast<int64_t>(p) : 0;
      }
      if (kind > 9) return -1;
      int filter = 0;
      if (control & 0x40) {
        if (!need(1)) return 0;
        filter = b[p++];
      }
      int64_t rowBytes = w * tpixel;
      if (filter == 1) {
        if (!need(1)) return 0;
        const int64_t colors = b[p++] + 1;
        p += static_cast<size_t>(colors * tpixel);
        rowBytes = colors == 2 ? (w + 7) / 8 : w;
      } else if (filter > 2) {
        return -1;
      }
      const int64_t raw = rowBytes * h;
      if (raw < 12) {
        p += static_cast<size_t>(raw);
      } else {
        if (!compactLength(&length)) return 0;
        p += static_cast<size_t>(length);
      }
      return need(0) ? static_cast<int64_t>(p) : 0;
    }
    case -223:
    case -232: return static_cast<int64_t>(p);
    case -224: *last = true; return static_cast<int64_t>(p);
    case -239: p += static_cast<size_t>(w * h * bpp + (w + 7) / 8 * h); return need(0) ? static_cast<int64_t>(p) : 0;
    case -240:
      if (w * h > 0) p += static_cast<size_t>(6 + 2 * ((w + 7) / 8) * h);
      return need(0) ? static_cast<int64_t>(p) : 0;
    case -308: {
      if (!need(4)) return 0;
      p += static_cast<size_t>(4 + 16 * b[p]);
      return need(0) ? static_cast<int64_t>(p) : 0;
    }
    default: return -1;
  }
}

using Clock = std::chrono::steady_clock;

Clock::time_point deadline(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

bool waitReadable(int fd, Clock::time_point end) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd wait{fd, POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(std::min<int64_t>(left, 1000)));
    if (ready > 0) return true;
  }
}

bool writeAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool readAll(int fd, uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t got = recv(fd, bytes, size, 0);
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

int64_t serverMessageLength(const uint8_t* b, size_t size, const uint8_t* format) {
  if (size < 1) return 0;
  switch (b[0]) {
    case 0: {
      if (size < 4) return 0;
      const uint32_t count = u16(b + 2);
      size_t at = 4;
      for (uint32_t i = 0; i < count; ++i) {
        bool last = false;
        const int64_t end = rectangleEnd(b, size, at, format, &last);
        if (end <= 0) return end;
        at = static_cast<size_t>(end);
        if (last) break;
      }
      return static_cast<int64_t>(at);
    }
    case 1: {
      if (size < 6) return 0;
      const int64_t length = 6 + 6 * int64_t{u16(b + 4)};
      return static_cast<int64_t>(size) >= length ? length : 0;
    }
    case 2: return 1;
    case 3: {
      if (size < 8) return 0;
      // A negative length is the extended clipboard's.
      const int32_t signedLength = static_cast<int32_t>(u32(b + 4));
      const int64_t length = 8 + (signedLength < 0 ? -int64_t{signedLength} : int64_t{signedLength});
      return static_cast<int64_t>(size) >= length ? length : 0;
    }
    default: return -1;
  }
}

bool rectanglesOf(const Bytes& update, const uint8_t* format, std::vector<RectangleHeader>* rectangles) {
  rectangles->clear();
  if (update.size() < 4 || update[0] != 0) return false;
  const uint32_t count = u16(update.data() + 2);
  size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    bool last = false;
    const int64_t end = rectangleEnd(update.data(), update.size(), at, format, &last);
    if (end <= 0) return false;
    const uint8_t* header = update.data() + at;
    rectangles->push_back({u16(header), u16(header + 2), u16(header + 4), u16(header + 6),
                           static_cast<int32_t>(u32(header + 8))});
    at = static_cast<size_t>(end);
    if (last) break;
  }
  return at == update.size();
}

int Recording::width() const { return serverInit.size() >= 4 ? u16(serverInit.data()) : 0; }
int Recording::height() const { return serverInit.size() >= 4 ? u16(serverInit.data() + 2) : 0; }

size_t Recording::totalBytes() const {
  size_t total = 0;
  for (const Bytes& update : updates) total += update.size();
  return total;
}

namespace {

constexpr char kMagic[] = "CYRFBREC 1\n";

Bytes serialized(const Recording& recording) {
  Bytes out(kMagic, kMagic + sizeof kMagic - 1);
  put32(&out, static_cast<uint32_t>(recording.serverInit.size()));
  out.insert(out.end(), recording.serverInit.begin(), recording.serverInit.end());
  out.insert(out.end(), recording.pixelFormat, recording.pixelFormat + 16);
  put32(&out, static_cast<uint32_t>(recording.encodings.size()));
  for (int32_t encoding : recording.encodings) put32(&out, static_cast<uint32_t>(encoding));
  put32(&out, static_cast<uint32_t>(recording.updates.size()));
  for (const Bytes& update : recording.updates) {
    put32(&out, static_cast<uint32_t>(update.size()));
    out.insert(out.end(), update.begin(), update.end());
  }
  return out;
}

}  // namespace

std::string Recording::digest() const {
  const Bytes bytes = serialized(*this);
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), hash, &length, EVP_sha256(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, "%02x", hash[i]);
    hex += two;
  }
  return hex;
}

bool Recording::save(const std::string& path) const {
  const Bytes bytes = serialized(*this);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool Recording::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = sizeof kMagic - 1;
  if (bytes.size() < at || std::memcmp(bytes.data(), kMagic, at) != 0) return false;
  auto take32 = [&](uint32_t* value) {
    if (at + 4 > bytes.size()) return false;
    *value = u32(bytes.data() + at);
    at += 4;
    return true;
  };
  auto takeBytes = [&](size_t n, Bytes* out) {
    if (n > bytes.size() - at) return false;
    out->assign(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
    return true;
  };
  Recording loaded;
  uint32_t n = 0;
  Bytes format;
  if (!take32(&n) || !takeBytes(n, &loaded.serverInit) || !takeBytes(16, &format) || !take32(&n)) return false;
  std::memcpy(loaded.pixelFormat, format.data(), 16);
  for (uint32_t i = 0, value = 0; i < n; ++i) {
    if (!take32(&value)) return false;
    loaded.encodings.push_back(static_cast<int32_t>(value));
  }
  if (!take32(&n)) return false;
  for (uint32_t i = 0, length = 0; i < n; ++i) {
    Bytes update;
    if (!take32(&length) || !takeBytes(length, &update)) return false;
    loaded.updates.push_back(std::move(update));
  }
  if (at != bytes.size()) return false;
  *this = std::move(loaded);
  return true;
}

// --- RawClient

RawClient::~RawClient() { close(); }

void RawClient::close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

bool RawClient::drop(size_t size, size_t chunk) {
  if (m_fd < 0 || chunk == 0) return false;
  // Bytes an earlier readMessage took in ahead come first.
  const size_t taken = std::min(size, m_pending.size());
  m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(taken));
  size -= taken;
  if (m_dropped.size() < chunk) m_dropped.resize(chunk);
  while (size > 0) {
    const ssize_t got = recv(m_fd, m_dropped.data(), std::min(size, chunk), 0);
    if (got <= 0) return false;
    size -= static_cast<size_t>(got);
  }
  return true;
}

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool RawClient::sendAll(const uint8_t* bytes, size_t size) { return m_fd >= 0 && writeAll(m_fd, bytes, size); }

bool RawClient::readExactly(uint8_t* bytes, size_t size, double timeoutSeconds) {
  const Clock::time_point end = deadline(timeoutSeconds);
  while (size > 0) {
    if (!waitReadable(m_fd, end)) return false;
    const ssize_t got = recv(m_fd, bytes, size, 0);
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool RawClient::connect(int64_t port, double timeoutSeconds) {
  close();
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    m_error = "cannot connect";
    return false;
  }
  const int one = 1;
  setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  uint8_t version[12];
  if (!readExactly(version, 12, timeoutSeconds) || std::memcmp(version, "RFB 003.", 8) != 0) {
    m_error = "no RFB version";
    return false;
  }
  const bool is38 = std::memcmp(version, "RFB 003.008\n", 12) >= 0;
  const char* answer = is38 ? "RFB 003.008\n" : "RFB 003.007\n";
  if (!sendAll(reinterpret_cast<const uint8_t*>(answer), 12)) return false;
  uint8_t count = 0;
  if (!readExactly(&count, 1, timeoutSeconds) || count == 0) {
    m_error = "no security types";
    return false;
  }
  Bytes types(count);
  if (!readExactly(types.data(), count, timeoutSeconds)) return false;
  if (std::find(types.begin(), types.end(), 1) == types.end()) {
    m_error = "security None not offered";
    return false;
  }
  const uint8_t none = 1;
  if (!sendAll(&none, 1)) return false;
  uint8_t result[4];
  if (is38 && (!readExactly(result, 4, timeoutSeconds) || u32(result) != 0)) {
    m_error = "security result not OK";
    return false;
  }
  const uint8_t shared = 1;
  uint8_t header[24];
  if (!sendAll(&shared, 1) || !readExactly(header, 24, timeoutSeconds)) {
    m_error = "no ServerInit";
    return false;
  }
  const uint32_t nameLength = u32(header + 20);
  if (nameLength > 1 << 20) {
    m_error = "desktop name too long";
    return false;
  }
  m_serverInit.assign(header, header + 24);
  m_serverInit.resize(24 + nameLength);
  if (!readExactly(m_serverInit.data() + 24, nameLength, timeoutSeconds)) return false;
  std::memcpy(m_format, header + 4, 16);
  return true;
}

bool RawClient::setPixelFormat(const uint8_t format[16]) {
  Bytes message = {0, 0, 0, 0};
  message.insert(message.end(), format, format + 16);
  if (!sendAll(message.data(), message.size())) return false;
  std::memcpy(m_format, format, 16);
  return true;
}

bool RawClient::setEncodings(const std::vector<int32_t>& encodings) {
  Bytes message = {2, 0};
  put16(&message, static_cast<uint32_t>(encodings.size()));
  for (int32_t encoding : encodings) put32(&message, static_cast<uint32_t>(encoding));
  return sendAll(message.data(), message.size());
}

bool RawClient::requestUpdate(bool incremental, int x, int y, int w, int h) {
  Bytes message = {3, static_cast<uint8_t>(incremental ? 1 : 0)};
  for (int value : {x, y, w, h}) put16(&message, static_cast<uint32_t>(value));
  return sendAll(message.data(), message.size());
}

bool RawClient::keyEvent(bool down, uint32_t keysym) {
  Bytes message = {4, static_cast<uint8_t>(down ? 1 : 0), 0, 0};
  put32(&message, keysym);
  return sendAll(message.data(), message.size());
}

bool RawClient::pointerEvent(uint8_t buttons, int x, int y) {
  Bytes message = {5, buttons};
  put16(&message, static_cast<uint32_t>(x));
  put16(&message, static_cast<uint32_t>(y));
  return sendAll(message.data(), message.size());
}

bool RawClient::readMessage(Bytes* message, double timeoutSeconds) {
  const Clock::time_point end = deadline(timeoutSeconds);
  for (;;) {
    const int64_t length = serverMessageLength(m_pending.data(), m_pending.size(), m_format);
    if (length < 0) {
      m_error = "a server message this reader cannot walk";
      return false;
    }
    if (length > 0) {
      message->assign(m_pending.begin(), m_pending.begin() + length);
      m_pending.erase(m_pending.begin(), m_pending.begin() + length);
      return true;
    }
    if (!waitReadable(m_fd, end)) {
      m_error = "no server message in time";
      return false;
    }
    uint8_t buffer[1 << 16];
    const ssize_t got = recv(m_fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
      m_error = "the server closed the connection";
      return false;
    }
    m_pending.insert(m_pending.end(), buffer, buffer + got);
  }
}

bool record(int64_t port, const uint8_t pixelFormat[16], const std::vector<int32_t>& encodings, int frames,
            const std::function<bool(int)>& drawFrame, Recording* recording, std::string* error) {
  RawClient client;
  if (!client.connect(port)) {
    *error = client.error();
    return false;
  }
  *recording = Recording();
  recording->serverInit = client.serverInit();
  std::memcpy(recording->pixelFormat, pixelFormat, 16);
  recording->encodings = encodings;
  if (!client.setPixelFormat(pixelFormat) || !client.setEncodings(encodings)) {
    *error = "cannot send the format and encodings";
    return false;
  }
  for (int frame = 0; frame < frames; ++frame) {
    if (frame > 0 && !drawFrame(frame)) {
      *error = "frame " + std::to_string(frame) + " was not drawn";
      return false;
    }
    if (!client.requestUpdate(frame > 0, 0, 0, recording->width(), recording->height())) {
      *error = "cannot request an update";
      return false;
    }
    Bytes message;
    do {
      if (!client.readMessage(&message)) {
        *error = client.error() + " (frame " + std::to_string(frame) + ")";
        return false;
      }
    } while (message[0] != 0);
    recording->updates.push_back(std::move(message));
  }
  return true;
}

// --- ReplayServer

ReplayServer::ReplayServer(const Recording& recording) : m_recording(recording) {}

ReplayServer::~ReplayServer() {
  if (m_listener >= 0) shutdown(m_listener, SHUT_RDWR);
  join();
  if (m_listener >= 0) ::close(m_listener);
}

bool ReplayServer::start(int connections) {
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_listener, 4) != 0 ||
      getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return false;
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this, connections] { serve(connections); });
  return true;
}

void ReplayServer::join() {
  if (m_thread.joinable()) m_thread.join();
}

std::vector<int> ReplayServer::requestCounts() const { return m_requestCounts; }

void ReplayServer::serve(int connections) {
  if (m_cpu >= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(m_cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
  }
  for (int i = 0; i < connections; ++i) {
    const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    serveOne(fd);
    ::close(fd);
  }
}

void ReplayServer::serveOne(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A client that stops answering must not hold the benchmark or a test.
  timeval timeout{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  int requests = 0;
  // Whether the format last set is the recording's, and whether it was when
  // the first request came.
  bool formatSet = false, formatAtFirstRequest = false;
  auto finish = [&] {
    m_requestCounts.push_back(requests);
    if (!formatAtFirstRequest || !formatSet) m_formatsMatched = false;
  };
  const uint8_t types[] = {1, 1};
  const uint8_t ok[4] = {0, 0, 0, 0};
  uint8_t version[12], chosen = 0, shared = 0;
  if (!writeAll(fd, reinterpret_cast<const uint8_t*>("RFB 003.008\n"), 12) || !readAll(fd, version, 12) ||
      !writeAll(fd, types, 2) || !readAll(fd, &chosen, 1) || chosen != 1 || !writeAll(fd, ok, 4) ||
      !readAll(fd, &shared, 1) || !writeAll(fd, m_recording.serverInit.data(), m_recording.serverInit.size()))
    return finish();
  size_t next = 0;
  bool ended = false;
  for (;;) {
    uint8_t type = 0;
    if (!readAll(fd, &type, 1)) break;
    uint8_t body[20];
    bool known = true;
    switch (type) {
      case 0:
        known = readAll(fd, body, 19);
        formatSet = known && std::memcmp(body + 3, m_recording.pixelFormat, 16) == 0;
        break;
      case 2: {
        known = readAll(fd, body, 3);
        Bytes list(static_cast<size_t>(u16(body + 1)) * 4);
        known = known && readAll(fd, list.data(), list.size());
        break;
      }
      case 3:
        known = readAll(fd, body, 9);
        if (!known) break;
        if (requests++ == 0) formatAtFirstRequest = formatSet;
        if (next < m_recording.updates.size()) {
          const Bytes& update = m_recording.updates[next++];
          known = writeAll(fd, update.data(), update.size());
        }
        if (next == m_recording.updates.size() && !ended) {
          // The client reads to the end of the stream: end ours, then keep
          // reading until it closes, so nothing it has not read is reset.
          shutdown(fd, SHUT_WR);
          ended = true;
        }
        break;
      case 4: known = readAll(fd, body, 7); break;
      case 5: known = readAll(fd, body, 5); break;
      case 6: {
        known = readAll(fd, body, 7);
        const int32_t signedLength = static_cast<int32_t>(u32(body + 3));
        Bytes text(static_cast<size_t>(signedLength < 0 ? -int64_t{signedLength} : signedLength));
        known = known && readAll(fd, text.data(), text.size());
        break;
      }
      default: known = false;
    }
    if (!known) {
      // Something this replayer cannot walk: drain to the end.
      uint8_t sink[4096];
      while (recv(fd, sink, sizeof sink, 0) > 0) {
      }
      break;
    }
  }
  finish();
}

}  // namespace rfbrec
