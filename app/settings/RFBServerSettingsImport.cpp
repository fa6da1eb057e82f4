// Turning a link, or the flat dictionary of an older format, into a record:
// the common part of every protocol's import.

#include <utility>

#include "app/settings/CYKeyStrings.h"
#include "app/settings/CYRecordDomains.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZError.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZURL.h"

ZSmartPtr<ZString> RFBServerSettings::importedString(const ZDictionary* values, const char* key) {
  return values ? values->objectForKeyAs<ZString>(zString(key).get()) : nullptr;
}

ZSmartPtr<ZNumber> RFBServerSettings::importedNumber(const ZDictionary* values, const char* key) {
  return values ? values->objectForKeyAs<ZNumber>(zString(key).get()) : nullptr;
}

ZSmartPtr<ZNumber> RFBServerSettings::importedPort(const ZDictionary* values) {
  ZSmartPtr<ZNumber> port = importedNumber(values, "urlPort");
  if (!port) port = importedNumber(values, "port");
  return isPortNumber(port.get()) ? port : nullptr;
}

bool RFBServerSettings::importFlag(const ZDictionary* values, const char* entry, const char* recordKey) {
  ZSmartPtr<ZString> text = importedString(values, entry);
  if (!text) return false;
  setBoolForKey(text->intValue() != 0, zString(recordKey).get());
  return true;
}

namespace {

// Kiosk switches of a flat dictionary and the record keys they land in, in
// the order they are applied. "showToolbar" keeps its older name.
constexpr std::pair<const char*, const char*> kLegacyKioskSwitches[] = {
    {"fitAndLockScreen", "kiosk.fitAndLockScreen"},
    {"longTapForDrag", "kiosk.longTapForDrag"},
    {"threeFingerTapExit", "kiosk.threeFingerTapExit"},
    {"dontDimScreen", "kiosk.dontDimScreen"},
    {"keepWIFI", "kiosk.keepWIFI"},
    {"visualizeClicks", "kiosk.visualizeClicks"},
    {"clickSounds", "kiosk.clickSounds"},
    {"hideMouseCursor", "kiosk.hideMouseCursor"},
    {"lowBatteryNotifier", "kiosk.lowBatteryNotifier"},
    {"showToolbar", "kiosk.iOSShowToolbar"},
    {"askMasterPasswordForToolbar", "kiosk.askMasterPasswordForToolbar"},
    {"autoReconnect", "kiosk.autoReconnect"},
};

}  // namespace

void RFBServerSettings::importLegacyKeys(const ZDictionary* values) {
  if (ZSmartPtr<ZString> password = importedString(values, "sshTunnelPassword")) {
    // Loaded first, so a later lazy load cannot put the stored password
    // back over the imported one.
    ensureSecretsLoaded();
    setTunnelPassword(password.get());
  }
  // The tunnel is all or nothing on its user name.
  if (ZSmartPtr<ZString> user = importedString(values, "sshTunnelUsername")) {
    setUseTunnel(true);
    ZSmartPtr<ZString> port = importedString(values, "sshTunnelPort");
    setTunnelPort(ZNumber::numberWithInt(port ? port->intValue() : 22).get());
    setTunnelUsername(user.get());
    setTunnelAuthType(zString("ssh.tunnelAuthType.passwordOrInteractive").get());
    if (ZSmartPtr<ZString> host = importedString(values, "sshTunnelHost")) setTunnelHost(host.get());
  }
  if (ZSmartPtr<ZString> masterPassword = importedString(values, "masterPassword")) {
    setObjectForKey(masterPassword.get(), zString("kiosk.masterPassword").get());
  }
  for (const auto& [source, key] : kLegacyKioskSwitches) {
    ZSmartPtr<ZObject> value = values ? values->objectForKey(zString(source).get()) : nullptr;
    // Only numbers and texts say anything about a switch; data, lists or
    // nulls leave it as it was.
    if (!zCast<ZNumber>(value) && !zCast<ZString>(value)) continue;
    setObjectForKey(boolFromLegacyValue(value.get()).get(), zString(key).get());
  }
}

// --- Links

namespace {

// What a link's type word asks for.
struct LinkType {
  const char* word;
  const char* connectionType;
  uint32_t options;
};

constexpr LinkType kLinkTypes[] = {
    {"vnc", RFBServerSettings::kConnectionTypeVNC, 0},
    {"rdp", RFBServerSettings::kConnectionTypeRDP, 0},
    {"cyp", RFBServerSettings::kConnectionTypeCYP, 0},
    {"vela", RFBServerSettings::kConnectionTypeCYP, 0},
    {"cyp_ft", RFBServerSettings::kConnectionTypeCYP, RFBServerSettings::kConnectOptionFileTransfer},
    {"ft", RFBServerSettings::kConnectionTypeCYP, RFBServerSettings::kConnectOptionFileTransfer},
};

// The parameters a link may change on a stored computer: how the picture
// looks and how fast it comes, nothing that decides where the connection
// goes, who logs in, what is checked or what leaves the device.
constexpr const char* kStoredLinkParameters[] = {
    "rdpDesktopWidth",
    "rdpDesktopHeight",
    "bpp",
    "fontSmoothing",
    "desktopComposition",
    "wallpaper",
    "fullWindowDrag",
    "menuAnimations",
    "theming",
    "cursorShadow",
    "cursorBlinking",
    "scale",
    "nscodec",
    "remotefx",
    "rfxmode",
    "egfx",
    "h264",
    "scaling",
    "quality",
};

ZSmartPtr<RFBServerSettings> fail(ZSmartPtr<ZError>* error, ZSmartPtr<ZString> message) {
  if (error) *error = ZError::createWithText(message.get());
  return nullptr;
}

// The host with every occurrence of the suffix removed, when it ends with
// the suffix; else null.
ZSmartPtr<ZString> computerIDUnder(const ZString* host, const ZString* suffix) {
  if (!suffix || suffix->length() == 0 || !host->hasSuffix(suffix)) return nullptr;
  return host->stringByReplacingOccurrencesOfString(suffix, zString("").get());
}

}  // namespace

ZSmartPtr<ZMutableDictionary> RFBServerSettings::dictionaryFromURL(const ZURL* url) {
  ZSmartPtr<ZMutableDictionary> values = url ? url->queryParameters() : nullptr;
  if (!values) values = ZMutableDictionary::create();
  if (!url) return values;
  const auto put = [&](const char* key, ZSmartPtr<ZString> part) {
    if (part && part->length() > 0) values->setObjectForKey(part.get(), zString(key).get());
  };
  put("urlScheme", url->scheme());
  put("urlHost", url->host());
  put("urlUser", url->user());
  put("urlPassword", url->password());
  if (ZSmartPtr<ZNumber> port = url->port()) values->setObjectForKey(port.get(), zString("urlPort").get());
  put("urlPath", url->path());
  return values;
}

ZSmartPtr<RFBServerSettings> RFBServerSettings::createWithURLDictionary(const ZDictionary* values,
                                                                        ZSmartPtr<ZError>* error, uint32_t* options,
                                                                        ZKeychain* owner) {
  if (options) *options = 0;
  ZSmartPtr<ZString> host = importedString(values, "urlHost");
  if (!host) host = importedString(values, "host");
  if (!host) return fail(error, zString("Host is not set"));

  ZSmartPtr<ZString> computerID = computerIDUnder(host.get(), CYRecordDomains::cloudDomainSuffix().get());
  if (!computerID) computerID = computerIDUnder(host.get(), CYRecordDomains::productDomainSuffix().get());
  if (computerID && computerID->length() == 0) return fail(error, zString("Invalid Computer ID"));

  ZSmartPtr<ZString> scheme = importedString(values, "urlScheme");
  ZSmartPtr<ZString> word;
  if (!scheme || zIsText(scheme.get(), "calyra")) {
    word = importedString(values, "type");
  } else if (zIsText(scheme.get(), "rapid")) {
    word = zString("rdp");
  } else {
    word = scheme;
  }
  if (!word) return fail(error, zString("URL must contain 'type' parameter"));

  const LinkType* type = nullptr;
  for (const LinkType& candidate : kLinkTypes) {
    if (zIsText(word.get(), candidate.word)) type = &candidate;
  }
  if (!type) {
    ZSmartPtr<ZString> format = ZString::localized("Unknown connection type '%s'", "URL error");
    return fail(error, ZString::createWithFormat(format.get(), zUTF8(word.get()).c_str()));
  }

  ZSmartPtr<ZString> connectionType = zString(type->connectionType);
  ZSmartPtr<RFBServerSettings> record =
      computerID ? createForCloudComputer(connectionType.get(), computerID.get(), computerID.get(), owner)
                 : createWithType(connectionType.get(), host.get(), host.get(), owner);
  if (ZSmartPtr<ZString> token = importedString(values, "token")) record->setCloudConnectToken(token.get());
  if (options) *options = type->options;
  return record;
}

ZSmartPtr<RFBServerSettings> RFBServerSettings::createWithURL(const ZURL* url, ZSmartPtr<ZError>* error,
                                                              uint32_t* options, ZKeychain* owner) {
  ZSmartPtr<ZMutableDictionary> values = dictionaryFromURL(url);
  uint32_t linkOptions = 0;
  ZSmartPtr<RFBServerSettings> record = createWithURLDictionary(values.get(), error, &linkOptions, owner);
  if (options) *options = 0;
  if (!record) return nullptr;
  record->importLegacyKeys(values.get());
  // Nobody checks a link's values before it connects, unlike an edited
  // record, whose editor validates on Done.
  ZSmartPtr<ZMutableArray> problems = record->validate();
  if (problems && problems->count() > 0) {
    ZSmartPtr<CYSettingsModelValidateError> first = problems->objectAtIndexAs<CYSettingsModelValidateError>(0);
    ZSmartPtr<ZString> message = first ? CYKeyStrings::localizedNameForKey(first->message()) : nullptr;
    return fail(error, message ? message : zString("Invalid settings"));
  }
  if (options) *options = linkOptions;
  return record;
}

ZSmartPtr<RFBServerSettings> RFBServerSettings::copyForStoredLink(const ZDictionary* parameters) const {
  ZSmartPtr<RFBServerSettings> record = zCast<RFBServerSettings>(copy());
  if (!record) return nullptr;
  record->setBoolForKey(true, zString("settings.doNotSaveSettings").get());
  ZSmartPtr<ZMutableDictionary> allowed = ZMutableDictionary::create();
  for (const char* name : kStoredLinkParameters) {
    ZSmartPtr<ZString> key = zString(name);
    if (ZSmartPtr<ZObject> value = parameters ? parameters->objectForKey(key.get()) : nullptr) {
      allowed->setObjectForKey(value.get(), key.get());
    }
  }
  record->importLegacyKeys(allowed.get());
  return record;
}
