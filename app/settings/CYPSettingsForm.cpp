// How the settings editor edits a VELA computer and what it checks before
// the computer is saved.

#include <cstdint>

#include "app/settings/CYKeyDescriptionTable.h"
#include "app/settings/CYPSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr const char* kQualityLevels[] = {"cyp.qualityLevel.smooth", "cyp.qualityLevel.balanced",
                                          "apple.qualityLevel.sharp"};
constexpr const char* kKeyboardModes[] = {"cyp.keyboardModeUnicode", "cyp.keyboardModeKeysyms"};

// Placeholders and choices without texts are label ids the editor
// translates.
constexpr CYKeyDescription kDescriptions[] = {
    {CYPSettings::kPortKey, "int", {"promptCYPPort"}},
    {CYPSettings::kUsernameKey, "string", {"promptCYPUsername"}},
    {"cyp.qualityLevel", "select", {}, kQualityLevels},
    {"cyp.keyboardMode", "select", {}, kKeyboardModes},
};

// The authentication types a computer may keep, with their texts. The types
// that ask the remote user are chosen at connection time, never here.
constexpr int32_t kAuthTypes[] = {CYPSettings::kAuthAskIfNeeded, CYPSettings::kAuthNone, CYPSettings::kAuthAccessCode,
                                  CYPSettings::kAuthSystemLogon};
constexpr CYKeyText kAuthTypeTexts[] = {
    {"Ask If Needed", "CYP auth ask if needed"},
    {"No Authentication", "CYP auth no auth"},
    {"Access Code", "CYP auth access code"},
    {"System Logon", "CYP auth system logon"},
};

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
  ZSmartPtr<ZMutableDictionary> item = cyItemOfType("select");
  item->setObjectForKey(values.get(), zString("values").get());
  item->setObjectForKey(texts.get(), zString("friendlyValues").get());
  return item;
}

}  // namespace

ZSmartPtr<ZMutableDictionary> CYPSettings::descriptionForKey(const ZString* key) {
  for (const CYKeyDescription& entry : kDescriptions) {
    if (zIsText(key, entry.key)) return cyDescribeKey(entry);
  }
  if (zIsText(key, kAuthTypeKey)) return cyNumberChoice(kAuthTypes, kAuthTypeTexts);
  if (zIsText(key, kActiveDisplayIDKey)) return displayItem(displayList().get());
  return RFBServerSettings::descriptionForKey(key);
}

ZSmartPtr<ZMutableArray> CYPSettings::validate() {
  ZSmartPtr<ZMutableArray> errors = RFBServerSettings::validate();
  // The cloud agent reaches the computer on its own port.
  if (!isCloudAgent()) {
    // Absent is the default port.
    ZSmartPtr<ZNumber> stored = numberForKey(zString(kPortKey).get());
    if (stored && !isPortNumber(stored.get())) {
      addValidationError(errors.get(), this, zString(kPortKey).get(), zString("errorServerPort").get());
    }
  }
  return errors;
}
