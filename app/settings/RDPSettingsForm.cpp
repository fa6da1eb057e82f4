// How the settings editor edits an RDP computer and what it checks before
// the computer is saved.

#include <cstdint>
#include <span>

#include "app/settings/CYKeyDescriptionTable.h"
#include "app/settings/RDPSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kRedirectFilesMode[] = "rdp.redirectFilesMode";
constexpr char kRedirectCustomFolder[] = "rdp.redirectDisksMode.customFolder";
constexpr char kCustomFolder[] = "rdp.redirectDisksCustomFolder";
constexpr char kTsgEnabled[] = "rdp.tsgEnabled";
constexpr char kTsgHost[] = "rdp.tsgHost";
constexpr char kTsgPort[] = "rdp.tsgPort";
constexpr char kColorDepth[] = "rdp.colorDepth";

// A key edited in a field of its own. The placeholder is a label id that the
// editor translates, or, when localizedPrompt is set, a finished text.
struct FieldDescription {
  const char* key;
  const char* type;
  const char* prompt = nullptr;
  bool localizedPrompt = false;
  int32_t maxLength = 0;  // 0: no limit
};
constexpr FieldDescription kFields[] = {
    {"rdp.port", "int", "promptPortRDP"},
    {kTsgPort, "int", "promptTSGPort"},
    {kTsgHost, "string", "promptAddress"},
    {"rdp.domain", "string", "promptRDPDomain"},
    {"rdp.tsgDomain", "string", "promptRDPDomain"},
    {"rdp.username", "string", "promptRDPUsername"},
    {"rdp.tsgUsername", "string", "promptRDPUsername"},
    {"rdp.password", "password", "promptRDPPassword"},
    {"rdp.tsgPassword", "password", "promptRDPPassword"},
    {"rdp.alternateShell", "string", "For example c:\\windows\\notepad.exe", true},
    {"rdp.shellWorkingDirectory", "string", "For example c:\\windows", true},
    {"rdp.redirectDisksCustomFolderBookmark", "sandboxFolderBookmark"},
    {kCustomFolder, "folderpath"},
    {"rdp.desktopWidth", "int", "promptRDPDesktopWidth"},
    {"rdp.desktopHeight", "int", "promptRDPDesktopHeight"},
    {"rdp.remoteAppProgram", "string"},
    {"rdp.remoteAppWorkDir", "string"},
    {"rdp.remoteAppCmdLine", "string", nullptr, false, 16000},
};

constexpr const char* kSwitches[] = {
    "rdp.enableWallpaper",
    "rdp.enableFullWindowDrag",
    "rdp.enableMenuAnimations",
    "rdp.enableTheming",
    "rdp.enableCursorShadow",
    "rdp.enableCursorSettings",
    "rdp.enableFontSmoothing",
    "rdp.enableDesktopComposition",
    "rdp.enableNSCodec",
    "rdp.enableRemoteFX",
    "rdp.enableEGFX",
    "rdp.enableUSBDR",
    "rdp.consoleSession",
    "rdp.redirectSoundRecording",
    "rdp.redirectPrinters",
    "rdp.compression",
    kTsgEnabled,
    "rdp.tsgUseSameCredentials",
    "rdp.remoteAppMode",
    "rdp.tsmfEnabled",
    "rdp.tsgBypassLocal",
    "rdp.disableEGFXH264",
    "rdp.disableExtRAIL",
    "rdp.disableRAILMultiwindow",
};

// A value of a choice and the text shown for it: translated here when
// localized is set, else shown as it is. A choice whose values have no text
// leaves the texts to the editor's label table.
struct Choice {
  const char* value;
  const char* text = nullptr;
  bool localized = false;
};

constexpr Choice kKeyboardModes[] = {{"vnc.keyboardModeUnicode"}, {"vnc.keyboardModeKeysyms"}};

// The session also understands "rdp.desktopSizeProfileFullscreen", which
// the choice no longer offers.
constexpr Choice kDesktopSizes[] = {
    {"rdp.desktopSizeProfileAutofit", "Autofit", true},
    {"rdp.desktopSizeProfileAutofitRetina", "Autofit (Retina)", true},
    {"rdp.desktopSizeProfileFullscreenPortrait", "Fullscreen (Portrait)", true},
    {"rdp.desktopSizeProfileFullscreenLandscape", "Fullscreen (Landscape)", true},
    {"rdp.desktopSizeProfile2732x2048", "2732 x 2048 (iPad Pro Retina)"},
    {"rdp.desktopSizeProfile2208x1242", "2208 x 1242 (iPhone 6+ Retina)"},
    {"rdp.desktopSizeProfile2048x1536", "2048 x 1536 (iPad Retina)"},
    {"rdp.desktopSizeProfile1920x1080", "1920 x 1080"},
    {"rdp.desktopSizeProfile1440x900", "1440 x 900"},
    {"rdp.desktopSizeProfile1334x750", "1334 x 750 (iPhone 6 Retina)"},
    {"rdp.desktopSizeProfile1280x1024", "1280 x 1024"},
    {"rdp.desktopSizeProfile1280x800", "1280 x 800"},
    {"rdp.desktopSizeProfile1136x640", "1136 x 640 (iPhone 5 Retina)"},
    {"rdp.desktopSizeProfile1024x768", "1024 x 768"},
    {"rdp.desktopSizeProfile1024x640", "1024 x 640"},
    {"rdp.desktopSizeProfile960x640", "960 x 640 (iPhone 4/4S Retina)"},
    {"rdp.desktopSizeProfile800x600", "800 x 600"},
    {"rdp.desktopSizeProfileCustom", "Custom", true},
};

constexpr Choice kDesktopScales[] = {
    {"rdp.desktopScaleProfileAuto", "Auto", true}, {"rdp.desktopScaleProfile100", "100%"},
    {"rdp.desktopScaleProfile125", "125%"},        {"rdp.desktopScaleProfile150", "150%"},
    {"rdp.desktopScaleProfile175", "175%"},        {"rdp.desktopScaleProfile200", "200%"},
};

constexpr Choice kPerformanceProfiles[] = {
    {"rdp.performanceProfileAuto", "Auto", true},           {"rdp.performanceProfile3G", "3G", true},
    {"rdp.performanceProfileBroadband", "Broadband", true}, {"rdp.performanceProfileLAN", "LAN", true},
    {"rdp.performanceProfileCustom", "Custom", true},
};

constexpr Choice kSoundRedirections[] = {
    {"rdp.redirectSoundNone", "None", true},
    {"rdp.redirectSoundPlayOnComputer", "Play on Computer", true},
    {"rdp.redirectSoundQualityDynamic", "Dynamic Quality", true},
    {"rdp.redirectSoundQualityMedium", "Medium Quality", true},
    {"rdp.redirectSoundQualityHigh", "High Quality", true},
};

// The home, documents and custom folder modes are stored by links and other
// screens only.
constexpr Choice kFileRedirections[] = {
    {"rdp.redirectDisksMode.none", "None", true},
    {"rdp.redirectDisksMode.allDisks", "All Files", true},
};

constexpr Choice kRemoteFXModes[] = {
    {"rdp.RemoteFXMode.video", "Video", true},
    {"rdp.RemoteFXMode.image", "Image", true},
};

struct SelectDescription {
  const char* key;
  std::span<const Choice> choices;
};
constexpr SelectDescription kSelects[] = {
    {"rdp.keyboardMode", kKeyboardModes},        {"rdp.desktopSizeProfile", kDesktopSizes},
    {"rdp.desktopScaleProfile", kDesktopScales}, {"rdp.performanceProfile", kPerformanceProfiles},
    {"rdp.redirectSound", kSoundRedirections},   {kRedirectFilesMode, kFileRedirections},
    {"rdp.RemoteFXMode", kRemoteFXModes},
};

// The colour depth stores the number of bits, not a text.
constexpr int32_t kColorDepths[] = {16, 32};
constexpr const char* kColorDepthTexts[] = {"16 bits", "32 bits"};

bool isEmpty(const ZString* string) { return !string || string->length() == 0; }

ZSmartPtr<ZMutableDictionary> fieldItem(const FieldDescription& field) {
  ZSmartPtr<ZMutableDictionary> item = cyItemOfType(field.type);
  if (field.prompt) {
    item->setObjectForKey(field.localizedPrompt ? ZString::localized(field.prompt) : zString(field.prompt),
                          zString("promptValue"));
  }
  if (field.maxLength > 0) item->setObjectForKey(ZNumber::numberWithInt(field.maxLength), zString("maxLength"));
  return item;
}

ZSmartPtr<ZMutableDictionary> selectItem(std::span<const Choice> choices) {
  ZSmartPtr<ZMutableDictionary> item = cyItemOfType("select");
  ZSmartPtr<ZMutableArray> values = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> texts = ZMutableArray::create();
  for (const Choice& choice : choices) {
    values->addObject(zString(choice.value));
    if (choice.text) texts->addObject(choice.localized ? ZString::localized(choice.text) : zString(choice.text));
  }
  item->setObjectForKey(values.get(), zString("values").get());
  if (texts->count() > 0) item->setObjectForKey(texts.get(), zString("friendlyValues").get());
  return item;
}

ZSmartPtr<ZMutableDictionary> colorDepthItem() {
  ZSmartPtr<ZMutableDictionary> item = cyItemOfType("select");
  ZSmartPtr<ZMutableArray> values = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> texts = ZMutableArray::create();
  for (int32_t depth : kColorDepths) values->addObject(ZNumber::numberWithInt(depth));
  for (const char* text : kColorDepthTexts) texts->addObject(ZString::localized(text));
  item->setObjectForKey(values.get(), zString("values").get());
  item->setObjectForKey(texts.get(), zString("friendlyValues").get());
  return item;
}

}  // namespace

ZSmartPtr<ZMutableDictionary> RDPSettings::descriptionForKey(const ZString* key) {
  for (const FieldDescription& field : kFields) {
    if (zIsText(key, field.key)) return fieldItem(field);
  }
  for (const char* name : kSwitches) {
    if (zIsText(key, name)) return cyItemOfType("bool");
  }
  for (const SelectDescription& select : kSelects) {
    if (zIsText(key, select.key)) return selectItem(select.choices);
  }
  if (zIsText(key, kColorDepth)) return colorDepthItem();
  return RFBServerSettings::descriptionForKey(key);
}

ZSmartPtr<ZMutableArray> RDPSettings::validate() {
  ZSmartPtr<ZMutableArray> errors = RFBServerSettings::validate();
  // Absent is the default port.
  ZSmartPtr<ZNumber> rdpPort = numberForKey(zString("rdp.port").get());
  if (rdpPort && !isPortNumber(rdpPort.get())) {
    addValidationError(errors.get(), this, zString("rdp.port").get(), zString("errorServerPort").get());
  }
  if (zIsText(stringForKey(zString(kRedirectFilesMode).get()).get(), kRedirectCustomFolder) &&
      isEmpty(stringForKey(zString(kCustomFolder).get()).get())) {
    addValidationError(errors.get(), this, zString(kCustomFolder).get(), zString("errorRedirectFolder").get());
  }
  if (boolForKey(zString(kTsgEnabled).get())) {
    if (isEmpty(stringForKey(zString(kTsgHost).get()).get())) {
      addValidationError(errors.get(), this, zString(kTsgHost).get(),
                         ZString::localized("Please enter RD gateway host").get());
    }
    // An absent gateway port means the gateway's default.
    ZSmartPtr<ZNumber> gatewayPort = numberForKey(zString(kTsgPort).get());
    if (gatewayPort && !isPortNumber(gatewayPort.get())) {
      addValidationError(errors.get(), this, zString(kTsgPort).get(),
                         ZString::localized("Invalid port specified").get());
    }
  }
  return errors;
}
