#include "network/ZSocketConnector.h"

#include "network/ZNetworkResults.h"
#include "network/ZSocketAddressResolverPosix.h"
#include "network/ZSocketStream.h"

namespace {

constexpr char kLabel[] = "ZSocketConnector";

}  // namespace

ZSmartPtr<ZSocketConnector> ZSocketConnector::create() { return ZSmartPtr<ZSocketConnector>(new ZSocketConnector()); }

void ZSocketConnector::setProxy(ZProxyInfo* proxy) {
  std::lock_guard lock(m_mutex);
  m_proxy.reset(proxy);
}

ZSmartPtr<ZSocket> ZSocketConnector::makeSocket(ZSocketFactory* factory, const ZSocketAddress* address) const {
  return factory ? factory->createSocket(address->family()) : ZSocket::createTCP(address->family());
}

int32_t ZSocketConnector::connect(const ZHostEndpoint* target, ZSocketFactory* factory, double seconds) {
  std::unique_lock lock(m_mutex);
  if (m_cancelled) return kZResultCancelled;
  if (!target) return kZResultFail;
  const ZSmartPtr<ZProxyInfo> proxy = m_proxy;
  const ZSmartPtr<ZProxyClient> client = proxy ? ZProxyClient::createForProxy(proxy.get()) : nullptr;
  m_proxyClient = client;
  // A proxy that no client speaks is not bypassed: the user asked for it.
  if (proxy && !client) return kZResultProxyInvalidResponse;
  const ZSmartPtr<ZString> host(client ? proxy->host() : target->host());
  const int64_t port = client ? proxy->port() : target->port();

  const ZSmartPtr<ZSocketAddressResolver> resolver = ZSocketAddressResolverPosix::create();
  m_resolver = resolver;
  lock.unlock();
  const ZSmartPtr<ZArray> addresses = resolver->resolve(host.get());
  lock.lock();
  if (m_cancelled) return kZResultCancelled;
  if (!addresses || addresses->count() == 0) return client ? kZResultProxyInvalidResponse : kZResultNoAddress;

  int32_t result = kZResultFail;
  ZSmartPtr<ZSocket> connected;
  for (uint64_t index = 0; index < addresses->count() && !connected; ++index) {
    const ZSmartPtr<ZSocketAddress> address = addresses->objectAtIndexAs<ZSocketAddress>(index);
    const ZSmartPtr<ZSocket> socket = makeSocket(factory, address.get());
    if (!socket) {
      result = kZResultFail;
      continue;
    }
    m_socket = socket;
    const ZSmartPtr<ZSocketEndpoint> endpoint = ZSocketEndpoint::create(address.get(), port);
    lock.unlock();
    const int32_t attempt = socket->connectWithTimeout(endpoint.get(), seconds);
    lock.lock();
    if (m_cancelled || attempt == kZResultCancelled) return kZResultCancelled;
    if (attempt == 0) connected = socket;
    result = attempt;
  }
  if (!connected) return client ? kZResultProxyInvalidResponse : result;

  const ZSmartPtr<ZInputStream> input(ZSocketInputStream::create(connected.get()));
  const ZSmartPtr<ZOutputStream> output(ZSocketOutputStream::create(connected.get()));
  m_inputStream = input;
  m_outputStream = output;
  if (!client) return 0;

  // The handshake is part of connecting: it gets the caller's time-out.
  client->setTimeout(seconds);
  lock.unlock();
  const int32_t handshake =
      client->connect(proxy->type(), input.get(), output.get(), target, proxy->user(), proxy->password());
  lock.lock();
  if (m_cancelled) return kZResultCancelled;
  if (handshake < 0) return handshake;
  m_inputStream = client->inputStream();
  m_outputStream = client->outputStream();
  return handshake;
}

int32_t ZSocketConnector::connectAsync(ZIOLoop* runLoop, const ZString* host, int64_t port,
                                       ZSocketConnectorCompletion* completion, ZSocketFactory* factory) {
  std::lock_guard lock(m_mutex);
  if (!runLoop || m_runLoop) return kZResultFail;
  if (m_cancelled) return kZResultCancelled;
  ZSmartPtr<ZProxyClient> client;
  if (m_proxy) {
    client = ZProxyClient::createForProxy(m_proxy.get());
    if (!client) return kZResultProxyInvalidResponse;
  }
  m_runLoop.reset(runLoop);
  m_completion.reset(completion);
  m_socketFactory.reset(factory);
  m_host.reset(const_cast<ZString*>(host));
  m_port = port;
  m_proxyClient = client;

  const ZSmartPtr<ZIOLoopResolveCallback> resolved =
      ZIOLoopResolveCallback::create(this, &ZSocketConnector::resolutionDone);
  m_resolution = runLoop->resolveHost(client ? m_proxy->host() : host, resolved.get());
  if (m_resolution < 0) {
    // Nothing would ever report back: the caller hears of it now.
    m_completion = nullptr;
    return kZResultFail;
  }
  m_selfWhileAsync.reset(this);
  return 0;
}

void ZSocketConnector::resolutionDone(int32_t identifier, ZString* host, ZArray* addresses) {
  std::unique_lock lock(m_mutex);
  m_resolution = -1;
  if (!m_selfWhileAsync) return;  // withdrawn meanwhile
  if (m_cancelled) return finish(lock, kZResultCancelled);
  const bool proxied = m_proxyClient != nullptr;
  if (!addresses || addresses->count() == 0)
    return finish(lock, proxied ? kZResultProxyInvalidResponse : kZResultNoAddress);

  const int64_t port = proxied ? m_proxy->port() : m_port;
  int32_t lastFailure = kZResultFail;
  for (uint64_t index = 0; index < addresses->count(); ++index) {
    const ZSmartPtr<ZSocketAddress> address = addresses->objectAtIndexAs<ZSocketAddress>(index);
    const ZSmartPtr<ZSocket> socket = makeSocket(m_socketFactory.get(), address.get());
    if (!socket) {
      lastFailure = kZResultFail;
      continue;
    }
    const ZSmartPtr<ZSocketEndpoint> endpoint = ZSocketEndpoint::create(address.get(), port);
    const ZSmartPtr<ZSocketConnectCompletion> attempt =
        ZSocketConnectCompletion::create(this, &ZSocketConnector::attemptDone);
    const int32_t result = socket->connectAsync(m_runLoop.get(), endpoint.get(), attempt.get(), kLabel);
    if (result == kZResultInProgress) {
      m_pending->addObject(socket);
    } else if (result == 0) {
      lock.unlock();
      attemptDone(socket.get(), 0);
      return;
    } else {
      lastFailure = result;
    }
  }
  if (m_pending->count() == 0) finish(lock, proxied ? kZResultProxyInvalidResponse : lastFailure);
}

void ZSocketConnector::attemptDone(ZSocket* socket, int32_t result) {
  std::unique_lock lock(m_mutex);
  m_pending->removeObject(socket);
  // An attempt that ended while the work was withdrawn, or after another
  // one already won, changes nothing.
  if (!m_selfWhileAsync) return;
  if (result != 0) {
    // The failure reported is the one of the last attempt to end.
    if (m_pending->count() == 0) finish(lock, m_proxyClient ? kZResultProxyInvalidResponse : result);
    return;
  }
  // The first success wins.
  abandonPendingLocked();
  const ZSmartPtr<ZInputStream> input(ZSocketInputStream::create(socket));
  const ZSmartPtr<ZOutputStream> output(ZSocketOutputStream::create(socket));
  const ZSmartPtr<ZProxyClient> client = m_proxyClient;
  if (!client) {
    m_socket.reset(socket);
    m_inputStream = input;
    m_outputStream = output;
    return finish(lock, 0);
  }
  const ZSmartPtr<ZIOLoop> loop = m_runLoop;
  const ZSmartPtr<ZProxyInfo> proxy = m_proxy;
  const ZSmartPtr<ZHostEndpoint> target = ZHostEndpoint::create(m_host.get(), m_port);
  const ZSmartPtr<ZProxyClientCompletion> handshake =
      ZProxyClientCompletion::create(this, &ZSocketConnector::handshakeDone);
  // A client may report at once, on this thread: it must find the mutex free.
  lock.unlock();
  const int32_t started = client->connectAsync(loop.get(), proxy->type(), input.get(), output.get(), target.get(),
                                               proxy->user(), proxy->password(), handshake.get());
  if (started < 0) {
    lock.lock();
    finish(lock, kZResultFail);
  }
}

void ZSocketConnector::handshakeDone(ZProxyClient* client, int32_t result) {
  std::unique_lock lock(m_mutex);
  if (!m_selfWhileAsync) return;
  if (result >= 0) {
    m_inputStream = client->inputStream();
    m_outputStream = client->outputStream();
    m_proxyClient = nullptr;
  }
  finish(lock, result);
}

void ZSocketConnector::finish(std::unique_lock<ZMutexInline>& lock, int32_t result) {
  const ZSmartPtr<ZSocketConnectorCompletion> completion = std::move(m_completion);
  // Keeps the connector alive through the call, whoever held it before.
  const ZSmartPtr<ZSocketConnector> self = std::move(m_selfWhileAsync);
  lock.unlock();
  if (completion) completion->invoke(this, result);
}

void ZSocketConnector::abandonPendingLocked() {
  for (uint64_t index = 0; index < m_pending->count(); ++index)
    m_pending->objectAtIndexAs<ZSocket>(index)->cancelConnectAsync();
  m_pending->removeAllObjects();
}

void ZSocketConnector::cancelConnectAsync() {
  ZSmartPtr<ZProxyClient> client;
  ZSmartPtr<ZSocketConnector> self;
  {
    std::lock_guard lock(m_mutex);
    if (m_resolution >= 0) {
      m_runLoop->cancelResolve(m_resolution);
      m_resolution = -1;
    }
    abandonPendingLocked();
    if (m_socket) m_socket->cancelConnectAsync();
    client = m_proxyClient;
    m_completion = nullptr;
    self = std::move(m_selfWhileAsync);
  }
  if (client) client->stopConnect();
}

ZSmartPtr<ZSocket> ZSocketConnector::socket() {
  std::lock_guard lock(m_mutex);
  return m_socket;
}

ZSmartPtr<ZInputStream> ZSocketConnector::inputStream() {
  std::lock_guard lock(m_mutex);
  return m_inputStream;
}

ZSmartPtr<ZOutputStream> ZSocketConnector::outputStream() {
  std::lock_guard lock(m_mutex);
  return m_outputStream;
}

void ZSocketConnector::cancel() {
  ZSmartPtr<ZSocketAddressResolver> resolver;
  ZSmartPtr<ZProxyClient> client;
  ZSmartPtr<ZSocket> socket;
  {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    resolver = m_resolver;
    client = m_proxyClient;
    socket = m_socket;
  }
  // Outside the mutex: a proxy client reporting on its loop holds its own
  // mutex while it calls back into the connector.
  if (resolver) resolver->cancel();
  if (client) client->cancel();
  if (socket) socket->cancel();
}
