#include "network/ZSocket.h"

#include <mutex>

#include "network/ZNetworkResults.h"

ZSocket::~ZSocket() = default;

int32_t ZSocket::connectWithTimeout(const ZSocketEndpoint* endpoint, double seconds) {
  const int32_t result = connect(endpoint);
  if (result != kZResultInProgress) return result;
  const int32_t waited = waitForConnect(seconds);
  return waited == kZResultInProgress ? kZResultTimeout : waited;
}

int32_t ZSocket::connectAsync(ZRunLoop* runLoop, const ZSocketEndpoint* endpoint, ZSocketConnectCompletion* completion,
                              const char* label) {
  if (!runLoop) return kZResultInvalidArguments;
  const int32_t result = connect(endpoint);
  if (result != kZResultInProgress) return result;
  {
    std::lock_guard lock(m_mutex);
    m_connectLoop.reset(runLoop);
    m_connectCompletion.reset(completion);
  }
  const ZSmartPtr<ZRunLoopSourceListener> handler = ZRunLoopSourceListener::create(this, &ZSocket::connectEvent);
  const int32_t added =
      runLoop->addSource(runLoopSourceOfSocket(), handler.get(), kZRunLoopModeWrite, label ? label : "socket connect");
  if (added != 0) {
    // Nothing would ever report the outcome: the caller hears of it now.
    std::lock_guard lock(m_mutex);
    m_connectLoop = nullptr;
    m_connectCompletion = nullptr;
    return added;
  }
  return kZResultInProgress;
}

void ZSocket::cancelConnectAsync() {
  ZSmartPtr<ZRunLoop> loop;
  {
    std::lock_guard lock(m_mutex);
    loop = std::move(m_connectLoop);
  }
  if (loop) loop->removeSource(runLoopSourceOfSocket(), kZRunLoopModeWrite);
}

void ZSocket::connectEvent(MRunLoopSource* source, int32_t events) {
  ZSmartPtr<ZRunLoop> loop;
  ZSmartPtr<ZSocketConnectCompletion> completion;
  {
    std::lock_guard lock(m_mutex);
    loop = std::move(m_connectLoop);
    completion = std::move(m_connectCompletion);
  }
  // Cancelled while the event was on its way.
  if (!loop) return;
  loop->removeSource(runLoopSourceOfSocket(), kZRunLoopModeWrite);
  int32_t result = 0;
  if (events & (kZRunLoopEventError | kZRunLoopEventEndOfStream)) {
    // The socket knows why the connect failed (a refused port is -104, as from
    // the blocking connect); only when it cannot tell do the event bits speak.
    result = waitForConnect(0);
    if (result == 0 || result == kZResultInProgress)
      result = (events & kZRunLoopEventError) ? kZResultFail : kZResultEndOfStream;
  }
  if (!completion) return;
  completion->retainTarget();
  completion->invoke(this, result);
  completion->releaseTarget();
}

void ZSocket::dropConnectRegistration() {
  if (m_connectLoop) m_connectLoop->removeSource(runLoopSourceOfSocket(), kZRunLoopModeWrite);
  m_connectLoop = nullptr;
  m_connectCompletion = nullptr;
}

int32_t ZSocket::receiveBatch(ZSocketDatagramIn* datagrams, uint64_t count, uint64_t* received) {
  *received = 0;
  for (uint64_t index = 0; index < count; ++index) {
    ZSocketDatagramIn& datagram = datagrams[index];
    const int32_t result = receiveBytes(datagram.m_buffer, datagram.m_capacity, &datagram.m_length, &datagram.m_sender);
    if (result != 0) return index == 0 ? result : 0;
    *received = index + 1;
  }
  return 0;
}

int32_t ZSocket::receiveSegments(const ZSocketSegment* segments, uint64_t count, uint64_t* length) {
  *length = 0;
  return count == 0 ? 0 : receiveBytes(segments[0].m_bytes, segments[0].m_length, length, nullptr);
}

int32_t ZSocket::sendBatch(const ZSocketDatagramOut* datagrams, uint64_t count, uint64_t* sent) {
  *sent = 0;
  for (uint64_t index = 0; index < count; ++index) {
    const ZSocketDatagramOut& datagram = datagrams[index];
    uint64_t length = 0;
    const int32_t result = sendBytes(datagram.m_bytes, datagram.m_length, &length, datagram.m_to);
    if (result != 0) return index == 0 ? result : 0;
    *sent = index + 1;
  }
  return 0;
}

uint64_t ZSocket::totalBytesRead() const {
  std::lock_guard lock(m_mutex);
  return m_totalBytesRead;
}

uint64_t ZSocket::totalBytesWritten() const {
  std::lock_guard lock(m_mutex);
  return m_totalBytesWritten;
}

void ZSocket::addBytesRead(uint64_t count) {
  std::lock_guard lock(m_mutex);
  m_totalBytesRead += count;
}

void ZSocket::addBytesWritten(uint64_t count) {
  std::lock_guard lock(m_mutex);
  m_totalBytesWritten += count;
}

ZSmartPtr<ZString> ZSocket::description() const {
  std::lock_guard lock(m_mutex);
  return ZString::createWithCFormat("<ZSocket [total read %llu write %llu]>",
                                    static_cast<unsigned long long>(m_totalBytesRead),
                                    static_cast<unsigned long long>(m_totalBytesWritten));
}

// --- Listening sockets.

ZServerSocket::~ZServerSocket() = default;

int32_t ZServerSocket::acceptWithTimeout(double seconds, ZSmartPtr<ZSocket>* socket) {
  const int32_t waited = waitReadable(seconds);
  if (waited == kZResultWouldBlock) return kZResultTimeout;
  if (waited != 0) return waited;
  return accept(socket);
}

int32_t ZServerSocket::acceptAsync(ZRunLoop* runLoop, ZSocketAcceptCompletion* completion, const char* label) {
  if (!runLoop) return kZResultInvalidArguments;
  {
    std::lock_guard lock(m_mutex);
    if (m_acceptArmed) return 0;
    m_acceptArmed = true;
    m_acceptLoop.reset(runLoop);
    m_acceptCompletion.reset(completion);
  }
  const ZSmartPtr<ZRunLoopSourceListener> handler = ZRunLoopSourceListener::create(this, &ZServerSocket::acceptEvent);
  const int32_t added = runLoop->addSource(runLoopSourceOfSocket(), handler.get(), kZRunLoopModeRead,
                                           label ? label : "serversocket accept");
  if (added != 0) {
    // Never armed after all: the caller hears of it now rather than never.
    std::lock_guard lock(m_mutex);
    m_acceptArmed = false;
    m_acceptLoop = nullptr;
    m_acceptCompletion = nullptr;
    return added;
  }
  return 0;
}

void ZServerSocket::cancelAcceptAsync() {
  ZSmartPtr<ZRunLoop> loop;
  {
    std::lock_guard lock(m_mutex);
    m_acceptArmed = false;
    loop = std::move(m_acceptLoop);
  }
  if (loop) loop->removeSource(runLoopSourceOfSocket(), kZRunLoopModeRead);
}

void ZServerSocket::acceptEvent(MRunLoopSource* source, int32_t events) {
  ZSmartPtr<ZRunLoop> loop;
  ZSmartPtr<ZSocketAcceptCompletion> completion;
  {
    std::lock_guard lock(m_mutex);
    m_acceptArmed = false;
    loop = std::move(m_acceptLoop);
    completion = std::move(m_acceptCompletion);
  }
  if (!loop) return;
  loop->removeSource(runLoopSourceOfSocket(), kZRunLoopModeRead);
  if (!completion) return;
  int32_t result = kZResultFail;
  ZSmartPtr<ZSocket> accepted;
  if (events & kZRunLoopEventError) {
    result = kZResultFail;
  } else if (events & kZRunLoopEventEndOfStream) {
    result = kZResultEndOfStream;
  } else {
    result = accept(&accepted);
  }
  completion->retainTarget();
  completion->invoke(this, result, accepted.get());
  completion->releaseTarget();
}

void ZServerSocket::dropAcceptRegistration() {
  if (m_acceptLoop) m_acceptLoop->removeSource(runLoopSourceOfSocket(), kZRunLoopModeRead);
  m_acceptLoop = nullptr;
  m_acceptCompletion = nullptr;
  m_acceptArmed = false;
}
