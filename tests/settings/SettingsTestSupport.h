#pragma once
// Short ways to make strings and to read form items and dictionaries as plain
// maps of text, so a test compares a whole item at once.

#include <cstdint>
#include <map>
#include <string>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"

namespace settings_test {

inline ZSmartPtr<ZString> str(const std::string& text) { return ZString::createWithUTF8String(text.c_str()); }

inline std::string textOf(const ZString* string) { return string ? string->utf8String() : std::string("(null)"); }
inline std::string textOf(const ZSmartPtr<ZString>& string) { return textOf(string.get()); }
inline std::string textOf(const ZSmartPtr<ZMutableString>& string) { return textOf(string.get()); }

// A value as text: strings as they are, booleans "true"/"false" with a "b:"
// mark, other numbers with "n:", anything else by its class name.
inline std::string render(ZObject* value) {
  if (ZString* string = zCastBorrowed<ZString>(value)) return textOf(string);
  if (ZNumber* number = zCastBorrowed<ZNumber>(value)) {
    if (number->type() == kZNumberBool) return number->boolValue() ? "b:true" : "b:false";
    return "n:" + textOf(number->description());
  }
  return std::string("<") + value->className() + ">";
}

using Entries = std::map<std::string, std::string>;

inline Entries entriesOf(const ZDictionary* dictionary) {
  Entries entries;
  if (!dictionary) return entries;
  ZDictionaryIterator keys(dictionary, true);
  while (ZSmartPtr<ZString> key = keys.nextAs<ZString>()) {
    entries[textOf(key)] = render(dictionary->objectForKey(key.get()).get());
  }
  return entries;
}

// The entries that differ between two snapshots, each with its new value,
// or "(removed)" when it is gone.
inline Entries changedEntries(const Entries& before, const Entries& after) {
  Entries changed;
  for (const auto& [key, value] : after) {
    auto old = before.find(key);
    if (old == before.end() || old->second != value) changed[key] = value;
  }
  for (const auto& [key, value] : before) {
    if (!after.count(key)) changed[key] = "(removed)";
  }
  return changed;
}

inline Entries itemAt(const ZArray* items, uint64_t index) {
  return entriesOf(items->objectAtIndexAs<ZDictionary>(index).get());
}

inline ZSmartPtr<ZMutableDictionary> dictionaryOf(const Entries& entries) {
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  for (const auto& [key, value] : entries) dictionary->setObjectForKey(str(value), str(key));
  return dictionary;
}

}  // namespace settings_test
