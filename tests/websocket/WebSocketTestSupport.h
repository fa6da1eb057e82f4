#pragma once
// What the WebSocket tests share: frames built byte by byte, the accept value
// a server answers a key with, and a scripted server on the IPv4 loopback
// that answers one upgrade request with the bytes a test gives it.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZURL.h"
#include "security/ZBase64.h"
#include "security/ZSHA.h"

namespace websocket_test {

inline ZSmartPtr<ZURL> url(const std::string& value) { return ZURL::createWithString(zString(value).get()); }

// A frame as a server or a client sends it: FIN and opcode in the first
// byte as given, the shortest length form, the payload masked when a key is
// given.
inline std::string frame(uint8_t first, const std::string& payload, const uint8_t* key = nullptr) {
  std::string bytes(1, static_cast<char>(first));
  const uint8_t maskBit = key ? 0x80 : 0;
  const uint64_t length = payload.size();
  if (length < 126) {
    bytes += static_cast<char>(maskBit | length);
  } else if (length <= 0xFFFF) {
    bytes += static_cast<char>(maskBit | 126);
    for (int shift = 8; shift >= 0; shift -= 8) bytes += static_cast<char>(length >> shift);
  } else {
    bytes += static_cast<char>(maskBit | 127);
    for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>(length >> shift);
  }
  std::string body = payload;
  if (key) {
    bytes.append(reinterpret_cast<const char*>(key), 4);
    for (size_t index = 0; index < body.size(); ++index) body[index] ^= static_cast<char>(key[index % 4]);
  }
  return bytes + body;
}

// A frame taken apart: the header fields and the unmasked payload.
struct ParsedFrame {
  uint8_t first = 0;
  bool masked = false;
  uint8_t key[4] = {};
  size_t size = 0;
  std::string payload;
};

// The frame at the start of bytes; size 0 when it is incomplete.
inline ParsedFrame parseFrame(const std::string& bytes) {
  ParsedFrame parsed;
  if (bytes.size() < 2) return parsed;
  const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
  parsed.first = at[0];
  parsed.masked = (at[1] & 0x80) != 0;
  uint64_t length = at[1] & 0x7F;
  size_t header = 2;
  const size_t extension = length == 127 ? 8 : length == 126 ? 2 : 0;
  if (bytes.size() < header + extension) return parsed;
  if (extension) {
    length = 0;
    for (size_t index = 0; index < extension; ++index) length = length << 8 | at[2 + index];
  }
  header += extension;
  if (parsed.masked) {
    if (bytes.size() < header + 4) return parsed;
    std::memcpy(parsed.key, at + header, 4);
    header += 4;
  }
  if (bytes.size() < header + length) return parsed;
  parsed.payload = bytes.substr(header, length);
  if (parsed.masked) {
    for (size_t index = 0; index < parsed.payload.size(); ++index) parsed.payload[index] ^= parsed.key[index % 4];
  }
  parsed.size = header + length;
  return parsed;
}

inline std::string acceptFor(const std::string& key) {
  const std::string proof = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  return encodeBase64(shaDigest(160, proof.data(), proof.size()).get())->utf8String();
}

// The value of a header field of a request head, the name matched exactly.
inline std::string fieldOf(const std::string& head, const std::string& name) {
  const std::string marker = "\r\n" + name + ": ";
  const size_t at = head.find(marker);
  if (at == std::string::npos) return {};
  const size_t start = at + marker.size();
  return head.substr(start, head.find("\r\n", start) - start);
}

inline std::string switchingAnswer(const std::string& key) {
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: " +
         acceptFor(key) + "\r\n\r\n";
}

// Accepts one connection on the IPv4 loopback, reads the request head, sends
// the answer the test makes of it and then each later piece on its own,
// pausing between pieces so they arrive in separate reads; then collects
// what the client sends until the client closes or the server is stopped.
class ScriptedServer {
 public:
  using Answer = std::string (*)(const std::string& key);

  explicit ScriptedServer(std::vector<std::string> pieces = {}, Answer answer = &switchingAnswer)
      : m_pieces(std::move(pieces)), m_answer(answer) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(m_listener, 4), 0);
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
  }
  ~ScriptedServer() {
    m_stopping = true;
    m_thread.join();
    ::close(m_listener);
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int port() const { return m_port; }
  std::string urlText(const std::string& path = "/socket") const {
    return "ws://127.0.0.1:" + std::to_string(m_port) + path;
  }

  std::string head() {
    std::lock_guard lock(m_mutex);
    return m_head;
  }
  // What arrived after the head, waiting up to the time for at least that
  // many bytes.
  std::string received(size_t atLeast, double seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard lock(m_mutex);
        if (m_received.size() >= atLeast) return m_received;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(m_mutex);
    return m_received;
  }
  bool accepted() const { return m_accepted; }

 private:
  // Waits for the descriptor to be readable; false when stopping.
  bool waitReadable(int descriptor) {
    while (!m_stopping) {
      pollfd entry{descriptor, POLLIN, 0};
      if (::poll(&entry, 1, 50) > 0) return true;
    }
    return false;
  }

  void serve() {
    if (!waitReadable(m_listener)) return;
    const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    m_accepted = true;
    std::string bytes;
    char buffer[65536];
    size_t end = std::string::npos;
    while (end == std::string::npos && waitReadable(connection)) {
      const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
      if (count <= 0) break;
      bytes.append(buffer, count);
      end = bytes.find("\r\n\r\n");
    }
    if (end != std::string::npos) {
      const std::string head = bytes.substr(0, end + 4);
      {
        std::lock_guard lock(m_mutex);
        m_head = head;
        m_received = bytes.substr(end + 4);
      }
      sendAll(connection, m_answer(fieldOf(head, "Sec-WebSocket-Key")));
      for (const std::string& piece : m_pieces) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        sendAll(connection, piece);
      }
      while (waitReadable(connection)) {
        const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        std::lock_guard lock(m_mutex);
        m_received.append(buffer, count);
      }
    }
    ::close(connection);
  }

  static void sendAll(int descriptor, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t count = ::send(descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (count <= 0) return;
      sent += count;
    }
  }

  const std::vector<std::string> m_pieces;
  const Answer m_answer;
  int m_listener = -1;
  int m_port = 0;
  std::thread m_thread;
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_accepted{false};
  std::mutex m_mutex;
  std::string m_head;
  std::string m_received;
};

}  // namespace websocket_test
