// How the settings editor edits a VELA computer and what it checks before
// the computer is saved.

#include <cstdint>
#include <initializer_list>

#include "app/settings/CYPSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

// A key edited in a field; the placeholder is a label id.
struct FieldDescription {
  const char* key;
  const char* type;
  const char* prompt;
};
constexpr FieldDescription kFields[] = {
    {CYPSettings::kPortKey, "int", "promptCYPPort"},
    {CYPSettings::kUsernameKey, "string", "promptCYPUsername"},
};

// The authentication types a computer may keep, with their texts. The types
// that ask the remote user are chosen at connection time, never here.
struct AuthTypeChoice {
  int32_t type;
  const char* text;
  const char* comment;
};
constexpr AuthTypeChoice kAuthTypes[] = {
    {CYPSettings::kAuthAskIfNeeded, "Ask If Needed", "CYP auth ask if needed"},
    {CYPSettings::kAuthNone, "No Authentication", "CYP auth no auth"},
    {CYPSettings::kAuthAccessCode, "Access Code", "CYP auth access code"},
    {CYPSettings::kAuthSystemLogon, "System Logon", "CYP auth system logon"},
};

bool isText(const ZString* string, const char* text) {
  return string && string->compareWithCString(text, kZStringEncodingUTF8) == 0;
}

ZSmartPtr<ZMutableDictionary> itemOfType(const char* type) {
  ZSmartPtr<ZMutableDictionary> item = ZMutableDictionary::create();
  item->setObjectForKey(zString(type), zString("type"));
  return item;
}

ZSmartPtr<ZMutableDictionary> selectItem(ZMutableArray* values, ZMutableArray* texts) {
  ZSmartPtr<ZMutableDictionary> item = itemOfType("select");
  item->setObjectForKey(values, zString("values").get());
  if (texts) item->setObjectForKey(texts, zString("friendlyValues").get());
  return item;
}

// A choice whose values the editor shows through its label table.
ZSmartPtr<ZMutableDictionary> labelledSelectItem(std::initializer_list<const char*> choices) {
  ZSmartPtr<ZMutableArray> values = ZMutableArray::create();
  for (const char* value : choices) values->addObject(zString(value));
  return selectItem(values.get(), nullptr);
}

ZSmartPtr<ZMutableDictionary> authTypeItem() {
  ZSmartPtr<ZMutableArray> values = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> texts = ZMutableArray::create();
  for (const AuthTypeChoice& choice : kAuthTypes) {
    values->addObject(ZNumber::numberWithInt(choice.type));
    texts->addObject(ZString::localized(choice.text, choice.comment));
  }
  return selectItem(values.get(), texts.get());
}

// One value and one label per display of the list. The list is the one the
// connection replaces from its own thread, so only a copy is read; an entry
// without a display id is no display and is left out, keeping the labels in
// step with the values.
ZSmartPtr<ZMutableDictionary> displayItem(const ZArray* list) {
  ZSmartPtr<ZArray> displays = ZArray::createWithArray(list);
  ZSmartPtr<ZMutableArray> values = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> texts = ZMutableArray::create();
  for (uint64_t index = 0; index < displays->count(); ++index) {
    ZSmartPtr<ZDictionary> entry = displays->objectAtIndexAs<ZDictionary>(index);
    ZSmartPtr<ZNumber> displayID = entry ? entry->objectForKeyAs<ZNumber>(zString("displayId").get()) : nullptr;
    if (!displayID) continue;
    values->addObject(displayID);
    texts->addObject(CYPSettings::displayLabel(index, entry.get()));
  }
  return selectItem(values.get(), texts.get());
}

}  // namespace

ZSmartPtr<ZMutableDictionary> CYPSettings::descriptionForKey(const ZString* key) {
  for (const FieldDescription& field : kFields) {
    if (!isText(key, field.key)) continue;
    ZSmartPtr<ZMutableDictionary> item = itemOfType(field.type);
    item->setObjectForKey(zString(field.prompt), zString("promptValue"));
    return item;
  }
  if (isText(key, kAuthTypeKey)) return authTypeItem();
  if (isText(key, "cyp.qualityLevel")) {
    return labelledSelectItem({"cyp.qualityLevel.smooth", "cyp.qualityLevel.balanced", "apple.qualityLevel.sharp"});
  }
  if (isText(key, kActiveDisplayIDKey)) return displayItem(displayList().get());
  if (isText(key, "cyp.keyboardMode"))
    return labelledSelectItem({"cyp.keyboardModeUnicode", "cyp.keyboardModeKeysyms"});
  return RFBServerSettings::descriptionForKey(key);
}

ZSmartPtr<ZMutableArray> CYPSettings::validate() {
  ZSmartPtr<ZMutableArray> errors = RFBServerSettings::validate();
  // The cloud agent reaches the computer on its own port.
  if (!isCloudAgent()) {
    const int32_t velaPort = port();
    if (velaPort < 1 || velaPort > 65535) {
      addValidationError(errors.get(), this, zString(kPortKey).get(), zString("errorServerPort").get());
    }
  }
  return errors;
}
