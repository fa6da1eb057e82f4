#pragma once
// Texts and checks the connector's units share.

#include <string>

#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"

namespace cy_connector {

inline ZSmartPtr<ZString> localized(const char* text) { return ZString::localized(text, ""); }

// The localised text taken as a format whose one "%@" is the argument (a
// missing argument counts as empty); a text without one stays as it is.
inline ZSmartPtr<ZString> formatted(const char* text, const ZString* argument) {
  std::string result = zUTF8(localized(text).get());
  const size_t at = result.find("%@");
  if (at != std::string::npos) result.replace(at, 2, argument ? zUTF8(argument) : std::string());
  return zString(result);
}

inline bool isText(const ZString* value, const char* text) { return value && zUTF8(value) == text; }

}  // namespace cy_connector
