#pragma once
// Interface records as text, for comparing them in tests: a key's value as
// a string ("-" when absent), and the names of a list of records.

#include <string>
#include <vector>

#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketAddress.h"

namespace interface_test {

inline std::string text(const ZDictionary* record, const char* key) {
  ZSmartPtr<ZObject> value = record ? record->objectForKey(zString(key).get()) : nullptr;
  if (!value) return "-";
  if (ZSmartPtr<ZString> string = zCast<ZString>(value)) return zUTF8(string.get());
  if (ZSmartPtr<ZNumber> number = zCast<ZNumber>(value)) return std::to_string(number->longLongValue());
  if (ZSmartPtr<ZSocketAddress> address = zCast<ZSocketAddress>(value)) return zUTF8(address->stringValue().get());
  if (ZSmartPtr<ZData> data = zCast<ZData>(value)) return std::to_string(data->length()) + " bytes";
  return "?";
}

inline std::vector<std::string> namesOf(ZArray* records) {
  std::vector<std::string> names;
  for (uint64_t index = 0; records && index < records->count(); ++index)
    names.push_back(text(records->objectAtIndexAs<ZDictionary>(index).get(), "name"));
  return names;
}

}  // namespace interface_test
