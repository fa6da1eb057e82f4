// Proxy settings from the environment: the input's lines are the values of
// http_proxy, https_proxy, all_proxy and no_proxy. Whatever they hold, every
// entry made has a host and a port from 1 to 65535, and the proxy chosen for
// each scheme is one of those entries, of the kind its scheme calls for.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "platform/SystemConfiguration/ZProxySettingsEnvironment.h"
#include "security/ZKeychain.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Holds nothing, so no lookup touches a file.
class EmptyKeychain final : public ZKeychain {
 public:
  int32_t copyItem(const ZDictionary*, ZSmartPtr<ZDictionary>*) override { return -1; }
  int32_t copyItems(const ZDictionary*, ZSmartPtr<ZMutableArray>*) override { return -1; }
  int32_t copyItemData(const ZDictionary*, ZSmartPtr<ZData>*) override { return -1; }
  int32_t deleteItems(const ZDictionary*) override { return -1; }
  int32_t setItem(const ZDictionary*, const ZDictionary*) override { return -1; }
};

void checkEntry(const ZDictionary* settings, const std::string& prefix) {
  ZSmartPtr<ZNumber> enabled = settings->objectForKeyAs<ZNumber>(zString((prefix + "Enable").c_str()).get());
  if (!enabled) return;
  ZSmartPtr<ZString> host = settings->objectForKeyAs<ZString>(zString((prefix + "Proxy").c_str()).get());
  ZSmartPtr<ZNumber> port = settings->objectForKeyAs<ZNumber>(zString((prefix + "Port").c_str()).get());
  check(enabled->boolValue() && host && host->length() > 0 && port);
  check(port->longLongValue() >= 1 && port->longLongValue() <= 65535);
}

void checkChoice(ZProxySettings* settings, const char* scheme, const char* kinds) {
  ZSmartPtr<ZProxyInfo> info = settings->proxyForScheme(zString(scheme).get());
  if (!info) return;
  check(info->host() && info->host()->length() > 0 && info->port() >= 1 && info->port() <= 65535);
  check(!info->password());
  const std::string type = zUTF8(info->type());
  check(std::string(kinds).find(" " + type + " ") != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    if (input[i] == '\n' && lines.size() < 4) {
      lines.emplace_back();
    } else {
      lines.back() += static_cast<char>(input[i]);
    }
  }
  lines.resize(4);

  ZProxySettingsEnvironment::Variables variables;
  variables.httpProxy = lines[0].c_str();
  variables.httpsProxy = lines[1].c_str();
  variables.allProxy = lines[2].c_str();
  variables.noProxy = lines[3].c_str();
  const ZSmartPtr<ZDictionary> settings = ZProxySettingsEnvironment::proxySettingsFromVariables(variables);
  for (const char* prefix : {"HTTP", "HTTPS", "SOCKS"}) checkEntry(settings.get(), prefix);

  // The same values through the environment.
  setenv("http_proxy", lines[0].c_str(), 1);
  setenv("https_proxy", lines[1].c_str(), 1);
  setenv("all_proxy", lines[2].c_str(), 1);
  setenv("no_proxy", lines[3].c_str(), 1);
  static const ZSmartPtr<ZKeychain> keychain(new EmptyKeychain());
  const ZSmartPtr<ZProxySettingsEnvironment> system = ZProxySettingsEnvironment::createWithKeychain(keychain.get());
  checkChoice(system.get(), "http", " http socks ");
  checkChoice(system.get(), "wss", " https socks ");
  checkChoice(system.get(), "tcp", " socks ");
  return 0;
}
