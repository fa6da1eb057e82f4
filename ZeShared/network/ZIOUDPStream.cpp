#include "network/ZIOUDPStream.h"

#include <utility>

#include "network/ZNetworkResults.h"

ZSmartPtr<ZIOUDPStream> ZIOUDPStream::create(ZSocket* socket) {
  if (!socket) return nullptr;
  return ZSmartPtr<ZIOUDPStream>(new ZIOUDPStream(socket));
}

ZIOUDPStream::ZIOUDPStream(ZSocket* socket)
    : m_socket(socket),
      m_buffer(ZMutableData::createWithCapacity(kReceiveCapacity)),
      m_readListener(ZRunLoopSourceListener::create(this, &ZIOUDPStream::readable)),
      m_writeListener(ZRunLoopSourceListener::create(this, &ZIOUDPStream::writable)) {}

ZIOUDPStream::~ZIOUDPStream() {
  stopReading();
  stopWriting();
}

int32_t ZIOUDPStream::startReading(ZRunLoop* loop, ZIOUDPDatagramDelegate* delegate) {
  if (!delegate || (!loop && !m_loop)) return kZResultInvalidArguments;
  std::lock_guard lock(m_mutex);
  m_delegate.reset(delegate);
  if (!m_loop) m_loop.reset(loop);
  m_moreWanted = true;
  if (m_readRegistered) return 0;
  const int32_t result = m_loop->addSource(source(), m_readListener.get(), kZRunLoopModeRead, "ZIOUDPStream read");
  m_readRegistered = result == 0;
  return result;
}

void ZIOUDPStream::stopReading() {
  std::lock_guard lock(m_mutex);
  m_moreWanted = false;
  unregisterReading();
}

void ZIOUDPStream::unregisterReading() {
  if (!m_readRegistered) return;
  m_loop->removeSource(source(), kZRunLoopModeRead);
  m_readRegistered = false;
}

void ZIOUDPStream::readable(MRunLoopSource* source, int32_t events) {
  std::unique_lock lock(m_mutex);
  int32_t result = kZResultFail;
  if (events & kZRunLoopEventReadable) {
    for (;;) {
      m_buffer->setLength(kReceiveCapacity);
      uint64_t length = 0;
      ZSmartPtr<ZSocketEndpoint> sender;
      result = m_socket->receive(m_buffer->mutableBytes(), kReceiveCapacity, &length, &sender);
      if (result != 0) {
        m_buffer->setLength(0);
        break;
      }
      m_buffer->setLength(length);
      // The delegate asks again for the next one.
      m_moreWanted = false;
      const ZSmartPtr<ZIOUDPDatagramDelegate> delegate = m_delegate;
      const ZSmartPtr<ZMutableData> buffer = m_buffer;
      lock.unlock();
      delegate->retainTarget();
      delegate->invoke(this, sender.get(), buffer.get(), 0);
      delegate->releaseTarget();
      lock.lock();
      if (!m_moreWanted) break;
    }
    // Nothing more waiting is no failure.
    if (result == kZResultWouldBlock) result = 0;
  }
  if (result != 0) {
    m_moreWanted = false;
    const ZSmartPtr<ZIOUDPDatagramDelegate> delegate = m_delegate;
    lock.unlock();
    delegate->retainTarget();
    delegate->invoke(this, nullptr, nullptr, result);
    delegate->releaseTarget();
    lock.lock();
  }
  if (!m_moreWanted) unregisterReading();
}

int32_t ZIOUDPStream::sendTo(const void* bytes, uint64_t length, ZSocketEndpoint* destination,
                             ZIOUDPSendCompletion* completion) {
  std::lock_guard lock(m_mutex);
  if (m_pending) return kZResultBufferFull;
  uint64_t sent = 0;
  const int32_t result = m_socket->send(bytes, length, &sent, destination);
  if (result != kZResultInProgress) return result;
  if (!m_loop) return kZResultBufferFull;
  m_pending = ZMutableData::createWithBytes(bytes, length);
  if (!m_pending) return kZResultFail;
  m_destination.reset(destination);
  m_completion.reset(completion);
  const int32_t registered =
      m_loop->addSource(this->source(), m_writeListener.get(), kZRunLoopModeWrite, "ZIOUDPStream write");
  if (registered != 0) {
    m_pending = nullptr;
    m_destination = nullptr;
    m_completion = nullptr;
    return registered;
  }
  m_writeRegistered = true;
  return kZResultInProgress;
}

void ZIOUDPStream::writable(MRunLoopSource* source, int32_t events) {
  ZSmartPtr<ZIOUDPSendCompletion> completion;
  int32_t result = kZResultFail;
  {
    std::lock_guard lock(m_mutex);
    unregisterWriting();
    if (!m_pending) return;
    if (events & kZRunLoopEventWritable) {
      uint64_t sent = 0;
      result = m_socket->send(m_pending->bytes(), m_pending->length(), &sent, m_destination.get());
    }
    m_pending = nullptr;
    m_destination = nullptr;
    completion = std::move(m_completion);
  }
  if (!completion) return;
  completion->retainTarget();
  completion->invoke(this, result);
  completion->releaseTarget();
}

void ZIOUDPStream::stopWriting() {
  ZSmartPtr<ZIOUDPSendCompletion> completion;
  std::lock_guard lock(m_mutex);
  unregisterWriting();
  m_pending = nullptr;
  m_destination = nullptr;
  completion = std::move(m_completion);
}

void ZIOUDPStream::unregisterWriting() {
  if (!m_writeRegistered) return;
  m_loop->removeSource(source(), kZRunLoopModeWrite);
  m_writeRegistered = false;
}
