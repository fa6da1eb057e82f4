#include "app/settings/CYKioskModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/settings/RFBServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "tests/settings/SettingsScreenSupport.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/settings/TestProtocolSettings.h"

namespace {

using settings_test::computer;
using settings_test::kRDPExperienceRows;
using settings_test::screen;
using settings_test::setFlag;
using settings_test::setString;
using settings_test::str;

constexpr char kAndroidKiosk[] = "settingsModelKind.AndroidKiosk";
constexpr char kIOSVNCKiosk[] = "settingsModelKind.iOSVNCKiosk";
constexpr char kIOSRDPKiosk[] = "settingsModelKind.iOSRDPKiosk";
constexpr char kWinRDPKiosk[] = "settingsModelKind.WinRDPKiosk";

// --- The registry as the application builds it

// Every kind of settings screen of every edition, and the model that builds
// it.
struct KindModel {
  const char* kind;
  const char* model;
};
constexpr KindModel kKinds[] = {
    {"settingsModelKind.iOS", "CYMobileModel"},
    {"settingsModelKind.iOSLive", "CYMobileModel"},
    {"settingsModelKind.Android", "CYMobileModel"},
    {"settingsModelKind.AndroidLive", "CYMobileModel"},
    {kAndroidKiosk, "CYKioskModel"},
    {kIOSVNCKiosk, "CYKioskModel"},
    {kIOSRDPKiosk, "CYKioskModel"},
    {kWinRDPKiosk, "CYKioskModel"},
    {"settingsModelKind.tvOS", "CYTVModel"},
    {"settingsModelKind.Desktop", "CYDesktopModel"},
    {"settingsModelKind.Live", "CYDesktopModel"},
};

// The class names of everything the shared registry offers under the name,
// in alphabetical order.
std::vector<std::string> registeredUnder(const char* name) {
  ZSmartPtr<ZClassFactory> registry = ZClassFactory::shared();
  std::vector<std::string> names;
  const uint64_t count = registry->implementationCount(kZClassFactoryByPointer, name);
  for (uint64_t i = 0; i < count; ++i) {
    ZSmartPtr<ZObject> instance = registry->createInstance(kZClassFactoryByPointer, name, i);
    names.push_back(instance ? instance->className() : "(none)");
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// This test program registers classes of its own beside the application's:
// a screen model for a test kind, and the test protocol record with the two
// candidates that are no usable record.
TEST(ScreenModelRegistry, TheApplicationRegistersFourModelsAndThreeRecordClasses) {
  const std::vector<std::string> models = {"CYMobileModel", "CYKioskModel", "CYTVModel", "CYDesktopModel"};
  const std::vector<std::string> testModels = {"SharedTestModel"};
  std::vector<std::string> expected = models;
  expected.insert(expected.end(), testModels.begin(), testModels.end());
  EXPECT_EQ(registeredUnder(CYCommonModel::kClassName), sorted(expected));

  const std::vector<std::string> records = {"RFBSettings", "RDPSettings", "CYPSettings"};
  const std::vector<std::string> testRecords = {"NotARecord", "RefusingSettings",
                                                settings_test::TestVNCSettings::kClassName};
  expected = records;
  expected.insert(expected.end(), testRecords.begin(), testRecords.end());
  EXPECT_EQ(registeredUnder(RFBServerSettings::kClassName), sorted(expected));
}

TEST(ScreenModelRegistry, EachKindHasExactlyOneModel) {
  ZSmartPtr<ZClassFactory> registry = ZClassFactory::shared();
  const uint64_t count = registry->implementationCount(kZClassFactoryByPointer, CYCommonModel::kClassName);
  for (const KindModel& entry : kKinds) {
    SCOPED_TRACE(entry.kind);
    std::vector<std::string> accepting;
    for (uint64_t i = 0; i < count; ++i) {
      ZSmartPtr<CYCommonModel> model =
          zCast<CYCommonModel>(registry->createInstance(kZClassFactoryByPointer, CYCommonModel::kClassName, i));
      if (model && model->isForKind(str(entry.kind).get(), nullptr)) accepting.push_back(model->className());
    }
    EXPECT_EQ(accepting, std::vector<std::string>{entry.model});

    ZSmartPtr<CYCommonModel> chosen = CYCommonModel::modelForKind(str(entry.kind).get(), nullptr);
    ASSERT_TRUE(chosen);
    EXPECT_STREQ(chosen->className(), entry.model);
    EXPECT_NE(chosen->castTo(chosen->className()), nullptr);
    EXPECT_NE(chosen->castTo(CYCommonModel::kClassName), nullptr);
    EXPECT_NE(chosen->castTo(CYSettingsModelBuilder::kClassName), nullptr);
  }
  // Near misses find no model.
  for (const char* kind : {"settingsModelKind.kiosk", "settingsModelKind.tvos", "settingsModelKind.desktop",
                           "settingsModelKind.AndroidTV", "settingsModelKind.DesktopLive", ""}) {
    SCOPED_TRACE(kind);
    EXPECT_FALSE(CYCommonModel::modelForKind(str(kind).get(), nullptr));
  }
}

// --- The kiosk screen

// The kiosk's own section, for the defaults unless told.
struct KioskRows {
  bool android = false;
  bool askMasterPasswordForToolbar = false;
  bool fitAndLockScreen = false;
};

std::string kioskSettings(const KioskRows& rows) {
  std::string out =
      "section \"Kiosk Settings\"\n"
      "  password kiosk.masterPassword title=\"Master Password\"\n"
      "  bool kiosk.autoReconnect title=\"Auto Reconnect\"\n";
  if (rows.android) {
    out +=
        "  bool kiosk.droidImmersiveMode title=\"Use Immersive Mode\"\n"
        "  bool kiosk.droidShowToolbar title=\"Show Keyboard Toolbar\"\n";
  }
  out += "  bool kiosk.askMasterPasswordForToolbar title=\"Ask Master Password to Show Toolbar\"\n";
  if (!rows.askMasterPasswordForToolbar) out += "  bool kiosk.iOSShowToolbar title=\"Show Keyboard Toolbar\"\n";
  out += "  bool kiosk.fitAndLockScreen title=\"Lock and Fit Screen\"\n";
  if (rows.fitAndLockScreen) out += "  bool kiosk.longTapForDrag title=\"Long Tap for Drag\"\n";
  out += "  bool kiosk.dontDimScreen title=\"Don't Dim Display\"\n";
  if (rows.android) out += "  bool kiosk.keepWIFI title=\"Keep Wi-Fi Alive\"\n";
  out +=
      "  bool kiosk.visualizeClicks title=\"Visualize Clicks\"\n"
      "  bool kiosk.clickSounds title=\"Click Sound\"\n"
      "  bool kiosk.hideMouseCursor title=\"Hide Mouse Cursor\"\n"
      "  bool kiosk.lowBatteryNotifier title=\"Low Battery Notifier\"\n";
  return out;
}

// A VNC record has no RDP rows to draw: the kiosk lists them all the same.
const std::string kRDPRowsOfAVNCRecord =
    "  ? rdp.port title=\"Port\" (no row)\n"
    "section \"Authentication\"\n"
    "  ? rdp.domain title=\"Domain\" (no row)\n"
    "  ? rdp.username title=\"Username\" (no row)\n"
    "  ? rdp.password title=\"Password\" (no row)\n"
    "section \"RDP Settings\"\n"
    "  ? rdp.desktopSizeProfile title=\"Desktop Size\" (no row)\n"
    "  ? rdp.performanceProfile title=\"Performance\" (no row)\n"
    "  ? rdp.compression title=\"Compression\" (no row)\n"
    "  ? rdp.colorDepth title=\"Color Depth\" (no row)\n"
    "  ? rdp.keyboardMode title=\"Keyboard Mode\" (no row)\n"
    "  ? rdp.redirectSound title=\"Audio Playback\" (no row)\n";

const std::string kConnection =
    "section \"Connection\"\n"
    "  string address title=\"Host\"\n"
    "  int port title=\"Port\"\n";

TEST(CYKioskModel, AVNCKioskWithAnAppleLogin) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeVNC);
  record->setIntForKey(30, str("securityType").get());
  EXPECT_EQ(screen(record.get(), kIOSVNCKiosk), kConnection +
                                                    "section \"Authentication\"\n"
                                                    "  select securityType title=\"Type\" tap=choices\n"
                                                    "  string apple.username title=\"Username\"\n"
                                                    "  password apple.password title=\"Password\"\n"
                                                    "section \"SSH Tunnel\"\n"
                                                    "  bool ssh.useTunnel title=\"Use SSH Tunnel\"\n" +
                                                    kRDPRowsOfAVNCRecord + kioskSettings({}));
}

// The credentials that follow the security type on the kiosk screen, whose
// logins are the password, Apple's and Ultra's.
TEST(CYKioskModel, TheVNCCredentialsFollowTheSecurityType) {
  struct Case {
    const char* type;
    int32_t securityType;  // -1: none stored
    std::string credentials;
  };
  const Case kCases[] = {
      {RFBServerSettings::kConnectionTypeVNC, 2, "  password vncPassword title=\"VNC Password\"\n"},
      {RFBServerSettings::kConnectionTypeVNC, 30,
       "  string apple.username title=\"Username\"\n  password apple.password title=\"Password\"\n"},
      {RFBServerSettings::kConnectionTypeVNC, 113,
       "  string ultra.username title=\"Username\"\n  password ultra.password title=\"Password\"\n"},
      {RFBServerSettings::kConnectionTypeVNC, 259, ""},
      {RFBServerSettings::kConnectionTypeVNC, 1, ""},
      {RFBServerSettings::kConnectionTypeVNC, -1, ""},
      // Only a VNC record has VNC credentials, whatever its dictionary holds.
      {RFBServerSettings::kConnectionTypeRDP, 2, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.securityType));
    ZSmartPtr<RFBServerSettings> record = computer(c.type);
    if (c.securityType >= 0) record->setIntForKey(c.securityType, str("securityType").get());
    const std::string securityType = c.type == std::string(RFBServerSettings::kConnectionTypeVNC)
                                         ? "  select securityType title=\"Type\" tap=choices\n"
                                         : "  ? securityType title=\"Type\" (no row)\n";
    const std::string expected = "section \"Authentication\"\n" + securityType + c.credentials +
                                 "section \"SSH Tunnel\"\n"
                                 "  bool ssh.useTunnel title=\"Use SSH Tunnel\"\n";
    EXPECT_NE(screen(record.get(), kIOSVNCKiosk).find(expected), std::string::npos)
        << screen(record.get(), kIOSVNCKiosk);
  }
}

TEST(CYKioskModel, TheTunnelRowsFollowItsSwitchAndItsWayOfLoggingIn) {
  struct Case {
    bool useTunnel;
    const char* authType;  // null: none stored
    std::string rows;
  };
  const std::string kTunnel =
      "  string ssh.tunnelHost title=\"Host\"\n"
      "  int ssh.tunnelPort title=\"Port\"\n"
      "  string ssh.tunnelUsername title=\"Username\"\n"
      "  select ssh.tunnelAuthType title=\"Type\" tap=choices\n";
  const Case kCases[] = {
      {false, SSHServerSettings::kAuthTypePassword, ""},
      {true, SSHServerSettings::kAuthTypePassword, kTunnel + "  password ssh.tunnelPassword title=\"Password\"\n"},
      {true, SSHServerSettings::kAuthTypePublicKey,
       kTunnel + "  privatekey ssh.tunnelPrivateKeyPathContent title=\"Private Key\" tap=private-key-import\n"
                 "  password ssh.tunnelPublicKeyPassphrase title=\"Private Key Passphrase\"\n"},
      {true, "ssh.tunnelAuthType.keyboard", kTunnel},
      {true, nullptr, kTunnel},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.useTunnel) + " " + (c.authType ? c.authType : "(none)"));
    ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeVNC);
    setFlag(record.get(), "ssh.useTunnel", c.useTunnel);
    if (c.authType) setString(record.get(), "ssh.tunnelAuthType", c.authType);
    const std::string expected = "section \"SSH Tunnel\"\n  bool ssh.useTunnel title=\"Use SSH Tunnel\"\n" + c.rows +
                                 "  ? rdp.port title=\"Port\" (no row)\n";
    EXPECT_NE(screen(record.get(), kIOSVNCKiosk).find(expected), std::string::npos)
        << screen(record.get(), kIOSVNCKiosk);
  }
}

TEST(CYKioskModel, TheToolbarSwitchIsLeftOutWhileTheMasterPasswordGuardsIt) {
  for (const char* kind : {kIOSVNCKiosk, kIOSRDPKiosk, kWinRDPKiosk}) {
    for (bool ask : {false, true}) {
      for (bool fit : {false, true}) {
        SCOPED_TRACE(std::string(kind) + (ask ? " asks" : "") + (fit ? " fits" : ""));
        ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeVNC);
        setFlag(record.get(), "kiosk.askMasterPasswordForToolbar", ask);
        setFlag(record.get(), "kiosk.fitAndLockScreen", fit);
        const std::string shown = screen(record.get(), kind);
        const std::string expected = kioskSettings({.askMasterPasswordForToolbar = ask, .fitAndLockScreen = fit});
        ASSERT_GE(shown.size(), expected.size());
        EXPECT_EQ(shown.substr(shown.size() - expected.size()), expected);
      }
    }
  }
}

// The Android kiosk adds its keyboard rows and its full-screen, toolbar and
// Wi-Fi switches; an RDP record draws the RDP rows and not the VNC ones.
TEST(CYKioskModel, AnAndroidKioskOfAnRDPComputerWithCustomChoices) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeRDP);
  setString(record.get(), "rdp.desktopSizeProfile", "rdp.desktopSizeProfileCustom");
  setString(record.get(), "rdp.performanceProfile", "rdp.performanceProfileCustom");
  setFlag(record.get(), "ssh.useTunnel", true);
  setString(record.get(), "ssh.tunnelAuthType", SSHServerSettings::kAuthTypePassword);
  setFlag(record.get(), "kiosk.askMasterPasswordForToolbar", true);
  setFlag(record.get(), "kiosk.fitAndLockScreen", true);
  EXPECT_EQ(screen(record.get(), kAndroidKiosk),
            "section \"Connection\"\n"
            "  string address title=\"Host\"\n"
            "  ? port title=\"Port\" (no row)\n"
            "section \"Authentication\"\n"
            "  ? securityType title=\"Type\" (no row)\n"
            "section \"SSH Tunnel\"\n"
            "  bool ssh.useTunnel title=\"Use SSH Tunnel\"\n"
            "  string ssh.tunnelHost title=\"Host\"\n"
            "  int ssh.tunnelPort title=\"Port\"\n"
            "  string ssh.tunnelUsername title=\"Username\"\n"
            "  select ssh.tunnelAuthType title=\"Type\" tap=choices\n"
            "  password ssh.tunnelPassword title=\"Password\"\n"
            "  int rdp.port title=\"Port\"\n"
            "section \"Authentication\"\n"
            "  string rdp.domain title=\"Domain\"\n"
            "  string rdp.username title=\"Username\"\n"
            "  password rdp.password title=\"Password\"\n"
            "section \"RDP Settings\"\n"
            "  select rdp.desktopSizeProfile title=\"Desktop Size\" tap=choices\n"
            "  int rdp.desktopWidth title=\"Desktop Width\"\n"
            "  int rdp.desktopHeight title=\"Desktop Height\"\n"
            "  select rdp.performanceProfile title=\"Performance\" tap=choices\n"
            "  bool rdp.compression title=\"Compression\"\n"
            "  select rdp.colorDepth title=\"Color Depth\" tap=choices\n" +
                kRDPExperienceRows +
                "  select rdp.keyboardMode title=\"Keyboard Mode\" tap=choices\n"
                "  select droid.keyboardType title=\"Keyboard Type\" tap=choices\n"
                "  select serverKeyboardLayout title=\"Keyboard Layout\" tap=choices\n"
                "  select rdp.redirectSound title=\"Audio Playback\" tap=choices\n" +
                kioskSettings({.android = true, .askMasterPasswordForToolbar = true, .fitAndLockScreen = true}));
}

TEST(CYKioskModel, AnIOSKioskHasNoAndroidRows) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeVNC);
  for (const char* kind : {kIOSVNCKiosk, kIOSRDPKiosk, kWinRDPKiosk}) {
    SCOPED_TRACE(kind);
    const std::string shown = screen(record.get(), kind);
    EXPECT_EQ(shown, screen(record.get(), kIOSVNCKiosk));
    for (const char* key : {"kiosk.keepWIFI", "droid.keyboardType", "serverKeyboardLayout", "kiosk.droidImmersiveMode",
                            "kiosk.droidShowToolbar"}) {
      EXPECT_EQ(shown.find(std::string(" ") + key + " "), std::string::npos) << key;
    }
  }
  const std::string android = screen(record.get(), kAndroidKiosk);
  for (const char* key : {"kiosk.keepWIFI", "droid.keyboardType", "serverKeyboardLayout", "kiosk.droidImmersiveMode",
                          "kiosk.droidShowToolbar"}) {
    EXPECT_NE(android.find(std::string(" ") + key + " "), std::string::npos) << key;
  }
}

}  // namespace
