#include "app/settings/RDPSettings.h"

#include <cstddef>
#include <initializer_list>

#include "app/settings/CYSharedKeys.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"

namespace {

ZClassRegistration<RDPSettings> s_registration(RFBServerSettings::kClassName, 1);

constexpr char kPort[] = "rdp.port";
constexpr char kUsername[] = "rdp.username";
constexpr char kPassword[] = "rdp.password";
constexpr char kDomain[] = "rdp.domain";
constexpr char kNeedStoreAuth[] = "rdp.needStoreAuth";
constexpr char kCertStore[] = "rdp.certStore";
constexpr char kTsgEnabled[] = "rdp.tsgEnabled";
constexpr char kTsgUseSameCredentials[] = "rdp.tsgUseSameCredentials";
constexpr char kTsgUsername[] = "rdp.tsgUsername";
constexpr char kTsgPassword[] = "rdp.tsgPassword";
constexpr char kTsgDomain[] = "rdp.tsgDomain";
constexpr char kTsgNeedStoreAuth[] = "rdp.tsgNeedStoreAuth";
constexpr char kRemoteAppMode[] = "rdp.remoteAppMode";
constexpr char kDesktopSizeProfile[] = "rdp.desktopSizeProfile";
constexpr char kDesktopWidth[] = "rdp.desktopWidth";
constexpr char kDesktopHeight[] = "rdp.desktopHeight";
constexpr char kDesktopSizeProfileCustom[] = "rdp.desktopSizeProfileCustom";

// The inline gateway's own keys, stored only while it is on, in the order a
// gateway record is made from them.
constexpr const char* kInlineGatewayKeys[] = {"rdp.tsgHost", "rdp.tsgPort", "rdp.tsgBypassLocal",
                                              kTsgUseSameCredentials};
// The gateway's own login, copied into a gateway record that does not use
// the RDP login.
constexpr const char* kInlineGatewayLoginKeys[] = {kTsgUsername, kTsgPassword, kTsgDomain};
constexpr const char* kRemoteAppKeys[] = {"rdp.remoteAppProgram", "rdp.remoteAppCmdLine", "rdp.remoteAppWorkDir"};
constexpr const char* kTrailingSyncedKeys[] = {"rdp.tsmfEnabled", "rdp.alternateShell", "rdp.shellWorkingDirectory",
                                               "droid.keyboardType"};

constexpr const char* kLocalKeys[] = {
    kTsgNeedStoreAuth,
    kDesktopSizeProfile,
    "rdp.desktopScaleProfile",
    kDesktopWidth,
    kDesktopHeight,
    "rdp.consoleSession",
    "rdp.performanceProfile",
    "rdp.colorDepth",
    "rdp.enableWallpaper",
    "rdp.enableFullWindowDrag",
    "rdp.enableMenuAnimations",
    "rdp.enableTheming",
    "rdp.enableCursorShadow",
    "rdp.enableCursorSettings",
    "rdp.enableFontSmoothing",
    "rdp.enableDesktopComposition",
    "rdp.keyboardMode",
    "serverKeyboardLayout",
    "rdp.enableEGFX",
    "rdp.redirectSound",
    "rdp.redirectSoundRecording",
    "rdp.redirectPrinters",
    "rdp.redirectFilesMode",
    "rdp.redirectDisksCustomFolder",
    "rdp.redirectDisksCustomFolderBookmark",
    "rdp.compression",
    kCertStore,
};

// The record's secrets, in the order they follow the tunnel's.
constexpr const char* kSecretKeys[] = {kDomain, kUsername, kPassword, kTsgUsername, kTsgPassword, kTsgDomain};

// A record key and the name of its entry in the keychain item.
struct KeychainEntry {
  const char* entry;
  const char* key;
};
// In the order they are written.
constexpr KeychainEntry kLoginEntries[] = {
    {"rdpDomain", kDomain}, {"rdpUsername", kUsername}, {"rdpPassword", kPassword}};
constexpr KeychainEntry kGatewayLoginEntries[] = {
    {"rdpGatewayDomain", kTsgDomain}, {"rdpGatewayUsername", kTsgUsername}, {"rdpGatewayPassword", kTsgPassword}};

// What the key lookup answers for a key the record does not hold.
enum class DefaultKind { kBool, kInt, kString };
struct ProtocolDefault {
  const char* key;
  DefaultKind kind;
  bool flag;
  int32_t number;
  const char* text;
};
constexpr ProtocolDefault kDefaults[] = {
    {"clipboard.isAutoSyncEnabled", DefaultKind::kBool, true, 0, nullptr},
    {"rdp.enableWallpaper", DefaultKind::kBool, true, 0, nullptr},
    {"rdp.enableFullWindowDrag", DefaultKind::kBool, true, 0, nullptr},
    {"rdp.enableMenuAnimations", DefaultKind::kBool, true, 0, nullptr},
    {"rdp.enableTheming", DefaultKind::kBool, true, 0, nullptr},
    {"rdp.enableCursorShadow", DefaultKind::kBool, true, 0, nullptr},
    {"rdp.enableCursorSettings", DefaultKind::kBool, true, 0, nullptr},
    {"rdp.enableFontSmoothing", DefaultKind::kBool, true, 0, nullptr},
    {kNeedStoreAuth, DefaultKind::kBool, true, 0, nullptr},
    {kTsgNeedStoreAuth, DefaultKind::kBool, true, 0, nullptr},
    {"rdp.consoleSession", DefaultKind::kBool, false, 0, nullptr},
    {"rdp.enableDesktopComposition", DefaultKind::kBool, false, 0, nullptr},
    {"rdp.enableNSCodec", DefaultKind::kBool, false, 0, nullptr},
    {"rdp.enableRemoteFX", DefaultKind::kBool, false, 0, nullptr},
    {"rdp.enableEGFX", DefaultKind::kBool, false, 0, nullptr},
    {"rdp.enableUSBDR", DefaultKind::kBool, false, 0, nullptr},
    {"rdp.redirectSoundRecording", DefaultKind::kBool, false, 0, nullptr},
    {"rdp.redirectPrinters", DefaultKind::kBool, false, 0, nullptr},
    {"rdp.compression", DefaultKind::kBool, false, 0, nullptr},
    {kRemoteAppMode, DefaultKind::kBool, false, 0, nullptr},
    {"rdp.tsmfEnabled", DefaultKind::kBool, false, 0, nullptr},
    {kDesktopWidth, DefaultKind::kInt, false, 1024, nullptr},
    {kDesktopHeight, DefaultKind::kInt, false, 768, nullptr},
    {"rdp.colorDepth", DefaultKind::kInt, false, 32, nullptr},
    {kDesktopSizeProfile, DefaultKind::kString, false, 0, "rdp.desktopSizeProfileAutofit"},
    {"rdp.desktopScaleProfile", DefaultKind::kString, false, 0, "rdp.desktopScaleProfileAuto"},
    {"rdp.keyboardMode", DefaultKind::kString, false, 0, "vnc.keyboardModeUnicode"},
    {"rdp.performanceProfile", DefaultKind::kString, false, 0, "rdp.performanceProfileAuto"},
    {"rdp.RemoteFXMode", DefaultKind::kString, false, 0, "rdp.RemoteFXMode.video"},
    {"rdp.redirectSound", DefaultKind::kString, false, 0, "rdp.redirectSoundQualityDynamic"},
    {"rdp.redirectFilesMode", DefaultKind::kString, false, 0, "rdp.redirectDisksMode.allDisks"},
};

// The desktop sizes a profile names outright.
struct FixedDesktopSize {
  const char* profile;
  int32_t width;
  int32_t height;
};
constexpr FixedDesktopSize kFixedDesktopSizes[] = {
    {"rdp.desktopSizeProfile2732x2048", 2732, 2048}, {"rdp.desktopSizeProfile2208x1242", 2208, 1242},
    {"rdp.desktopSizeProfile2048x1536", 2048, 1536}, {"rdp.desktopSizeProfile1920x1080", 1920, 1080},
    {"rdp.desktopSizeProfile1440x900", 1440, 900},   {"rdp.desktopSizeProfile1334x750", 1334, 750},
    {"rdp.desktopSizeProfile1280x1024", 1280, 1024}, {"rdp.desktopSizeProfile1280x800", 1280, 800},
    {"rdp.desktopSizeProfile1136x640", 1136, 640},   {"rdp.desktopSizeProfile1024x768", 1024, 768},
    {"rdp.desktopSizeProfile1024x640", 1024, 640},   {"rdp.desktopSizeProfile960x640", 960, 640},
    {"rdp.desktopSizeProfile800x600", 800, 600},
};

// The synced keys before the inline gateway's, and those before the remote
// application's.
constexpr const char* kLeadingSyncedKeys[] = {kPort, kTsgEnabled};
constexpr const char* kGatewayLinkKeys[] = {"rdpTsg.UID", kRemoteAppMode};

// Stores each source key's value as the source's key lookup answers it, so
// an absent value removes the key from the target.
template <size_t N>
void copyValues(CYSettingsModel* source, CYSettingsModel* target, const char* const (&keys)[N]) {
  for (const char* name : keys) {
    ZSmartPtr<ZString> key = zString(name);
    target->setObjectForKey(source->objectForKey(key.get()).get(), key.get());
  }
}

}  // namespace

bool RDPSettings::canHandle(const ZString* connectionType) const { return zIsText(connectionType, kConnectionTypeRDP); }

void RDPSettings::addSyncedKeys(ZMutableArray* keys) {
  cyAppendSharedKeys<kLeadingSyncedKeys>(keys);
  if (boolForKey(cySharedKey<kTsgEnabled>())) cyAppendSharedKeys<kInlineGatewayKeys>(keys);
  cyAppendSharedKeys<kGatewayLinkKeys>(keys);
  if (boolForKey(cySharedKey<kRemoteAppMode>())) cyAppendSharedKeys<kRemoteAppKeys>(keys);
  cyAppendSharedKeys<kTrailingSyncedKeys>(keys);
}

void RDPSettings::addLocalKeys(ZMutableArray* keys) { cyAppendSharedKeys<kLocalKeys>(keys); }

ZSmartPtr<ZObject> RDPSettings::defaultValueForKey(const ZString* key) const {
  for (const ProtocolDefault& entry : kDefaults) {
    if (!zIsText(key, entry.key)) continue;
    switch (entry.kind) {
      case DefaultKind::kBool: return ZNumber::numberWithBool(entry.flag);
      case DefaultKind::kInt: return ZNumber::numberWithInt(entry.number);
      case DefaultKind::kString: return zString(entry.text);
    }
  }
  return RFBServerSettings::defaultValueForKey(key);
}

void RDPSettings::loadSecrets(const ZDictionary* secrets) {
  if (!secrets) return;
  auto load = [&](const KeychainEntry& entry) {
    if (ZSmartPtr<ZString> value = secrets->stringForKey(zString(entry.entry).get())) {
      setObjectForKey(value.get(), zString(entry.key).get());
    }
  };
  for (const KeychainEntry& entry : kLoginEntries) load(entry);
  // The gateway's login belongs to the inline gateway; while it is off the
  // record has no use for it.
  if (!boolForKey(zString(kTsgEnabled).get())) return;
  for (const KeychainEntry& entry : kGatewayLoginEntries) load(entry);
}

void RDPSettings::storeSecrets(ZMutableDictionary* secrets) {
  auto store = [&](const KeychainEntry& entry) {
    if (ZSmartPtr<ZString> value = stringForKey(zString(entry.key).get())) {
      secrets->setObjectForKey(value.get(), zString(entry.entry));
    }
  };
  if (needStoreAuth()) {
    for (const KeychainEntry& entry : kLoginEntries) store(entry);
  }
  if (boolForKey(zString(kTsgEnabled).get()) && boolForKey(zString(kTsgNeedStoreAuth).get())) {
    for (const KeychainEntry& entry : kGatewayLoginEntries) store(entry);
  }
}

bool RDPSettings::needStoreAuth() {
  ZSmartPtr<ZNumber> flag = numberForKey(zString(kNeedStoreAuth).get());
  return !flag || flag->boolValue();
}

void RDPSettings::setNeedStoreAuth(bool needStoreAuth) {
  markSecretsChanged();
  setBoolForKey(needStoreAuth, zString(kNeedStoreAuth).get());
}

ZSmartPtr<ZMutableArray> RDPSettings::secretKeys() const {
  ZSmartPtr<ZMutableArray> keys = RFBServerSettings::secretKeys();
  cyAppendSharedKeys<kSecretKeys>(keys.get());
  return keys;
}

void RDPSettings::clearCredentials() {
  markSecretsChanged();
  for (const char* key : {kPassword, kTsgPassword, kCertStore}) setObjectForKey(nullptr, zString(key).get());
}

void RDPSettings::dropUnsavedCredentials() {
  RFBServerSettings::dropUnsavedCredentials();
  if (!needStoreAuth()) setObjectForKey(nullptr, zString(kPassword).get());
  if (!boolForKey(zString(kTsgNeedStoreAuth).get())) setObjectForKey(nullptr, zString(kTsgPassword).get());
}

int32_t RDPSettings::port() {
  ZSmartPtr<ZNumber> port = numberForKey(zString(kPort).get());
  return port ? port->intValue() : kDefaultPort;
}

void RDPSettings::setPort(int32_t port) {
  setDictionaryObject(ZNumber::numberWithInt(port).get(), zString(kPort).get());
}

ZSmartPtr<ZString> RDPSettings::loginUser() {
  ensureSecretsLoaded();
  ZSmartPtr<ZString> domainKey = zString(kDomain);
  ZSmartPtr<ZString> usernameKey = zString(kUsername);
  // Both read at once, so a concurrent change never pairs one login's
  // domain with another's user name.
  ZSmartPtr<ZString> domain;
  ZSmartPtr<ZString> username;
  withDictionary([&](const ZDictionary* dictionary) {
    domain = dictionary->stringForKey(domainKey.get());
    username = dictionary->stringForKey(usernameKey.get());
  });
  if (!domain || domain->length() == 0 || !username) return username;
  return domain->stringByAppendingString(zString("\\").get())->stringByAppendingString(username.get());
}

ZSmartPtr<ZString> RDPSettings::displayName() { return zString("RDP"); }

int32_t RDPSettings::desktopSizeForProfile(int32_t* width, int32_t* height) {
  ZSmartPtr<ZString> profile = stringForKey(zString(kDesktopSizeProfile).get());
  if (zIsText(profile.get(), kDesktopSizeProfileCustom)) {
    *width = intForKey(zString(kDesktopWidth).get());
    *height = intForKey(zString(kDesktopHeight).get());
    return kDesktopSizeWritten;
  }
  for (const FixedDesktopSize& size : kFixedDesktopSizes) {
    if (!zIsText(profile.get(), size.profile)) continue;
    *width = size.width;
    *height = size.height;
    return kDesktopSizeWritten;
  }
  return kDesktopSizeNotFixed;
}

ZSmartPtr<RDGServerSettings> RDPSettings::createRDGServerSettings() {
  if (!boolForKey(zString(kTsgEnabled).get())) return nullptr;
  ZSmartPtr<RDGServerSettings> gateway = RDGServerSettings::create(ZKeychain::shared().get());
  copyValues(this, gateway.get(), kInlineGatewayKeys);
  // Only a same-credentials flag stored as YES hands the gateway the RDP
  // login; an absent one means the gateway has a login of its own.
  const bool sameCredentials = withDictionary(
      [](const ZDictionary* dictionary) { return dictionary->boolForKey(zString(kTsgUseSameCredentials).get()); });
  if (!sameCredentials) copyValues(this, gateway.get(), kInlineGatewayLoginKeys);
  return gateway;
}
