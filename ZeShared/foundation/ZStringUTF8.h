#pragma once
// Conversions between the library's strings and UTF-8 text, for code that
// builds strings from literals or hands their text to C libraries.

#include <string>
#include <string_view>

#include "foundation/ZSmartPtr.h"
#include "foundation/ZString.h"

// A new string of the UTF-8 text; null for a null pointer.
inline ZSmartPtr<ZString> zString(const char* utf8) {
  return utf8 ? ZString::createWithUTF8String(utf8) : ZSmartPtr<ZString>();
}
// A new string of the UTF-8 bytes, which may hold NUL characters.
inline ZSmartPtr<ZString> zString(std::string_view utf8) {
  return ZString::createWithBytes(utf8.data(), utf8.size(), kZStringEncodingUTF8);
}
inline ZSmartPtr<ZString> zString(const std::string& utf8) { return zString(std::string_view(utf8)); }

// The UTF-8 text of a string up to its first NUL character (the C string C
// libraries take); empty for null or a string without a UTF-8 form.
inline std::string zUTF8(const ZString* string) {
  const char* text = string ? string->utf8String() : nullptr;
  return text ? std::string(text) : std::string();
}

// Whether there is a string and it holds exactly the UTF-8 text (case
// matters): how keys and choice values stored as strings are compared.
inline bool zIsText(const ZString* string, const char* utf8) {
  return string && string->compareWithCString(utf8, kZStringEncodingUTF8) == 0;
}
