#pragma once
// One proxy an outgoing connection goes through: its kind ("http", "https",
// "socks", "socks4", "socks5"), where it listens, and the credentials it asks
// for. Records are never changed once made, so they are shared freely between
// the settings, the connector and the proxy clients.

#include <cstdint>

#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class ZProxyInfo : public ZObject {
 public:
  static constexpr char kClassName[] = "ZProxyInfo";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZProxyInfo, ZObject>(this, name); }

  // Each of the strings may be null.
  static ZSmartPtr<ZProxyInfo> create(ZString* type, ZString* host, int64_t port, ZString* user, ZString* password);

  ZString* type() const { return m_type.get(); }
  ZString* host() const { return m_host.get(); }
  int64_t port() const { return m_port; }
  ZString* user() const { return m_user.get(); }
  ZString* password() const { return m_password.get(); }

  // "<ZProxyInfo: type host port has user has pass>" and a line feed; says
  // only whether there are credentials, never what they are.
  ZSmartPtr<ZString> description() const override;

 private:
  ZProxyInfo(ZString* type, ZString* host, int64_t port, ZString* user, ZString* password)
      : m_type(type), m_host(host), m_port(port), m_user(user), m_password(password) {}

  const ZSmartPtr<ZString> m_type;
  const ZSmartPtr<ZString> m_host;
  const int64_t m_port;
  const ZSmartPtr<ZString> m_user;
  const ZSmartPtr<ZString> m_password;
};
