#include "network/ZSocketHandleVirtual.h"

#include <algorithm>
#include <mutex>

#include "foundation/ZDate.h"
#include "network/ZNetworkResults.h"

namespace {

// What is left of a wait that began at start (microseconds); negative seconds
// stay without limit.
double remainingSeconds(int64_t start, double seconds) {
  if (seconds < 0) return -1;
  const double elapsed = static_cast<double>(zMonotonicMicroseconds() - start) / 1e6;
  return std::max(0.0, seconds - elapsed);
}

}  // namespace

ZSmartPtr<ZSocketHandleVirtual> ZSocketHandleVirtual::create() {
  return ZSmartPtr<ZSocketHandleVirtual>(new ZSocketHandleVirtual());
}

ZSocketHandleVirtual::ZSocketHandleVirtual()
    : m_stateChanged(ZCondition::create()), m_spaceFreed(ZCondition::create()) {}

int32_t ZSocketHandleVirtual::setState(int32_t state, int32_t code) {
  std::lock_guard lock(m_mutex);
  bool allowed = false;
  switch (state) {
    case kZSocketVirtualConnecting:
    case kZSocketVirtualListening: allowed = m_state == kZSocketVirtualNew; break;
    case kZSocketVirtualConnected:
      allowed = m_state == kZSocketVirtualNew || m_state == kZSocketVirtualConnecting;
      break;
    case kZSocketVirtualClosed:
    case kZSocketVirtualFailed: allowed = true; break;
    default: break;
  }
  m_stateChanged->broadcast();
  if (!allowed) return kZResultFail;
  m_state = state;
  m_code = code;
  if (state == kZSocketVirtualConnected) m_wasConnected = true;
  // A reader waiting for room learns that nobody will make any.
  if (state == kZSocketVirtualClosed || state == kZSocketVirtualFailed) m_spaceFreed->broadcast();
  return 0;
}

int32_t ZSocketHandleVirtual::state() const {
  std::lock_guard lock(m_mutex);
  return m_state;
}

int32_t ZSocketHandleVirtual::resultCode() const {
  std::lock_guard lock(m_mutex);
  return m_code;
}

bool ZSocketHandleVirtual::wasConnected() const {
  std::lock_guard lock(m_mutex);
  return m_wasConnected;
}

uint16_t ZSocketHandleVirtual::localNumber() const {
  std::lock_guard lock(m_mutex);
  return m_localNumber;
}

void ZSocketHandleVirtual::setLocalNumber(uint16_t number) {
  std::lock_guard lock(m_mutex);
  m_localNumber = number;
}

uint16_t ZSocketHandleVirtual::remoteNumber() const {
  std::lock_guard lock(m_mutex);
  return m_remoteNumber;
}

void ZSocketHandleVirtual::setRemoteNumber(uint16_t number) {
  std::lock_guard lock(m_mutex);
  m_remoteNumber = number;
}

uint16_t ZSocketHandleVirtual::wireChannel() const {
  std::lock_guard lock(m_mutex);
  return m_wireChannel;
}

void ZSocketHandleVirtual::setWireChannel(uint16_t channel) {
  std::lock_guard lock(m_mutex);
  m_wireChannel = channel;
}

void ZSocketHandleVirtual::setBacklog(uint64_t backlog) {
  std::lock_guard lock(m_mutex);
  m_backlog = backlog;
}

bool ZSocketHandleVirtual::offer(uint16_t openerChannel) {
  std::lock_guard lock(m_mutex);
  if (m_state != kZSocketVirtualListening || m_offered.count() >= m_backlog) return false;
  m_offered.append(openerChannel);
  m_stateChanged->broadcast();
  return true;
}

bool ZSocketHandleVirtual::takeOffer(uint16_t* openerChannel) {
  std::lock_guard lock(m_mutex);
  if (m_state != kZSocketVirtualListening || m_offered.count() == 0) return false;
  *openerChannel = m_offered[0];
  m_offered.removeAtIndex(0);
  return true;
}

void ZSocketHandleVirtual::takeAllOffers(ZTRawArray<uint16_t>* openers) {
  std::lock_guard lock(m_mutex);
  openers->replace(openers->count(), 0, m_offered.elements(), m_offered.count());
  m_offered.resize(0);
}

int32_t ZSocketHandleVirtual::deliver(const uint8_t* bytes, uint64_t length) {
  std::lock_guard lock(m_mutex);
  while (length > 0) {
    if (m_cancelled) return kZResultCancelled;
    if (m_state == kZSocketVirtualClosed || m_state == kZSocketVirtualFailed) return 0;
    // The storage is taken when the first bytes come.
    if (m_received.capacity() == 0) m_received.reserve(kReceiveBufferSize);
    const uint64_t fits = std::min(length, m_received.freeSpace());
    if (fits > 0) {
      m_received.write(bytes, fits);
      bytes += fits;
      length -= fits;
      m_stateChanged->broadcast();
      continue;
    }
    m_spaceFreed->waitWithTimeout(m_mutex, -1);
  }
  return 0;
}

int32_t ZSocketHandleVirtual::receive(void* buffer, uint64_t capacity, uint64_t* length) {
  std::lock_guard lock(m_mutex);
  *length = 0;
  if (m_received.count() > 0) {
    const uint64_t taken = std::min(capacity, m_received.count());
    m_received.read(buffer, taken);
    *length = taken;
    m_spaceFreed->broadcast();
    return 0;
  }
  if (m_state == kZSocketVirtualFailed) return m_code;
  return m_state == kZSocketVirtualClosed ? kZResultEndOfStream : kZResultWouldBlock;
}

int32_t ZSocketHandleVirtual::readableLocked() const {
  if (m_cancelled) return kZResultCancelled;
  switch (m_state) {
    case kZSocketVirtualConnected: return m_received.count() > 0 ? 0 : kZResultWouldBlock;
    case kZSocketVirtualListening: return m_offered.count() > 0 ? 0 : kZResultWouldBlock;
    case kZSocketVirtualClosed: return m_received.count() > 0 ? 0 : kZResultEndOfStream;
    case kZSocketVirtualFailed: return m_received.count() > 0 ? 0 : m_code;
    default: return kZResultFail;
  }
}

int32_t ZSocketHandleVirtual::waitReadable(double seconds) {
  std::lock_guard lock(m_mutex);
  const int64_t start = zMonotonicMicroseconds();
  int32_t result = readableLocked();
  while (result == kZResultWouldBlock) {
    const double left = remainingSeconds(start, seconds);
    if (left == 0) break;
    m_stateChanged->waitWithTimeout(m_mutex, left);
    result = readableLocked();
  }
  return result;
}

int32_t ZSocketHandleVirtual::waitForConnect(double seconds) {
  std::lock_guard lock(m_mutex);
  const int64_t start = zMonotonicMicroseconds();
  while (!m_cancelled && m_state == kZSocketVirtualConnecting) {
    const double left = remainingSeconds(start, seconds);
    if (left == 0) break;
    m_stateChanged->waitWithTimeout(m_mutex, left);
  }
  if (m_cancelled) return kZResultCancelled;
  switch (m_state) {
    case kZSocketVirtualConnecting: return kZResultInProgress;
    case kZSocketVirtualConnected: return 0;
    case kZSocketVirtualFailed: return m_code;
    default: return kZResultFail;
  }
}

void ZSocketHandleVirtual::discardReceived() {
  std::lock_guard lock(m_mutex);
  m_received.clear();
  m_received.reserve(0);
  m_spaceFreed->broadcast();
}

void ZSocketHandleVirtual::cancel() {
  std::lock_guard lock(m_mutex);
  m_cancelled = true;
  m_stateChanged->broadcast();
  m_spaceFreed->broadcast();
}

bool ZSocketHandleVirtual::isCancelled() const {
  std::lock_guard lock(m_mutex);
  return m_cancelled;
}
