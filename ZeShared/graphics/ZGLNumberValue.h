#pragma once
// Reading a property value that should be a ZNumber: what a key's setter
// stores for it, a null or a value of another class counting as the default.

#include "foundation/ZNumber.h"

inline bool zglBoolOf(const ZObject* value, bool fallback = false) {
  const auto* number = zCastBorrowed<ZNumber>(value);
  return number ? number->boolValue() : fallback;
}

inline float zglFloatOf(const ZObject* value, float fallback = 0.0f) {
  const auto* number = zCastBorrowed<ZNumber>(value);
  return number ? number->floatValue() : fallback;
}
