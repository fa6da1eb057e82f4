#include "app/launch/CYOutsideRequest.h"

#include <string>

#include "foundation/ZStringUTF8.h"

namespace {

constexpr const char* kSchemes[] = {"rdp", "vnc", "vela", "calyra"};

bool isHandledScheme(const ZString* scheme) {
  if (!scheme) return false;
  const std::string text = zUTF8(scheme);
  for (const char* handled : kSchemes) {
    if (text == handled) return true;
  }
  return false;
}

bool isHost(const ZURL* url, const char* host) {
  const ZSmartPtr<ZString> given = url->host();
  return given && zUTF8(given->lowercaseString().get()) == host;
}

}  // namespace

CYOutsideRequest CYOutsideRequest::classify(const ZURL* url) {
  CYOutsideRequest request;
  if (!url) return request;
  if (isHost(url, "gsauth")) {
    const ZSmartPtr<ZString> fragment = url->fragment();
    request.kind = Kind::kLoginRedirect;
    request.parameters = fragment ? ZURL::parseQueryString(fragment.get()) : ZMutableDictionary::create();
    return request;
  }
  if (!isHandledScheme(url->scheme().get())) return request;
  if (!isHost(url, "stored")) {
    request.kind = Kind::kOneOff;
    return request;
  }
  request.kind = Kind::kStoredComputer;
  request.parameters = url->queryParameters();
  if (request.parameters) request.name = zCast<ZString>(request.parameters->objectForKey(zString("byName").get()));
  return request;
}
