#pragma once
// Small conversions between the foundation's strings and data and std::string
// for the HTTP tests.

#include <string>

#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"

namespace http_test {

inline std::string text(const ZString* string) { return string ? string->utf8String() : std::string("<null>"); }

inline std::string bytes(const ZData* data) {
  if (!data) return "<null>";
  return data->length() ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string();
}

inline ZSmartPtr<ZData> data(const std::string& bytes) { return ZData::createWithBytes(bytes.data(), bytes.size()); }

}  // namespace http_test
