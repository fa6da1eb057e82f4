#include "network/ZDestStreamingBuffer.h"

#include <algorithm>
#include <mutex>

#include "network/ZNetworkResults.h"

ZSmartPtr<ZDestStreamingBuffer> ZDestStreamingBuffer::create(ZOutputStream* destination, uint64_t capacity) {
  ZSmartPtr<ZDestStreamingBuffer> buffer(new ZDestStreamingBuffer(destination));
  if (buffer->m_ring.reserve(capacity) != 0) return nullptr;
  buffer->m_writer = ZThread::create(
      ZSelectorMethod<void()>::create(buffer.get(), &ZDestStreamingBuffer::writerBody).get(), kClassName, false);
  buffer->m_writer->start();
  return buffer;
}

void ZDestStreamingBuffer::writerBody() {
  runWriter();
  // A listener dropped the last reference: the buffer goes now that the
  // writer is done with it.
  if (m_freeWhenWriterEnds) ZOutputStream::destroy();
}

ZDestStreamingBuffer::ZDestStreamingBuffer(ZOutputStream* destination)
    : m_dataAvailable(ZCondition::create()), m_space(ZCondition::create()), m_destination(destination) {}

ZDestStreamingBuffer::~ZDestStreamingBuffer() {
  cancel();
  // After a failure cancel does nothing, but the writer may still be on its
  // way out: it is waited for in every case (on itself, join returns at once).
  m_writer->join();
}

void ZDestStreamingBuffer::destroy() {
  // A failure report retains the buffer for its listeners; when the owner let
  // go meanwhile, the report's release must not free the buffer a second time.
  if (m_destroying.exchange(true)) return;
  if (ZThread::current() == m_writer) {
    std::lock_guard lock(m_ringMutex);
    if (!isCancelled()) stopLocked();
    m_freeWhenWriterEnds = true;
    return;
  }
  ZOutputStream::destroy();
}

int32_t ZDestStreamingBuffer::write(const void* bytes, uint64_t length) {
  std::unique_lock lock(m_ringMutex);
  const auto* at = static_cast<const uint8_t*>(bytes);
  uint64_t remaining = length;
  while (m_error >= 0 && remaining > 0) {
    const uint64_t fits = std::min(remaining, m_ring.freeSpace());
    if (fits == 0) {
      m_space->waitWithTimeout(m_ringMutex, -1);
      continue;
    }
    m_ring.write(at, fits);
    m_dataAvailable->broadcast();
    at += fits;
    remaining -= fits;
  }
  return m_error < 0 ? m_error : 0;
}

void ZDestStreamingBuffer::runWriter() {
  std::unique_lock lock(m_ringMutex);
  while (!isCancelled()) {
    const uint64_t block = m_ring.contiguousReadLength();
    if (block == 0 || !m_destination) {
      m_dataAvailable->waitWithTimeout(m_ringMutex, -1);
      continue;
    }
    // Producers keep filling the free part of the ring while the block goes
    // out; nothing moves the block itself until it is consumed.
    const ZSmartPtr<ZOutputStream> destination = m_destination;
    const uint8_t* start = m_ring.readPointer();
    lock.unlock();
    const int32_t result = destination->write(start, block);
    lock.lock();
    if (result < 0) {
      const bool report = !isCancelled() && !m_destroying.load();
      if (!isCancelled()) {
        m_error = result;
        ZOutputStream::cancel();
      }
      m_space->broadcast();
      // A listener may take its own locks and call back into the buffer from
      // other threads, so it is called with the ring mutex released. The
      // failure is stored and the buffer cancelled first: no second report
      // can follow, and an owner letting go meanwhile waits in the destructor
      // for this thread to end.
      lock.unlock();
      if (report) m_listeners.fire(this, result);
      return;
    }
    m_ring.consume(block);
    m_space->broadcast();
  }
}

void ZDestStreamingBuffer::cancel() {
  std::unique_lock lock(m_ringMutex);
  if (isCancelled()) return;
  stopLocked();
  lock.unlock();
  m_writer->cancel();
  m_writer->join();
}

void ZDestStreamingBuffer::stopLocked() {
  ZOutputStream::cancel();
  m_error = kZResultCancelled;
  // A writer blocked in the destination's write returns once it is closed.
  if (m_destination) m_destination->cancel();
  m_dataAvailable->broadcast();
  m_space->broadcast();
}

uint64_t ZDestStreamingBuffer::freeSpace() {
  std::lock_guard lock(m_ringMutex);
  return m_ring.freeSpace();
}

uint64_t ZDestStreamingBuffer::bufferSize() {
  std::lock_guard lock(m_ringMutex);
  return m_ring.capacity();
}

int32_t ZDestStreamingBuffer::flush() {
  std::unique_lock lock(m_ringMutex);
  while (!isCancelled() && m_ring.count() > 0) m_space->waitWithTimeout(m_ringMutex, -1);
  return m_error < 0 ? m_error : 0;
}

void ZDestStreamingBuffer::setDestination(ZOutputStream* destination) {
  std::lock_guard lock(m_ringMutex);
  m_destination.reset(destination);
  m_dataAvailable->broadcast();
}

int32_t ZDestStreamingBuffer::waitForSpace(uint64_t bytes, double seconds) {
  std::unique_lock lock(m_ringMutex);
  if (m_error < 0) return m_error;
  if (m_ring.freeSpace() >= bytes) return 0;
  if (seconds <= 0) return kZResultInProgress;
  m_space->waitWithTimeout(m_ringMutex, seconds);
  if (m_error < 0) return m_error;
  return m_ring.freeSpace() >= bytes ? 0 : kZResultInProgress;
}
