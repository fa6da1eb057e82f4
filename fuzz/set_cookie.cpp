// Set-Cookie parsing on arbitrary bytes taken as UTF-8, the way a response
// field arrives. Besides running clean under the sanitizers: a cookie that
// parses never carries a line end into the "Cookie" field of a later
// request, its description never shows its value, and the jar answers it
// for exactly the hosts and paths that match it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPCookie.h"
#include "http/ZHTTPCookieManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  ZSmartPtr<ZString> field = ZString::createWithBytes(input, size, kZStringEncodingUTF8);
  if (!field) return 0;
  ZSmartPtr<ZString> host = ZString::createWithUTF8String("www.example.com");
  ZSmartPtr<ZString> path = ZString::createWithUTF8String("/a/b");
  ZHTTPCookie::parseExpiryDate(field.get());
  ZSmartPtr<ZHTTPCookie> cookie = ZHTTPCookie::createWithSetCookie(field.get(), host.get(), path.get());
  if (!cookie) return 0;
  if (cookie->values()->count() != 1 || !cookie->domain() || !cookie->path()) std::abort();
  std::string header = cookie->cookieHeaderValue()->utf8String();
  if (header.find_first_of("\r\n") != std::string::npos) std::abort();

  ZSmartPtr<ZString> name = cookie->values()->allKeys()->objectAtIndexAs<ZString>(0);
  const std::string nameText = name->utf8String();
  const std::string value = cookie->values()->objectForKeyAs<ZString>(name.get())->utf8String();
  // "name=value" may only show where the path itself holds it, or where the
  // value begins like the mask does.
  const std::string pair = nameText + "=" + value;
  const std::string cookiePath = cookie->path()->utf8String();
  if (!value.empty() && value[0] != '*' && cookiePath.find(pair) == std::string::npos &&
      std::string(cookie->description()->utf8String()).find(pair) != std::string::npos)
    std::abort();

  // The jar answers the cookie exactly for the hosts that domain-match and
  // the paths that path-match it.
  ZSmartPtr<ZHTTPCookieManager> jar = ZHTTPCookieManager::create([] { return 1700000000.0; });
  jar->setCookie(cookie.get());
  const bool expired = cookie->expiryTime(1700000000.0) <= 1700000000.0;
  const std::string domain = cookie->domain()->utf8String();
  for (const char* requestHost : {"www.example.com", "example.com", "a.www.example.com", "com", "other.org"}) {
    for (const char* requestPath : {"/", "/a", "/a/", "/a/b", "/a/bc", "/b"}) {
      const bool domainOK =
          cookie->isHostOnly() ? domain == requestHost : ZHTTPCookie::domainMatches(requestHost, domain);
      const bool expected = !expired && domainOK && ZHTTPCookie::pathMatches(requestPath, cookiePath);
      ZSmartPtr<ZHTTPCookie> found = jar->cookieForHost(zString(requestHost).get(), zString(requestPath).get(), true);
      const bool answered = found && found->values()->objectForKey(name.get());
      if (answered != expected) std::abort();
    }
  }
  return 0;
}
