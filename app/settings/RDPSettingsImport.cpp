// Turning a link's parameters into the RDP keys of a record. Every value is
// written through the record's own setters, so defaults, change notification
// and the secrets-changed mark all follow as for an edit.
//
// Two things a link may not do here: turn certificate checking off (the
// record's "rdp.ignoreCert" is never written from a link), and hand the RDP
// login to a gateway it did not name (the same-credentials switch changes
// only when the link brings gateway entries).

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/settings/RDPSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

// A word a link may give for a key and the record value it stands for.
template <class Value>
struct Choice {
  const char* word;
  Value value;
};

constexpr Choice<int64_t> kColorDepths[] = {{"16", 16}, {"32", 32}};

constexpr Choice<const char*> kScaleProfiles[] = {
    {"auto", "rdp.desktopScaleProfileAuto"}, {"100", "rdp.desktopScaleProfile100"},
    {"125", "rdp.desktopScaleProfile125"},   {"150", "rdp.desktopScaleProfile150"},
    {"175", "rdp.desktopScaleProfile175"},   {"200", "rdp.desktopScaleProfile200"},
};

constexpr Choice<const char*> kSoundModes[] = {
    {"none", "rdp.redirectSoundNone"},
    {"remote", "rdp.redirectSoundPlayOnComputer"},
    {"dynamic", "rdp.redirectSoundQualityDynamic"},
    {"high", "rdp.redirectSoundQualityHigh"},
    {"medium", "rdp.redirectSoundQualityMedium"},
};

constexpr Choice<const char*> kRemoteFXModes[] = {
    {"video", "rdp.RemoteFXMode.video"},
    {"image", "rdp.RemoteFXMode.image"},
};

constexpr Choice<const char*> kFileRedirectionModes[] = {
    {"all", "rdp.redirectDisksMode.allDisks"},
    {"home", "rdp.redirectDisksMode.home"},
    {"documents", "rdp.redirectDisksMode.documents"},
};

// A link entry and the record key it lands in.
struct Entry {
  const char* entry;
  const char* key;
};

// The performance switches; any of them present makes the profile custom.
constexpr Entry kPerformanceFlags[] = {
    {"fontSmoothing", "rdp.enableFontSmoothing"},   {"desktopComposition", "rdp.enableDesktopComposition"},
    {"wallpaper", "rdp.enableWallpaper"},           {"fullWindowDrag", "rdp.enableFullWindowDrag"},
    {"menuAnimations", "rdp.enableMenuAnimations"}, {"theming", "rdp.enableTheming"},
    {"cursorShadow", "rdp.enableCursorShadow"},     {"cursorBlinking", "rdp.enableCursorSettings"},
};

constexpr Entry kDeviceFlags[] = {
    {"printers", "rdp.redirectPrinters"},
    {"nscodec", "rdp.enableNSCodec"},
    {"remotefx", "rdp.enableRemoteFX"},
};

constexpr Entry kRemoteAppTexts[] = {
    {"remoteAppProgram", "rdp.remoteAppProgram"},
    {"remoteAppCmdLine", "rdp.remoteAppCmdLine"},
    {"remoteAppWorkDir", "rdp.remoteAppWorkDir"},
};

constexpr Entry kShellTexts[] = {
    {"altShell", "rdp.alternateShell"},
    {"shellWorkDir", "rdp.shellWorkingDirectory"},
};

// The desktop sizes the RDP session can set up; a link asking for more
// would make it allocate a frame buffer of that size.
constexpr int32_t kMinDesktopSide = 200;
constexpr int32_t kMaxDesktopSide = 8192;

constexpr int32_t kMinPort = 1;
constexpr int32_t kMaxPort = 65535;

// The choice whose word equals the text exactly (case matters), or null.
template <class Value, size_t N>
const Choice<Value>* chosen(const ZString* text, const Choice<Value> (&choices)[N]) {
  if (!text) return nullptr;
  for (const Choice<Value>& choice : choices) {
    if (text->compareWithCString(choice.word, kZStringEncodingUTF8) == 0) return &choice;
  }
  return nullptr;
}

// The decimal value of the text when it parses as a 32-bit integer within
// [min, max].
std::optional<int32_t> integerWithin(const ZString* text, int32_t min, int32_t max) {
  int32_t value = 0;
  if (!text || text->parseInt32(&value, 10) != 0 || value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace

void RDPSettings::importLegacyKeys(const ZDictionary* values) {
  auto text = [&](const char* entry) { return importedString(values, entry); };
  auto store = [&](ZObject* value, const char* key) { setObjectForKey(value, zString(key).get()); };
  auto storeText = [&](const char* value, const char* key) { store(zString(value).get(), key); };
  auto storeFlag = [&](bool value, const char* key) { setBoolForKey(value, zString(key).get()); };
  auto importText = [&](const Entry& entry) {
    if (ZSmartPtr<ZString> value = text(entry.entry)) store(value.get(), entry.key);
  };
  auto importChoice = [&](const char* entry, const char* key, const auto& choices) {
    if (const auto* choice = chosen(text(entry).get(), choices)) storeText(choice->value, key);
  };

  // The secrets are read from the keychain before anything is written, so
  // that a later lazy read cannot put the stored login back over the link's.
  if (ZSmartPtr<ZString> username = text("rdpUsername")) {
    ensureSecretsLoaded();
    store(username.get(), "rdp.username");
    importText({"rdpPassword", "rdp.password"});
    importText({"rdpDomain", "rdp.domain"});
  }
  ZSmartPtr<ZString> gatewayHost = text("rdgHost");
  if (ZSmartPtr<ZString> gatewayUsername = text("rdgUsername")) {
    ensureSecretsLoaded();
    storeFlag(false, "rdp.tsgUseSameCredentials");
    store(gatewayUsername.get(), "rdp.tsgUsername");
    importText({"rdgPassword", "rdp.tsgPassword"});
    importText({"rdgDomain", "rdp.tsgDomain"});
  } else if (gatewayHost) {
    // A gateway the link names without a login of its own gets the RDP
    // login. A link without gateway entries leaves the switch alone: it
    // decides which credentials a stored gateway is sent.
    storeFlag(true, "rdp.tsgUseSameCredentials");
  }

  if (ZSmartPtr<ZNumber> port = importedPort(values)) setIntForKey(port->intValue(), zString("rdp.port").get());

  const std::optional<int32_t> width = integerWithin(text("rdpDesktopWidth").get(), kMinDesktopSide, kMaxDesktopSide);
  const std::optional<int32_t> height = integerWithin(text("rdpDesktopHeight").get(), kMinDesktopSide, kMaxDesktopSide);
  if (width && height) {
    storeText("rdp.desktopSizeProfileCustom", "rdp.desktopSizeProfile");
    setLongLongForKey(*width, zString("rdp.desktopWidth").get());
    setLongLongForKey(*height, zString("rdp.desktopHeight").get());
  }

  if (const auto* depth = chosen(text("bpp").get(), kColorDepths)) {
    setLongLongForKey(depth->value, zString("rdp.colorDepth").get());
  }

  bool performanceFlagImported = false;
  for (const Entry& flag : kPerformanceFlags) {
    // Every flag is imported, whatever the ones before it did.
    performanceFlagImported = importFlag(values, flag.entry, flag.key) || performanceFlagImported;
  }
  if (performanceFlagImported) storeText("rdp.performanceProfileCustom", "rdp.performanceProfile");

  importChoice("scale", "rdp.desktopScaleProfile", kScaleProfiles);

  if (gatewayHost) {
    storeFlag(true, "rdp.tsgEnabled");
    store(gatewayHost.get(), "rdp.tsgHost");
    if (std::optional<int32_t> port = integerWithin(text("rdgPort").get(), kMinPort, kMaxPort)) {
      store(ZNumber::numberWithInt(*port).get(), "rdp.tsgPort");
    }
  }

  importChoice("sound", "rdp.redirectSound", kSoundModes);
  for (const Entry& flag : kDeviceFlags) importFlag(values, flag.entry, flag.key);
  importChoice("rfxmode", "rdp.RemoteFXMode", kRemoteFXModes);

  importFlag(values, "egfx", "rdp.enableEGFX");
  // Only a link that says no to H.264 changes anything; any other value
  // leaves the session's choice.
  if (ZSmartPtr<ZString> h264 = text("h264"); h264 && h264->intValue() == 0) storeFlag(true, "rdp.disableEGFXH264");

  importFlag(values, "remoteAppMode", "rdp.remoteAppMode");
  for (const Entry& entry : kRemoteAppTexts) importText(entry);
  for (const Entry& entry : kShellTexts) importText(entry);

  importChoice("redirectFiles", "rdp.redirectFilesMode", kFileRedirectionModes);

  RFBServerSettings::importLegacyKeys(values);
}
