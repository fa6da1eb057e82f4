// How a stored computer describes the keys every protocol shares, and the
// checks it passes before it is saved.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/CYRecordDomains.h"
#include "app/settings/RFBServerSettings.h"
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

// Placeholder domain; tests never use a real deployment's.
constexpr char kTestCloudSuffix[] = ".cloud.example.test";

using Values = std::vector<std::pair<const char*, ZSmartPtr<ZObject>>>;

ZSmartPtr<ZObject> text(const char* value) { return str(value); }
ZSmartPtr<ZObject> num(int32_t value) { return ZNumber::numberWithInt(value); }
ZSmartPtr<ZObject> num64(int64_t value) { return ZNumber::numberWithLongLong(value); }
ZSmartPtr<ZObject> yes() { return ZNumber::trueNumber(); }
ZSmartPtr<ZObject> no() { return ZNumber::falseNumber(); }
ZSmartPtr<ZObject> bytes(const char* content) { return ZData::createWithBytes(content, std::strlen(content)); }

constexpr char kMachineUID[] = "agent.machineUID";

// A stored computer of no protocol of its own, from the values as a stored
// file gives them, with the common defaults written. A machine id goes
// through the record's own writer, which keeps it inside the address.
ZSmartPtr<RFBServerSettings> recordWith(const Values& values) {
  ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
  for (const auto& [key, value] : values) {
    if (std::string(key) != kMachineUID) settings->setObjectForKey(value.get(), str(key).get());
  }
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(settings.get());
  for (const auto& [key, value] : values) {
    if (std::string(key) == kMachineUID) record->setObjectForKey(value.get(), str(key).get());
  }
  return record;
}

constexpr char kLayouts[] =
    "[ar-AR, cs-CZ, da-DK, en-US, en-GB, en-IE, fi-FI, fr-FR, fr-CH, fr-CA, fr-BE, de-DE, de-CH, gr-EL, he-IL, hu-HU, "
    "it-IT, ko-KO, nb-NO, ru-RU, es-ES, sv-SE, tr-TR]";

const Entries kSwitch = {{"type", "bool"}};

struct DescriptionCase {
  const char* key;
  Entries description;
};

const DescriptionCase kDescriptionCases[] = {
    {"address", {{"type", "string"}, {"promptValue", "promptAddress"}}},
    {"ssh.tunnelHost", {{"type", "string"}, {"promptValue", "leave blank if the same"}}},
    {"ssh.tunnelPort", {{"type", "int"}, {"promptValue", "22"}}},
    {"agent.port", {{"type", "int"}, {"promptValue", "promptAgentPort"}}},
    {"hostOS",
     {{"type", "select"},
      {"values", "[other, macosx, windows, linux]"},
      {"friendlyValues", "[Auto, macOS, Windows, Linux]"}}},
    {"ssh.tunnelUsername", {{"type", "string"}, {"promptValue", "enter username"}}},
    {"ssh.tunnelPassword", {{"type", "password"}, {"promptValue", "leave blank to ask"}}},
    {"ssh.tunnelPrivateKeyPathContent", {{"type", "privatekey"}, {"promptValue", "Select private key file"}}},
    {"ssh.tunnelPublicKeyPassphrase", {{"type", "password"}, {"promptValue", "leave blank to ask"}}},
    {"hideLocalCursor", kSwitch},
    {"alwaysShowCursor", kSwitch},
    {"ssh.useTunnel", kSwitch},
    {"clipboard.isAutoSyncEnabled", kSwitch},
    {"serverKeyboardLayout", {{"type", "select"}, {"values", kLayouts}}},
    {"droid.keyboardType",
     {{"type", "select"},
      {"values", "[droid.keyboardType.auto, droid.keyboardType.software, droid.keyboardType.hardware]"}}},
    {"ssh.tunnelAuthType",
     {{"type", "select"}, {"values", "[ssh.tunnelAuthType.passwordOrInteractive, ssh.tunnelAuthType.publickey]"}}},
    {"kiosk.masterPassword", {{"type", "password"}, {"promptValue", "promptKioskMasterPassword"}}},
    {"kiosk.fitAndLockScreen", kSwitch},
    {"kiosk.lockScreen", kSwitch},
    {"kiosk.fitScreen", kSwitch},
    {"kiosk.longTapForDrag", kSwitch},
    {"kiosk.threeFingerTapExit", kSwitch},
    {"kiosk.dontDimScreen", kSwitch},
    {"kiosk.keepWIFI", kSwitch},
    {"kiosk.visualizeClicks", kSwitch},
    {"kiosk.clickSounds", kSwitch},
    {"kiosk.hideMouseCursor", kSwitch},
    {"kiosk.lowBatteryNotifier", kSwitch},
    {"kiosk.droidImmersiveMode", kSwitch},
    {"kiosk.droidShowToolbar", kSwitch},
    {"kiosk.iOSShowToolbar", kSwitch},
    {"kiosk.askMasterPasswordForToolbar", kSwitch},
    {"kiosk.lineaPassthroughSync", kSwitch},
    {"kiosk.lineaKioskMode", kSwitch},
    {"kiosk.autoReconnect", kSwitch},
    {"kiosk.magtekMode",
     {{"type", "select"},
      {"values", "[kiosk.magtekModeRaw, kiosk.magtekModeDiag]"},
      {"friendlyValues", "[Normal, Diagnostic]"}}},
    {"kiosk.lineaBarcodeScanMode",
     {{"type", "select"},
      {"values",
       "[kiosk.lineaBarcodeScanSingleScan, kiosk.lineaBarcodeScanMultiScan, kiosk.lineaBarcodeScanMotionDetect, "
       "kiosk.lineaBarcodeScanSingleScanRelease, kiosk.lineaBarcodeScanModeNoDuplicates]"},
      {"friendlyValues", "[Single Scan, Multi Scan, Motion Detect, Single Scan Release, Multi Scan, No Duplicates]"}}},
    {"kiosk.lineaUSBChargeCurrent",
     {{"type", "select"},
      {"values",
       "[kiosk.lineaUSBChargeCurrent0_5A, kiosk.lineaUSBChargeCurrent1_0A, kiosk.lineaUSBChargeCurrent2_1A, "
       "kiosk.lineaUSBChargeCurrent2_4A]"},
      {"friendlyValues", "[0.5 A, 1 A, 2.1 A, 2.4 A]"}}},
    {"kiosk.magtekProtocolString", {{"type", "string"}}},
    {"displayOnInViewer", kSwitch},
    {"kCYAppSettingScrollInverted", kSwitch},
    {"kCYAppSettingCursorScale",
     {{"type", "select"}, {"values", "[i32:1, i32:2, i32:3]"}, {"friendlyValues", "[1x, 2x, 3x]"}}},
    {"kCYAppSettingMouseSensitivity", {{"type", "range"}, {"minValue", "f64:1"}, {"maxValue", "f64:3"}}},
    {"kCYAppSettingMouseScrollSensitivity", {{"type", "range"}, {"minValue", "f64:1"}, {"maxValue", "f64:5"}}},
    {"agent.useAgentKind",
     {{"type", "select"}, {"values", "[agent.useAgentNone, agent.useCloud]"}, {"friendlyValues", "[No, Yes]"}}},
    // The keys every computer has.
    {"categoryUID", {{"type", "serverListCategory"}}},
    {"categories", {{"type", "serverListCategories"}}},
    {"name", {{"type", "string"}, {"promptValue", "promptName"}}},
    {"privacy.storeThumbnail", kSwitch},
};

TEST(RFBServerSettingsFormTest, EveryCommonKeyIsDescribedExactly) {
  ZSmartPtr<RFBServerSettings> record = recordWith({{"name", text("Mac")}});
  for (const DescriptionCase& c : kDescriptionCases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(descriptionOf(record.get(), c.key), c.description);
  }
}

TEST(RFBServerSettingsFormTest, KeysOfNoTableAreNotDescribed) {
  ZSmartPtr<RFBServerSettings> record = recordWith({});
  // "notes" and the protocol keys belong to no table of the plain record;
  // keys compare exactly.
  for (const char* key : {"notes", "port", "securityType", "Address", "hostOS ", "kiosk", "ssh.tunnelUID"}) {
    EXPECT_FALSE(record->descriptionForKey(str(key).get())) << key;
  }
  EXPECT_FALSE(record->descriptionForKey(nullptr));
}

TEST(RFBServerSettingsFormTest, EachDescriptionIsNewAndLeavesTheRecordAlone) {
  ZSmartPtr<RFBServerSettings> record = recordWith({{"name", text("Mac")}, {"address", text("mac.example.test")}});
  ZSmartPtr<ZMutableDictionary> before = record->rawDictionary();
  ZSmartPtr<ZMutableDictionary> first = record->descriptionForKey(str("hostOS").get());
  ZSmartPtr<ZMutableDictionary> second = record->descriptionForKey(str("hostOS").get());
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(first->objectForKey(str("values").get()).get(), second->objectForKey(str("values").get()).get());
  first->setObjectForKey(str("changed"), str("type"));
  EXPECT_EQ(descriptionOf(record.get(), "hostOS").at("type"), "select");
  EXPECT_TRUE(record->rawDictionary()->isEqual(before.get()));
}

// Every title, choice label and placeholder id of the descriptions is in the
// label table with the text the screens show.
TEST(RFBServerSettingsFormTest, TheLabelTableNamesEveryIdTheDescriptionsShow) {
  const Label labels[] = {
      {"address", "Host"},
      {"promptAddress", "Computer Address"},
      {"ssh.tunnelHost", "Host"},
      {"ssh.tunnelPort", "Port"},
      {"agent.port", "Calyra Agent Port"},
      {"promptAgentPort", "5800"},
      {"hostOS", "Operating System"},
      {"ssh.tunnelUsername", "Username"},
      {"ssh.tunnelPassword", "Password"},
      {"ssh.tunnelPrivateKeyPathContent", "Private Key"},
      {"ssh.tunnelPublicKeyPassphrase", "Private Key Passphrase"},
      {"hideLocalCursor", "Force hide cursor"},
      {"alwaysShowCursor", "Force show cursor"},
      {"ssh.useTunnel", "Use SSH Tunnel"},
      {"clipboard.isAutoSyncEnabled", "Synchronize Clipboard"},
      {"serverKeyboardLayout", "Keyboard Layout"},
      {"ar-AR", "Arabic"},
      {"cs-CZ", "Czech"},
      {"da-DK", "Danish"},
      {"en-US", "English (US)"},
      {"en-GB", "English (Great Britain)"},
      {"en-IE", "English (Ireland)"},
      {"fi-FI", "Finnish"},
      {"fr-FR", "French"},
      {"fr-CH", "French Swiss"},
      {"fr-CA", "French Canadian"},
      {"fr-BE", "Belgian"},
      {"de-DE", "German"},
      {"de-CH", "German Swiss"},
      {"gr-EL", "Greek"},
      {"he-IL", "Hebrew"},
      {"hu-HU", "Hungarian"},
      {"it-IT", "Italian"},
      {"ko-KO", "Korean"},
      {"nb-NO", "Norwegian"},
      {"ru-RU", "Russian"},
      {"es-ES", "Spanish"},
      {"sv-SE", "Swedish"},
      {"tr-TR", "Turkish"},
      {"droid.keyboardType", "Keyboard Type"},
      {"droid.keyboardType.auto", "Auto"},
      {"droid.keyboardType.software", "Software keyboard"},
      {"droid.keyboardType.hardware", "Hardware keyboard"},
      {"ssh.tunnelAuthType", "Type"},
      {"ssh.tunnelAuthType.passwordOrInteractive", "Password"},
      {"ssh.tunnelAuthType.publickey", "Public Key"},
      {"kiosk.masterPassword", "Master Password"},
      {"promptKioskMasterPassword", "password"},
      {"kiosk.fitAndLockScreen", "Lock and Fit Screen"},
      {"kiosk.lockScreen", "Lock Screen"},
      {"kiosk.fitScreen", "Fit Screen"},
      {"kiosk.longTapForDrag", "Long Tap for Drag"},
      {"kiosk.threeFingerTapExit", "Three Finger Tap to Exit"},
      {"kiosk.dontDimScreen", "Don't Dim Display"},
      {"kiosk.keepWIFI", "Keep Wi-Fi Alive"},
      {"kiosk.visualizeClicks", "Visualize Clicks"},
      {"kiosk.clickSounds", "Click Sound"},
      {"kiosk.hideMouseCursor", "Hide Mouse Cursor"},
      {"kiosk.lowBatteryNotifier", "Low Battery Notifier"},
      {"kiosk.droidImmersiveMode", "Use Immersive Mode"},
      {"kiosk.droidShowToolbar", "Show Keyboard Toolbar"},
      {"kiosk.iOSShowToolbar", "Show Keyboard Toolbar"},
      {"kiosk.askMasterPasswordForToolbar", "Ask Master Password to Show Toolbar"},
      {"kiosk.lineaPassthroughSync", "Sync while Charging"},
      {"kiosk.lineaKioskMode", "Kiosk Mode"},
      {"kiosk.autoReconnect", "Auto Reconnect"},
      {"kiosk.magtekMode", "Magtek iDynamo Mode"},
      {"kiosk.lineaBarcodeScanMode", "Barcode Scan"},
      {"kiosk.lineaUSBChargeCurrent", "USB Lightning Charge Current"},
      {"kiosk.magtekProtocolString", "iDynamo Protocol"},
      {"displayOnInViewer", "Don't Dim Display"},
      {"kCYAppSettingScrollInverted", "Invert Scroll"},
      {"kCYAppSettingCursorScale", "Cursor Scale"},
      {"kCYAppSettingMouseSensitivity", "Mouse Sensitivity"},
      {"kCYAppSettingMouseScrollSensitivity", "Scroll Sensitivity"},
      {"agent.useAgentKind", "Use Calyra Cloud"},
      {"errorServerName", "Please enter server name"},
      {"errorAgentMachineUID", "Please enter computer ID"},
      {"errorServerHost", "Please enter server hostname or IP address"},
  };
  EXPECT_EQ(wrongLabels(labels), std::vector<std::string>{});
}

// A local agent is not among the choices, so the editor shows the first
// text, "No", until the user picks.
TEST(RFBServerSettingsFormTest, ALocalAgentShowsAsNoInTheEditor) {
  ZSmartPtr<RFBServerSettings> record = recordWith({{"agent.useAgentKind", text("agent.useLocal")}});
  ZSmartPtr<CYSettingsTable> table =
      keyRowTable(record.get(), {"agent.useAgentKind", "hostOS", "kCYAppSettingCursorScale"});
  EXPECT_EQ(table->dump(),
            "section\n"
            "  select agent.useAgentKind title=\"Use Calyra Cloud\" value=\"No\" tap=choices\n"
            "  select hostOS title=\"Operating System\" value=\"Auto\" tap=choices\n"
            "  select kCYAppSettingCursorScale title=\"Cursor Scale\" value=\"1x\" tap=choices\n");
  // The cursor scale stores the number the user picks, not its text.
  EXPECT_EQ(table->choose(0, 2, 2), CYSettingsEdit::kStored);
  EXPECT_EQ(settings_test::showWithKinds(record->objectForKey(str("kCYAppSettingCursorScale").get()).get()), "i32:3");
}

// --- Validation

struct ValidationCase {
  const char* name;
  Values values;
  Errors errors;
};

const Errors kNoErrors = {};
const std::pair<std::string, std::string> kNameError = {"name", "errorServerName"};
const std::pair<std::string, std::string> kHostError = {"address", "errorServerHost"};
const std::pair<std::string, std::string> kMachineError = {"agent.machineUID", "errorAgentMachineUID"};
const std::pair<std::string, std::string> kUserError = {"ssh.tunnelUsername", "Please enter SSH username"};
const std::pair<std::string, std::string> kKeyError = {"ssh.tunnelPrivateKeyPathContent",
                                                       "Please import SSH private key"};
const std::pair<std::string, std::string> kPortError = {"ssh.tunnelPort", "Invalid SSH port specified"};

// A computer reached directly at its address with the tunnel on, its user
// set and the values given on top.
Values tunnelWith(Values extra) {
  Values values = {{"name", text("Mac")},
                   {"address", text("mac.example.test")},
                   {"ssh.useTunnel", yes()},
                   {"ssh.tunnelUsername", text("admin")}};
  values.insert(values.end(), extra.begin(), extra.end());
  return values;
}

std::vector<ValidationCase> validationCases() {
  return {
      {"Valid", {{"name", text("Mac")}, {"address", text("mac.example.test")}}, kNoErrors},
      {"EmptyNameAndAddressNameFirst",
       {{"name", text("")}, {"address", text("")}, {"agent.useAgentKind", text("agent.useAgentNone")}},
       {kNameError, kHostError}},
      {"NoNameAndNoAddress", {}, {kNameError, kHostError}},
      {"NameThatIsNoString", {{"name", num(7)}, {"address", text("mac.example.test")}}, {kNameError}},
      {"LocalAgentWithoutAddress",
       {{"name", text("Mac")}, {"agent.useAgentKind", text("agent.useLocal")}},
       {kHostError}},
      {"CloudAgentWithMachineIdNeedsNoAddress",
       {{"name", text("Mac")}, {"agent.useAgentKind", text("agent.useCloud")}, {kMachineUID, text("ABC123")}},
       kNoErrors},
      {"CloudAgentWithoutMachineId",
       {{"name", text("Mac")}, {"agent.useAgentKind", text("agent.useCloud")}},
       {kMachineError}},
      {"CloudAgentWithAnAddressThatIsNoMachineId",
       {{"name", text("Mac")}, {"agent.useAgentKind", text("agent.useCloud")}, {"address", text("mac.example.test")}},
       {kMachineError}},
      {"TunnelOffNeedsNoUser",
       {{"name", text("Mac")}, {"address", text("mac.example.test")}, {"ssh.useTunnel", no()}},
       kNoErrors},
      {"TunnelOnWithUser", tunnelWith({}), kNoErrors},
      {"TunnelWithoutUser",
       {{"name", text("Mac")}, {"address", text("mac.example.test")}, {"ssh.useTunnel", yes()}},
       {kUserError}},
      {"TunnelWithEmptyUser", tunnelWith({{"ssh.tunnelUsername", text("")}}), {kUserError}},
      {"PublicKeyWithoutKey", tunnelWith({{"ssh.tunnelAuthType", text("ssh.tunnelAuthType.publickey")}}), {kKeyError}},
      {"PublicKeyWithUnreadableKeyFile",
       tunnelWith({{"ssh.tunnelAuthType", text("ssh.tunnelAuthType.publickey")},
                   {"ssh.tunnelPrivateKeyPath", text("/nonexistent/id_ed25519")}}),
       {kKeyError}},
      {"PublicKeyWithKey",
       tunnelWith({{"ssh.tunnelAuthType", text("ssh.tunnelAuthType.publickey")},
                   {"ssh.tunnelPrivateKeyPathContent", bytes("-----BEGIN OPENSSH PRIVATE KEY-----")}}),
       kNoErrors},
      {"PasswordAuthNeedsNoKey", tunnelWith({{"ssh.tunnelAuthType", text("ssh.tunnelAuthType.passwordOrInteractive")}}),
       kNoErrors},
      {"TunnelPort0", tunnelWith({{"ssh.tunnelPort", num(0)}}), {kPortError}},
      {"TunnelPortNegative", tunnelWith({{"ssh.tunnelPort", num(-22)}}), {kPortError}},
      {"TunnelPort70000", tunnelWith({{"ssh.tunnelPort", num(70000)}}), {kPortError}},
      {"TunnelPort1", tunnelWith({{"ssh.tunnelPort", num(1)}}), kNoErrors},
      {"TunnelPort65535", tunnelWith({{"ssh.tunnelPort", num(65535)}}), kNoErrors},
      {"TunnelPort65536", tunnelWith({{"ssh.tunnelPort", num(65536)}}), {kPortError}},
      {"NoTunnelPortMeans22", tunnelWith({}), kNoErrors},
      // 2^32 + 22 narrows to 22, but is no port.
      {"TunnelPortBeyond32Bits", tunnelWith({{"ssh.tunnelPort", num64(4294967318LL)}}), {kPortError}},
      // The tunnel's host falls back to the address, which has its own check.
      {"TunnelWithoutAnyHost",
       {{"name", text("Mac")}, {"ssh.useTunnel", yes()}, {"ssh.tunnelUsername", text("admin")}},
       {kHostError}},
      {"EveryCheckFailsInOrder",
       {{"name", text("")},
        {"ssh.useTunnel", yes()},
        {"ssh.tunnelAuthType", text("ssh.tunnelAuthType.publickey")},
        {"ssh.tunnelPort", num(0)}},
       {kNameError, kHostError, kUserError, kKeyError, kPortError}},
  };
}

TEST(RFBServerSettingsFormTest, ValidationGivesTheErrorsInOrderAndChangesNothing) {
  CYRecordDomains::ScopedOverride domains(kTestCloudSuffix, nullptr);
  for (const ValidationCase& c : validationCases()) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<RFBServerSettings> record = recordWith(c.values);
    ZSmartPtr<ZMutableDictionary> before = record->rawDictionary();
    EXPECT_EQ(errorsOf(record.get()), c.errors);
    EXPECT_TRUE(record->rawDictionary()->isEqual(before.get()));
  }
}

// Done on a computer with two errors shows only the first, as its label.
TEST(RFBServerSettingsFormTest, TheEditorShowsOnlyTheFirstErrorAsItsLabel) {
  ZSmartPtr<RFBServerSettings> record = recordWith({{"name", text("")}, {"address", text("")}});
  ZSmartPtr<CYSettingsTable> table = keyRowTable(record.get(), {"name"});
  EXPECT_EQ(textOf(table->finish()), "Please enter server name");
  EXPECT_EQ(table->setText(0, 0, str("Mac").get()), CYSettingsEdit::kStored);
  EXPECT_EQ(textOf(table->finish()), "Please enter server hostname or IP address");
}

}  // namespace
