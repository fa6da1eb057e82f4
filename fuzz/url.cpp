// URL parsing and rebuilding: a parsed URL, rebuilt and parsed again, gives
// the same fields; its port is a TCP port and its request target never holds
// a control character, a space or the fragment; its query parameters,
// written out and read again, keep every pair that has a value; and the input
// taken as a decoded path survives the escaping of a URL made from parts.
//
// The input is read as UTF-8, or as UTF-16 (host order) when it is not UTF-8,
// so lone surrogates and every other unit get in too.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "foundation/ZURL.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool sameText(const ZString* a, const ZString* b) { return ZObject::isEqualObjects(a, b); }

// Neither an empty query nor an empty fragment is written, so both read back
// as absent.
bool sameOptionalText(const ZString* a, const ZString* b) {
  const bool aEmpty = !a || a->length() == 0;
  const bool bEmpty = !b || b->length() == 0;
  return aEmpty ? bEmpty : sameText(a, b);
}

bool holdsLineBreaker(const ZString* text) {
  for (int64_t i = 0; i < text->length(); ++i) {
    const char16_t unit = text->characterAtIndex(i);
    if (unit <= 0x20 || unit == 0x7F) return true;
  }
  return false;
}

void checkRebuilt(const ZURL* url) {
  ZSmartPtr<ZMutableString> text = url->absoluteString();
  ZSmartPtr<ZURL> again = ZURL::createWithString(text.get());
  check(again != nullptr);
  check(sameText(url->scheme().get(), again->scheme().get()));
  check(sameText(url->user().get(), again->user().get()));
  check(sameText(url->password().get(), again->password().get()));
  check(sameText(url->host().get(), again->host().get()));
  check(ZObject::isEqualObjects(url->port().get(), again->port().get()));
  check(sameText(url->path().get(), again->path().get()));
  check(sameText(url->rawPath().get(), again->rawPath().get()));
  check(sameOptionalText(url->query().get(), again->query().get()));
  check(sameOptionalText(url->fragment().get(), again->fragment().get()));
  check(sameText(text.get(), again->absoluteString().get()));
  check(url->isEqual(again.get()) && url->hash() == again->hash());
  check(!holdsLineBreaker(url->stringWithoutScheme().get()));
}

// A parsed port is a TCP port, a host outside brackets holds no ":" (it would
// read as the start of a port), and a request target never carries the
// fragment.
void checkAuthorityAndTarget(const ZURL* url) {
  if (ZSmartPtr<ZNumber> port = url->port()) check(port->longLongValue() >= 0 && port->longLongValue() <= 65535);
  const ZString* host = url->host().get();
  if (host->length() > 0 && host->characterAtIndex(0) != u'[') {
    for (int64_t i = 0; i < host->length(); ++i) check(host->characterAtIndex(i) != u':');
  }
  for (const bool absolute : {false, true}) {
    ZSmartPtr<ZMutableString> target = url->requestTarget(absolute);
    check(!holdsLineBreaker(target.get()));
    // A scheme is not checked for characters and may hold a "#".
    const int64_t start = absolute ? url->scheme()->length() : 0;
    for (int64_t i = start; i < target->length(); ++i) check(target->characterAtIndex(i) != u'#');
  }
}

// Every pair whose name and value can be escaped and whose value is not empty
// (an empty value is written as a bare name, which reads back as nothing).
void checkQueryRoundTrip(const ZURL* url) {
  ZSmartPtr<ZMutableDictionary> pairs = url->queryParameters();
  if (!pairs) return;
  ZSmartPtr<ZMutableDictionary> again = ZURL::parseQueryString(ZURL::queryStringFromDictionary(pairs.get()).get());
  ZDictionaryIterator keys(pairs.get(), true);
  while (ZSmartPtr<ZString> name = keys.nextAs<ZString>()) {
    ZSmartPtr<ZString> value = pairs->stringForKey(name.get());
    if (value->length() == 0 || !name->stringByAddingPercentEscapes() || !value->stringByAddingPercentEscapes())
      continue;
    check(sameText(value.get(), again->stringForKey(name.get()).get()));
  }
}

void checkCreatedPath(const ZString* path) {
  ZSmartPtr<ZString> scheme = ZString::createWithUTF8String("http");
  ZSmartPtr<ZString> host = ZString::createWithUTF8String("h");
  ZSmartPtr<ZURL> made = ZURL::create(scheme.get(), host.get(), nullptr, path, nullptr, nullptr, nullptr);
  check(!holdsLineBreaker(made->stringWithoutScheme().get()));
  ZSmartPtr<ZURL> parsed = ZURL::createWithString(made->absoluteString().get());
  check(parsed != nullptr);
  check(sameText(parsed->host().get(), host.get()));
  check(sameText(parsed->rawPath().get(), made->rawPath().get()));
  // A path with a lone surrogate is written with U+FFFD instead.
  if (made->path()->stringByAddingPercentEscapes()) check(sameText(parsed->path().get(), made->path().get()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  constexpr ZStringEncoding kHostUTF16 =
      std::endian::native == std::endian::little ? kZStringEncodingUTF16LE : kZStringEncodingUTF16BE;
  ZSmartPtr<ZString> text = ZString::createWithBytes(input, size, kZStringEncodingUTF8);
  if (!text) text = ZString::createWithBytes(input, size, kHostUTF16);
  if (!text) return 0;

  if (ZSmartPtr<ZURL> url = ZURL::createWithString(text.get())) {
    checkRebuilt(url.get());
    checkAuthorityAndTarget(url.get());
    checkQueryRoundTrip(url.get());
    (void)url->description();
  }
  checkCreatedPath(text.get());
  return 0;
}
