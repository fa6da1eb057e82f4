#include "app/serverlist/CYGSRequestRules.h"

#include <string>

#include "app/serverlist/MCYGSSession.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZURL.h"
#include "http/ZHTTPResults.h"
#include "network/ZNetworkResults.h"
#include "network/ZSocketAddress.h"
#include "security/ZSecurityResults.h"

namespace cy_gs_requests {

namespace {

bool equalsIgnoringCase(const ZString* first, const ZString* second) {
  if (!first || !second) return first == second;
  return ZString::compareObjects(first, second, kZStringCaseInsensitive) == 0;
}

bool isLoopbackHost(const ZString* host) {
  if (!host) return false;
  if (equalsIgnoringCase(host, zString("localhost").get())) return true;
  uint32_t address = 0;
  if (ZSocketAddress::parseIPv4(host, &address) == 0) {
    // Network byte order: the first octet is the lowest byte in memory.
    return reinterpret_cast<const uint8_t*>(&address)[0] == 127;
  }
  // An IPv6 literal keeps its brackets in a URL's host.
  std::string text = zUTF8(host);
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  uint8_t bytes[16] = {};
  if (ZSocketAddress::parseIPv6(zString(text).get(), bytes) == 0) {
    for (int index = 0; index < 15; ++index) {
      if (bytes[index] != 0) return false;
    }
    return bytes[15] == 1;
  }
  return false;
}

}  // namespace

ZSmartPtr<ZURL> requestURL(const ZURL* base, const ZString* name) {
  if (!base || !name) return nullptr;
  ZSmartPtr<ZString> basePath = base->path();
  ZSmartPtr<ZString> path = basePath && basePath->length() > 0 ? basePath->stringByAppendingString(name)
                                                               : zString("/")->stringByAppendingString(name);
  return ZURL::create(base->scheme().get(), base->host().get(), base->port().get(), path.get(), nullptr, nullptr,
                      nullptr);
}

bool isAllowedBaseURL(const ZURL* url) {
  if (!url || !url->host() || url->host()->length() == 0) return false;
  if (equalsIgnoringCase(url->scheme().get(), zString("https").get())) return true;
  return equalsIgnoringCase(url->scheme().get(), zString("http").get()) && isLoopbackHost(url->host().get());
}

bool isSameOrigin(const ZURL* first, const ZURL* second) {
  if (!first || !second) return false;
  if (!equalsIgnoringCase(first->scheme().get(), second->scheme().get())) return false;
  if (!equalsIgnoringCase(first->host().get(), second->host().get())) return false;
  const ZNumber* firstPort = first->port().get();
  const ZNumber* secondPort = second->port().get();
  if (!firstPort || !secondPort) return firstPort == secondPort;
  return firstPort->longLongValue() == secondPort->longLongValue();
}

int32_t failureKindForResult(int32_t result) {
  switch (result) {
    case kZSSLErrorSelfSigned:
    case kZSSLErrorChainNotVerified:
    case kZSSLErrorNegotiationFailed:
    case kZSSLErrorCommonNameMismatch:
    case kZSSLErrorNoAltNameMatch:
    case kZSSLErrorCertificateExpired: return MCYGSSession::kFailureTLS;
    case kZResultProxyNoAcceptableMethod:
    case kZResultProxyAuthenticationFailed:
    case kZResultProxyInvalidResponse: return MCYGSSession::kFailureProxy;
    case kZResultHTTPBadServerResponse: return MCYGSSession::kFailureServer;
    default: return MCYGSSession::kFailureNetwork;
  }
}

}  // namespace cy_gs_requests
