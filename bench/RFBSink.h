#pragma once
// A minimal RFB 3.8 server on the IPv4 loopback for the input latency
// benchmark, written from the protocol alone over POSIX sockets, apart from
// the client: security None, a small 32-bit desktop sent once in raw pixels
// at the depth the client asks for, and then every client message read and
// timed as it arrives. Pointer and key events are kept with their arrival
// times; the other messages of a plain client are read past. A message it
// does not know ends the session. The same reader serves a bare socket
// writing the same messages, the floor the client is measured against.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class RFBSink {
 public:
  using Clock = std::chrono::steady_clock;

  // One pointer (type 5) or key (type 4) event and when its last byte came.
  struct Event {
    uint8_t type = 0;
    uint32_t value = 0;  // the button mask, or the keysym
    bool down = false;   // keys only
    Clock::time_point arrived;
  };

  // With greet, the RFB handshake runs first; without, the peer only writes
  // client messages.
  explicit RFBSink(bool greet) : m_greet(greet) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_listener, 1) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
  }
  ~RFBSink() {
    ::shutdown(m_listener, SHUT_RDWR);
    if (m_peer >= 0) ::shutdown(m_peer, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    if (m_peer >= 0) ::close(m_peer);
    ::close(m_listener);
  }
  RFBSink(const RFBSink&) = delete;
  RFBSink& operator=(const RFBSink&) = delete;

  // 0 when the listener could not be made.
  uint16_t port() const { return m_port; }
  static constexpr uint16_t kWidth = 64;
  static constexpr uint16_t kHeight = 64;

  // The next event that matches, waiting at most the time; earlier ones
  // that do not match are dropped.
  template <class Match>
  std::optional<Event> next(Match match, double seconds = 10) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
      while (!m_events.empty()) {
        const Event event = m_events.front();
        m_events.pop_front();
        if (match(event)) return event;
      }
      if (m_ended || m_changed.wait_until(lock, deadline) == std::cv_status::timeout) return std::nullopt;
    }
  }
  void clear() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
  }
  // Why the session ended early, or empty.
  std::string failure() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure;
  }

 private:
  bool readAll(void* buffer, size_t size) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (size > 0) {
      const ssize_t count = ::recv(m_peer, bytes, size, 0);
      if (count <= 0) return false;
      bytes += count;
      size -= static_cast<size_t>(count);
    }
    return true;
  }
  bool writeAll(const void* buffer, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    while (size > 0) {
      const ssize_t count = ::send(m_peer, bytes, size, MSG_NOSIGNAL);
      if (count <= 0) return false;
      bytes += count;
      size -= static_cast<size_t>(count);
    }
    return true;
  }
  bool skip(size_t size) {
    std::vector<uint8_t> rest(size);
    return size == 0 || readAll(rest.data(), size);
  }
  static void put16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xFF));
  }
  static void put32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
  static uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
  static uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
  }

  bool handshake() {
    char version[12];
    if (!writeAll("RFB 003.008\n", 12) || !readAll(version, 12)) return false;
    const uint8_t types[] = {1, 1};  // one type: None
    uint8_t chosen = 0;
    if (!writeAll(types, sizeof(types)) || !readAll(&chosen, 1) || chosen != 1) return false;
    const uint8_t ok[] = {0, 0, 0, 0};
    uint8_t shared = 0;
    if (!writeAll(ok, sizeof(ok)) || !readAll(&shared, 1)) return false;
    std::string init;
    put16(init, kWidth);
    put16(init, kHeight);
    // 32 bits per pixel, depth 24, little-endian, true colour, 8 bits a
    // channel at shifts 16, 8 and 0.
    init += std::string("\x20\x18\x00\x01\x00\xFF\x00\xFF\x00\xFF\x10\x08\x00\x00\x00\x00", 16);
    const std::string name = "sink";
    put32(init, static_cast<uint32_t>(name.size()));
    init += name;
    return writeAll(init.data(), init.size());
  }

  // The whole desktop in raw pixels, mid grey, at the client's depth.
  bool sendDesktop() {
    std::string update;
    update.push_back(0);
    update.push_back(0);
    put16(update, 1);
    put16(update, 0);
    put16(update, 0);
    put16(update, kWidth);
    put16(update, kHeight);
    put32(update, 0);
    update.append(size_t(kWidth) * kHeight * (m_bitsPerPixel / 8), '\x80');
    return writeAll(update.data(), update.size());
  }

  void record(const Event& event) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event);
    m_changed.notify_all();
  }

  // Reads one client message; false at the end or on a message it does not
  // know.
  bool readMessage() {
    uint8_t type = 0;
    if (!readAll(&type, 1)) return false;
    uint8_t body[19];
    switch (type) {
      case 0:  // SetPixelFormat
        if (!readAll(body, 19)) return false;
        m_bitsPerPixel = body[3];
        return m_bitsPerPixel == 8 || m_bitsPerPixel == 16 || m_bitsPerPixel == 32;
      case 2:  // SetEncodings
        if (!readAll(body, 3)) return false;
        return skip(size_t(get16(body + 1)) * 4);
      case 3:  // FramebufferUpdateRequest
        if (!readAll(body, 9)) return false;
        // Only the first, full request is answered: the desktop never changes.
        if (m_sentDesktop) return true;
        m_sentDesktop = true;
        return sendDesktop();
      case 4: {  // KeyEvent
        if (!readAll(body, 7)) return false;
        record({4, get32(body + 3), body[0] != 0, Clock::now()});
        return true;
      }
      case 5:  // PointerEvent
        if (!readAll(body, 5)) return false;
        record({5, body[0], false, Clock::now()});
        return true;
      case 6: {  // ClientCutText
        if (!readAll(body, 7)) return false;
        const auto length = static_cast<int32_t>(get32(body + 3));
        return skip(size_t(length < 0 ? -int64_t(length) : length));
      }
      default: {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_failure = "client message type " + std::to_string(type);
        return false;
      }
    }
  }

  void serve() {
    m_peer = ::accept(m_listener, nullptr, nullptr);
    if (m_peer >= 0) {
      const int on = 1;
      ::setsockopt(m_peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
      if (!m_greet || handshake()) {
        while (readMessage()) {
        }
      }
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
  }

  const bool m_greet;
  int m_listener = -1;
  std::atomic<int> m_peer{-1};
  uint16_t m_port = 0;
  int m_bitsPerPixel = 32;
  bool m_sentDesktop = false;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Event> m_events;
  bool m_ended = false;
  std::string m_failure;
};
