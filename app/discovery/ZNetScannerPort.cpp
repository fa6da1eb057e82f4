#include "app/discovery/ZNetScannerPort.h"

#include <mutex>

#include "foundation/ZSelector.h"
#include "network/ZSocketEndpoint.h"

using Lock = std::lock_guard<ZMutexInline>;

ZSmartPtr<ZNetScannerPort> ZNetScannerPort::create(bool onlyResponding) {
  return ZSmartPtr<ZNetScannerPort>(new ZNetScannerPort(onlyResponding));
}

ZNetScannerPort::~ZNetScannerPort() = default;

void ZNetScannerPort::start() {
  Lock lock(m_mutex);
  if (m_thread) return;
  m_thread =
      ZThread::create(ZSelectorMethod<void()>::create(this, &ZNetScannerPort::sweep).get(), "ZNetScannerPort", true);
  m_thread->start();
}

void ZNetScannerPort::stop() { endWorker(&m_thread, nullptr); }

void ZNetScannerPort::setDiscoveryDone() {
  Lock lock(m_mutex);
  m_discoveryDone = true;
}

void ZNetScannerPort::sweep() {
  std::unique_lock lock(m_mutex);
  m_open = 0;
  for (;;) {
    if (workerCancelled()) return;
    Pass pass;
    pass.now = now();
    const ZSmartPtr<ZArray> targets = m_targets;
    for (uint64_t index = 0; targets && index < targets->count(); ++index) {
      const ZSmartPtr<ZNetScannerServer> record = targets->objectAtIndexAs<ZNetScannerServer>(index);
      if (!record || !isEligible(record.get(), &pass)) continue;
      const ZSmartPtr<ZSocketAddress> address = record->firstAddress();
      if (!address) {
        if (record->isResolvable()) pass.pending = true;
        continue;
      }
      const ZSmartPtr<ZArray> services = record->services();
      for (uint64_t each = 0; each < services->count(); ++each) {
        if (const ZSmartPtr<ZNetScannerService> service = services->objectAtIndexAs<ZNetScannerService>(each))
          stepService(record.get(), service.get(), address.get(), &pass);
      }
    }
    if (workerCancelled()) return;
    if (!pass.progress && !pass.pending) break;
    if (!pass.progress) {
      lock.unlock();
      pause(kPassPause);
      lock.lock();
    }
  }
  if (m_scanFinishedCallback.count() > 0) {
    lock.unlock();
    m_scanFinishedCallback.fire(this);
    lock.lock();
  }
}

bool ZNetScannerPort::isEligible(ZNetScannerServer* record, Pass* pass) const {
  if (!m_onlyResponding) return true;
  if (!m_discoveryDone) pass->pending = true;
  return record->pingReplied() || record->netbiosReplied();
}

void ZNetScannerPort::stepService(ZNetScannerServer* record, ZNetScannerService* service, ZSocketAddress* address,
                                  Pass* pass) {
  switch (service->probeState()) {
    case ZNetScannerService::kStateIdle: connectService(service, address, pass); break;
    case ZNetScannerService::kStateConnecting: pollConnect(service, pass); break;
    case ZNetScannerService::kStateConnected:
    case ZNetScannerService::kStateSending:
    case ZNetScannerService::kStateReading:
      pass->progress = service->process(m_timeout, clock());
      pass->pending = true;
      break;
    case ZNetScannerService::kStateVerdict: reportVerdict(record, service, pass); break;
    default: break;
  }
}

void ZNetScannerPort::connectService(ZNetScannerService* service, ZSocketAddress* address, Pass* pass) {
  pass->pending = true;
  if (m_open >= m_maxConnections) return;
  const ZSmartPtr<ZSocketEndpoint> endpoint = ZSocketEndpoint::create(address, service->port());
  const ZSmartPtr<ZSocket> socket = ZSocket::createReusable(address->family(), kZSocketKindTCP);
  if (socket && endpoint && socket->connect(endpoint.get()) == kZResultInProgress) {
    service->beginConnect(socket.get(), pass->now);
    ++m_open;
    pass->progress = true;
    return;
  }
  // Refused or failed at once; a connect that succeeds at once is dropped
  // too, as only a completion seen by the poll starts a probe.
  if (socket) socket->cancel();
  service->finish();
}

void ZNetScannerPort::pollConnect(ZNetScannerService* service, Pass* pass) {
  pass->pending = true;
  const ZSmartPtr<ZSocket> socket = service->probeSocket();
  const int32_t result = socket ? socket->waitWritable(0) : kZResultNotReady;
  if (result == kZResultInProgress) {
    if (pass->now - service->lastActivity() > m_timeout) {
      socket->cancel();
      service->finish();
      --m_open;
    }
    return;
  }
  if (result >= 0) {
    service->noteConnected(pass->now);
    pass->progress = service->process(m_timeout, clock());
    return;
  }
  if (socket) socket->cancel();
  service->finish();
  --m_open;
  pass->progress = true;
}

void ZNetScannerPort::reportVerdict(ZNetScannerServer* record, ZNetScannerService* service, Pass* pass) {
  if (service->isValid()) {
    m_mutex.unlock();
    m_serverFoundCallback.fire(this, record);
    m_mutex.lock();
  }
  if (const ZSmartPtr<ZSocket> socket = service->probeSocket()) socket->cancel();
  service->finish();
  --m_open;
  pass->progress = true;
  pass->pending = true;
}
