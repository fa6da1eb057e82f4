#include "app/settings/CYPSettings.h"

#include <string>

#include "app/settings/CYSharedKeys.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"

namespace {

ZClassRegistration<CYPSettings> s_registration(RFBServerSettings::kClassName, 1);

// What a key reads while the dictionary lacks it.
struct ProtocolDefault {
  const char* key;
  ZSmartPtr<ZObject> (*value)();
};
constexpr ProtocolDefault kDefaults[] = {
    {"clipboard.isAutoSyncEnabled", [] { return ZSmartPtr<ZObject>(ZNumber::trueNumber()); }},
    {CYPSettings::kAuthTypeKey,
     [] { return ZSmartPtr<ZObject>(ZNumber::numberWithInt(CYPSettings::kAuthAskIfNeeded)); }},
    {"cyp.enableH264", [] { return ZSmartPtr<ZObject>(ZNumber::trueNumber()); }},
    {"cyp.disableH264HWDec", [] { return ZSmartPtr<ZObject>(ZNumber::falseNumber()); }},
    {"cyp.disableH264HWEnc", [] { return ZSmartPtr<ZObject>(ZNumber::falseNumber()); }},
    {"cyp.enableHEVC", [] { return ZSmartPtr<ZObject>(ZNumber::trueNumber()); }},
    {"cyp.disableHEVCHWDec", [] { return ZSmartPtr<ZObject>(ZNumber::falseNumber()); }},
    {"cyp.disableHEVCHWEnc", [] { return ZSmartPtr<ZObject>(ZNumber::falseNumber()); }},
    {"cyp.enableScaling", [] { return ZSmartPtr<ZObject>(ZNumber::trueNumber()); }},
    {"cyp.enableSound", [] { return ZSmartPtr<ZObject>(ZNumber::trueNumber()); }},
    {"cyp.keyboardMode", [] { return ZSmartPtr<ZObject>(zString("cyp.keyboardModeUnicode")); }},
    {"cyp.qualityLevel", [] { return ZSmartPtr<ZObject>(zString("cyp.qualityLevel.smooth")); }},
    {CYPSettings::kActiveDisplayIDKey,
     [] { return ZSmartPtr<ZObject>(ZNumber::numberWithUnsignedInt(CYPSettings::kAllDisplays)); }},
    {"cyp.enablePrinting", [] { return ZSmartPtr<ZObject>(ZNumber::falseNumber()); }},
    {CYPSettings::kNeedStoreAuthKey, [] { return ZSmartPtr<ZObject>(ZNumber::trueNumber()); }},
    {CYPSettings::kProtocolKey, [] { return ZSmartPtr<ZObject>(zString(CYPSettings::kProtocolTCP)); }},
};

// The device-local keys, in the order they are listed.
constexpr const char* kLocalKeys[] = {
    "cyp.enableH264",       "cyp.disableH264HWDec",           "cyp.disableH264HWEnc", "cyp.enableHEVC",
    "cyp.disableHEVCHWDec", "cyp.disableHEVCHWEnc",           "cyp.enableScaling",    "cyp.enableSound",
    "cyp.qualityLevel",     CYPSettings::kActiveDisplayIDKey, "cyp.enablePrinting",   "cyp.keyboardMode",
};

// The key of a display's current mode: "cyp.display" N "ModeID".
constexpr char kModeKeyPrefix[] = "cyp.display";
constexpr char kModeKeySuffix[] = "ModeID";

// An integer of a display entry, 0 when absent or no number.
int32_t integerOf(const ZDictionary* entry, const char* key) {
  ZSmartPtr<ZNumber> number = entry ? entry->objectForKeyAs<ZNumber>(zString(key).get()) : nullptr;
  return number ? number->intValue() : 0;
}

}  // namespace

// --- Helpers of the class

bool CYPSettings::isStorableAuthType(int32_t authType) {
  return authType == kAuthAskIfNeeded || authType == kAuthNone || authType == kAuthAccessCode ||
         authType == kAuthSystemLogon;
}

ZSmartPtr<ZString> CYPSettings::displayModeKey(int64_t index) {
  if (index < 0 || index >= kModeKeyCount) return nullptr;
  return zString(kModeKeyPrefix + std::to_string(index) + kModeKeySuffix);
}

int64_t CYPSettings::displayIndexForModeKey(const ZString* key) {
  for (int64_t index = 0; index < kModeKeyCount; ++index) {
    if (ZObject::isEqualObjects(displayModeKey(index).get(), key)) return index;
  }
  return -1;
}

bool CYPSettings::hasSupportedAuthType(const ZArray* authTypes) {
  if (!authTypes) return false;
  // Types 4 and 9 may be offered but this client cannot use them.
  for (uint64_t index = 0; index < authTypes->count(); ++index) {
    ZSmartPtr<ZNumber> type = authTypes->objectAtIndexAs<ZNumber>(index);
    if (type && type->intValue() != 4 && type->intValue() != 9) return true;
  }
  return false;
}

void CYPSettings::setHostOS(const ZString* hostOS) {
  setDictionaryObject(const_cast<ZString*>(hostOS), zString("hostOS").get());
}

// --- The record's protocol operations

bool CYPSettings::canHandle(const ZString* connectionType) const { return zIsText(connectionType, kConnectionTypeCYP); }

void CYPSettings::addSyncedKeys(ZMutableArray* keys) {
  keys->addObject(const_cast<ZString*>(cySharedKey<kPortKey>()));
  const ZString* authType = cySharedKey<kAuthTypeKey>();
  if (isStorableAuthType(intForKey(authType))) keys->addObject(const_cast<ZString*>(authType));
  if (zIsText(agentKind().get(), kAgentNone)) keys->addObject(const_cast<ZString*>(cySharedKey<kProtocolKey>()));
}

void CYPSettings::addLocalKeys(ZMutableArray* keys) { cyAppendSharedKeys<kLocalKeys>(keys); }

ZSmartPtr<ZObject> CYPSettings::defaultValueForKey(const ZString* key) const {
  for (const ProtocolDefault& entry : kDefaults) {
    if (zIsText(key, entry.key)) return entry.value();
  }
  return nullptr;
}

void CYPSettings::loadSecrets(const ZDictionary* secrets) {
  if (!secrets) return;
  if (ZSmartPtr<ZString> username = secrets->objectForKeyAs<ZString>(zString(kKeychainUsername).get())) {
    setObjectForKey(username.get(), zString(kUsernameKey).get());
  }
  if (ZSmartPtr<ZString> password = secrets->objectForKeyAs<ZString>(zString(kKeychainPassword).get())) {
    setObjectForKey(password.get(), zString(kPasswordKey).get());
  }
}

void CYPSettings::storeSecrets(ZMutableDictionary* secrets) {
  if (!needStoreAuth()) return;
  const int32_t authType = intForKey(zString(kAuthTypeKey).get());
  if (authType == kAuthSystemLogon) {
    if (ZSmartPtr<ZString> username = stringForKey(zString(kUsernameKey).get())) {
      secrets->setObjectForKey(username.get(), zString(kKeychainUsername).get());
    }
  }
  if (authType == kAuthAccessCode || authType == kAuthSystemLogon) {
    if (ZSmartPtr<ZString> password = stringForKey(zString(kPasswordKey).get())) {
      secrets->setObjectForKey(password.get(), zString(kKeychainPassword).get());
    }
  }
}

bool CYPSettings::needStoreAuth() {
  return boolForKey(zString(kNeedStoreAuthKey).get()) && isStorableAuthType(intForKey(zString(kAuthTypeKey).get()));
}

void CYPSettings::setNeedStoreAuth(bool needStoreAuth) {
  markSecretsChanged();
  setBoolForKey(needStoreAuth, zString(kNeedStoreAuthKey).get());
}

ZSmartPtr<ZMutableArray> CYPSettings::secretKeys() const {
  ZSmartPtr<ZMutableArray> keys = RFBServerSettings::secretKeys();
  keys->addObject(const_cast<ZString*>(cySharedKey<kUsernameKey>()));
  keys->addObject(const_cast<ZString*>(cySharedKey<kPasswordKey>()));
  return keys;
}

void CYPSettings::clearCredentials() {
  markSecretsChanged();
  for (const char* key : {kAuthTypeKey, kUsernameKey, kPasswordKey}) setObjectForKey(nullptr, zString(key).get());
}

void CYPSettings::dropUnsavedCredentials() {
  RFBServerSettings::dropUnsavedCredentials();
  if (!needStoreAuth()) clearCredentials();
}

int32_t CYPSettings::port() {
  ZSmartPtr<ZNumber> port = numberForKey(zString(kPortKey).get());
  return port ? port->intValue() : kDefaultPort;
}

void CYPSettings::setPort(int32_t port) { setLongLongForKey(port, zString(kPortKey).get()); }

ZSmartPtr<ZString> CYPSettings::loginUser() {
  ensureSecretsLoaded();
  return stringForKey(zString(kUsernameKey).get());
}

bool CYPSettings::hasDisplays() {
  // Entry 0 is the combined desktop, so one real display makes two entries.
  ZSmartPtr<ZArray> displays = displayList();
  return displays && displays->count() > 1;
}

ZSmartPtr<ZArray> CYPSettings::displayList() { return zCast<ZArray>(objectForKey(zString(kDisplayListKey).get())); }

void CYPSettings::setDisplayList(ZArray* displays) { setDictionaryObject(displays, zString(kDisplayListKey).get()); }

uint32_t CYPSettings::activeDisplayID() {
  ZSmartPtr<ZNumber> displayID = numberForKey(zString(kActiveDisplayIDKey).get());
  return displayID ? displayID->unsignedIntValue() : kAllDisplays;
}

void CYPSettings::setActiveDisplayID(uint32_t displayID) {
  setDictionaryObject(ZNumber::numberWithUnsignedInt(displayID).get(), zString(kActiveDisplayIDKey).get());
}

ZSmartPtr<ZArray> CYPSettings::displayNames() {
  ZSmartPtr<ZArray> displays = displayList();
  if (!displays) return nullptr;
  ZSmartPtr<ZMutableArray> names = ZMutableArray::create();
  for (uint64_t index = 0; index < displays->count(); ++index) {
    names->addObject(displayLabel(index, displays->objectAtIndexAs<ZDictionary>(index).get()));
  }
  return names;
}

ZSmartPtr<ZString> CYPSettings::displayLabel(uint64_t index, const ZDictionary* entry) {
  const int32_t width = integerOf(entry, "width");
  const int32_t height = integerOf(entry, "height");
  if (index == 0) {
    return ZString::createWithFormat(ZString::localized("Combined %dx%d", "CYP display selector").get(), width, height);
  }
  return ZString::createWithFormat(ZString::localized("Display %d: %dx%d", "CYP display selector").get(),
                                   static_cast<int32_t>(index), width, height);
}

ZSmartPtr<ZString> CYPSettings::displayName() { return zString("VELA"); }

ZSmartPtr<ZNumber> CYPSettings::displayModeForIndex(int64_t index) {
  ZSmartPtr<ZString> key = displayModeKey(index);
  return key ? dictionaryObjectAs<ZNumber>(key.get()) : nullptr;
}

void CYPSettings::setDisplayModeForIndex(int64_t index, uint32_t modeID) {
  if (ZSmartPtr<ZString> key = displayModeKey(index)) {
    setDictionaryObject(ZNumber::numberWithUnsignedInt(modeID).get(), key.get());
  }
}
