#pragma once
// Proxies the application supplies: an empty list means no proxy, a list of
// one record is used for every scheme, and a longer list is searched for the
// scheme with the last "*" or "socks" record as the fallback. The list is
// filled before the settings are installed and only read afterwards.

#include "foundation/ZArray.h"
#include "network/ZProxySettings.h"

class ZProxySettingsCustom final : public ZProxySettings {
 public:
  static constexpr char kClassName[] = "ZProxySettingsCustom";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZProxySettingsCustom, ZProxySettings>(this, name); }

  static ZSmartPtr<ZProxySettingsCustom> create();

  // Appends the record; a null record adds nothing.
  void addProxy(ZProxyInfo* proxy);

  ZSmartPtr<ZProxyInfo> proxyForScheme(const ZString* scheme) override;
  bool isSystem() override { return false; }

 private:
  ZProxySettingsCustom() = default;

  const ZSmartPtr<ZMutableArray> m_proxies = ZMutableArray::create();
};
