// The probes of the service records: the banner probe that VNC and SSH
// services run, RDP's connect-only check, and the AMT web-service request.
// Each step is non-blocking and is driven by the port scanner's worker.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "app/discovery/ZNetScannerLock.h"
#include "app/discovery/ZNetScannerService.h"
#include "app/discovery/ZNetScannerServiceAMT.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZURL.h"
#include "http/ZHTTPRequest.h"
#include "network/ZSocketAddress.h"
#include "network/ZSocketEndpoint.h"

using Lock = std::lock_guard<ZMutexInline>;

namespace {

// Enough for the longest banner any record asks for.
constexpr int kLongestBanner = 64;

}  // namespace

void ZNetScannerService::beginConnect(ZSocket* socket, double now) {
  Lock lock(m_mutex);
  m_socket.reset(socket);
  m_state = kStateConnecting;
  m_lastActivity = now;
}

void ZNetScannerService::noteConnected(double now) {
  Lock lock(m_mutex);
  m_state = kStateConnected;
  m_lastActivity = now;
}

void ZNetScannerService::finish() {
  Lock lock(m_mutex);
  m_state = kStateFinished;
  m_socket.reset();
}

uint32_t ZNetScannerService::probeState() const { return zLockedRead(m_mutex, m_state); }

ZSmartPtr<ZSocket> ZNetScannerService::probeSocket() const {
  Lock lock(m_mutex);
  return m_socket;
}

double ZNetScannerService::lastActivity() const {
  Lock lock(m_mutex);
  return m_lastActivity;
}

std::string ZNetScannerService::banner() const {
  Lock lock(m_mutex);
  return std::string(reinterpret_cast<const char*>(m_banner.elements()), m_banner.count());
}

bool ZNetScannerService::process(double timeout, const ZClock* clock) {
  Lock lock(m_mutex);
  if (m_type == kTypeRDP) {
    // A completed connect is the whole check.
    m_valid = true;
    m_state = kStateVerdict;
    return false;
  }
  if (m_state == kStateConnected) m_state = kStateReading;
  const double now = clock->now();
  const int want = std::min(bannerLength(), kLongestBanner);
  const int room = want - static_cast<int>(m_banner.count());
  uint8_t buffer[kLongestBanner];
  uint64_t count = 0;
  const int32_t result =
      room > 0 && m_socket ? m_socket->receive(buffer, static_cast<uint64_t>(room), &count, nullptr) : kZResultFail;
  if (result == kZResultWouldBlock) {
    if (now - m_lastActivity > timeout) m_state = kStateVerdict;
    return false;
  }
  if (result != 0 || count == 0) {
    m_state = kStateVerdict;
    return true;
  }
  m_banner.replace(m_banner.count(), 0, buffer, count);
  m_lastActivity = now;
  if (m_banner.count() < static_cast<uint64_t>(want)) return true;
  if (checkBanner()) m_valid = true;
  m_state = kStateVerdict;
  return true;
}

bool ZNetScannerServiceRFB::checkBanner() {
  Lock lock(m_mutex);
  char text[13] = {};
  std::memcpy(text, m_banner.elements(), std::min<uint64_t>(m_banner.count(), 12));
  unsigned major = 0;
  unsigned minor = 0;
  if (std::sscanf(text, "RFB %3u.%3u\n", &major, &minor) != 2) return false;
  m_majorVersion = major;
  m_minorVersion = minor;
  return true;
}

bool ZNetScannerServiceSSH::checkBanner() {
  Lock lock(m_mutex);
  return m_banner.count() >= 4 && std::memcmp(m_banner.elements(), "SSH-", 4) == 0;
}

ZNetScannerServiceAMT::~ZNetScannerServiceAMT() = default;

ZSmartPtr<ZString> ZNetScannerServiceAMT::version() const {
  Lock lock(m_mutex);
  return m_version;
}

bool ZNetScannerServiceAMT::buildRequest() {
  const ZSmartPtr<ZSocketEndpoint> remote = m_socket ? m_socket->remoteEndpoint() : nullptr;
  if (!remote || !remote->address()) return false;
  // An IPv6 literal is bracketed, or the URL would not parse.
  const std::string host = zUTF8(remote->address()->stringValue().get());
  const std::string authority = remote->address()->family() == kZSocketFamilyIPv6 ? "[" + host + "]" : host;
  const ZSmartPtr<ZURL> url =
      ZURL::createWithString(zString("http://" + authority + ":" + std::to_string(remote->port()) + "/wsman").get());
  const ZSmartPtr<ZHTTPRequest> request = url ? ZHTTPRequest::create(url.get()) : nullptr;
  m_request = request ? request->serialize(false) : nullptr;
  return m_request != nullptr;
}

bool ZNetScannerServiceAMT::process(double timeout, const ZClock* clock) {
  Lock lock(m_mutex);
  const double now = clock->now();
  bool moved = false;
  if (m_state == kStateConnected) {
    m_state = kStateSending;
    if (!buildRequest()) {
      m_state = kStateVerdict;
      return true;
    }
  }
  if (m_state == kStateSending) moved = sendRequest(now, timeout);
  if (m_state == kStateReading) moved = readResponse(now, timeout, moved);
  return moved;
}

bool ZNetScannerServiceAMT::sendRequest(double now, double timeout) {
  uint64_t sent = 0;
  const int32_t result =
      m_socket ? m_socket->send(m_request->bytes(), m_request->length(), &sent, nullptr) : kZResultFail;
  if (result == kZResultInProgress) {
    if (now - m_lastActivity > timeout) m_state = kStateVerdict;
    return false;
  }
  if (result != 0) {
    m_state = kStateVerdict;
    return true;
  }
  m_lastActivity = now;
  m_request->deleteBytesInRange(0, sent);
  if (m_request->length() == 0) {
    m_state = kStateReading;
    m_response = ZHTTPMessage::createIncomingResponse();
  }
  return true;
}

bool ZNetScannerServiceAMT::readResponse(double now, double timeout, bool moved) {
  uint8_t byte = 0;
  uint64_t count = 0;
  const int32_t result = m_socket ? m_socket->receive(&byte, 1, &count, nullptr) : kZResultFail;
  if (result == kZResultWouldBlock) {
    if (now - m_lastActivity > timeout) m_state = kStateVerdict;
    return moved;
  }
  if (result != 0 || count == 0) {
    m_state = kStateVerdict;
    return true;
  }
  m_lastActivity = now;
  if (m_response->appendBytes(&byte, 1, nullptr, false) < 0) {
    m_state = kStateVerdict;
    return true;
  }
  // Without a "Content-Length" the answer is judged at the end of its head:
  // the probe needs only the status and the "Server" field, and a server
  // that keeps the connection open would otherwise never be judged.
  const bool judged = m_response->isComplete() ||
                      (m_response->isHeadComplete() && !m_response->header()->valueForField("Content-Length"));
  if (judged) judge();
  return true;
}

void ZNetScannerServiceAMT::judge() {
  if (m_response->statusCode() != 401) return;
  const ZSmartPtr<ZString> server = m_response->header()->valueForField("Server");
  const std::string value = server ? zUTF8(server.get()) : std::string();
  if (value.find("Intel") == std::string::npos) return;
  m_state = kStateVerdict;
  m_valid = true;
  const size_t blank = value.rfind(' ');
  if (blank != std::string::npos) m_version = zString(value.substr(blank + 1));
}
