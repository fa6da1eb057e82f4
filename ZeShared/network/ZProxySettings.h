#pragma once
// Which proxy, if any, an outgoing connection goes through. The connection
// paths ask the process-wide current settings for a proxy by a scheme word
// ("tcp" for remote connections, "rdp" for the gateway, the URL scheme for
// HTTP and WebSocket connections); the answer depends on that word alone.
//
// The application installs the current settings: the system's own (created
// through the class registry), or a ZProxySettingsCustom list. Until it does,
// there are none and every connection goes direct.

#include <cstdint>

#include "foundation/ZObject.h"
#include "foundation/ZString.h"
#include "network/ZProxyInfo.h"

class ZProxySettings : public ZObject {
 public:
  static constexpr char kClassName[] = "ZProxySettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZProxySettings, ZObject>(this, name); }

  // The proxy for connections of that scheme, or null for a direct one.
  virtual ZSmartPtr<ZProxyInfo> proxyForScheme(const ZString* scheme) = 0;
  // Whether these are the operating system's own settings.
  virtual bool isSystem() = 0;

  // The installed settings; null when none were installed. Any thread.
  static ZSmartPtr<ZProxySettings> current();
  // Installs the settings (null: none). Any thread; holders of the previous
  // settings keep them.
  static void setCurrent(ZProxySettings* settings);
  // A new object of the index-th registered implementation; index 0 is the
  // system's settings. Null when there is none.
  static ZSmartPtr<ZProxySettings> create(uint64_t index);

 protected:
  ZProxySettings() = default;
  ~ZProxySettings() override = default;
};
