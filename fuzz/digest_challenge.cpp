// WWW-Authenticate values from a hostile server. The input, taken as text
// (one UTF-16 unit per byte, or pairs of bytes as units when the first byte
// is odd), parses without fault to a dictionary of non-empty lower-case names
// and string values; read as a list of challenges, the first one's parameters
// are those, and every challenge has a scheme; a challenge built from what was
// parsed either answers with a Digest value free of line breaks or fails
// cleanly.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzText.h"
#include "foundation/ZArray.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPAuthentication.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

ZString* parameter(const ZDictionary* parameters, const char* name) {
  return zCastBorrowed<ZString>(parameters->objectForKey(zString(name).get()).get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  ZSmartPtr<ZString> input = fuzzTextOf(bytes, size);
  ZSmartPtr<ZMutableDictionary> parameters = ZHTTPAuthChallenge::parseParameters(input.get());
  check(static_cast<bool>(parameters));
  const std::vector<ZHTTPAuthChallenge::ParsedChallenge> challenges = ZHTTPAuthChallenge::parseChallenges(input.get());
  for (const ZHTTPAuthChallenge::ParsedChallenge& parsed : challenges) {
    check(parsed.scheme && parsed.scheme->length() > 0 && parsed.parameters);
  }
  if (!challenges.empty()) check(challenges[0].parameters->isEqual(parameters.get()));
  ZSmartPtr<ZArray> names = parameters->allKeys();
  for (uint64_t i = 0; i < names->count(); ++i) {
    const ZString* name = zCastBorrowed<ZString>(names->objectAtIndexNoRetain(i));
    check(name && name->length() > 0);
    check(name->isEqual(name->lowercaseString().get()));
    check(zCastBorrowed<ZString>(parameters->objectForKey(name).get()) != nullptr);
  }

  ZSmartPtr<ZHTTPProtectionSpace> space = ZHTTPProtectionSpace::create(zString("host").get(), 80, zString("http").get(),
                                                                       zString("/").get(), zString("httpdigest").get());
  ZSmartPtr<ZHTTPDigestAuthChallenge> challenge =
      ZHTTPDigestAuthChallenge::create(space.get(), parameter(parameters.get(), "realm"),
                                       parameter(parameters.get(), "qop"), parameter(parameters.get(), "nonce"),
                                       parameter(parameters.get(), "algorithm"), parameter(parameters.get(), "opaque"));
  ZSmartPtr<ZHTTPCredential> credential = ZHTTPCredential::create(zString("user").get(), zString("secret").get());
  ZSmartPtr<ZString> value;
  if (challenge->authorizationHeader(zString("GET").get(), zString("/").get(), credential.get(), &value) == 0) {
    check(value && value->hasPrefix(zString("Digest username=\"user\"").get()));
    for (int64_t i = 0; i < value->length(); ++i) {
      const char16_t unit = value->characterAtIndex(i);
      check(unit != u'\r' && unit != u'\n');
    }
    check(challenge->nonceCount() == 2);
  } else {
    check(!value && challenge->nonceCount() == 1);
  }
  return 0;
}
