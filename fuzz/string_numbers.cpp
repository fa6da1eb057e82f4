// The integer and decimal readers over arbitrary text. The first byte picks
// the base (2 to 36); every further byte is one UTF-16 unit, so white space,
// signs, digits, letters and other characters all turn up. The integer
// parsers are checked against a plain forward reading of the same rules.

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/ZString.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool isSpace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

int digitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

struct Reading {
  int32_t result;
  bool negative = false;
  unsigned __int128 magnitude = 0;
};

// White space, an optional sign, at least one digit below the base, white
// space; magnitudes that pass 2^64 are overflow.
Reading readInteger(const std::u16string& text, int base, bool allowMinus) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
  Reading reading{-1};
  if (begin < end && (text[begin] == u'+' || (allowMinus && text[begin] == u'-'))) {
    reading.negative = text[begin] == u'-';
    ++begin;
  }
  if (begin == end) return reading;
  for (size_t i = begin; i < end; ++i) {
    const int digit = digitValue(text[i]);
    if (digit >= base) return reading;
    if (reading.magnitude <= UINT64_MAX) reading.magnitude = reading.magnitude * base + digit;
  }
  reading.result = reading.magnitude > UINT64_MAX ? -4 : 0;
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int base = 2 + data[0] % 35;
  std::u16string text(data + 1, data + size);
  ZSmartPtr<ZString> s = ZString::createWithBytes(text.data(), text.size() * 2, kZStringEncodingUTF16LE);
  check(static_cast<bool>(s));

  const Reading expectedSigned = readInteger(text, base, true);
  int64_t signedValue = 0;
  const int32_t signedResult = s->parseInt64(&signedValue, base);
  int32_t expectedResult = expectedSigned.result;
  const unsigned __int128 signedLimit = static_cast<unsigned __int128>(INT64_MAX) + (expectedSigned.negative ? 1 : 0);
  if (expectedResult == 0 && expectedSigned.magnitude > signedLimit) expectedResult = -4;
  check(signedResult == expectedResult);
  int32_t narrow = 0;
  const int32_t narrowResult = s->parseInt32(&narrow, base);
  if (signedResult != 0) check(narrowResult == signedResult);
  if (signedResult == 0) {
    const __int128 value = expectedSigned.negative ? -static_cast<__int128>(expectedSigned.magnitude)
                                                   : static_cast<__int128>(expectedSigned.magnitude);
    check(signedValue == value);
    const bool fits = value >= INT32_MIN && value <= INT32_MAX;
    check(narrowResult == (fits ? 0 : -4));
    if (fits) check(narrow == value);
  }

  const Reading expectedUnsigned = readInteger(text, base, false);
  uint64_t unsignedValue = 0;
  const int32_t unsignedResult = s->parseUInt64(&unsignedValue, base);
  check(unsignedResult == expectedUnsigned.result);
  if (unsignedResult == 0) check(unsignedValue == expectedUnsigned.magnitude);

  double decimal = 0.0;
  check(s->parseDouble(&decimal) == 0);
  return 0;
}
