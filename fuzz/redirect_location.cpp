// "Location" values from a hostile server, resolved against the URL that was
// redirected. The input is read as UTF-8 text. Resolving never faults; a
// result is a URL with a scheme and a host whose text parses back to the same
// URL, and a reference without a scheme of its own keeps the base's scheme.
// Following to it either refuses or yields a request for exactly that URL
// that carries no credential to another origin.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZURL.h"
#include "http/ZHTTPRedirect.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  ZSmartPtr<ZString> location = zString(text.c_str());
  if (!location) return 0;
  static const ZSmartPtr<ZURL> base = ZURL::createWithString(zString("https://example.test:8443/a/b/c?q=1").get());
  ZSmartPtr<ZURL> target = ZHTTPRedirect::resolveLocation(base.get(), location.get());
  if (!target) return 0;
  check(target->scheme() && target->host());
  ZSmartPtr<ZURL> again = ZURL::createWithString(target->absoluteString().get());
  check(again && again->isEqual(target.get()));
  const bool ownScheme = text.find(':') != std::string::npos && text.find(':') < text.find_first_of("/?#");
  if (!ownScheme) check(target->scheme()->isEqual(base->scheme().get()));

  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  header->setField(zString("Authorization").get(), zString("Basic dXNlcjpzZWNyZXQ=").get());
  ZSmartPtr<ZHTTPRequest> request =
      ZHTTPRequest::createWithParts(base.get(), zString("GET").get(), zString("HTTP/1.1").get(), header.get(), nullptr);
  ZSmartPtr<ZHTTPRequest> next;
  if (ZHTTPRedirect::follow(request.get(), target.get(), 302, 0, &next) == 0) {
    check(next && next->url()->isEqual(target.get()));
    const bool sameOrigin =
        ZString::compareObjects(target->host().get(), base->host().get(), kZStringCaseInsensitive) == 0 &&
        target->port() && target->port()->longLongValue() == 8443 &&
        ZString::compareObjects(target->scheme().get(), base->scheme().get(), kZStringCaseInsensitive) == 0;
    if (!sameOrigin) check(!next->header()->valueForField("Authorization"));
  } else {
    check(!next);
  }
  return 0;
}
