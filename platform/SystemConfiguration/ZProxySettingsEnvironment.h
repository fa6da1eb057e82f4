#pragma once
// The system's proxy settings on Linux: the proxy variables of the process
// environment, read afresh on every query and put under the keys the system
// proxy dictionary uses, from which the entries are built.
//
//   http_proxy             HTTPEnable, HTTPProxy, HTTPPort, HTTPUser
//   https_proxy            HTTPSEnable, HTTPSProxy, HTTPSPort, HTTPSUser
//   all_proxy              SOCKSEnable, SOCKSProxy, SOCKSPort, SOCKSUser
//   no_proxy               "*" turns every proxy off
//
// The upper-case forms are read when the lower-case ones are unset, except
// HTTP_PROXY: a CGI program receives the request header "Proxy" under that
// name, so it is never taken for a setting. A value is a URL
// [scheme "://"] [user [":" password] "@"] host [":" port]; without a scheme
// it is "http". http_proxy and https_proxy must name an "http" proxy and
// all_proxy a SOCKS 5 one ("socks", "socks5" or "socks5h"); a value that does
// not, or does not parse, sets nothing. Without a port an HTTP proxy listens
// on 80 and a SOCKS proxy on 1080. A password written in the URL is not
// used: the SOCKS password is the secret of the keychain item that
// socksPasswordQuery describes, and HTTP proxies get none.
//
// A proxy is chosen by the scheme word alone: "http" and "ws" take the HTTP
// proxy, "https" and "wss" the HTTPS proxy, and everything else, or an HTTP
// scheme whose own proxy is not set, the SOCKS proxy.

#include <cstdint>

#include "foundation/ZDictionary.h"
#include "network/ZProxySettings.h"
#include "security/ZKeychain.h"

template <class T>
class ZClassRegistration;

class ZProxySettingsEnvironment final : public ZProxySettings {
 public:
  static constexpr char kClassName[] = "ZProxySettingsEnvironment";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZProxySettingsEnvironment, ZProxySettings>(this, name); }

  // The variables' values; null for an unset variable.
  struct Variables {
    const char* httpProxy = nullptr;
    const char* httpsProxy = nullptr;
    const char* allProxy = nullptr;
    const char* noProxy = nullptr;
  };

  // Settings that read the SOCKS password from this keychain rather than the
  // shared one.
  static ZSmartPtr<ZProxySettingsEnvironment> createWithKeychain(ZKeychain* keychain);

  // The proxy dictionary of the process environment as it is now.
  static ZSmartPtr<ZDictionary> copySystemProxySettings();
  // The proxy dictionary of these values.
  static ZSmartPtr<ZDictionary> proxySettingsFromVariables(const Variables& variables);
  // The keychain item that holds the password of that SOCKS proxy user: a
  // generic password with the proxy host as server, the user as account and
  // "socks:" and the port as service.
  static ZSmartPtr<ZMutableDictionary> socksPasswordQuery(ZString* host, int64_t port, ZString* user);

  ZSmartPtr<ZProxyInfo> proxyForScheme(const ZString* scheme) override;
  bool isSystem() override { return true; }

 private:
  friend class ZClassRegistration<ZProxySettingsEnvironment>;

  // Over the shared keychain, looked up at each query.
  ZProxySettingsEnvironment() = default;

  ZSmartPtr<ZString> socksPassword(ZString* host, int64_t port, ZString* user) const;

  ZSmartPtr<ZKeychain> m_keychain;
};
