#include "network/ZProxyClient.h"

#include <mutex>

#include "foundation/ZClassFactory.h"
#include "foundation/ZClock.h"

ZSmartPtr<ZProxyClient> ZProxyClient::createForProxy(const ZProxyInfo* proxy) {
  if (!proxy) return nullptr;
  ZSmartPtr<ZClassFactory> registry = ZClassFactory::shared();
  uint64_t count = registry->implementationCount(kZClassFactoryByPointer, kClassName);
  for (uint64_t index = 0; index < count; ++index) {
    ZSmartPtr<ZProxyClient> client = registry->createInstanceOf<ZProxyClient>(index);
    if (client && client->accepts(proxy)) return client;
  }
  return nullptr;
}

void ZProxyClient::setTimeout(double seconds) {
  if (seconds <= 0) return;
  std::lock_guard lock(m_mutex);
  m_timeout = seconds;
}

double ZProxyClient::handshakeDeadline() const {
  std::lock_guard lock(m_mutex);
  return ZClock::monotonic()->now() + m_timeout;
}
