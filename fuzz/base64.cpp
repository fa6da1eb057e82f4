// Base64 both ways. The input, taken as text (one UTF-16 unit per byte, or
// pairs of bytes as units when the first byte is odd, so every unit gets in),
// decodes to null exactly when a character other than trailing "=" lies
// outside the alphabet, and otherwise to the length the text's groups give;
// what it decodes to encodes and decodes back to the same bytes. The input
// taken as bytes encodes to text that decodes back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzText.h"
#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "security/ZBase64.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool inAlphabet(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9') ||
         unit == u'+' || unit == u'/';
}

void checkDecoding(const ZString* text) {
  const char16_t* units = text->characters();
  int64_t length = text->length();
  while (length > 0 && units[length - 1] == u'=') --length;
  bool valid = true;
  for (int64_t i = 0; i < length; ++i) valid = valid && inAlphabet(units[i]);

  ZSmartPtr<ZMutableData> decoded = decodeBase64(text);
  check(static_cast<bool>(decoded) == valid);
  if (!decoded) return;
  const uint64_t tail = static_cast<uint64_t>(length % 4);
  check(decoded->length() == static_cast<uint64_t>(length / 4) * 3 + (tail >= 2 ? tail - 1 : 0));

  ZSmartPtr<ZMutableString> again = encodeBase64(decoded.get());
  ZSmartPtr<ZMutableData> back = decodeBase64(again.get());
  check(back && back->isEqual(decoded.get()));
}

void checkEncoding(const uint8_t* bytes, size_t size) {
  ZSmartPtr<ZData> data = ZData::createWithBytes(bytes, size);
  ZSmartPtr<ZMutableString> text = encodeBase64(data.get());
  check(text->length() == static_cast<int64_t>((size + 2) / 3 * 4));
  for (int64_t i = 0; i < text->length(); ++i) {
    const char16_t unit = text->characterAtIndex(i);
    check(inAlphabet(unit) || (unit == u'=' && i >= text->length() - 2));
  }
  ZSmartPtr<ZMutableData> back = decodeBase64(text.get());
  check(back && back->isEqual(data.get()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  checkDecoding(fuzzTextOf(bytes, size).get());
  checkEncoding(bytes, size);
  return 0;
}
