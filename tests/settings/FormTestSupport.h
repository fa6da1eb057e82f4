#pragma once
// Reading a key's item description and a validation result as plain text,
// with the kind of every number spelled out, so a test compares a whole
// description or error list at once and a number stored as the wrong kind
// shows.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/CYSettingsModel.h"
#include "tests/settings/SettingsTestSupport.h"

namespace settings_test {

// Strings as they are; numbers as "int32 16", "bool true" ...; arrays as
// "[a | b]"; anything else by its class name.
inline std::string exactText(ZObject* value) {
  if (!value) return "(null)";
  if (ZString* string = zCastBorrowed<ZString>(value)) return textOf(string);
  if (ZNumber* number = zCastBorrowed<ZNumber>(value)) {
    switch (number->type()) {
      case kZNumberBool: return number->boolValue() ? "bool true" : "bool false";
      case kZNumberInt32: return "int32 " + std::to_string(number->intValue());
      case kZNumberInt64: return "int64 " + std::to_string(number->longLongValue());
      case kZNumberUInt32: return "uint32 " + std::to_string(number->unsignedIntValue());
      case kZNumberUInt64: return "uint64 " + std::to_string(number->unsignedLongLongValue());
      default: return "double " + std::to_string(number->doubleValue());
    }
  }
  if (ZArray* array = zCastBorrowed<ZArray>(value)) {
    std::string text = "[";
    for (uint64_t index = 0; index < array->count(); ++index) {
      if (index > 0) text += " | ";
      text += exactText(array->objectAtIndex(index).get());
    }
    return text + "]";
  }
  return std::string("<") + value->className() + ">";
}

// The model's description of the key, every entry as exactText; a null
// description is the single entry "(null)".
inline Entries descriptionOf(CYSettingsModel* model, const char* key) {
  ZSmartPtr<ZMutableDictionary> description = model->descriptionForKey(str(key).get());
  if (!description) return {{"(null)", ""}};
  Entries entries;
  ZDictionaryIterator keys(description.get(), true);
  while (ZSmartPtr<ZString> name = keys.nextAs<ZString>()) {
    entries[textOf(name)] = exactText(description->objectForKey(name.get()).get());
  }
  return entries;
}

// A validation result: (key, message) in the model's order.
using Errors = std::vector<std::pair<std::string, std::string>>;

inline Errors errorsOf(CYSettingsModel* model) {
  Errors errors;
  ZSmartPtr<ZMutableArray> found = model->validate();
  for (uint64_t index = 0; index < found->count(); ++index) {
    ZSmartPtr<CYSettingsModelValidateError> error = found->objectAtIndexAs<CYSettingsModelValidateError>(index);
    if (!error) {
      errors.emplace_back("(no error object)", "");
      continue;
    }
    EXPECT_EQ(error->model(), model);
    errors.emplace_back(textOf(error->key()), textOf(error->message()));
  }
  return errors;
}

}  // namespace settings_test
