#include "foundation/ZUnicode.h"

int zUTF8SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  if ((lead & 0xFC) == 0xF8) return 5;
  if ((lead & 0xFE) == 0xFC) return 6;
  return 0;
}

bool zUTF8ToUTF16(char16_t* units, const uint8_t* bytes, size_t count, size_t* unitCount) {
  // The smallest value each length may carry. Longer (overlong) forms are
  // refused: they give a second spelling of "/", "." or NUL that a check on
  // the bytes would not see.
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  size_t out = 0;
  size_t at = 0;
  bool ok = true;
  while (at < count) {
    const int length = zUTF8SequenceLength(bytes[at]);
    if (length == 0 || length > 4 || static_cast<size_t>(length) > count - at) {
      ok = false;
      break;
    }
    uint32_t value = length == 1 ? bytes[at] : bytes[at] & (0x7F >> length);
    for (int i = 1; i < length && ok; ++i) {
      const uint8_t continuation = bytes[at + i];
      if ((continuation & 0xC0) != 0x80) ok = false;
      value = (value << 6) | (continuation & 0x3F);
    }
    if (!ok || value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      ok = false;
      break;
    }
    if (value >= 0x10000) {
      value -= 0x10000;
      units[out++] = static_cast<char16_t>(0xD800 + (value >> 10));
      units[out++] = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    } else {
      units[out++] = static_cast<char16_t>(value);
    }
    at += static_cast<size_t>(length);
  }
  if (unitCount) *unitCount = out;
  return ok;
}

bool zUTF16ToUTF8(uint8_t* bytes, const char16_t* units, size_t count, size_t* unitsConsumed, size_t* bytesWritten,
                  bool allowNonASCII) {
  size_t in = 0;
  size_t out = 0;
  bool ok = true;
  while (in < count) {
    const uint32_t unit = units[in];
    if (unit < 0x80) {
      bytes[out++] = static_cast<uint8_t>(unit);
      ++in;
      continue;
    }
    if (!allowNonASCII) {
      ok = false;
      break;
    }
    uint32_t codePoint = unit;
    size_t consumed = 1;
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      if (unit >= 0xDC00 || in + 1 >= count || units[in + 1] < 0xDC00 || units[in + 1] > 0xDFFF) {
        ok = false;
        break;
      }
      codePoint = 0x10000 + ((unit - 0xD800) << 10) + (units[in + 1] - 0xDC00u);
      consumed = 2;
    }
    out += static_cast<size_t>(zUTF8EncodeCodePoint(codePoint, bytes + out));
    in += consumed;
  }
  if (unitsConsumed) *unitsConsumed = in;
  if (bytesWritten) *bytesWritten = out;
  return ok;
}

int zUTF8EncodeCodePoint(uint32_t codePoint, uint8_t* out) {
  if (codePoint < 0x80) {
    out[0] = static_cast<uint8_t>(codePoint);
    return 1;
  }
  if (codePoint > 0x7FFFFFFF) return 0;
  int length = codePoint < 0x800       ? 2
               : codePoint < 0x10000   ? 3
               : codePoint < 0x200000  ? 4
               : codePoint < 0x4000000 ? 5
                                       : 6;
  static constexpr uint8_t kLeadMarks[] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  for (int i = length - 1; i > 0; --i) {
    out[i] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
    codePoint >>= 6;
  }
  out[0] = static_cast<uint8_t>(kLeadMarks[length] | codePoint);
  return length;
}
