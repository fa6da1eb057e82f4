#pragma once
// Strings in and out of the network tests.

#include <cstdio>
#include <string>

#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"

inline ZSmartPtr<ZString> text(const char* utf8) { return zString(utf8); }

inline std::string utf8(const ZString* string) {
  return string && string->utf8String() ? string->utf8String() : "(null)";
}
inline std::string utf8(const ZSmartPtr<ZString>& string) { return utf8(string.get()); }

// The bytes as hexadecimal pairs joined by colons, as hardware addresses are
// written; "(none)" for no data.
inline std::string colonHex(const ZData* data) {
  if (!data) return "(none)";
  std::string hex;
  char byte[4];
  for (uint64_t index = 0; index < data->length(); ++index) {
    std::snprintf(byte, sizeof byte, index ? ":%02x" : "%02x", data->bytes()[index]);
    hex += byte;
  }
  return hex;
}
