#include "tests/support/RFBRecordingProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace rfbproxy_test {
namespace {

constexpr int kStageVersion = 0;
constexpr int kStageSecurity = 1;
constexpr int kStageVncAuth = 2;
constexpr int kStageClientInit = 3;
constexpr int kStageMessages = 4;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
int64_t s32(const uint8_t* p) { return int32_t(u32(p)); }

bool writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

RecordingProxy::~RecordingProxy() { stop(); }

bool RecordingProxy::start(uint16_t serverPort) {
  m_serverPort = serverPort;
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listener < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listener, 1) != 0 ||
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return false;
  }
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { run(); });
  return true;
}

void RecordingProxy::stop() {
  if (m_thread.joinable()) {
    const uint8_t byte = 0;
    (void)!::write(m_wake[1], &byte, 1);
    m_thread.join();
  }
  closeFd(m_listener);
  closeFd(m_wake[0]);
  closeFd(m_wake[1]);
}

void RecordingProxy::run() {
  pollfd waiting[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
  if (::poll(waiting, 2, -1) <= 0 || (waiting[1].revents & POLLIN)) return;
  int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
  int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(m_serverPort);
  if (client >= 0 && server >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    uint8_t buffer[65536];
    for (;;) {
      pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
      if (::poll(fds, 3, -1) < 0 || (fds[2].revents & POLLIN)) break;
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0 || !writeAll(server, buffer, size_t(n))) break;
        if (m_reading) {
          m_pending.insert(m_pending.end(), buffer, buffer + n);
          parse();
        }
      }
      if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
        if (n <= 0 || !writeAll(client, buffer, size_t(n))) break;
      }
    }
  }
  closeFd(client);
  closeFd(server);
}

void RecordingProxy::parse() {
  size_t before = 0;
  do {
    before = m_pending.size();
    if (!(m_stage < kStageMessages ? parseHandshake() : parseMessage())) break;
  } while (m_reading && !m_pending.empty() && m_pending.size() != before);
}

// Each step takes its bytes off the front once they are all there.
bool RecordingProxy::parseHandshake() {
  const auto take = [this](size_t count) {
    if (m_pending.size() < count) return false;
    m_pending.erase(m_pending.begin(), m_pending.begin() + ptrdiff_t(count));
    return true;
  };
  switch (m_stage) {
    case kStageVersion: {
      if (m_pending.size() < 12) return false;
      const int minor = (m_pending[8] - '0') * 100 + (m_pending[9] - '0') * 10 + (m_pending[10] - '0');
      take(12);
      // Before 3.7 the server names the security type and None needs no
      // answer.
      m_stage = minor >= 7 ? kStageSecurity : kStageClientInit;
      return true;
    }
    case kStageSecurity: {
      if (m_pending.empty()) return false;
      const uint8_t type = m_pending[0];
      take(1);
      if (type == 1) {
        m_stage = kStageClientInit;
      } else if (type == 2) {
        m_stage = kStageVncAuth;
      } else {
        const std::lock_guard lock(m_mutex);
        m_messages.push_back({ClientMessage::kUnknown, {type}});
        m_reading = false;
        m_changed.notify_all();
      }
      return true;
    }
    case kStageVncAuth:
      if (!take(16)) return false;
      m_stage = kStageClientInit;
      return true;
    default:
      if (!take(1)) return false;
      m_stage = kStageMessages;
      return true;
  }
}

bool RecordingProxy::parseMessage() {
  const std::vector<uint8_t>& b = m_pending;
  const uint8_t* p = b.data();
  size_t size = 0;
  ClientMessage message{p[0], {}};
  switch (p[0]) {
    case 0:
      size = 20;
      if (b.size() < size) return false;
      message.fields = {p[4], p[5], p[6], p[7], u16(p + 8), u16(p + 10), u16(p + 12), p[14], p[15], p[16]};
      break;
    case 2:
      if (b.size() < 4) return false;
      size = 4 + 4 * size_t(u16(p + 2));
      if (b.size() < size) return false;
      for (size_t at = 4; at < size; at += 4) message.fields.push_back(s32(p + at));
      break;
    case 3:
    case 150:
      size = 10;
      if (b.size() < size) return false;
      message.fields = {p[1], u16(p + 2), u16(p + 4), u16(p + 6), u16(p + 8)};
      break;
    case 4:
      size = 8;
      if (b.size() < size) return false;
      message.fields = {p[1], u32(p + 4)};
      break;
    case 5:
      size = 6;
      if (b.size() < size) return false;
      message.fields = {p[1], u16(p + 2), u16(p + 4)};
      break;
    case 6: {
      if (b.size() < 8) return false;
      // A negative length marks the extended form, |length| bytes long.
      const int64_t length = s32(p + 4);
      size = 8 + size_t(length < 0 ? -length : length);
      if (b.size() < size) return false;
      message.fields = {length};
      break;
    }
    case 248:
      if (b.size() < 9) return false;
      size = 9 + size_t(p[8]);
      if (b.size() < size) return false;
      message.fields = {u32(p + 4), p[8]};
      break;
    case 251:
      if (b.size() < 8) return false;
      size = 8 + 16 * size_t(p[6]);
      if (b.size() < size) return false;
      message.fields = {u16(p + 2), u16(p + 4), p[6]};
      for (size_t at = 8; at < size; at += 16) {
        for (const int64_t field : {int64_t(u32(p + at)), int64_t(u16(p + at + 4)), int64_t(u16(p + at + 6)),
                                    int64_t(u16(p + at + 8)), int64_t(u16(p + at + 10)), int64_t(u32(p + at + 12))}) {
          message.fields.push_back(field);
        }
      }
      break;
    default:
      message = {ClientMessage::kUnknown, {p[0]}};
      m_reading = false;
      break;
  }
  m_pending.erase(m_pending.begin(), m_pending.begin() + ptrdiff_t(m_reading ? size : b.size()));
  const std::lock_guard lock(m_mutex);
  m_messages.push_back(std::move(message));
  m_changed.notify_all();
  return true;
}

std::vector<ClientMessage> RecordingProxy::messages() const {
  const std::lock_guard lock(m_mutex);
  return m_messages;
}

std::vector<ClientMessage> RecordingProxy::messagesOfType(int type) const {
  std::vector<ClientMessage> found;
  for (ClientMessage& message : messages()) {
    if (message.type == type) found.push_back(std::move(message));
  }
  return found;
}

bool RecordingProxy::waitFor(const std::function<bool(const std::vector<ClientMessage>&)>& predicate,
                             double seconds) const {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return predicate(m_messages); });
}

}  // namespace rfbproxy_test
