#include "network/ZProxyClient.h"

#include "foundation/ZClassFactory.h"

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
