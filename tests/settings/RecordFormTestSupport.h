#pragma once
// Reading a record's key descriptions and validation errors as plain text,
// with the kind of every number spelled out, and a form of bare key rows over
// a record, so a test sees a key as the settings editor shows it.

#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/CYKeyStrings.h"
#include "app/settings/CYSettingsModel.h"
#include "app/settings/CYSettingsTable.h"
#include "tests/settings/SettingsTestSupport.h"

namespace settings_test {

// Strings as they are; numbers as "<kind>:<value>" (b: bool, i32:, u32:,
// i64:, u64:, f32:, f64:); lists as "[a, b]"; anything else by class name.
inline std::string showWithKinds(ZObject* value) {
  if (!value) return "(null)";
  if (ZString* string = zCastBorrowed<ZString>(value)) return textOf(string);
  if (ZNumber* number = zCastBorrowed<ZNumber>(value)) {
    char text[64];
    switch (number->type()) {
      case kZNumberBool: return number->boolValue() ? "b:true" : "b:false";
      case kZNumberInt32: return "i32:" + std::to_string(number->intValue());
      case kZNumberUInt32: return "u32:" + std::to_string(number->unsignedIntValue());
      case kZNumberInt64: return "i64:" + std::to_string(number->longLongValue());
      case kZNumberUInt64: return "u64:" + std::to_string(number->unsignedLongLongValue());
      case kZNumberFloat: std::snprintf(text, sizeof text, "f32:%g", number->doubleValue()); return text;
      default: std::snprintf(text, sizeof text, "f64:%g", number->doubleValue()); return text;
    }
  }
  if (ZArray* array = zCastBorrowed<ZArray>(value)) {
    std::string shown = "[";
    for (uint64_t index = 0; index < array->count(); ++index) {
      if (index) shown += ", ";
      shown += showWithKinds(array->objectAtIndex(index).get());
    }
    return shown + "]";
  }
  return std::string("<") + value->className() + ">";
}

// A description's fields with their values shown with kinds; empty for none.
inline Entries descriptionOf(CYSettingsModel* model, const char* key) {
  Entries entries;
  ZSmartPtr<ZMutableDictionary> description = model->descriptionForKey(str(key).get());
  if (!description) return entries;
  ZDictionaryIterator keys(description.get(), true);
  while (ZSmartPtr<ZString> field = keys.nextAs<ZString>()) {
    entries[textOf(field)] = showWithKinds(description->objectForKey(field.get()).get());
  }
  return entries;
}

using Errors = std::vector<std::pair<std::string, std::string>>;

// The (key, message) of each error in order; every error must name the model.
inline Errors errorsOf(CYSettingsModel* model) {
  Errors errors;
  ZSmartPtr<ZMutableArray> list = model->validate();
  for (uint64_t index = 0; index < list->count(); ++index) {
    ZSmartPtr<CYSettingsModelValidateError> error = list->objectAtIndexAs<CYSettingsModelValidateError>(index);
    if (!error || error->model() != model) {
      errors.emplace_back("(not an error of the model)", "");
      continue;
    }
    errors.emplace_back(textOf(error->key()), textOf(error->message()));
  }
  return errors;
}

using Label = std::pair<const char*, const char*>;

// "id: shown label" for each id the label table shows otherwise than given.
inline std::vector<std::string> wrongLabels(std::span<const Label> labels) {
  std::vector<std::string> wrong;
  for (const auto& [id, label] : labels) {
    const std::string shown = textOf(CYKeyStrings::localizedNameForKey(str(id).get()));
    if (shown != label) wrong.push_back(std::string(id) + ": " + shown);
  }
  return wrong;
}

// The form of one section of bare key rows over the record: everything else
// (descriptions, values, validation) is the record's own.
class KeyRowForm : public CYSettingsModel {
 public:
  static constexpr char kClassName[] = "KeyRowForm";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<KeyRowForm, CYSettingsModel>(this, name); }

  static ZSmartPtr<KeyRowForm> create(CYSettingsModel* record, std::vector<std::string> keys) {
    return ZSmartPtr<KeyRowForm>(new KeyRowForm(record, std::move(keys)));
  }

  ZSmartPtr<ZObject> objectForKey(const ZString* key) override { return m_record->objectForKey(key); }
  int32_t setObjectForKey(ZObject* value, const ZString* key) override { return m_record->setObjectForKey(value, key); }
  ZSmartPtr<ZMutableArray> buildItems(const ZString*, const ZDictionary*) override {
    ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
    for (const std::string& key : m_keys) items->addObject(str(key));
    return items;
  }
  ZSmartPtr<ZMutableDictionary> descriptionForKey(const ZString* key) override {
    return m_record->descriptionForKey(key);
  }
  ZSmartPtr<ZMutableArray> validate() override { return m_record->validate(); }

 private:
  KeyRowForm(CYSettingsModel* record, std::vector<std::string> keys) : m_record(record), m_keys(std::move(keys)) {}

  const ZSmartPtr<CYSettingsModel> m_record;
  const std::vector<std::string> m_keys;
};

// The phone editor's table over those key rows of the record.
inline ZSmartPtr<CYSettingsTable> keyRowTable(CYSettingsModel* record, std::vector<std::string> keys) {
  return CYSettingsTable::create(KeyRowForm::create(record, std::move(keys)).get(),
                                 str(CYSettingsModel::kModelKindIOS).get(), nullptr);
}

}  // namespace settings_test
