#pragma once
// The rows of a record's table of key descriptions (descriptionForKey) and
// the items they make, shared by the records so that every one builds its
// items the same way.

#include <cstdint>
#include <span>

#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"

// A text of an item: a label id, which the editor translates through the
// label table (no comment), or an English text translated when the item is
// built (with the translators' comment).
struct CYKeyText {
  const char* text = nullptr;
  const char* comment = nullptr;
};

// One key's item: its type, its placeholder and, for a choice, the stored
// strings with their texts when they are not shown by their labels.
struct CYKeyDescription {
  const char* key;
  const char* type;
  CYKeyText prompt = {};
  std::span<const char* const> values = {};
  std::span<const CYKeyText> friendlyValues = {};
};

inline ZSmartPtr<ZString> cyKeyText(const CYKeyText& text) {
  return text.comment ? ZString::localized(text.text, text.comment) : zString(text.text);
}

inline ZSmartPtr<ZMutableArray> cyKeyTexts(std::span<const CYKeyText> texts) {
  ZSmartPtr<ZMutableArray> translated = ZMutableArray::create();
  for (const CYKeyText& text : texts) translated->addObject(cyKeyText(text));
  return translated;
}

inline ZSmartPtr<ZMutableDictionary> cyItemOfType(const char* type) {
  ZSmartPtr<ZMutableDictionary> item = ZMutableDictionary::create();
  item->setObjectForKey(zString(type), zString("type"));
  return item;
}

inline ZSmartPtr<ZMutableDictionary> cyDescribeKey(const CYKeyDescription& entry) {
  ZSmartPtr<ZMutableDictionary> item = cyItemOfType(entry.type);
  if (entry.prompt.text) item->setObjectForKey(cyKeyText(entry.prompt), zString("promptValue"));
  if (!entry.values.empty()) {
    ZSmartPtr<ZMutableArray> values = ZMutableArray::create();
    for (const char* value : entry.values) values->addObject(zString(value));
    item->setObjectForKey(values, zString("values"));
  }
  if (!entry.friendlyValues.empty()) item->setObjectForKey(cyKeyTexts(entry.friendlyValues), zString("friendlyValues"));
  return item;
}

// A choice that stores numbers (32-bit integers), with a text for each.
inline ZSmartPtr<ZMutableDictionary> cyNumberChoice(std::span<const int32_t> values, std::span<const CYKeyText> texts) {
  ZSmartPtr<ZMutableDictionary> item = cyItemOfType("select");
  ZSmartPtr<ZMutableArray> numbers = ZMutableArray::create();
  for (int32_t value : values) numbers->addObject(ZNumber::numberWithInt(value));
  item->setObjectForKey(numbers, zString("values"));
  item->setObjectForKey(cyKeyTexts(texts), zString("friendlyValues"));
  return item;
}
