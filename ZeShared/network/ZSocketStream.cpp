#include "network/ZSocketStream.h"

#include <mutex>

#include "network/ZNetworkResults.h"

namespace {

MRunLoopSource* sourceOf(ZSocket* socket) { return zCastBorrowed<MRunLoopSource>(socket); }

}  // namespace

// --- Input.

ZSmartPtr<ZSocketInputStream> ZSocketInputStream::create(ZSocket* socket) {
  return ZSmartPtr<ZSocketInputStream>(new ZSocketInputStream(socket));
}

// Another stream may still use the socket: it closes with its last reference.
ZSocketInputStream::~ZSocketInputStream() = default;

int32_t ZSocketInputStream::waitForDataWithTimeout(double seconds) {
  ZSmartPtr<ZSocket> socket;
  {
    std::lock_guard lock(m_socketMutex);
    socket = m_socket;
  }
  if (!socket) return kZResultFail;
  return socket->waitReadable(seconds);
}

template <typename Receive>
int32_t ZSocketInputStream::readWith(uint64_t* count, Receive receive) {
  std::lock_guard lock(m_socketMutex);
  if (!m_socket) return kZResultFail;
  uint64_t received = 0;
  const int32_t result = receive(*m_socket, &received);
  if (result < 0) return result;
  if (count) *count = received;
  addBytesRead(received);
  return result;
}

int32_t ZSocketInputStream::read(void* buffer, uint64_t size, uint64_t* count) {
  return readWith(count,
                  [&](ZSocket& socket, uint64_t* received) { return socket.receive(buffer, size, received, nullptr); });
}

int32_t ZSocketInputStream::readSegments(const ZSocketSegment* segments, uint64_t count, uint64_t* received) {
  *received = 0;
  return readWith(received,
                  [&](ZSocket& socket, uint64_t* length) { return socket.receiveSegments(segments, count, length); });
}

void ZSocketInputStream::cancel() {
  ZInputStream::cancel();
  ZSmartPtr<ZSocket> socket;
  {
    std::lock_guard lock(m_socketMutex);
    socket = std::move(m_socket);
  }
  if (socket) socket->cancel();
}

ZSmartPtr<MRunLoopSource> ZSocketInputStream::runLoopSource() {
  std::lock_guard lock(m_socketMutex);
  return ZSmartPtr<MRunLoopSource>(sourceOf(m_socket.get()));
}

ZSmartPtr<ZSocket> ZSocketInputStream::socket() {
  std::lock_guard lock(m_socketMutex);
  return m_socket;
}

// --- Output.

ZSmartPtr<ZSocketOutputStream> ZSocketOutputStream::create(ZSocket* socket) {
  return ZSmartPtr<ZSocketOutputStream>(new ZSocketOutputStream(socket));
}

ZSocketOutputStream::~ZSocketOutputStream() {
  if (m_loop) m_loop->removeSource(sourceOf(m_socket.get()), kZRunLoopModeWrite);
}

int32_t ZSocketOutputStream::write(const void* bytes, uint64_t length) {
  std::unique_lock lock(m_socketMutex);
  if (!m_socket) return kZResultFail;
  const auto* at = static_cast<const uint8_t*>(bytes);
  uint64_t remaining = length;
  while (remaining > 0) {
    uint64_t sent = 0;
    const int32_t result = m_socket->send(at, remaining, &sent, nullptr);
    if (result == 0) {
      addBytesWritten(sent);
      at += sent;
      remaining -= sent;
      continue;
    }
    if (result != kZResultInProgress) return result;
    // The send buffer is full: wait for room without the mutex, so a cancel
    // from another thread gets through.
    const ZSmartPtr<ZSocket> socket = m_socket;
    lock.unlock();
    const int32_t waited = socket->waitWritable(timeout());
    lock.lock();
    if (isCancelled()) return kZResultCancelled;
    if (waited == kZResultInProgress) return kZResultTimeout;
    if (waited < 0) return waited;
  }
  return 0;
}

void ZSocketOutputStream::cancel() {
  if (isCancelled()) return;
  ZOutputStream::cancel();
  std::lock_guard lock(m_socketMutex);
  if (m_socket) m_socket->cancel();
}

ZSmartPtr<ZSocket> ZSocketOutputStream::socket() {
  std::lock_guard lock(m_socketMutex);
  return m_socket;
}

int32_t ZSocketOutputStream::writeAsync(ZRunLoop* runLoop, const void* bytes, uint64_t length,
                                        ZOutputStreamAsyncCompletion* completion) {
  if (!runLoop) return kZResultInvalidArguments;
  ZSmartPtr<ZSocket> registerSocket;
  {
    std::lock_guard lock(m_socketMutex);
    if (!m_socket) return kZResultFail;
    if (!m_pending) m_pending = ZMutableData::create();
    if (const int32_t result = m_pending->appendBytes(bytes, length); result != 0) return result;
    m_completion.reset(completion);
    if (m_loop) return 0;
    m_loop.reset(runLoop);
    registerSocket = m_socket;
  }
  const ZSmartPtr<ZRunLoopSourceListener> handler =
      ZRunLoopSourceListener::create(this, &ZSocketOutputStream::writeEvent);
  const int32_t added =
      runLoop->addSource(sourceOf(registerSocket.get()), handler.get(), kZRunLoopModeWrite, "ZSocketOutputStream");
  if (added != 0) {
    // Nothing will report readiness: the bytes stay pending for a later call.
    std::lock_guard lock(m_socketMutex);
    m_loop = nullptr;
    m_completion = nullptr;
    return added;
  }
  return 0;
}

void ZSocketOutputStream::cancelAsyncWrite() {
  ZSmartPtr<ZRunLoop> loop;
  ZSmartPtr<ZSocket> socket;
  {
    std::lock_guard lock(m_socketMutex);
    loop = std::move(m_loop);
    socket = m_socket;
    m_completion = nullptr;
  }
  if (loop) loop->removeSource(sourceOf(socket.get()), kZRunLoopModeWrite);
}

void ZSocketOutputStream::writeEvent(MRunLoopSource* source, int32_t events) {
  ZSmartPtr<ZRunLoop> loop;
  ZSmartPtr<ZSocket> socket;
  ZSmartPtr<ZOutputStreamAsyncCompletion> completion;
  int32_t result = 0;
  {
    std::lock_guard lock(m_socketMutex);
    if (!m_loop) return;
    if (events & kZRunLoopEventEndOfStream) {
      result = kZResultEndOfStream;
    } else if (events & kZRunLoopEventError) {
      result = kZResultFail;
    } else {
      uint64_t sent = 0;
      result = m_pending->length() > 0 ? m_socket->send(m_pending->bytes(), m_pending->length(), &sent, nullptr) : 0;
      if (result == kZResultInProgress) return;
      if (result == 0) {
        addBytesWritten(sent);
        m_pending->deleteBytesInRange(0, sent);
        if (m_pending->length() > 0) return;
      }
    }
    loop = std::move(m_loop);
    socket = m_socket;
    completion = std::move(m_completion);
  }
  loop->removeSource(sourceOf(socket.get()), kZRunLoopModeWrite);
  if (!completion) return;
  completion->retainTarget();
  completion->invoke(this, result);
  completion->releaseTarget();
}

ZSmartPtr<ZString> ZSocketOutputStream::description() const {
  std::lock_guard lock(m_socketMutex);
  return m_socket ? m_socket->description() : ZOutputStream::description();
}
