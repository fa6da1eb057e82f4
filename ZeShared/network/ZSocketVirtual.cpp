#include "network/ZSocketVirtual.h"

#include <algorithm>
#include <mutex>

#include "foundation/ZDate.h"
#include "network/ZNetworkResults.h"
#include "network/ZSocketAddress.h"

namespace {

// How often a wait for room looks whether the socket was cancelled.
constexpr double kCancelCheckSeconds = 0.1;

}  // namespace

ZSmartPtr<ZSocketVirtual> ZSocketVirtual::create(ZSocketDispatcherVirtual* dispatcher, ZSocketHandleVirtual* handle) {
  return ZSmartPtr<ZSocketVirtual>(new ZSocketVirtual(dispatcher, handle));
}

ZSocketVirtual::~ZSocketVirtual() {
  dropAcceptRegistration();
  dropConnectRegistration();
  m_dispatcher->releaseHandle(m_handle.get());
}

bool ZSocketVirtual::isCancelled() const {
  std::lock_guard lock(m_mutex);
  return m_cancelled;
}

int32_t ZSocketVirtual::bind(const ZSocketEndpoint* endpoint) {
  if (!endpoint) return kZResultInvalidArguments;
  std::lock_guard lock(m_mutex);
  return m_dispatcher->bindHandle(m_handle.get(), static_cast<uint16_t>(endpoint->port()));
}

int32_t ZSocketVirtual::connect(const ZSocketEndpoint* endpoint) {
  if (!endpoint) return kZResultInvalidArguments;
  std::lock_guard lock(m_mutex);
  return m_dispatcher->connectHandle(m_handle.get(), static_cast<uint16_t>(endpoint->port()));
}

int32_t ZSocketVirtual::receive(void* buffer, uint64_t capacity, uint64_t* length,
                                ZSmartPtr<ZSocketEndpoint>* endpoint) {
  std::lock_guard lock(m_mutex);
  const int32_t result = m_handle->receive(buffer, capacity, length);
  if (result == 0) addBytesRead(*length);
  if (endpoint) endpoint->reset();
  return result;
}

int32_t ZSocketVirtual::send(const void* bytes, uint64_t length, uint64_t* sent, const ZSocketEndpoint* endpoint) {
  std::lock_guard lock(m_mutex);
  const int32_t result = m_dispatcher->sendData(m_handle.get(), bytes, length, sent);
  if (result == 0) addBytesWritten(*sent);
  return result;
}

int32_t ZSocketVirtual::waitForConnect(double seconds) {
  if (isCancelled()) return kZResultCancelled;
  return m_handle->waitForConnect(seconds);
}

int32_t ZSocketVirtual::waitReadable(double seconds) {
  if (isCancelled()) return kZResultCancelled;
  return m_handle->waitReadable(seconds);
}

int32_t ZSocketVirtual::waitWritable(double seconds) {
  const int64_t start = zMonotonicMicroseconds();
  auto elapsed = [&] { return static_cast<double>(zMonotonicMicroseconds() - start) / 1e6; };
  while (true) {
    if (isCancelled()) return kZResultCancelled;
    const double slice = seconds < 0 ? kCancelCheckSeconds : std::clamp(seconds - elapsed(), 0.0, kCancelCheckSeconds);
    const int32_t result = m_dispatcher->waitForSpace(slice);
    if (isCancelled()) return kZResultCancelled;
    if (result != kZResultInProgress || (seconds >= 0 && elapsed() >= seconds)) return result;
  }
}

ZSmartPtr<ZSocketEndpoint> ZSocketVirtual::endpointFor(uint16_t number) {
  if (number == 0) return nullptr;
  return ZSocketEndpoint::create(ZSocketAddress::anyIPv4().get(), number);
}

ZSmartPtr<ZSocketEndpoint> ZSocketVirtual::localEndpoint() { return endpointFor(m_handle->localNumber()); }

ZSmartPtr<ZSocketEndpoint> ZSocketVirtual::remoteEndpoint() { return endpointFor(m_handle->remoteNumber()); }

void ZSocketVirtual::cancel() {
  {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
  }
  m_handle->cancel();
}

int32_t ZSocketVirtual::listen(int32_t backlog) {
  std::lock_guard lock(m_mutex);
  // A negative backlog is no limit.
  m_handle->setBacklog(backlog < 0 ? UINT64_MAX : static_cast<uint64_t>(backlog));
  return m_handle->setState(kZSocketVirtualListening, 0);
}

int32_t ZSocketVirtual::accept(ZSmartPtr<ZSocket>* socket) {
  std::lock_guard lock(m_mutex);
  ZSmartPtr<ZSocketHandleVirtual> accepted;
  const int32_t result = m_dispatcher->acceptOn(m_handle.get(), &accepted);
  if (accepted) *socket = create(m_dispatcher.get(), accepted.get());
  return result;
}

int32_t ZSocketVirtual::pollEvents(int32_t mode) {
  if (mode & kZRunLoopModeRead) return eventFor(m_handle->waitReadable(0), kZResultWouldBlock, kZRunLoopEventReadable);
  if (mode & kZRunLoopModeWrite) {
    const int32_t connected = m_handle->waitForConnect(0);
    if (connected != 0) return connected == kZResultInProgress ? 0 : kZRunLoopEventError;
    return eventFor(m_dispatcher->waitForSpace(0), kZResultInProgress, kZRunLoopEventWritable);
  }
  return kZRunLoopEventError;
}

int32_t ZSocketVirtual::eventFor(int32_t result, int32_t notYet, int32_t ready) {
  if (result == 0) return ready;
  if (result == notYet) return 0;
  return result == kZResultEndOfStream ? kZRunLoopEventEndOfStream : kZRunLoopEventError;
}

bool ZSocketVirtual::canWriteNow() { return m_dispatcher->waitForSpace(0) == 0; }

ZSmartPtr<ZString> ZSocketVirtual::description() const { return ZString::createWithUTF8String("<ZSocketVirtual>"); }
