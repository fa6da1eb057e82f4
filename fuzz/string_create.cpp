// Strings made from arbitrary bytes in every encoding. The first byte picks
// the encoding, the rest is the text. Whatever decodes must come back
// unchanged through its UTF-8 form and through its data in the same encoding,
// and the operations that have an exact inverse must show it.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "foundation/ZData.h"
#include "foundation/ZString.h"

namespace {

constexpr ZStringEncoding kEncodings[] = {
    kZStringEncodingASCII,    kZStringEncodingUTF8,
    kZStringEncodingUnicode,  kZStringEncodingWindowsCP1251,
    kZStringEncodingMacRoman, kZStringEncodingUTF16BE,
    kZStringEncodingUTF16LE,  kZStringEncodingUTF32BE,
    kZStringEncodingUTF32LE,  0x10001,
};

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool sameText(const ZString* a, const ZString* b) { return a && b && a->isEqual(b); }

void checkRoundTrips(const ZString* s, ZStringEncoding encoding) {
  const int64_t length = s->length();

  // UTF-8: the data and the C string agree, and decode to the same units.
  ZSmartPtr<ZData> utf8 = s->dataUsingEncoding(kZStringEncodingUTF8);
  const char* cString = s->utf8String();
  check(static_cast<bool>(utf8) == (cString != nullptr));
  if (utf8) {
    check(std::string_view(cString, utf8->length()) ==
              std::string_view(reinterpret_cast<const char*>(utf8->bytes()), utf8->length()) &&
          cString[utf8->length()] == '\0');
    check(sameText(s, ZString::createWithData(utf8.get(), kZStringEncodingUTF8).get()));
    ZSmartPtr<ZString> escaped = s->stringByAddingPercentEscapes();
    check(escaped && sameText(s, escaped->stringByReplacingPercentEscapes().get()));
  }

  // The data form in the encoding the text came from reads back the same.
  ZSmartPtr<ZData> data = s->dataUsingEncoding(encoding);
  if (data) check(sameText(s, ZString::createWithData(data.get(), encoding).get()));

  const char16_t* units = s->utf16Characters();
  check(std::u16string_view(units, static_cast<size_t>(length)) ==
            std::u16string_view(s->characters(), static_cast<size_t>(length)) &&
        units[length] == 0);

  // Comparing and searching a text against itself, under every option.
  for (ZStringOptions options :
       {0u, kZStringCaseInsensitive, kZStringNumeric, kZStringCaseInsensitive | kZStringNumeric})
    check(s->compareWithOptions(s, options) == 0);
  if (length > 0) {
    for (ZStringOptions options : {0u, kZStringCaseInsensitive, kZStringBackwards | kZStringCaseInsensitive,
                                   kZStringAnchored | kZStringCaseInsensitive})
      check(s->rangeOfString(s, options) == (ZRange{0, length}));
  }

  ZSmartPtr<ZMutableString> composed = s->precomposedString();
  check(sameText(composed.get(), s->decomposedString()->precomposedString().get()));
  s->uppercaseString();
  s->lowercaseString();
  s->stringByTrimmingWhitespace();
  s->standardizedPath();
  s->stringByDeletingPathExtension();
  s->fileSystemRepresentation();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const ZStringEncoding encoding = kEncodings[data[0] % std::size(kEncodings)];
  const uint8_t* bytes = data + 1;
  const size_t length = size - 1;
  ZSmartPtr<ZString> s = ZString::createWithBytes(bytes, length, encoding);
  ZSmartPtr<ZMutableString> m = ZMutableString::createWithBytes(bytes, length, encoding);
  check(static_cast<bool>(s) == static_cast<bool>(m));
  if (!s) return 0;
  check(s->isEqual(m.get()) && s->hash() == m->hash());
  checkRoundTrips(s.get(), encoding);
  return 0;
}
