#include "network/ZProxySettingsCustom.h"

ZSmartPtr<ZProxySettingsCustom> ZProxySettingsCustom::create() {
  return ZSmartPtr<ZProxySettingsCustom>(new ZProxySettingsCustom());
}

void ZProxySettingsCustom::addProxy(ZProxyInfo* proxy) { m_proxies->addObject(proxy); }

ZSmartPtr<ZProxyInfo> ZProxySettingsCustom::proxyForScheme(const ZString* scheme) {
  const uint64_t count = m_proxies->count();
  if (count == 1) return m_proxies->objectAtIndexAs<ZProxyInfo>(0);

  static const ZSmartPtr<ZString>& kAnyType = zNeverDestroyed(ZString::createWithUTF8String("*"));
  static const ZSmartPtr<ZString>& kSocksType = zNeverDestroyed(ZString::createWithUTF8String("socks"));
  ZSmartPtr<ZProxyInfo> fallback;
  for (uint64_t index = 0; index < count; ++index) {
    ZSmartPtr<ZProxyInfo> proxy = m_proxies->objectAtIndexAs<ZProxyInfo>(index);
    const ZString* type = proxy->type();
    if (ZObject::isEqualObjects(type, scheme)) return proxy;
    if (ZObject::isEqualObjects(type, kAnyType.get()) || ZObject::isEqualObjects(type, kSocksType.get()))
      fallback = proxy;
  }
  return fallback;
}
