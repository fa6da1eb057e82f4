#include "platform/SystemConfiguration/ZProxySettingsEnvironment.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZURL.h"

namespace {

ZClassRegistration<ZProxySettingsEnvironment> s_registration(ZProxySettings::kClassName);

constexpr int64_t kDefaultHTTPPort = 80;
constexpr int64_t kDefaultSocksPort = 1080;

// The keys of one proxy in the system proxy dictionary.
struct EntryKeys {
  const char* enable;
  const char* proxy;
  const char* port;
  const char* user;
};

constexpr EntryKeys kHTTPKeys{"HTTPEnable", "HTTPProxy", "HTTPPort", "HTTPUser"};
constexpr EntryKeys kHTTPSKeys{"HTTPSEnable", "HTTPSProxy", "HTTPSPort", "HTTPSUser"};
constexpr EntryKeys kSOCKSKeys{"SOCKSEnable", "SOCKSProxy", "SOCKSPort", "SOCKSUser"};

constexpr std::string_view kHTTPSchemes[] = {"http"};
constexpr std::string_view kSOCKSSchemes[] = {"socks", "socks5", "socks5h"};

const char* variable(const char* lower, const char* upper) {
  if (const char* value = std::getenv(lower)) return value;
  return upper ? std::getenv(upper) : nullptr;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string lowercased(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

// Puts the proxy named by the value under the keys, when the value is a URL
// of one of the schemes with a host and a usable port.
template <size_t N>
void addEntry(ZMutableDictionary* settings, const EntryKeys& keys, const char* value,
              const std::string_view (&schemes)[N], int64_t defaultPort) {
  if (!value) return;
  const std::string_view text = trimmed(value);
  if (text.empty()) return;

  // Without a scheme the value is an HTTP proxy; the scheme is compared and
  // parsed in lower case, so that the URL's default ports apply to it.
  const size_t separator = text.find("://");
  const std::string scheme = separator == std::string_view::npos ? "http" : lowercased(text.substr(0, separator));
  bool known = false;
  for (std::string_view candidate : schemes) known = known || scheme == candidate;
  if (!known) return;
  const std::string rest(separator == std::string_view::npos ? text : text.substr(separator + 3));
  ZSmartPtr<ZString> urlText = zString((scheme + "://" + rest).c_str());
  ZSmartPtr<ZURL> url = urlText ? ZURL::createWithString(urlText.get()) : nullptr;
  if (!url) return;

  ZSmartPtr<ZString> host = url->host();
  if (!host || host->length() == 0) return;
  const int64_t port = url->port() ? url->port()->longLongValue() : defaultPort;
  if (port < 1 || port > 65535) return;

  settings->setObjectForKey(ZNumber::numberWithBool(true), zString(keys.enable));
  settings->setObjectForKey(host, zString(keys.proxy));
  settings->setObjectForKey(ZNumber::numberWithLongLong(port), zString(keys.port));
  if (ZSmartPtr<ZString> user = url->user(); user && user->length() > 0) {
    ZSmartPtr<ZString> decoded = user->stringByReplacingPercentEscapes();
    settings->setObjectForKey(decoded ? decoded : user, zString(keys.user));
  }
}

// The entry under the keys: built only when it is enabled and has both a host
// and a port.
struct Entry {
  ZSmartPtr<ZString> host;
  int64_t port = 0;
  ZSmartPtr<ZString> user;
};

bool readEntry(const ZDictionary* settings, const EntryKeys& keys, Entry* entry) {
  ZSmartPtr<ZNumber> enabled = settings->objectForKeyAs<ZNumber>(zString(keys.enable).get());
  if (!enabled || !enabled->boolValue()) return false;
  ZSmartPtr<ZNumber> port = settings->objectForKeyAs<ZNumber>(zString(keys.port).get());
  ZSmartPtr<ZString> host = settings->objectForKeyAs<ZString>(zString(keys.proxy).get());
  if (!port || !host) return false;
  entry->host = host;
  entry->port = port->longLongValue();
  entry->user = settings->objectForKeyAs<ZString>(zString(keys.user).get());
  return true;
}

bool schemeIs(const ZString* scheme, const char* word) { return scheme && scheme->isEqual(zString(word).get()); }

}  // namespace

ZSmartPtr<ZProxySettingsEnvironment> ZProxySettingsEnvironment::createWithKeychain(ZKeychain* keychain) {
  ZSmartPtr<ZProxySettingsEnvironment> settings(new ZProxySettingsEnvironment());
  settings->m_keychain.reset(keychain);
  return settings;
}

ZSmartPtr<ZDictionary> ZProxySettingsEnvironment::copySystemProxySettings() {
  Variables variables;
  variables.httpProxy = std::getenv("http_proxy");
  variables.httpsProxy = variable("https_proxy", "HTTPS_PROXY");
  variables.allProxy = variable("all_proxy", "ALL_PROXY");
  variables.noProxy = variable("no_proxy", "NO_PROXY");
  return proxySettingsFromVariables(variables);
}

ZSmartPtr<ZDictionary> ZProxySettingsEnvironment::proxySettingsFromVariables(const Variables& variables) {
  ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
  // "*" exempts every host, which leaves no proxy to use. A list of hosts has
  // no effect here: the proxy is chosen by the scheme alone.
  if (variables.noProxy && trimmed(variables.noProxy) == "*") return settings;
  addEntry(settings.get(), kHTTPKeys, variables.httpProxy, kHTTPSchemes, kDefaultHTTPPort);
  addEntry(settings.get(), kHTTPSKeys, variables.httpsProxy, kHTTPSchemes, kDefaultHTTPPort);
  addEntry(settings.get(), kSOCKSKeys, variables.allProxy, kSOCKSSchemes, kDefaultSocksPort);
  return settings;
}

ZSmartPtr<ZMutableDictionary> ZProxySettingsEnvironment::socksPasswordQuery(ZString* host, int64_t port,
                                                                            ZString* user) {
  if (!host || !user) return nullptr;
  ZSmartPtr<ZMutableDictionary> query = ZMutableDictionary::create();
  query->setObjectForKey(kZKeychainClassGenericPassword, kZKeychainClass);
  query->setObjectForKey(host, kZKeychainServer);
  query->setObjectForKey(user, kZKeychainAccount);
  query->setObjectForKey(ZString::createWithCFormat("socks:%lld", static_cast<long long>(port)), kZKeychainService);
  return query;
}

ZSmartPtr<ZString> ZProxySettingsEnvironment::socksPassword(ZString* host, int64_t port, ZString* user) const {
  ZSmartPtr<ZKeychain> keychain = m_keychain ? m_keychain : ZKeychain::shared();
  ZSmartPtr<ZMutableDictionary> query = socksPasswordQuery(host, port, user);
  ZSmartPtr<ZData> secret;
  if (!keychain || !query || keychain->copyItemData(query.get(), &secret) != 0 || !secret) return nullptr;
  // A secret that is not UTF-8 gives no password.
  return ZString::createWithData(secret.get(), kZStringEncodingUTF8);
}

ZSmartPtr<ZProxyInfo> ZProxySettingsEnvironment::proxyForScheme(const ZString* scheme) {
  ZSmartPtr<ZDictionary> settings = copySystemProxySettings();

  ZSmartPtr<ZProxyInfo> socks;
  if (Entry entry; readEntry(settings.get(), kSOCKSKeys, &entry)) {
    ZSmartPtr<ZString> password = entry.user ? socksPassword(entry.host.get(), entry.port, entry.user.get()) : nullptr;
    socks = ZProxyInfo::create(zString("socks").get(), entry.host.get(), entry.port, entry.user.get(), password.get());
  }
  ZSmartPtr<ZProxyInfo> http;
  if (Entry entry; readEntry(settings.get(), kHTTPKeys, &entry))
    http = ZProxyInfo::create(zString("http").get(), entry.host.get(), entry.port, entry.user.get(), nullptr);
  ZSmartPtr<ZProxyInfo> https;
  if (Entry entry; readEntry(settings.get(), kHTTPSKeys, &entry))
    https = ZProxyInfo::create(zString("https").get(), entry.host.get(), entry.port, entry.user.get(), nullptr);

  if ((schemeIs(scheme, "http") || schemeIs(scheme, "ws")) && http) return http;
  if ((schemeIs(scheme, "https") || schemeIs(scheme, "wss")) && https) return https;
  return socks;
}
