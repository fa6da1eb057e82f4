// How a VNC computer describes its own keys, and its port check after the
// checks every computer passes.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/settings/RFBSettings.h"
#include "tests/settings/RecordFormTestSupport.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

using settings_test::descriptionOf;
using settings_test::Entries;
using settings_test::Errors;
using settings_test::errorsOf;
using settings_test::keyRowTable;
using settings_test::Label;
using settings_test::str;
using settings_test::textOf;
using settings_test::wrongLabels;

using Values = std::vector<std::pair<const char*, ZSmartPtr<ZObject>>>;

ZSmartPtr<ZObject> text(const char* value) { return str(value); }
ZSmartPtr<ZObject> num(int32_t value) { return ZNumber::numberWithInt(value); }

// A VNC computer as the server list reads one, named and addressed unless the
// values say otherwise.
ZSmartPtr<RFBSettings> vncRecord(const Values& values = {}) {
  ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
  settings->setObjectForKey(str("connectionTypeVNC"), str("connectionType"));
  settings->setObjectForKey(str("Mac"), str("name"));
  settings->setObjectForKey(str("mac.example.test"), str("address"));
  for (const auto& [key, value] : values) settings->setOrRemoveObjectForKey(value.get(), str(key).get());
  return zCast<RFBSettings>(RFBServerSettings::createWithDictionary(settings.get()));
}

ZSmartPtr<ZDictionary> display(ZSmartPtr<ZNumber> displayID, int32_t width, int32_t height) {
  ZSmartPtr<ZMutableDictionary> entry = ZMutableDictionary::create();
  if (displayID) entry->setObjectForKey(displayID, str("displayId"));
  entry->setObjectForKey(ZNumber::numberWithInt(width), str("width"));
  entry->setObjectForKey(ZNumber::numberWithInt(height), str("height"));
  return entry;
}

const Entries kSwitch = {{"type", "bool"}};

struct DescriptionCase {
  const char* key;
  Entries description;
};

const DescriptionCase kVNCDescriptions[] = {
    {"port", {{"type", "int"}, {"promptValue", "promptPort"}}},
    {"ard.port", {{"type", "int"}, {"promptValue", "promptARDPort"}}},
    {"serverType",
     {{"type", "select"}, {"values", "[serverType.auto, apple, ultra, x11vnc, realvnc, serverType.vine, other]"}}},
    {"apple.qualityLevel",
     {{"type", "select"},
      {"values",
       "[apple.qualityLevelBlackAndWhite, apple.qualityLevelGrayscale, apple.qualityLevelMedium, "
       "apple.qualityLevelHigh, apple.qualityLevelHighest]"}}},
    {"securityType",
     {{"type", "select"},
      {"values", "[i32:-1, i32:1, i32:2, i32:113, i32:30, i32:259]"},
      {"friendlyValues",
       "[Ask If Needed, No Security, VNC Password, MS Logon (UltraVNC only), macOS Login (Apple only), "
       "Unix Login (VeNCrypt)]"}}},
    {"vncPassword", {{"type", "password"}, {"promptValue", "promptPassword"}}},
    {"apple.username", {{"type", "string"}, {"promptValue", "promptAppleUsername"}}},
    {"apple.password", {{"type", "password"}, {"promptValue", "promptApplePassword"}}},
    {"ultra.username", {{"type", "string"}, {"promptValue", "promptUltraUsername"}}},
    {"ultra.password", {{"type", "password"}, {"promptValue", "promptUltraPassword"}}},
    // Already localized texts, not label ids.
    {"plain.username", {{"type", "string"}, {"promptValue", "username"}}},
    {"plain.password", {{"type", "password"}, {"promptValue", "password"}}},
    {"generic.preferredEncodings", {{"type", "multiselect"}}},
    {"generic.preferredBpp",
     {{"type", "select"}, {"values", "[i32:8, i32:16, i32:32]"}, {"friendlyValues", "[8 bits, 16 bits, 32 bits]"}}},
    {"apple.displayType", {{"type", "select"}, {"values", "[apple.hardwareDisplay, apple.virtualDisplay]"}}},
    // No display list: no choices.
    {"apple.activeDisplayID", {{"type", "select"}, {"values", "[]"}, {"friendlyValues", "[]"}}},
    {"apple.encryptionMode",
     {{"type", "select"},
      {"values", "[apple.encryptionMode.passwordsAndKeys, apple.encryptionMode.allData]"},
      {"friendlyValues", "[Passwords & Key Presses, All Data (slower)]"}}},
    {"vnc.keyboardMode", {{"type", "select"}, {"values", "[vnc.keyboardModeUnicode, vnc.keyboardModeKeysyms]"}}},
    {"vnc.keyboardType",
     {{"type", "select"},
      {"values", "[vnc.keyboardTypeANSI, vnc.keyboardTypeISO]"},
      {"friendlyValues", "[US (ANSI), European (ISO)]"}}},
    {"apple.autoUpdateFramebuffer", kSwitch},
    {"apple.keyboardModeSendClipboard", kSwitch},
    {"apple.serverScalingEnabled", kSwitch},
    // Keys of every computer come from the common table.
    {"address", {{"type", "string"}, {"promptValue", "promptAddress"}}},
    {"hostOS",
     {{"type", "select"},
      {"values", "[other, macosx, windows, linux]"},
      {"friendlyValues", "[Auto, macOS, Windows, Linux]"}}},
    {"clipboard.isAutoSyncEnabled", kSwitch},
    {"name", {{"type", "string"}, {"promptValue", "promptName"}}},
    {"notes", {}},
    {"wantsCursorBitmap", {}},
    {"needStoreAuth", {}},
};

TEST(RFBSettingsFormTest, EveryVNCKeyIsDescribedExactlyAndOthersAsEveryComputer) {
  ZSmartPtr<RFBSettings> record = vncRecord();
  for (const DescriptionCase& c : kVNCDescriptions) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(descriptionOf(record.get(), c.key), c.description);
  }
  EXPECT_FALSE(record->descriptionForKey(nullptr));
}

TEST(RFBSettingsFormTest, AnAppleServerIsOffered16And32BitsOnly) {
  const struct {
    const char* serverType;
    Entries description;
  } cases[] = {
      {"apple", {{"type", "select"}, {"values", "[i32:16, i32:32]"}, {"friendlyValues", "[16 bits, 32 bits]"}}},
      {"serverType.auto",
       {{"type", "select"}, {"values", "[i32:8, i32:16, i32:32]"}, {"friendlyValues", "[8 bits, 16 bits, 32 bits]"}}},
      {"serverType.vine",
       {{"type", "select"}, {"values", "[i32:8, i32:16, i32:32]"}, {"friendlyValues", "[8 bits, 16 bits, 32 bits]"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serverType);
    EXPECT_EQ(descriptionOf(vncRecord({{"serverType", text(c.serverType)}}).get(), "generic.preferredBpp"),
              c.description);
  }
}

// The offered types are always the six; a stored type outside them is added
// last under a name of its own, so the row shows what the computer uses.
TEST(RFBSettingsFormTest, AStoredTypeThatIsNotOfferedShowsAsItself) {
  const std::string offered = "i32:-1, i32:1, i32:2, i32:113, i32:30, i32:259";
  const std::string texts =
      "Ask If Needed, No Security, VNC Password, MS Logon (UltraVNC only), macOS Login (Apple only), "
      "Unix Login (VeNCrypt)";
  const struct {
    const char* name;
    ZSmartPtr<ZObject> stored;
    std::string values;
    std::string friendlyValues;
  } cases[] = {
      {"absent", nullptr, "[" + offered + "]", "[" + texts + "]"},
      {"offered 259", num(259), "[" + offered + "]", "[" + texts + "]"},
      {"offered 2", num(2), "[" + offered + "]", "[" + texts + "]"},
      {"login prompt's 31", num(31), "[" + offered + ", i32:31]", "[" + texts + ", Security type 31]"},
      {"session's 34", num(34), "[" + offered + ", i32:34]", "[" + texts + ", Security type 34]"},
      {"not a number", text("2"), "[" + offered + "]", "[" + texts + "]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Entries description = descriptionOf(vncRecord({{"securityType", c.stored}}).get(), "securityType");
    EXPECT_EQ(description["values"], c.values);
    EXPECT_EQ(description["friendlyValues"], c.friendlyValues);
  }
}

// Placeholders pass through the label table, so the localized "username"
// shows as the label of the id "username" of the credential forms.
TEST(RFBSettingsFormTest, TheEditorShowsTheStoredSecurityTypeAndThePlaceholders) {
  ZSmartPtr<RFBSettings> record = vncRecord({{"securityType", num(34)}});
  ZSmartPtr<CYSettingsTable> table =
      keyRowTable(record.get(), {"securityType", "plain.username", "apple.username", "vncPassword"});
  EXPECT_EQ(table->dump(),
            "section\n"
            "  select securityType title=\"Type\" value=\"Security type 34\" tap=choices\n"
            "  string plain.username title=\"Username\" value=\"\" placeholder=\"Username\"\n"
            "  string apple.username title=\"Username\" value=\"\" placeholder=\"macOS Login\"\n"
            "  password vncPassword title=\"VNC Password\" value=\"\" placeholder=\"ask if needed\"\n");
  // Picking an offered type drops the extra choice.
  EXPECT_EQ(table->choose(0, 0, 2), CYSettingsEdit::kStored);
  EXPECT_EQ(record->securityType(), 2);
  EXPECT_EQ(descriptionOf(record.get(), "securityType")["values"], "[i32:-1, i32:1, i32:2, i32:113, i32:30, i32:259]");
}

TEST(RFBSettingsFormTest, DisplayChoicesFollowTheDisplayList) {
  ZSmartPtr<RFBSettings> record = vncRecord();
  ZSmartPtr<ZMutableArray> displays = ZMutableArray::create();
  displays->addObject(display(ZNumber::numberWithUnsignedInt(RFBSettings::kAllDisplays), 2560, 1440));
  displays->addObject(display(ZNumber::numberWithInt(1), 1280, 800));
  displays->addObject(display(ZNumber::numberWithInt(2), 1920, 1080));
  record->setDisplayList(displays.get());
  EXPECT_EQ(descriptionOf(record.get(), "apple.activeDisplayID"),
            (Entries{{"type", "select"},
                     {"values", "[u32:4294967295, i32:1, i32:2]"},
                     {"friendlyValues", "[Combined (2560x1440), Display 1 (1280x800), Display 2 (1920x1080)]"}}));
}

// An entry the server sent without an id, or that is no dictionary, cannot be
// chosen: it is left out with its label, and the others keep their numbers.
TEST(RFBSettingsFormTest, DisplaysWithoutAnIdAreLeftOutAndTheListsStayInLine) {
  ZSmartPtr<RFBSettings> record = vncRecord();
  ZSmartPtr<ZMutableArray> displays = ZMutableArray::create();
  displays->addObject(display(ZNumber::numberWithUnsignedInt(RFBSettings::kAllDisplays), 3200, 1080));
  displays->addObject(display(nullptr, 1280, 800));
  displays->addObject(str("not a display"));
  ZSmartPtr<ZMutableDictionary> sizeless = ZMutableDictionary::create();
  sizeless->setObjectForKey(ZNumber::numberWithInt(7), str("displayId"));
  displays->addObject(sizeless);
  record->setDisplayList(displays.get());
  EXPECT_EQ(descriptionOf(record.get(), "apple.activeDisplayID"),
            (Entries{{"type", "select"},
                     {"values", "[u32:4294967295, i32:7]"},
                     {"friendlyValues", "[Combined (3200x1080), Display 3 (0x0)]"}}));
}

TEST(RFBSettingsFormTest, TheLabelTableNamesEveryIdTheVNCDescriptionsShow) {
  const Label labels[] = {
      {"port", "Port"},
      {"serverType", "VNC Server Type"},
      {"hostOS", "Operating System"},
      {"securityType", "Type"},
      {"vncPassword", "VNC Password"},
      {"apple.username", "Username"},
      {"ultra.username", "Username"},
      {"plain.username", "Username"},
      {"apple.password", "Password"},
      {"ultra.password", "Password"},
      {"plain.password", "Password"},
      {"generic.preferredEncodings", "Preferred Encodings"},
      {"generic.preferredBpp", "Color Depth"},
      {"apple.qualityLevel", "Quality Level"},
      {"apple.serverScalingEnabled", "Server Scaling"},
      {"apple.keyboardModeSendClipboard", "Keyboard through Clipboard Paste"},
      {"apple.displayType", "Display Type"},
      {"apple.activeDisplayID", "Display"},
      {"apple.encryptionMode", "Encryption"},
      {"vnc.keyboardMode", "Keyboard Mode"},
      {"vnc.keyboardType", "Keyboard Type"},
      {"clipboard.isAutoSyncEnabled", "Synchronize Clipboard"},
      {"serverType.auto", "Autodetect"},
      {"apple", "Apple Screen Sharing"},
      {"ultra", "UltraVNC"},
      {"x11vnc", "x11vnc"},
      {"realvnc", "RealVNC"},
      {"serverType.vine", "Vine (OSXvnc)"},
      {"other", "Other"},
      {"apple.qualityLevelBlackAndWhite", "Black & White"},
      {"apple.qualityLevelGrayscale", "Grayscale"},
      {"apple.qualityLevelMedium", "Medium"},
      {"apple.qualityLevelHigh", "Adaptive"},
      {"apple.qualityLevelHighest", "Full"},
      {"apple.hardwareDisplay", "Hardware"},
      {"apple.virtualDisplay", "Virtual"},
      {"vnc.keyboardModeUnicode", "Unicode"},
      {"vnc.keyboardModeKeysyms", "Keycodes"},
      {"promptPort", "5900"},
      {"promptPassword", "ask if needed"},
      {"promptAppleUsername", "macOS Login"},
      {"promptApplePassword", "macOS Password"},
      {"promptUltraUsername", "Windows Login"},
      {"promptUltraPassword", "Windows Password"},
      {"errorServerPort", "Invalid port specified"},
      // These have no label and show as they are.
      {"ard.port", "ard.port"},
      {"promptARDPort", "promptARDPort"},
      {"apple.autoUpdateFramebuffer", "apple.autoUpdateFramebuffer"},
  };
  EXPECT_EQ(wrongLabels(labels), std::vector<std::string>{});
}

// --- Validation

TEST(RFBSettingsFormTest, ThePortIsCheckedAfterTheChecksOfEveryComputer) {
  const std::pair<std::string, std::string> portError = {"port", "errorServerPort"};
  const struct {
    const char* name;
    Values values;
    Errors errors;
  } cases[] = {
      {"absent port means 5900", {}, {}},
      {"port 0", {{"port", num(0)}}, {portError}},
      {"port -1", {{"port", num(-1)}}, {portError}},
      {"port 1", {{"port", num(1)}}, {}},
      {"port 5901", {{"port", num(5901)}}, {}},
      {"port 65535", {{"port", num(65535)}}, {}},
      {"port 65536", {{"port", num(65536)}}, {portError}},
      // 2^32 + 5900 narrows to 5900, but is no port.
      {"port beyond 32 bits", {{"port", ZNumber::numberWithLongLong(4294973196LL)}}, {portError}},
      {"common errors first",
       {{"name", text("")}, {"address", nullptr}, {"port", num(0)}},
       {{"name", "errorServerName"}, {"address", "errorServerHost"}, portError}},
      {"tunnel errors before the port",
       {{"ssh.useTunnel", ZNumber::trueNumber()}, {"port", num(70000)}},
       {{"ssh.tunnelUsername", "Please enter SSH username"}, portError}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<RFBSettings> record = vncRecord(c.values);
    ZSmartPtr<ZMutableDictionary> before = record->rawDictionary();
    EXPECT_EQ(errorsOf(record.get()), c.errors);
    EXPECT_TRUE(record->rawDictionary()->isEqual(before.get()));
  }
}

TEST(RFBSettingsFormTest, TheEditorShowsThePortErrorAsItsLabel) {
  ZSmartPtr<RFBSettings> record = vncRecord();
  ZSmartPtr<CYSettingsTable> table = keyRowTable(record.get(), {"port"});
  EXPECT_FALSE(table->finish());
  EXPECT_EQ(table->setText(0, 0, str("70000").get()), CYSettingsEdit::kStored);
  EXPECT_EQ(textOf(table->finish()), "Invalid port specified");
  EXPECT_EQ(table->setText(0, 0, str("").get()), CYSettingsEdit::kStored);
  EXPECT_FALSE(table->finish());
}

}  // namespace
