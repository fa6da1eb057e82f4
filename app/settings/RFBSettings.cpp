#include "app/settings/RFBSettings.h"

#include <mutex>

#include "app/settings/CYSharedKeys.h"
#include "app/wire/RFBWireNames.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"

namespace {

// Registered first of the three protocol records, so the registry lists them
// as VNC, VELA, RDP.
constexpr int32_t kRegistrationRank = 0;
ZClassRegistration<RFBSettings> s_registration(RFBServerSettings::kClassName, 1, kRegistrationRank);

constexpr char kPort[] = "port";
constexpr char kSecurityType[] = "securityType";
constexpr char kServerType[] = "serverType";
constexpr char kHostOS[] = "hostOS";
constexpr char kPreferredEncodings[] = "generic.preferredEncodings";
constexpr char kPreferredBpp[] = "generic.preferredBpp";
constexpr char kNeedStoreAuth[] = "needStoreAuth";
constexpr char kActiveDisplayID[] = "apple.activeDisplayID";
constexpr char kDisplayList[] = "apple.display.list";
constexpr char kVncPassword[] = "vncPassword";
constexpr char kAppleUsername[] = "apple.username";
constexpr char kApplePassword[] = "apple.password";
constexpr char kUltraUsername[] = "ultra.username";
constexpr char kUltraPassword[] = "ultra.password";
constexpr char kPlainUsername[] = "plain.username";
constexpr char kPlainPassword[] = "plain.password";

constexpr char kServerTypeApple[] = "apple";

// The security types that never keep credentials.
constexpr int32_t kSecurityNeverStored[] = {RFBSecurityType::kAppleAskObserve, RFBSecurityType::kAppleAskControl};

constexpr int32_t kBppDepths[] = {8, 16, 32};
constexpr int32_t kAppleMinimumBpp = 16;

constexpr const char* kSyncedKeys[] = {kPort,
                                       "ard.port",
                                       kSecurityType,
                                       kServerType,
                                       kHostOS,
                                       "vnc.keyboardMode",
                                       "apple.keyboardModeSendClipboard",
                                       "apple.autoUpdateFramebuffer",
                                       "droid.keyboardType",
                                       "serverKeyboardLayout",
                                       "wantsCursorBitmap",
                                       "wantsCursorPosition"};
constexpr const char* kLocalKeys[] = {
    kPreferredEncodings,    kPreferredBpp,      "apple.qualityLevel", "apple.serverScalingEnabled",
    "apple.encryptionMode", "vnc.keyboardType", kActiveDisplayID};
constexpr const char* kOwnSecretKeys[] = {kVncPassword,   kAppleUsername, kApplePassword, kUltraUsername,
                                          kUltraPassword, kPlainUsername, kPlainPassword};

// All enabled; "Ultra" has a name but is not offered by default.
constexpr int32_t kDefaultEncodings[] = {RFBEncoding::kZlib,  RFBEncoding::kZRLE,    RFBEncoding::kZlibHex,
                                         RFBEncoding::kTight, RFBEncoding::kHextile, RFBEncoding::kCoRRE,
                                         RFBEncoding::kRRE};

// A user and password pair, in the record and in the keychain item.
struct CredentialPair {
  const char* username;
  const char* password;
  const char* itemUsername;
  const char* itemPassword;
};
constexpr CredentialPair kApplePair = {kAppleUsername, kApplePassword, "appleUsername", "applePassword"};
constexpr CredentialPair kUltraPair = {kUltraUsername, kUltraPassword, "ultraUsername", "ultraPassword"};
constexpr CredentialPair kPlainPair = {kPlainUsername, kPlainPassword, "plainUsername", "plainPassword"};

// The pair a security type keeps in the item, or null.
const CredentialPair* pairForType(int32_t securityType) {
  switch (securityType) {
    case RFBSecurityType::kAppleLogin: return &kApplePair;
    case RFBSecurityType::kMSLogonII: return &kUltraPair;
    case RFBVeNCryptSubtype::kTLSPlain:
    case RFBVeNCryptSubtype::kX509Plain: return &kPlainPair;
    default: return nullptr;
  }
}

enum class DefaultKind { kBool, kInt, kUInt32, kString, kEncodings };
struct VNCDefault {
  const char* key;
  DefaultKind kind;
  int64_t number;
  const char* text;
};
// Examined in this order; the first match answers.
constexpr VNCDefault kDefaults[] = {
    {"clipboard.isAutoSyncEnabled", DefaultKind::kBool, 1, nullptr},
    {kSecurityType, DefaultKind::kInt, -1, nullptr},
    {"apple.serverScalingEnabled", DefaultKind::kBool, 1, nullptr},
    {"apple.qualityLevel", DefaultKind::kString, 0, "apple.qualityLevelHigh"},
    {kActiveDisplayID, DefaultKind::kUInt32, RFBSettings::kAllDisplays, nullptr},
    {kPreferredBpp, DefaultKind::kInt, 16, nullptr},
    {kPreferredEncodings, DefaultKind::kEncodings, 0, nullptr},
    {kServerType, DefaultKind::kString, 0, "serverType.auto"},
    {"vnc.keyboardMode", DefaultKind::kString, 0, "vnc.keyboardModeUnicode"},
    {"vnc.keyboardType", DefaultKind::kString, 0, "vnc.keyboardTypeANSI"},
    {"wantsCursorBitmap", DefaultKind::kBool, 1, nullptr},
    {"wantsCursorPosition", DefaultKind::kBool, 1, nullptr},
    {"apple.autoUpdateFramebuffer", DefaultKind::kBool, 1, nullptr},
    {"apple.keyboardModeSendClipboard", DefaultKind::kBool, 0, nullptr},
    {"apple.displayType", DefaultKind::kString, 0, "apple.hardwareDisplay"},
    {"apple.encryptionMode", DefaultKind::kString, 0, "apple.encryptionMode.passwordsAndKeys"},
    {kNeedStoreAuth, DefaultKind::kBool, 1, nullptr},
};

ZSmartPtr<ZArray> pair(ZObject* first, ZObject* second) { return ZArray::createWithObjects(first, second); }

ZSmartPtr<ZMutableArray> defaultEncodings() {
  ZSmartPtr<ZMutableArray> encodings = ZMutableArray::create();
  for (int32_t number : kDefaultEncodings) {
    encodings->addObject(pair(ZNumber::numberWithInt(number).get(), ZNumber::trueNumber().get()));
  }
  return encodings;
}

ZSmartPtr<ZObject> makeDefault(const VNCDefault& entry) {
  switch (entry.kind) {
    case DefaultKind::kBool: return ZNumber::numberWithBool(entry.number != 0);
    case DefaultKind::kInt: return ZNumber::numberWithInt(static_cast<int32_t>(entry.number));
    case DefaultKind::kUInt32: return ZNumber::numberWithUnsignedInt(static_cast<uint32_t>(entry.number));
    case DefaultKind::kString: return zString(entry.text);
    case DefaultKind::kEncodings: return defaultEncodings();
  }
  return nullptr;
}

// The stored [number, enabled] pairs as [name, enabled] pairs. An entry that
// is no pair of numbers, or whose number has no name, cannot be shown as a
// name and is left out.
ZSmartPtr<ZMutableArray> encodingsByName(const ZArray* stored) {
  ZSmartPtr<ZMutableArray> named = ZMutableArray::create();
  for (uint64_t index = 0; index < stored->count(); ++index) {
    ZSmartPtr<ZArray> entry = stored->objectAtIndexAs<ZArray>(index);
    if (!entry || entry->count() != 2) continue;
    ZSmartPtr<ZNumber> number = entry->objectAtIndexAs<ZNumber>(0);
    ZSmartPtr<ZNumber> enabled = entry->objectAtIndexAs<ZNumber>(1);
    if (!number || !enabled) continue;
    ZSmartPtr<ZString> name = RFBSettings::encodingName(number->intValue());
    if (!name) continue;
    named->addObject(pair(name.get(), enabled.get()));
  }
  return named;
}

// [name, enabled] pairs as the stored [number, enabled] pairs; a name
// outside the table is stored as -1. Entries that are no pairs are dropped.
ZSmartPtr<ZMutableArray> encodingsByNumber(const ZArray* named) {
  ZSmartPtr<ZMutableArray> stored = ZMutableArray::create();
  for (uint64_t index = 0; index < named->count(); ++index) {
    ZSmartPtr<ZArray> entry = named->objectAtIndexAs<ZArray>(index);
    if (!entry || entry->count() != 2) continue;
    ZSmartPtr<ZString> name = entry->objectAtIndexAs<ZString>(0);
    const int32_t number = RFBSettings::encodingNumber(name.get());
    stored->addObject(pair(ZNumber::numberWithInt(number).get(), entry->objectAtIndex(1).get()));
  }
  return stored;
}

bool isAllowedDepth(int32_t depth) {
  for (int32_t allowed : kBppDepths) {
    if (depth == allowed) return true;
  }
  return false;
}

// The operating system a server type names, or null.
const char* hostOSForServerType(const ZString* serverType) {
  if (zIsText(serverType, "x11vnc")) return "linux";
  if (zIsText(serverType, kServerTypeApple) || zIsText(serverType, "serverType.vine")) return "macosx";
  return nullptr;
}

}  // namespace

// --- Lookup and storing

ZSmartPtr<ZObject> RFBSettings::objectForKey(const ZString* key) {
  if (zIsText(key, kPreferredEncodings)) {
    ZSmartPtr<ZArray> stored = dictionaryObjectAs<ZArray>(key);
    // A stored value that is no list at all counts as none.
    return encodingsByName(stored ? stored.get() : defaultEncodings().get());
  }
  if (zIsText(key, kPreferredBpp)) {
    // The depth lives in the device-local part and the server type in the
    // synced part, so a depth of 8 chosen here can meet an Apple server
    // learnt on another device; such a server never runs at 8 bits.
    ZSmartPtr<ZObject> depth = RFBServerSettings::objectForKey(key);
    ZNumber* number = zCastBorrowed<ZNumber>(depth.get());
    if (number && number->intValue() == 8 && isAppleServer()) return ZNumber::numberWithInt(kAppleMinimumBpp);
    return depth;
  }
  return RFBServerSettings::objectForKey(key);
}

int32_t RFBSettings::setObjectForKey(ZObject* value, const ZString* key) {
  if (zIsText(key, kPreferredEncodings)) {
    storeEncodings(value);
  } else if (zIsText(key, kPreferredBpp)) {
    storeBpp(value);
  } else if (zIsText(key, kServerType)) {
    storeServerType(value);
  } else {
    return RFBServerSettings::setObjectForKey(value, key);
  }
  // Outside the lock, as the base does: the adjustment may read secrets.
  settingsDidChange();
  return 0;
}

void RFBSettings::storeEncodings(ZObject* value) {
  std::lock_guard lock(recordMutex());
  // Anything but a list leaves the default list in force.
  ZArray* named = zCastBorrowed<ZArray>(value);
  setDictionaryObject(named ? encodingsByNumber(named).get() : nullptr, zString(kPreferredEncodings).get());
  applyDefaults();
}

void RFBSettings::storeBpp(ZObject* value) {
  std::lock_guard lock(recordMutex());
  // Any other depth, or no number, leaves the default of 16.
  ZNumber* depth = zCastBorrowed<ZNumber>(value);
  const bool allowed = depth && isAllowedDepth(depth->intValue());
  setDictionaryObject(allowed ? ZNumber::numberWithInt(depth->intValue()).get() : nullptr,
                      zString(kPreferredBpp).get());
  applyDefaults();
}

void RFBSettings::storeServerType(ZObject* value) {
  std::lock_guard lock(recordMutex());
  ZString* serverType = zCastBorrowed<ZString>(value);
  setDictionaryObject(serverType, zString(kServerType).get());
  if (const char* hostOS = hostOSForServerType(serverType)) {
    setDictionaryObject(zString(hostOS).get(), zString(kHostOS).get());
  }
  applyDefaults();
}

void RFBSettings::settingsDidChange() {
  ZSmartPtr<ZNumber> depth = dictionaryObjectAs<ZNumber>(zString(kPreferredBpp).get());
  if (depth && depth->intValue() == 8 && isAppleServer()) {
    setPreferredBpp(ZNumber::numberWithInt(kAppleMinimumBpp).get());
  }
  RFBServerSettings::settingsDidChange();
}

// --- Protocol hooks

bool RFBSettings::canHandle(const ZString* connectionType) const { return zIsText(connectionType, kConnectionTypeVNC); }

void RFBSettings::addSyncedKeys(ZMutableArray* keys) { cyAppendSharedKeys<kSyncedKeys>(keys); }

void RFBSettings::addLocalKeys(ZMutableArray* keys) { cyAppendSharedKeys<kLocalKeys>(keys); }

ZSmartPtr<ZObject> RFBSettings::defaultValueForKey(const ZString* key) const {
  for (const VNCDefault& entry : kDefaults) {
    if (zIsText(key, entry.key)) return makeDefault(entry);
  }
  return RFBServerSettings::defaultValueForKey(key);
}

ZSmartPtr<ZMutableArray> RFBSettings::secretKeys() const {
  ZSmartPtr<ZMutableArray> keys = RFBServerSettings::secretKeys();
  cyAppendSharedKeys<kOwnSecretKeys>(keys.get());
  return keys;
}

void RFBSettings::loadSecrets(const ZDictionary* secrets) {
  // Runs while the secrets are being loaded: only setters here, never a
  // credential getter, which would load them again.
  if (!secrets || !hasSecurityType()) return;
  const int32_t type = securityType();
  if (type == RFBSecurityType::kVNC) {
    if (ZSmartPtr<ZString> password = secrets->objectForKeyAs<ZString>(zString("vncPassword").get())) {
      setVncPassword(password.get());
    }
    return;
  }
  const CredentialPair* credentials = pairForType(type);
  if (!credentials) return;
  ZSmartPtr<ZString> username = secrets->objectForKeyAs<ZString>(zString(credentials->itemUsername).get());
  ZSmartPtr<ZString> password = secrets->objectForKeyAs<ZString>(zString(credentials->itemPassword).get());
  if (!username) return;
  std::lock_guard lock(recordMutex());
  setSecret(credentials->username, username.get());
  setSecret(credentials->password, password.get());
}

void RFBSettings::storeSecrets(ZMutableDictionary* secrets) {
  if (!secrets || !needStoreAuth() || !hasSecurityType()) return;
  const int32_t type = securityType();
  if (type == RFBSecurityType::kVNC) {
    if (ZSmartPtr<ZString> password = vncPassword()) secrets->setObjectForKey(password, zString("vncPassword"));
    return;
  }
  // X509Plain takes the plain pair from the item, but never writes it.
  if (type == RFBVeNCryptSubtype::kX509Plain) return;
  const CredentialPair* credentials = pairForType(type);
  if (!credentials) return;
  ZSmartPtr<ZString> username = secretString(credentials->username);
  ZSmartPtr<ZString> password = secretString(credentials->password);
  // Half a pair is no login; nothing of it is kept.
  if (!username || !password) return;
  secrets->setObjectForKey(username, zString(credentials->itemUsername));
  secrets->setObjectForKey(password, zString(credentials->itemPassword));
}

bool RFBSettings::needStoreAuth() {
  if (!boolForKey(zString(kNeedStoreAuth).get())) return false;
  const int32_t type = securityType();
  for (int32_t never : kSecurityNeverStored) {
    if (type == never) return false;
  }
  return true;
}

void RFBSettings::setNeedStoreAuth(bool needStoreAuth) {
  markSecretsChanged();
  setBoolForKey(needStoreAuth, zString(kNeedStoreAuth).get());
}

void RFBSettings::clearCredentials() {
  std::lock_guard lock(recordMutex());
  setSecurityType(-1);
  setVncPassword(nullptr);
  setApplePassword(nullptr);
  setUltraPassword(nullptr);
  setPlainPassword(nullptr);
}

void RFBSettings::dropUnsavedCredentials() {
  RFBServerSettings::dropUnsavedCredentials();
  if (!needStoreAuth()) clearCredentials();
}

int32_t RFBSettings::port() {
  ZSmartPtr<ZNumber> port = numberForKey(zString(kPort).get());
  return port ? port->intValue() : kDefaultPort;
}

void RFBSettings::setPort(int32_t port) {
  setDictionaryObject(ZNumber::numberWithInt(port).get(), zString(kPort).get());
}

ZSmartPtr<ZString> RFBSettings::loginUser() {
  if (!hasSecurityType()) return nullptr;
  switch (securityType()) {
    case RFBSecurityType::kAppleLogin: return appleUsername();
    case RFBSecurityType::kMSLogonII: return ultraUsername();
    case RFBVeNCryptSubtype::kTLSPlain: return plainUsername();
    default: return nullptr;
  }
}

// --- Displays

bool RFBSettings::hasDisplays() {
  ZSmartPtr<ZArray> displays = displayList();
  return displays && displays->count() > 2;
}

ZSmartPtr<ZArray> RFBSettings::displayList() { return zCast<ZArray>(objectForKey(zString(kDisplayList).get())); }

void RFBSettings::setDisplayList(ZArray* displays) { setDictionaryObject(displays, zString(kDisplayList).get()); }

uint32_t RFBSettings::activeDisplayID() {
  ZSmartPtr<ZNumber> displayID = numberForKey(zString(kActiveDisplayID).get());
  return displayID ? displayID->unsignedIntValue() : kAllDisplays;
}

void RFBSettings::setActiveDisplayID(uint32_t displayID) {
  setDictionaryObject(ZNumber::numberWithUnsignedInt(displayID).get(), zString(kActiveDisplayID).get());
}

ZSmartPtr<ZArray> RFBSettings::displayNames() {
  ZSmartPtr<ZArray> displays = displayList();
  if (!displays) return nullptr;
  ZSmartPtr<ZString> combined = ZString::localized("Combined: %dx%d", "Display list entry for all displays combined");
  ZSmartPtr<ZString> single = ZString::localized("Display %d: %dx%d", "Display list entry for one display");
  ZSmartPtr<ZMutableArray> names = ZMutableArray::create();
  for (uint64_t index = 0; index < displays->count(); ++index) {
    ZSmartPtr<ZDictionary> entry = displays->objectAtIndexAs<ZDictionary>(index);
    ZSmartPtr<ZNumber> widthNumber = entry ? entry->objectForKeyAs<ZNumber>(zString("width").get()) : nullptr;
    ZSmartPtr<ZNumber> heightNumber = entry ? entry->objectForKeyAs<ZNumber>(zString("height").get()) : nullptr;
    const int32_t width = widthNumber ? widthNumber->intValue() : 0;
    const int32_t height = heightNumber ? heightNumber->intValue() : 0;
    names->addObject(index == 0 ? ZString::createWithFormat(combined.get(), width, height)
                                : ZString::createWithFormat(single.get(), static_cast<int32_t>(index), width, height));
  }
  return names;
}

ZSmartPtr<ZString> RFBSettings::displayName() { return zString(isAppleServer() ? "Screen Sharing" : "VNC"); }

// --- Security type and credentials

int32_t RFBSettings::securityType() { return intForKey(zString(kSecurityType).get()); }

void RFBSettings::setSecurityType(int32_t securityType) {
  setDictionaryObject(securityType < 0 ? nullptr : ZNumber::numberWithInt(securityType).get(),
                      zString(kSecurityType).get());
}

bool RFBSettings::hasSecurityType() { return objectForKey(zString(kSecurityType).get()) != nullptr; }

ZSmartPtr<ZString> RFBSettings::secretString(const char* key) {
  ensureSecretsLoaded();
  return stringForKey(zString(key).get());
}

void RFBSettings::setSecret(const char* key, const ZString* value) {
  std::lock_guard lock(recordMutex());
  markSecretsChanged();
  setDictionaryObject(const_cast<ZString*>(value), zString(key).get());
}

ZSmartPtr<ZString> RFBSettings::vncPassword() { return secretString(kVncPassword); }

void RFBSettings::setVncPassword(const ZString* password) { setSecret(kVncPassword, password); }

ZSmartPtr<ZString> RFBSettings::appleUsername() { return secretString(kAppleUsername); }

ZSmartPtr<ZString> RFBSettings::applePassword() { return secretString(kApplePassword); }

void RFBSettings::setAppleCredentials(const ZString* username, const ZString* password) {
  std::lock_guard lock(recordMutex());
  setSecret(kAppleUsername, username);
  setApplePassword(password);
}

void RFBSettings::setApplePassword(const ZString* password) { setSecret(kApplePassword, password); }

ZSmartPtr<ZString> RFBSettings::ultraUsername() { return secretString(kUltraUsername); }

ZSmartPtr<ZString> RFBSettings::ultraPassword() { return secretString(kUltraPassword); }

void RFBSettings::setUltraCredentials(const ZString* username, const ZString* password) {
  std::lock_guard lock(recordMutex());
  setSecret(kUltraUsername, username);
  setUltraPassword(password);
}

void RFBSettings::setUltraPassword(const ZString* password) { setSecret(kUltraPassword, password); }

ZSmartPtr<ZString> RFBSettings::plainUsername() { return secretString(kPlainUsername); }

ZSmartPtr<ZString> RFBSettings::plainPassword() { return secretString(kPlainPassword); }

void RFBSettings::setPlainCredentials(const ZString* username, const ZString* password) {
  std::lock_guard lock(recordMutex());
  setSecret(kPlainUsername, username);
  setPlainPassword(password);
}

void RFBSettings::setPlainPassword(const ZString* password) { setSecret(kPlainPassword, password); }

// --- Encodings, depth and server

ZSmartPtr<ZArray> RFBSettings::preferredEncodings() {
  return zCast<ZArray>(objectForKey(zString(kPreferredEncodings).get()));
}

void RFBSettings::setPreferredEncodings(const ZArray* encodings) {
  if (!encodings) {
    setDictionaryObject(nullptr, zString(kPreferredEncodings).get());
    return;
  }
  setObjectForKey(ZArray::createWithArray(encodings).get(), zString(kPreferredEncodings).get());
}

ZSmartPtr<ZNumber> RFBSettings::preferredBpp() { return numberForKey(zString(kPreferredBpp).get()); }

void RFBSettings::setPreferredBpp(ZNumber* bpp) { setObjectForKey(bpp, zString(kPreferredBpp).get()); }

ZSmartPtr<ZString> RFBSettings::serverType() { return stringForKey(zString(kServerType).get()); }

void RFBSettings::setServerType(const ZString* serverType) {
  setObjectForKey(const_cast<ZString*>(serverType), zString(kServerType).get());
}

void RFBSettings::setHostOS(const ZString* hostOS) {
  setDictionaryObject(const_cast<ZString*>(hostOS), zString(kHostOS).get());
}

bool RFBSettings::isAppleServer() {
  return zIsText(connectionType().get(), kConnectionTypeVNC) && zIsText(serverType().get(), kServerTypeApple);
}

bool RFBSettings::isModernAppleServer() { return isAppleServer() && !isAppleServer10_4(); }

ZSmartPtr<ZString> RFBSettings::encodingName(int32_t number) {
  const RFBEncodingEntry* entry = rfbEncodingEntry(number);
  return entry && entry->settingsName ? zString(entry->settingsName) : nullptr;
}

int32_t RFBSettings::encodingNumber(const ZString* name) {
  for (const RFBEncodingEntry& entry : kRFBEncodings) {
    if (entry.settingsName && zIsText(name, entry.settingsName)) return entry.number;
  }
  return -1;
}

// --- Apple server options

bool RFBSettings::flag(const char* key) { return boolForKey(zString(key).get()); }

void RFBSettings::setFlag(const char* key, bool value) {
  setDictionaryObject(ZNumber::numberWithBool(value).get(), zString(key).get());
}

ZSmartPtr<ZString> RFBSettings::appleQualityLevel() { return stringForKey(zString("apple.qualityLevel").get()); }

void RFBSettings::setAppleQualityLevel(const ZString* qualityLevel) {
  setObjectForKey(const_cast<ZString*>(qualityLevel), zString("apple.qualityLevel").get());
}

bool RFBSettings::appleAutoUpdateFramebuffer() { return flag("apple.autoUpdateFramebuffer"); }

void RFBSettings::setAppleAutoUpdateFramebuffer(bool autoUpdate) { setFlag("apple.autoUpdateFramebuffer", autoUpdate); }

bool RFBSettings::appleServerScalingEnabled() { return flag("apple.serverScalingEnabled"); }

void RFBSettings::setAppleServerScalingEnabled(bool enabled) { setFlag("apple.serverScalingEnabled", enabled); }

bool RFBSettings::isAppleDisplayTypeSupported() { return flag("apple.displayTypeSupported"); }

void RFBSettings::setAppleDisplayTypeSupported(bool supported) { setFlag("apple.displayTypeSupported", supported); }

bool RFBSettings::isAppleServer10_4() { return flag("apple.appleServer10_4"); }

void RFBSettings::setAppleServer10_4(bool is10_4) { setFlag("apple.appleServer10_4", is10_4); }

ZSmartPtr<ZString> RFBSettings::appleDisplayType() { return stringForKey(zString("apple.displayType").get()); }

void RFBSettings::setAppleDisplayType(const ZString* displayType) {
  if (displayType) setDictionaryObject(const_cast<ZString*>(displayType), zString("apple.displayType").get());
}

ZSmartPtr<ZString> RFBSettings::appleEncryptionMode() { return stringForKey(zString("apple.encryptionMode").get()); }

bool RFBSettings::appleKeyboardModeSendClipboard() { return flag("apple.keyboardModeSendClipboard"); }

void RFBSettings::setAppleKeyboardModeSendClipboard(bool sendClipboard) {
  setFlag("apple.keyboardModeSendClipboard", sendClipboard);
}

// --- Keyboard, cursor and what the session found

ZSmartPtr<ZString> RFBSettings::keyboardMode() { return stringForKey(zString("vnc.keyboardMode").get()); }

bool RFBSettings::wantsCursorBitmap() { return flag("wantsCursorBitmap"); }

bool RFBSettings::wantsCursorPosition() { return flag("wantsCursorPosition"); }

ZSmartPtr<ZArray> RFBSettings::supportedSecurityTypes() {
  return zCast<ZArray>(objectForKey(zString("supportedSecurityTypes").get()));
}

void RFBSettings::setSupportedSecurityTypes(ZArray* securityTypes) {
  setDictionaryObject(securityTypes, zString("supportedSecurityTypes").get());
}

void RFBSettings::setSupportedEncodings(ZArray* encodings) {
  setDictionaryObject(encodings, zString("supportedEncodings").get());
}

void RFBSettings::setFileTransferAvailable(bool available) {
  setFlag("fileTransfer.isFileTransferAvailable", available);
}

bool RFBSettings::isDraggingAvailable() { return flag("isDraggingAvailable"); }

void RFBSettings::setDraggingAvailable(bool available) { setFlag("isDraggingAvailable", available); }
