#include "app/connection/CYConnectorTunnelImpl.h"

#include <algorithm>

#include "app/connection/CYLoopThread.h"
#include "foundation/ZLogger.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketPeerUser.h"
#include "network/ZSocketStream.h"

static ZClassRegistration<CYConnectorTunnelImpl> s_registration(CYConnectorTunnel::kClassName, 1);

namespace {

// The port of either kind of endpoint; 0 for anything else.
int64_t portOf(ZObject* target) {
  if (ZSocketEndpoint* endpoint = zCastBorrowed<ZSocketEndpoint>(target)) return endpoint->port();
  if (ZHostEndpoint* endpoint = zCastBorrowed<ZHostEndpoint>(target)) return endpoint->port();
  return 0;
}

}  // namespace

CYConnectorTunnelImpl::~CYConnectorTunnelImpl() = default;

int32_t CYConnectorTunnelImpl::start(CYPClient* client, ZObject* target) {
  Lock lock(m_mutex);
  if (m_thread || m_stopped || !client) return kZResultFail;
  const int64_t port = portOf(target);
  if (port <= 0) return kZResultFail;
  m_client.reset(client);
  m_target.reset(target);
  m_targetPort = port;
  const ZSmartPtr<ZSocketEndpoint> loopback = ZSocketEndpoint::createWithString(zString("127.0.0.1").get(), 0);
  m_listener = loopback ? loopback->createServerSocket(true) : nullptr;
  if (!m_listener) return kZResultFail;
  m_localEndpoint = m_listener->localEndpoint();
  // One connection at a time is opened; a refused listen shows at the first
  // accept.
  if (m_listener->listen(1) != 0) zLog(kClassName, this, kZLogLevelError, "cannot listen on %Z", m_localEndpoint.get());
  m_acceptCompletion = ZSocketAcceptCompletion::create(this, &CYConnectorTunnelImpl::onAccept);
  m_thread = ZThread::create(ZSelectorMethod<void()>::create(this, &CYConnectorTunnelImpl::runListener).get(),
                             kThreadName, true);
  if (!m_thread) return kZResultFail;
  m_thread->start();
  return 0;
}

void CYConnectorTunnelImpl::runListener() {
  Lock lock(m_mutex);
  const ZSmartPtr<ZThread> thread = ZThread::current();
  // Stopped means refused: nothing waits in the backlog any more, even
  // after a stop that came before the thread ran.
  if (!thread || thread->isCancelled()) {
    m_listener->cancel();
    return;
  }
  const ZSmartPtr<ZRunLoop> runLoop = ZRunLoop::create();
  if (!runLoop) {
    endListening(kZResultFail);
    return;
  }
  m_runLoop = runLoop;
  if (armAccept()) {
    lock.unlock();
    runLoop->runUntilStopped();
    lock.lock();
  }
  m_listener->cancelAcceptAsync();
  m_listener->cancel();
  dropRelays();
  m_runLoop.reset();
}

bool CYConnectorTunnelImpl::armAccept() {
  const int32_t result = m_listener->acceptAsync(m_runLoop.get(), m_acceptCompletion.get(), kAcceptName);
  if (result == 0) return true;
  endListening(result);
  return false;
}

void CYConnectorTunnelImpl::endListening(int32_t code) {
  zLog(kClassName, this, kZLogLevelError, "no more connections accepted: %d", code);
  m_listener->cancelAcceptAsync();
  // Closed rather than left unserved: a later connection is refused at once
  // instead of waiting in the backlog for an accept that never comes.
  m_listener->cancel();
  tunnelFailed().fire(this, code);
}

void CYConnectorTunnelImpl::onAccept(ZServerSocket*, int32_t result, ZSocket* acceptedSocket) {
  Lock lock(m_mutex);
  if (m_stopped) return;
  if (result != 0 || !acceptedSocket) {
    endListening(result != 0 ? result : kZResultFail);
    return;
  }
  const ZSmartPtr<ZSocket> accepted(acceptedSocket);
  if (const char* stranger = zSocketStrangerKind(accepted.get())) {
    zLog(kClassName, this, kZLogLevelNotice, "refused a connection from %s: %Z", stranger,
         accepted->remoteEndpoint().get());
    accepted->cancel();
    armAccept();
    return;
  }
  const ZSmartPtr<CYPClient> client = m_client;
  const int64_t port = m_targetPort;
  ZSmartPtr<ZInputStream> channelInput;
  ZSmartPtr<ZOutputStream> channelOutput;
  lock.unlock();
  result = client->openPortChannel(port, 0, &channelInput, &channelOutput);
  lock.lock();
  if (result >= 0 && (!channelInput || !channelOutput)) result = kZResultFail;
  if (m_stopped || result < 0) {
    accepted->cancel();
    // A stop while the channel was being opened ends quietly.
    if (!m_stopped) endListening(result);
    return;
  }
  const ZSmartPtr<ZIORelay> relay = ZIORelay::create(m_runLoop.get(), ZSocketInputStream::create(accepted.get()).get(),
                                                     ZSocketOutputStream::create(accepted.get()).get(),
                                                     channelInput.get(), channelOutput.get(), kRelayName);
  if (!relay) {
    accepted->cancel();
    endListening(kZResultFail);
    return;
  }
  // The relay belongs to this connector, which lets it go before it goes.
  relay->finishedListeners().addSelector(this, [this](ZIORelay* finished, int32_t) { onRelayFinished(finished); });
  m_relays.push_back({relay, accepted});
  relay->start();
  armAccept();
}

void CYConnectorTunnelImpl::onRelayFinished(ZIORelay* relay) {
  Lock lock(m_mutex);
  const auto found = std::find_if(m_relays.begin(), m_relays.end(),
                                  [relay](const Relay& entry) { return entry.relay.get() == relay; });
  if (found == m_relays.end()) return;
  // Either side ending ends the connection.
  found->socket->cancel();
  m_relays.erase(found);
}

void CYConnectorTunnelImpl::dropRelays() {
  std::vector<Relay> relays = std::move(m_relays);
  m_relays.clear();
  for (Relay& entry : relays) {
    entry.relay->finishedListeners().removeTarget(this);
    entry.socket->cancel();
  }
}

void CYConnectorTunnelImpl::stop() {
  Lock lock(m_mutex);
  m_stopped = true;
  cyStopLoopThread(lock, m_runLoop, &m_thread);
}

ZSmartPtr<ZSocketEndpoint> CYConnectorTunnelImpl::localEndpoint() {
  Lock lock(m_mutex);
  return m_localEndpoint;
}

uint64_t CYConnectorTunnelImpl::relayCount() {
  Lock lock(m_mutex);
  return m_relays.size();
}
