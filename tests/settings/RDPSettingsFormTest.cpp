#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/settings/CYKeyStrings.h"
#include "app/settings/RDPSettings.h"
#include "tests/settings/RecordFormTestSupport.h"

namespace {

using settings_test::descriptionOf;
using settings_test::Entries;
using settings_test::Errors;
using settings_test::errorsOf;
using settings_test::str;
using settings_test::textOf;

// A named, addressed RDP computer, so the common checks find nothing.
ZSmartPtr<RDPSettings> newRecord() {
  return zCast<RDPSettings>(RFBServerSettings::createWithType(str("connectionTypeRDP").get(), str("Office").get(),
                                                              str("pc.example.test").get(), nullptr));
}

std::string labelOf(const char* key) { return textOf(CYKeyStrings::localizedNameForKey(str(key).get())); }

// --- Descriptions

TEST(RDPSettingsFormTest, EachFieldIsDescribedAsTheEditorShowsIt) {
  const struct {
    const char* key;
    Entries description;
  } cases[] = {
      {"rdp.port", {{"type", "int"}, {"promptValue", "promptPortRDP"}}},
      {"rdp.tsgPort", {{"type", "int"}, {"promptValue", "promptTSGPort"}}},
      {"rdp.keyboardMode", {{"type", "select"}, {"values", "[vnc.keyboardModeUnicode, vnc.keyboardModeKeysyms]"}}},
      {"rdp.tsgHost", {{"type", "string"}, {"promptValue", "promptAddress"}}},
      {"rdp.domain", {{"type", "string"}, {"promptValue", "promptRDPDomain"}}},
      {"rdp.tsgDomain", {{"type", "string"}, {"promptValue", "promptRDPDomain"}}},
      {"rdp.username", {{"type", "string"}, {"promptValue", "promptRDPUsername"}}},
      {"rdp.tsgUsername", {{"type", "string"}, {"promptValue", "promptRDPUsername"}}},
      {"rdp.password", {{"type", "password"}, {"promptValue", "promptRDPPassword"}}},
      {"rdp.tsgPassword", {{"type", "password"}, {"promptValue", "promptRDPPassword"}}},
      {"rdp.alternateShell", {{"type", "string"}, {"promptValue", "For example c:\\windows\\notepad.exe"}}},
      {"rdp.shellWorkingDirectory", {{"type", "string"}, {"promptValue", "For example c:\\windows"}}},
      {"rdp.desktopScaleProfile",
       {{"type", "select"},
        {"values",
         "[rdp.desktopScaleProfileAuto, rdp.desktopScaleProfile100, rdp.desktopScaleProfile125, "
         "rdp.desktopScaleProfile150, rdp.desktopScaleProfile175, rdp.desktopScaleProfile200]"},
        {"friendlyValues", "[Auto, 100%, 125%, 150%, 175%, 200%]"}}},
      {"rdp.performanceProfile",
       {{"type", "select"},
        {"values",
         "[rdp.performanceProfileAuto, rdp.performanceProfile3G, rdp.performanceProfileBroadband, "
         "rdp.performanceProfileLAN, rdp.performanceProfileCustom]"},
        {"friendlyValues", "[Auto, 3G, Broadband, LAN, Custom]"}}},
      {"rdp.redirectSound",
       {{"type", "select"},
        {"values",
         "[rdp.redirectSoundNone, rdp.redirectSoundPlayOnComputer, rdp.redirectSoundQualityDynamic, "
         "rdp.redirectSoundQualityMedium, rdp.redirectSoundQualityHigh]"},
        {"friendlyValues", "[None, Play on Computer, Dynamic Quality, Medium Quality, High Quality]"}}},
      {"rdp.redirectFilesMode",
       {{"type", "select"},
        {"values", "[rdp.redirectDisksMode.none, rdp.redirectDisksMode.allDisks]"},
        {"friendlyValues", "[None, All Files]"}}},
      {"rdp.redirectDisksCustomFolderBookmark", {{"type", "sandboxFolderBookmark"}}},
      {"rdp.redirectDisksCustomFolder", {{"type", "folderpath"}}},
      {"rdp.RemoteFXMode",
       {{"type", "select"},
        {"values", "[rdp.RemoteFXMode.video, rdp.RemoteFXMode.image]"},
        {"friendlyValues", "[Video, Image]"}}},
      // The depth is stored as a number of bits, never as a text.
      {"rdp.colorDepth",
       {{"type", "select"}, {"values", "[i32:16, i32:32]"}, {"friendlyValues", "[16 bits, 32 bits]"}}},
      {"rdp.desktopWidth", {{"type", "int"}, {"promptValue", "promptRDPDesktopWidth"}}},
      {"rdp.desktopHeight", {{"type", "int"}, {"promptValue", "promptRDPDesktopHeight"}}},
      {"rdp.remoteAppProgram", {{"type", "string"}}},
      {"rdp.remoteAppWorkDir", {{"type", "string"}}},
      {"rdp.remoteAppCmdLine", {{"type", "string"}, {"maxLength", "i32:16000"}}},
  };
  ZSmartPtr<RDPSettings> record = newRecord();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(descriptionOf(record.get(), c.key), c.description);
  }
}

TEST(RDPSettingsFormTest, TheGatewaysLoginIsEditedLikeTheComputers) {
  ZSmartPtr<RDPSettings> record = newRecord();
  EXPECT_EQ(descriptionOf(record.get(), "rdp.tsgDomain"), descriptionOf(record.get(), "rdp.domain"));
  EXPECT_EQ(descriptionOf(record.get(), "rdp.tsgUsername"), descriptionOf(record.get(), "rdp.username"));
  EXPECT_EQ(descriptionOf(record.get(), "rdp.tsgPassword"), descriptionOf(record.get(), "rdp.password"));
}

TEST(RDPSettingsFormTest, TheDesktopSizeChoiceOffersItsEighteenSizesInOrder) {
  const struct {
    const char* value;
    const char* text;
  } sizes[] = {
      {"rdp.desktopSizeProfileAutofit", "Autofit"},
      {"rdp.desktopSizeProfileAutofitRetina", "Autofit (Retina)"},
      {"rdp.desktopSizeProfileFullscreenPortrait", "Fullscreen (Portrait)"},
      {"rdp.desktopSizeProfileFullscreenLandscape", "Fullscreen (Landscape)"},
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
      {"rdp.desktopSizeProfileCustom", "Custom"},
  };
  std::string values = "[";
  std::string texts = "[";
  for (const auto& size : sizes) {
    if (values.size() > 1) {
      values += ", ";
      texts += ", ";
    }
    values += size.value;
    texts += size.text;
  }
  EXPECT_EQ(descriptionOf(newRecord().get(), "rdp.desktopSizeProfile"),
            (Entries{{"type", "select"}, {"values", values + "]"}, {"friendlyValues", texts + "]"}}));
}

TEST(RDPSettingsFormTest, TheTwentyFourSwitchesAreBoolRowsAndFiveHaveNoLabel) {
  const struct {
    const char* key;
    const char* label;  // the key itself when the label table has none
  } switches[] = {
      {"rdp.enableWallpaper", "Wallpaper"},
      {"rdp.enableFullWindowDrag", "Full Window Drag"},
      {"rdp.enableMenuAnimations", "Menu Animations"},
      {"rdp.enableTheming", "Theming"},
      {"rdp.enableCursorShadow", "Cursor Shadow"},
      {"rdp.enableCursorSettings", "Cursor Blinking"},
      {"rdp.enableFontSmoothing", "Font Smoothing"},
      {"rdp.enableDesktopComposition", "Desktop Composition"},
      {"rdp.enableNSCodec", "NSCodec"},
      {"rdp.enableRemoteFX", "RemoteFX"},
      {"rdp.enableEGFX", "Enhanced Graphics (H.264)"},
      {"rdp.enableUSBDR", "rdp.enableUSBDR"},
      {"rdp.consoleSession", "Console Session"},
      {"rdp.redirectSoundRecording", "Audio Recording"},
      {"rdp.redirectPrinters", "Redirect Printers"},
      {"rdp.compression", "Compression"},
      {"rdp.tsgEnabled", "rdp.tsgEnabled"},
      {"rdp.tsgUseSameCredentials", "Use same credentials"},
      {"rdp.remoteAppMode", "Enable RemoteApp"},
      {"rdp.tsmfEnabled", "Multimedia Redirection"},
      {"rdp.tsgBypassLocal", "Bypass for local addresses"},
      {"rdp.disableEGFXH264", "rdp.disableEGFXH264"},
      {"rdp.disableExtRAIL", "rdp.disableExtRAIL"},
      {"rdp.disableRAILMultiwindow", "rdp.disableRAILMultiwindow"},
  };
  ZSmartPtr<RDPSettings> record = newRecord();
  for (const auto& s : switches) {
    SCOPED_TRACE(s.key);
    EXPECT_EQ(descriptionOf(record.get(), s.key), (Entries{{"type", "bool"}}));
    EXPECT_EQ(labelOf(s.key), s.label);
  }
}

TEST(RDPSettingsFormTest, TitlesPlaceholdersAndChoiceTextsComeFromTheLabelTable) {
  const struct {
    const char* id;
    const char* label;
  } cases[] = {
      {"rdp.port", "Port"},
      {"rdp.tsgPort", "Port"},
      {"rdp.keyboardMode", "Keyboard Mode"},
      {"rdp.tsgHost", "Host"},
      {"rdp.tsgDomain", "Domain"},
      {"rdp.tsgUsername", "Username"},
      {"rdp.tsgPassword", "Password"},
      {"rdp.alternateShell", "Startup Program"},
      {"rdp.shellWorkingDirectory", "Working Directory"},
      {"rdp.desktopSizeProfile", "Desktop Size"},
      {"rdp.desktopScaleProfile", "Desktop Scale"},
      {"rdp.redirectSound", "Audio Playback"},
      {"rdp.redirectFilesMode", "Redirect Files"},
      {"rdp.redirectDisksCustomFolder", "Redirected Folder"},
      {"rdp.RemoteFXMode", "RemoteFX Mode"},
      {"rdp.colorDepth", "Color Depth"},
      {"rdp.remoteAppCmdLine", "Command Line"},
      {"promptPortRDP", "3389"},
      {"promptTSGPort", "443"},
      {"promptAddress", "Computer Address"},
      {"promptRDPDomain", "domain (optional)"},
      {"promptRDPUsername", "username"},
      {"promptRDPPassword", "password"},
      {"promptRDPDesktopWidth", "width"},
      {"promptRDPDesktopHeight", "height"},
      {"vnc.keyboardModeUnicode", "Unicode"},
      {"vnc.keyboardModeKeysyms", "Keycodes"},
      {"rdp.desktopSizeProfileFullscreen", "Fullscreen"},
      {"errorServerPort", "Invalid port specified"},
      // The one message without a label of its own before.
      {"errorRedirectFolder", "Please choose a folder to redirect"},
  };
  for (const auto& c : cases) EXPECT_EQ(labelOf(c.id), c.label) << c.id;
}

TEST(RDPSettingsFormTest, OtherKeysAreAnsweredByTheComputersForm) {
  ZSmartPtr<RDPSettings> record = newRecord();
  EXPECT_EQ(descriptionOf(record.get(), "name"), (Entries{{"type", "string"}, {"promptValue", "promptName"}}));
  // Near misses, unedited keys and choice values are described by no one.
  for (const char* key : {"rdp.Port", "rdp.port ", "rdp.", "rdp.ignoreCert", "rdp.desktopSizeProfileCustom"}) {
    EXPECT_EQ(descriptionOf(record.get(), key), Entries{}) << key;
  }
}

TEST(RDPSettingsFormTest, EveryCallBuildsANewDescription) {
  ZSmartPtr<RDPSettings> record = newRecord();
  ZSmartPtr<ZMutableDictionary> first = record->descriptionForKey(str("rdp.colorDepth").get());
  first->removeAllObjects();
  EXPECT_EQ(descriptionOf(record.get(), "rdp.colorDepth").count("values"), 1u);
}

// --- Validation

ZSmartPtr<ZObject> number(int64_t value) { return ZNumber::numberWithLongLong(value); }

void set(RFBServerSettings* record, const char* key, const ZSmartPtr<ZObject>& value) {
  record->setObjectForKey(value.get(), str(key).get());
}
void set(RFBServerSettings* record, const char* key, const char* text) { set(record, key, str(text)); }
void gatewayOn(RFBServerSettings* record) { record->setBoolForKey(true, str("rdp.tsgEnabled").get()); }

const std::pair<std::string, std::string> kPortError{"rdp.port", "errorServerPort"};
const std::pair<std::string, std::string> kFolderError{"rdp.redirectDisksCustomFolder", "errorRedirectFolder"};
const std::pair<std::string, std::string> kGatewayHostError{"rdp.tsgHost", "Please enter RD gateway host"};
const std::pair<std::string, std::string> kGatewayPortError{"rdp.tsgPort", "Invalid port specified"};

TEST(RDPSettingsFormTest, ValidationFindsEachFaultInOrder) {
  const struct {
    const char* name;
    std::function<void(RDPSettings*)> setup;
    Errors errors;
  } cases[] = {
      {"no port: 3389", [](RDPSettings*) {}, {}},
      {"port 0", [](RDPSettings* r) { set(r, "rdp.port", number(0)); }, {kPortError}},
      {"port 1", [](RDPSettings* r) { set(r, "rdp.port", number(1)); }, {}},
      {"port 65535", [](RDPSettings* r) { set(r, "rdp.port", number(65535)); }, {}},
      {"port 65536", [](RDPSettings* r) { set(r, "rdp.port", number(65536)); }, {kPortError}},
      // Judged on the whole value: cut to 32 bits it would read as 3389.
      {"port 2^32 + 3389", [](RDPSettings* r) { set(r, "rdp.port", number((int64_t{1} << 32) + 3389)); }, {kPortError}},
      {"port -3389", [](RDPSettings* r) { set(r, "rdp.port", number(-3389)); }, {kPortError}},

      {"custom folder, empty",
       [](RDPSettings* r) {
         set(r, "rdp.redirectFilesMode", "rdp.redirectDisksMode.customFolder");
         set(r, "rdp.redirectDisksCustomFolder", "");
       },
       {kFolderError}},
      {"custom folder, none",
       [](RDPSettings* r) { set(r, "rdp.redirectFilesMode", "rdp.redirectDisksMode.customFolder"); },
       {kFolderError}},
      {"custom folder, chosen",
       [](RDPSettings* r) {
         set(r, "rdp.redirectFilesMode", "rdp.redirectDisksMode.customFolder");
         set(r, "rdp.redirectDisksCustomFolder", "/home/user/Shared");
       },
       {}},
      {"all files: the folder is not looked at",
       [](RDPSettings* r) {
         set(r, "rdp.redirectFilesMode", "rdp.redirectDisksMode.allDisks");
         set(r, "rdp.redirectDisksCustomFolder", "");
       },
       {}},
      {"a mode that is no text", [](RDPSettings* r) { set(r, "rdp.redirectFilesMode", number(3)); }, {}},

      {"gateway off: its host and port are not looked at",
       [](RDPSettings* r) {
         r->setBoolForKey(false, str("rdp.tsgEnabled").get());
         set(r, "rdp.tsgHost", "");
         set(r, "rdp.tsgPort", number(0));
       },
       {}},
      {"gateway on, empty host, port 70000",
       [](RDPSettings* r) {
         gatewayOn(r);
         set(r, "rdp.tsgHost", "");
         set(r, "rdp.tsgPort", number(70000));
       },
       {kGatewayHostError, kGatewayPortError}},
      {"gateway on, no host, no port: only the host", [](RDPSettings* r) { gatewayOn(r); }, {kGatewayHostError}},
      {"gateway on, host, no port",
       [](RDPSettings* r) {
         gatewayOn(r);
         set(r, "rdp.tsgHost", "gw.example.test");
       },
       {}},
      {"gateway on, port 0",
       [](RDPSettings* r) {
         gatewayOn(r);
         set(r, "rdp.tsgHost", "gw.example.test");
         set(r, "rdp.tsgPort", number(0));
       },
       {kGatewayPortError}},
      {"gateway on, port 1",
       [](RDPSettings* r) {
         gatewayOn(r);
         set(r, "rdp.tsgHost", "gw.example.test");
         set(r, "rdp.tsgPort", number(1));
       },
       {}},
      {"gateway on, port 65535",
       [](RDPSettings* r) {
         gatewayOn(r);
         set(r, "rdp.tsgHost", "gw.example.test");
         set(r, "rdp.tsgPort", number(65535));
       },
       {}},
      {"gateway on, port 65536",
       [](RDPSettings* r) {
         gatewayOn(r);
         set(r, "rdp.tsgHost", "gw.example.test");
         set(r, "rdp.tsgPort", number(65536));
       },
       {kGatewayPortError}},
      // Judged on the whole value: cut to 32 bits it would read as 443.
      {"gateway on, port 2^32 + 443",
       [](RDPSettings* r) {
         gatewayOn(r);
         set(r, "rdp.tsgHost", "gw.example.test");
         set(r, "rdp.tsgPort", number((int64_t{1} << 32) + 443));
       },
       {kGatewayPortError}},

      {"every check fails: port, folder, gateway host, gateway port",
       [](RDPSettings* r) {
         set(r, "rdp.port", number(0));
         set(r, "rdp.redirectFilesMode", "rdp.redirectDisksMode.customFolder");
         gatewayOn(r);
         set(r, "rdp.tsgPort", number(-1));
       },
       {kPortError, kFolderError, kGatewayHostError, kGatewayPortError}},
      {"every computer's checks come first",
       [](RDPSettings* r) {
         set(r, "name", "");
         set(r, "rdp.port", number(0));
       },
       {{"name", "errorServerName"}, kPortError}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<RDPSettings> record = newRecord();
    c.setup(record.get());
    EXPECT_EQ(errorsOf(record.get()), c.errors);
  }
}

}  // namespace
