#pragma once
// Strings in and out of the network tests.

#include <string>

#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"

inline ZSmartPtr<ZString> text(const char* utf8) { return zString(utf8); }

inline std::string utf8(const ZString* string) {
  return string && string->utf8String() ? string->utf8String() : "(null)";
}
inline std::string utf8(const ZSmartPtr<ZString>& string) { return utf8(string.get()); }
