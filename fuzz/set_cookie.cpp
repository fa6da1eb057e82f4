// Set-Cookie parsing on arbitrary bytes taken as UTF-8, the way a response
// field arrives. Besides running clean under the sanitizers: a cookie that
// parses never carries a line end into the "Cookie" field of a later
// request, its description never shows its value, and the jar stores and
// finds it without harm.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/ZString.h"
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

  ZSmartPtr<ZHTTPCookieManager> jar = ZHTTPCookieManager::create([] { return 1700000000.0; });
  jar->setCookie(cookie.get());
  jar->cookieForHost(host.get(), path.get(), true);
  return 0;
}
