#include "rudp/ZUDPDestStream.h"

#include <mutex>

#include "foundation/ZThread.h"
#include "network/ZNetworkResults.h"

ZSmartPtr<ZUDPDestStream> ZUDPDestStream::create(ZCondition* senderWake, ZCondition* space, uint64_t channel,
                                                 uint64_t capacity) {
  ZSmartPtr<ZUDPDestStream> stream(new ZUDPDestStream(senderWake, space, channel, capacity));
  if (stream->m_ring.reserve(capacity) != 0) return nullptr;
  return stream;
}

ZUDPDestStream::ZUDPDestStream(ZCondition* senderWake, ZCondition* space, uint64_t channel, uint64_t capacity)
    : m_senderWake(senderWake), m_space(space), m_channel(channel), m_capacity(capacity) {}

int32_t ZUDPDestStream::write(const void* bytes, uint64_t length) {
  std::lock_guard lock(m_mutex);
  const int32_t result = m_ring.write(bytes, length);
  if (result != 0) return result;
  m_totalBytesWritten += length;
  if (m_senderWake) m_senderWake->broadcast();
  return 0;
}

void ZUDPDestStream::cancel() {
  std::lock_guard lock(m_mutex);
  m_senderWake = nullptr;
  m_cancelled = true;
  if (m_space) m_space->broadcast();
}

int32_t ZUDPDestStream::flush() {
  std::lock_guard lock(m_mutex);
  while (m_ring.count() > 0) {
    if (m_cancelled) return kZResultCancelled;
    // Taking bytes signals the space condition; the time limit covers a
    // sender that stops without a word.
    if (m_space) {
      m_space->waitWithTimeout(m_mutex, kFlushPollSeconds);
    } else {
      m_mutex.unlock();
      ZThread::sleep(kFlushPollSeconds);
      m_mutex.lock();
    }
  }
  return 0;
}

void ZUDPDestStream::setPriority(int32_t priority) {
  std::lock_guard lock(m_mutex);
  m_priority = priority;
}

int32_t ZUDPDestStream::priority() {
  std::lock_guard lock(m_mutex);
  return m_priority;
}

int64_t ZUDPDestStream::bufferedBytes() {
  std::lock_guard lock(m_mutex);
  return static_cast<int64_t>(m_ring.count());
}

int32_t ZUDPDestStream::waitUntilBufferedBelow(uint64_t limit, int64_t timeoutMicroseconds) {
  std::lock_guard lock(m_mutex);
  if (m_ring.count() > limit && m_space && timeoutMicroseconds > 0)
    m_space->waitWithTimeout(m_mutex, static_cast<double>(timeoutMicroseconds) / 1e6);
  return m_ring.count() <= limit ? 0 : kZResultInProgress;
}

void ZUDPDestStream::take(void* destination, uint64_t maximum, uint64_t* count) {
  std::lock_guard lock(m_mutex);
  const uint64_t taken = maximum < m_ring.count() ? maximum : m_ring.count();
  *count = 0;
  if (taken == 0 || m_ring.read(destination, taken) != 0) return;
  *count = taken;
  if (m_space) m_space->broadcast();
}

int32_t ZUDPDestStream::hasSpace() {
  std::lock_guard lock(m_mutex);
  return m_ring.count() < m_capacity ? 0 : kZResultInProgress;
}
