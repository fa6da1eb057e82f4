#pragma once
// Fuzz input as text: one UTF-16 unit per byte, or, when the first byte is
// odd, the following pairs of bytes as units, so every unit can get in.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/ZString.h"

inline ZSmartPtr<ZMutableString> fuzzTextOf(const uint8_t* bytes, size_t size) {
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  if (size > 0 && (bytes[0] & 1)) {
    for (size_t i = 1; i + 1 < size; i += 2) {
      char16_t unit;
      std::memcpy(&unit, bytes + i, sizeof unit);
      text->appendCharacter(unit);
    }
  } else {
    for (size_t i = 0; i < size; ++i) text->appendCharacter(bytes[i]);
  }
  return text;
}
