// How a VNC computer's own keys are edited in the settings screens, and its
// check of the port.

#include "app/settings/CYKeyDescriptionTable.h"
#include "app/settings/RFBSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kPort[] = "port";
constexpr char kSecurityType[] = "securityType";
constexpr char kPreferredBpp[] = "generic.preferredBpp";
constexpr char kActiveDisplayID[] = "apple.activeDisplayID";

// Shown by their labels.
constexpr const char* kServerTypes[] = {"serverType.auto", "apple",           "ultra", "x11vnc",
                                        "realvnc",         "serverType.vine", "other"};
constexpr const char* kQualityLevels[] = {"apple.qualityLevelBlackAndWhite", "apple.qualityLevelGrayscale",
                                          "apple.qualityLevelMedium", "apple.qualityLevelHigh",
                                          "apple.qualityLevelHighest"};
constexpr const char* kDisplayTypes[] = {"apple.hardwareDisplay", "apple.virtualDisplay"};
constexpr const char* kKeyboardModes[] = {"vnc.keyboardModeUnicode", "vnc.keyboardModeKeysyms"};
// Without labels, so shown by their own texts.
constexpr const char* kEncryptionModes[] = {"apple.encryptionMode.passwordsAndKeys", "apple.encryptionMode.allData"};
constexpr CYKeyText kEncryptionModeTexts[] = {{"Passwords & Key Presses", "Apple encryption of passwords and keys"},
                                              {"All Data (slower)", "Apple encryption of all data"}};
constexpr const char* kKeyboardTypes[] = {"vnc.keyboardTypeANSI", "vnc.keyboardTypeISO"};
constexpr CYKeyText kKeyboardTypeTexts[] = {{"US (ANSI)", "VNC keyboard type ANSI"},
                                            {"European (ISO)", "VNC keyboard type ISO"}};

constexpr CYKeyDescription kDescriptions[] = {
    {.key = kPort, .type = "int", .prompt = {"promptPort"}},
    {.key = "ard.port", .type = "int", .prompt = {"promptARDPort"}},
    {.key = "serverType", .type = "select", .values = kServerTypes},
    {.key = "apple.qualityLevel", .type = "select", .values = kQualityLevels},
    {.key = "vncPassword", .type = "password", .prompt = {"promptPassword"}},
    {.key = "apple.username", .type = "string", .prompt = {"promptAppleUsername"}},
    {.key = "apple.password", .type = "password", .prompt = {"promptApplePassword"}},
    {.key = "ultra.username", .type = "string", .prompt = {"promptUltraUsername"}},
    {.key = "ultra.password", .type = "password", .prompt = {"promptUltraPassword"}},
    {.key = "plain.username", .type = "string", .prompt = {"username", "VeNCrypt username prompt"}},
    {.key = "plain.password", .type = "password", .prompt = {"password", "VeNCrypt password prompt"}},
    // The editor works on the [name, enabled] pairs the lookup shows.
    {.key = "generic.preferredEncodings", .type = "multiselect"},
    {.key = "apple.displayType", .type = "select", .values = kDisplayTypes},
    {.key = "apple.encryptionMode",
     .type = "select",
     .values = kEncryptionModes,
     .friendlyValues = kEncryptionModeTexts},
    {.key = "vnc.keyboardMode", .type = "select", .values = kKeyboardModes},
    {.key = "vnc.keyboardType", .type = "select", .values = kKeyboardTypes, .friendlyValues = kKeyboardTypeTexts},
    {.key = "apple.autoUpdateFramebuffer", .type = "bool"},
    {.key = "apple.keyboardModeSendClipboard", .type = "bool"},
    {.key = "apple.serverScalingEnabled", .type = "bool"},
};

// The types offered; others (31 and 32 from the login prompt, 34 from a
// session) are kept but not offered.
constexpr int32_t kSecurityTypes[] = {-1, 1, 2, 113, 30, 259};
constexpr CYKeyText kSecurityTypeTexts[] = {{"Ask If Needed", "VNC security type - ask if needed"},
                                            {"No Security", "VNC security type - none"},
                                            {"VNC Password", "VNC security type - VNC password"},
                                            {"MS Logon (UltraVNC only)", "VNC security type - UltraVNC MS Logon"},
                                            {"macOS Login (Apple only)", "VNC security type - macOS login"},
                                            {"Unix Login (VeNCrypt)", "VNC security type - VeNCrypt plain login"}};

// An Apple server never runs at 8 bits.
constexpr int32_t kAppleDepths[] = {16, 32};
constexpr CYKeyText kAppleDepthTexts[] = {{"16 bits", "16 bits color depth"}, {"32 bits", "32 bits color depth"}};
constexpr int32_t kDepths[] = {8, 16, 32};
constexpr CYKeyText kDepthTexts[] = {
    {"8 bits", "8 bits color depth"}, {"16 bits", "16 bits color depth"}, {"32 bits", "32 bits color depth"}};

bool isOffered(int32_t securityType) {
  for (int32_t offered : kSecurityTypes) {
    if (offered == securityType) return true;
  }
  return false;
}

// The offered types. A type stored by the login prompt or a session is not
// offered, but is added under a name of its own, so the row shows what the
// computer uses rather than the first choice ("Ask If Needed").
ZSmartPtr<ZMutableDictionary> describeSecurityTypes(const ZNumber* stored) {
  ZSmartPtr<ZMutableDictionary> item = cyNumberChoice(kSecurityTypes, kSecurityTypeTexts);
  if (!stored || isOffered(stored->intValue())) return item;
  const int32_t type = stored->intValue();
  ZSmartPtr<ZString> format = ZString::localized("Security type %d", "VNC security type without a name");
  item->objectForKeyAs<ZMutableArray>(zString("values").get())->addObject(ZNumber::numberWithInt(type));
  item->objectForKeyAs<ZMutableArray>(zString("friendlyValues").get())
      ->addObject(ZString::createWithFormat(format.get(), type));
  return item;
}

// One choice per entry of the display list: its "displayId", labelled
// "Combined (WxH)" for entry 0 and "Display i (WxH)" for entry i. An entry
// without a numeric id cannot be chosen and is left out with its label, so
// the two lists stay in line; the others keep their place numbers.
ZSmartPtr<ZMutableDictionary> describeDisplays(const ZArray* displays) {
  ZSmartPtr<ZMutableArray> values = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> labels = ZMutableArray::create();
  const uint64_t count = displays ? displays->count() : 0;
  for (uint64_t index = 0; index < count; ++index) {
    ZSmartPtr<ZDictionary> entry = displays->objectAtIndexAs<ZDictionary>(index);
    ZSmartPtr<ZNumber> displayID = entry ? entry->objectForKeyAs<ZNumber>(zString("displayId").get()) : nullptr;
    if (!displayID) continue;
    ZSmartPtr<ZNumber> width = entry->objectForKeyAs<ZNumber>(zString("width").get());
    ZSmartPtr<ZNumber> height = entry->objectForKeyAs<ZNumber>(zString("height").get());
    ZSmartPtr<ZMutableString> label = ZMutableString::create();
    if (index == 0) {
      label->appendString(ZString::localized("Combined", "Display choice of all displays combined").get());
    } else {
      label->appendString(ZString::localized("Display", "Display choice of one display").get());
      label->appendFormat(zString(" %d").get(), static_cast<int32_t>(index));
    }
    label->appendFormat(zString(" (%dx%d)").get(), width ? width->intValue() : 0, height ? height->intValue() : 0);
    values->addObject(displayID);
    labels->addObject(label);
  }
  ZSmartPtr<ZMutableDictionary> item = cyItemOfType("select");
  item->setObjectForKey(values, zString("values"));
  item->setObjectForKey(labels, zString("friendlyValues"));
  return item;
}

}  // namespace

ZSmartPtr<ZMutableDictionary> RFBSettings::descriptionForKey(const ZString* key) {
  for (const CYKeyDescription& entry : kDescriptions) {
    if (zIsText(key, entry.key)) return cyDescribeKey(entry);
  }
  if (zIsText(key, kSecurityType)) return describeSecurityTypes(numberForKey(key).get());
  if (zIsText(key, kPreferredBpp)) {
    return isAppleServer() ? cyNumberChoice(kAppleDepths, kAppleDepthTexts) : cyNumberChoice(kDepths, kDepthTexts);
  }
  if (zIsText(key, kActiveDisplayID)) return describeDisplays(displayList().get());
  return RFBServerSettings::descriptionForKey(key);
}

ZSmartPtr<ZMutableArray> RFBSettings::validate() {
  ZSmartPtr<ZMutableArray> errors = RFBServerSettings::validate();
  // The whole stored number, not its 32-bit narrowing: a port read from a
  // file as 4294973196 is no valid port, though it narrows to 5900.
  ZSmartPtr<ZNumber> stored = numberForKey(zString(kPort).get());
  if (stored && !isPortNumber(stored.get())) {
    addValidationError(errors.get(), this, zString(kPort).get(), zString("errorServerPort").get());
  }
  return errors;
}
