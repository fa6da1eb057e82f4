// A link from outside the application, as another process of the user
// hands it over and as a scene then reads it: the message taken as a link or
// refused, the link's kind, and the cloud login redirect's check. Besides
// running clean under the sanitizers: only a one-line message with a scheme
// is a link; a redirect is exactly a link whose host is "gsauth"; a stored
// or one-off link is always of one of the four schemes; no redirect is
// taken without a pending login, and with one only when it carries the
// pending value.
//
// Input: the message's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/app-settings-ui/CYCloudLoginRedirect.h"
#include "app/launch/CYInstanceSocket.h"
#include "app/launch/CYOutsideRequest.h"
#include "foundation/ZStringUTF8.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::string lowered(const ZString* text) { return text ? zUTF8(text->lowercaseString().get()) : std::string(); }

bool isApplicationScheme(const ZString* scheme) {
  const std::string text = scheme ? zUTF8(scheme) : std::string();
  return text == "rdp" || text == "vnc" || text == "vela" || text == "calyra";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  const ZSmartPtr<ZURL> url = CYInstanceSocket::urlFromMessage(message);
  if (!url) return 0;
  check(size <= CYInstanceSocket::kMaxMessage && url->scheme());
  for (const char byte : message) check(static_cast<unsigned char>(byte) > 0x20 && byte != 0x7f);

  const CYOutsideRequest request = CYOutsideRequest::classify(url.get());
  const bool isRedirect = lowered(url->host().get()) == "gsauth";
  check((request.kind == CYOutsideRequest::Kind::kLoginRedirect) == isRedirect);
  if (request.kind == CYOutsideRequest::Kind::kStoredComputer || request.kind == CYOutsideRequest::Kind::kOneOff)
    check(isApplicationScheme(url->scheme().get()));
  if (request.kind != CYOutsideRequest::Kind::kLoginRedirect) return 0;

  check(request.parameters != nullptr);
  CYCloudLoginRedirect::cancel();
  check(!CYCloudLoginRedirect::accept(request.parameters.get()));
  const std::string state = CYCloudLoginRedirect::begin();
  const ZSmartPtr<ZString> given = zCast<ZString>(request.parameters->objectForKey(zString("state").get()));
  const bool matches = given && zUTF8(given.get()) == state;
  check(CYCloudLoginRedirect::accept(request.parameters.get()) == matches);
  check(CYCloudLoginRedirect::isPending() == !matches);
  CYCloudLoginRedirect::cancel();
  return 0;
}
