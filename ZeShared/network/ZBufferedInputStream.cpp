#include "network/ZBufferedInputStream.h"

#include <algorithm>
#include <mutex>

#include "network/ZNetworkResults.h"
#include "network/ZSocket.h"

ZSmartPtr<ZBufferedInputStream> ZBufferedInputStream::create(ZInputStream* source) {
  if (!source) return nullptr;
  ZSmartPtr<ZBufferedInputStream> stream(new ZBufferedInputStream(source));
  if (stream->m_buffer.reserve(kCapacity) < 0) return nullptr;
  return stream;
}

ZBufferedInputStream::ZBufferedInputStream(ZInputStream* source) : m_source(source) {
  // Reads wait on the source: its time-out is this stream's from the start.
  m_timeout = source->timeout();
}

ZBufferedInputStream::~ZBufferedInputStream() = default;

int32_t ZBufferedInputStream::receive() {
  const uint64_t space = m_buffer.contiguousWriteLength();
  uint64_t count = 0;
  const int32_t result = m_source->read(m_buffer.writePointer(), space, &count);
  if (result != kZResultWouldBlock && result < 0) m_verdict = result;
  if (result >= 0 || result == kZResultEndOfStream) m_buffer.commitWrite(std::min(count, space));
  return result;
}

int32_t ZBufferedInputStream::fill(double deadline) {
  {
    std::lock_guard lock(m_mutex);
    if (m_cancelled) return kZResultCancelled;
    if (m_buffer.count() > 0) return 0;
    if (m_verdict) return m_verdict;
  }
  // The first byte through the source's own blocking read, without the mutex
  // so a cancel reaches the wait; then whatever else has come with it.
  uint8_t first = 0;
  uint64_t count = 0;
  const int32_t result =
      deadline < 0 ? m_source->readFully(&first, 1, &count) : m_source->readFullyBefore(deadline, &first, 1, &count);
  std::lock_guard lock(m_mutex);
  if (m_cancelled) return kZResultCancelled;
  if (count == 0) {
    if (result == kZResultEndOfStream) m_verdict = result;
    return result;
  }
  // Only an empty buffer is refilled, so its whole capacity lies in one piece.
  m_buffer.clear();
  m_buffer.write(&first, 1);
  if (result < 0) {
    m_verdict = result;
  } else {
    receive();
  }
  return 0;
}

const uint8_t* ZBufferedInputStream::bufferedBytes(uint64_t* length) const {
  std::lock_guard lock(m_mutex);
  if (length) *length = m_buffer.contiguousReadLength();
  return m_buffer.readPointer();
}

uint64_t ZBufferedInputStream::bufferedLength() const {
  std::lock_guard lock(m_mutex);
  return m_buffer.count();
}

void ZBufferedInputStream::consume(uint64_t length) {
  std::lock_guard lock(m_mutex);
  length = std::min(length, m_buffer.count());
  m_buffer.consume(length);
  addBytesRead(length);
}

int32_t ZBufferedInputStream::waitForDataWithTimeout(double seconds) {
  {
    std::lock_guard lock(m_mutex);
    if (m_cancelled) return kZResultCancelled;
    if (m_buffer.count() > 0) return 0;
    if (m_verdict) return m_verdict == kZResultEndOfStream ? kZResultEndOfStream : 0;
  }
  const int32_t waited = m_source->waitForDataWithTimeout(seconds);
  return isCancelled() ? kZResultCancelled : waited;
}

int32_t ZBufferedInputStream::read(void* buffer, uint64_t size, uint64_t* count) {
  if (count) *count = 0;
  std::lock_guard lock(m_mutex);
  if (m_cancelled) return kZResultCancelled;
  if (size == 0) return 0;
  if (m_buffer.count() == 0) {
    if (m_verdict) return m_verdict;
    m_buffer.clear();
    const int32_t received = receive();
    if (m_buffer.count() == 0) return received == 0 ? kZResultWouldBlock : received;
  }
  const uint64_t taken = std::min(size, m_buffer.count());
  m_buffer.read(buffer, taken);
  addBytesRead(taken);
  if (count) *count = taken;
  return 0;
}

void ZBufferedInputStream::setTimeout(double seconds) {
  ZInputStream::setTimeout(seconds);
  m_source->setTimeout(seconds);
}

void ZBufferedInputStream::cancel() {
  ZInputStream::cancel();
  m_source->cancel();
}

ZSmartPtr<ZSocket> ZBufferedInputStream::socket() {
  MStreamSocketInfo* info = zCastBorrowed<MStreamSocketInfo>(m_source.get());
  return info ? info->socket() : nullptr;
}
