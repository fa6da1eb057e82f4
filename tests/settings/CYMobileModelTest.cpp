#include "app/settings/CYMobileModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/settings/CYPSettings.h"
#include "app/settings/RFBServerSettings.h"
#include "tests/settings/DenyingPolicy.h"
#include "tests/settings/FakeCloudSettings.h"
#include "tests/settings/SettingsScreenSupport.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

using settings_test::computer;
using settings_test::DenyingPolicy;
using settings_test::FakeCloudSettings;
using settings_test::kRDPCustomDesktopAndPerformanceRows;
using settings_test::kRDPDesktopRows;
using settings_test::kRDPPerformanceRows;
using settings_test::options;
using settings_test::screen;
using settings_test::setFlag;
using settings_test::setString;
using settings_test::str;
using settings_test::textOf;

constexpr char kIOS[] = "settingsModelKind.iOS";
constexpr char kIOSLive[] = "settingsModelKind.iOSLive";
constexpr char kAndroid[] = "settingsModelKind.Android";
constexpr char kAndroidLive[] = "settingsModelKind.AndroidLive";

// The rows that open every editor and close it.
const std::string kCommon =
    "section \"Common\"\n"
    "  string name title=\"Name\" capitalized\n"
    "  serverListCategories categories title=\"Groups\" tap=groups-chooser\n"
    "  bool privacy.storeThumbnail title=\"Store Thumbnail\"\n";
const std::string kNotes =
    "section \"Notes (optional)\"\n"
    "  multiline notes title=\"Notes\"\n";

// --- Registration

TEST(CYMobileModelRegistration, TheSharedRegistryOffersItForThePhoneAndTabletKinds) {
  ZSmartPtr<ZClassFactory> registry = ZClassFactory::shared();
  const uint64_t count = registry->implementationCount(kZClassFactoryByPointer, CYCommonModel::kClassName);
  bool registered = false;
  for (uint64_t i = 0; i < count; ++i) {
    ZSmartPtr<ZObject> model = registry->createInstance(kZClassFactoryByPointer, CYCommonModel::kClassName, i);
    if (model && std::strcmp(model->className(), "CYMobileModel") == 0) registered = true;
  }
  EXPECT_TRUE(registered);

  for (const char* kind : {kIOS, kIOSLive, kAndroid, kAndroidLive}) {
    SCOPED_TRACE(kind);
    ZSmartPtr<CYCommonModel> model = CYCommonModel::modelForKind(str(kind).get(), nullptr);
    ASSERT_TRUE(model);
    EXPECT_STREQ(model->className(), "CYMobileModel");
    EXPECT_NE(model->castTo(CYCommonModel::kClassName), nullptr);
    EXPECT_NE(model->castTo(CYSettingsModelBuilder::kClassName), nullptr);
  }
  // The other editions' kinds, the desktop's live kind included, are not the
  // phone's.
  for (const char* kind :
       {"settingsModelKind.Live", "settingsModelKind.Desktop", "settingsModelKind.tvOS",
        "settingsModelKind.AndroidKiosk", "settingsModelKind.iOSVNCKiosk", "settingsModelKind.ios"}) {
    SCOPED_TRACE(kind);
    ZSmartPtr<CYCommonModel> model = CYCommonModel::modelForKind(str(kind).get(), nullptr);
    EXPECT_TRUE(!model || std::strcmp(model->className(), "CYMobileModel") != 0);
  }
}

// --- Editor

TEST(CYMobileModelEditor, ANewVNCComputer) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeVNC);
  EXPECT_EQ(screen(record.get(), kIOS),
            kCommon +
                "section \"Connection\"\n"
                "  string address title=\"Host\"\n"
                "  int port title=\"Port\"\n"
                "section \"Authentication\"\n"
                "  select securityType title=\"Type\" tap=choices\n"
                "section \"VNC Settings\"\n"
                "  select serverType title=\"VNC Server Type\" tap=choices\n"
                "  select hostOS title=\"Operating System\" tap=choices\n"
                "  multiselect generic.preferredEncodings title=\"Preferred Encodings\" tap=multiselect\n"
                "  select generic.preferredBpp title=\"Color Depth\" tap=choices\n"
                "  bool hideLocalCursor title=\"Force hide cursor\"\n"
                "section \"SSH Tunnel\"\n"
                "  sshServer ssh.tunnelUID title=\"SSH Tunnel\" tap=ssh-server-chooser\n" +
                kNotes);
}

TEST(CYMobileModelEditor, OneConnectionOfACloudComputerShowsTheProtocolAlone) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeVNC);
  setString(record.get(), "serverType", "apple");
  record->setIntForKey(30, str("securityType").get());
  EXPECT_EQ(screen(record.get(), kIOS, options({CYSettingsModel::kOptionOnlySubmodel}).get()),
            "section \"Authentication\"\n"
            "  select securityType title=\"Type\" tap=choices\n"
            "  string apple.username title=\"Username\"\n"
            "  password apple.password title=\"Password\"\n"
            "section \"VNC Settings\"\n"
            "  select serverType title=\"VNC Server Type\" tap=choices\n"
            "  select apple.encryptionMode title=\"Encryption\" tap=choices\n"
            "  bool apple.keyboardModeSendClipboard title=\"Keyboard through Clipboard Paste\"\n"
            "  select apple.qualityLevel title=\"Quality Level\" tap=choices\n"
            "  select generic.preferredBpp title=\"Color Depth\" tap=choices\n"
            "  bool apple.serverScalingEnabled title=\"Server Scaling\"\n"
            "  bool hideLocalCursor title=\"Force hide cursor\"\n"
            "section \"SSH Tunnel\"\n"
            "  sshServer ssh.tunnelUID title=\"SSH Tunnel\" tap=ssh-server-chooser\n");
}

// The RDP editor's rows from Authentication to Keyboard, for the defaults.
const std::string kRDPMiddle =
    "section \"Authentication\"\n"
    "  string rdp.username title=\"Username\"\n"
    "  password rdp.password title=\"Password\"\n"
    "  string rdp.domain title=\"Domain\"\n" +
    kRDPDesktopRows + kRDPPerformanceRows +
    "section \"Audio\"\n"
    "  select rdp.redirectSound title=\"Audio Playback\" tap=choices\n"
    "  bool rdp.redirectSoundRecording title=\"Audio Recording\"\n"
    "section \"Redirection\"\n"
    "  select rdp.redirectFilesMode title=\"Redirect Files\" tap=choices\n"
    "section \"Keyboard\"\n"
    "  select rdp.keyboardMode title=\"Keyboard Mode\" tap=choices\n";
const std::string kRDPAdvanced =
    "section \"Advanced\"\n"
    "  bool rdp.consoleSession title=\"Console Session\"\n"
    "  string rdp.alternateShell title=\"Startup Program\"\n"
    "  string rdp.shellWorkingDirectory title=\"Working Directory\"\n"
    "footer \"Startup and console options are only available on Windows Server versions\"\n";

// The RDP editor for the defaults, with the rows of its Connection section
// and its tunnel and gateway sections.
std::string rdpEditor(const std::string& connection, const std::string& tunnelAndGateway = "") {
  return kCommon + "section \"Connection\"\n" + connection + kRDPMiddle + tunnelAndGateway + kRDPAdvanced + kNotes;
}

TEST(CYMobileModelEditor, AnRDPComputerWithAGatewayCannotChooseATunnel) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeRDP);
  setFlag(record.get(), "rdp.tsgEnabled", true);
  EXPECT_EQ(screen(record.get(), kIOS),
            rdpEditor("  string address title=\"Host\"\n"
                      "  int rdp.port title=\"Port\"\n",
                      "section \"SSH Tunnel\"\n"
                      "  sshServer ssh.tunnelUID title=\"SSH Tunnel\" disabled\n"
                      "footer \"You can only use SSH tunnel if RD Gateway is disabled\"\n"
                      "section \"RD Gateway\"\n"
                      "  rdGatewayUID rdpTsg.UID title=\"RD Gateway\" tap=gateway-chooser\n"));
}

TEST(CYMobileModelEditor, AnAndroidRDPComputerWithCustomChoicesAndATunnel) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeRDP);
  setString(record.get(), "rdp.performanceProfile", "rdp.performanceProfileCustom");
  setString(record.get(), "rdp.desktopSizeProfile", "rdp.desktopSizeProfileCustom");
  setString(record.get(), "rdp.keyboardMode", "vnc.keyboardModeKeysyms");
  setString(record.get(), "ssh.tunnelUID", "SSH-SERVER-1");
  EXPECT_EQ(screen(record.get(), kAndroid, options({CYSettingsModel::kOptionHideCategorySelector}).get()),
            "section \"Common\"\n"
            "  string name title=\"Name\" capitalized\n"
            "  bool privacy.storeThumbnail title=\"Store Thumbnail\"\n"
            "section \"Connection\"\n"
            "  string address title=\"Host\"\n"
            "  int rdp.port title=\"Port\"\n"
            "section \"Authentication\"\n"
            "  string rdp.username title=\"Username\"\n"
            "  password rdp.password title=\"Password\"\n"
            "  string rdp.domain title=\"Domain\"\n" +
                kRDPCustomDesktopAndPerformanceRows +
                "section \"Audio\"\n"
                "  select rdp.redirectSound title=\"Audio Playback\" tap=choices\n"
                "  bool rdp.redirectSoundRecording title=\"Audio Recording\"\n"
                "section \"Redirection\"\n"
                "  select rdp.redirectFilesMode title=\"Redirect Files\" tap=choices\n"
                "section \"Keyboard\"\n"
                "  select rdp.keyboardMode title=\"Keyboard Mode\" tap=choices\n"
                "  select serverKeyboardLayout title=\"Keyboard Layout\" tap=choices\n"
                "  select droid.keyboardType title=\"Keyboard Type\" tap=choices\n"
                "section \"SSH Tunnel\"\n"
                "  sshServer ssh.tunnelUID title=\"SSH Tunnel\" tap=ssh-server-chooser\n"
                "section \"RD Gateway\"\n"
                "  rdGatewayUID rdpTsg.UID title=\"RD Gateway\" disabled\n"
                "footer \"You can only use RD Gateway if SSH tunnel is disabled\"\n" +
                kRDPAdvanced + kNotes);
}

TEST(CYMobileModelEditor, AnRDPComputerReachedThroughAnAgentHasNoTunnelOrGateway) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeRDP);
  setString(record.get(), "agent.useAgentKind", RFBServerSettings::kAgentLocal);
  EXPECT_EQ(screen(record.get(), kIOS), rdpEditor("  select agent.useAgentKind title=\"Use Calyra Cloud\" tap=choices\n"
                                                  "  string address title=\"Host\"\n"
                                                  "  int agent.port title=\"Calyra Agent Port\"\n"
                                                  "  int rdp.port title=\"Port\"\n"));
}

TEST(CYMobileModelEditor, WithoutAgentConnectionsACloudComputerKeepsOnlyItsPort) {
  CYGlobalPolicy::ScopedOverride denying(zNew<DenyingPolicy>().get());
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeRDP);
  setString(record.get(), "agent.useAgentKind", RFBServerSettings::kAgentCloud);
  EXPECT_EQ(screen(record.get(), kIOS), rdpEditor("  int rdp.port title=\"Port\"\n"));
}

// The VELA editor's Settings section.
const std::string kVELASettings =
    "section \"Settings\"\n"
    "  select cyp.qualityLevel title=\"Quality\" tap=choices\n"
    "  bool cyp.enableScaling title=\"Server Scaling\"\n"
    "  bool cyp.enableSound title=\"Enable Remote Sound\"\n"
    "  select cyp.keyboardMode title=\"Keyboard Mode\" tap=choices\n"
    "  bool hideLocalCursor title=\"Force hide cursor\"\n"
    "  bool alwaysShowCursor title=\"Force show cursor\"\n";

TEST(CYMobileModelEditor, AVELAComputerOfTheCloudHasNoPort) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeCYP);
  setString(record.get(), "agent.useAgentKind", RFBServerSettings::kAgentCloud);
  EXPECT_EQ(screen(record.get(), kIOS), kCommon +
                                            "section \"Connection\"\n"
                                            "  select agent.useAgentKind title=\"Use Calyra Cloud\" tap=choices\n"
                                            "  string agent.machineUID title=\"Computer ID\"\n"
                                            "section \"Authentication\"\n"
                                            "  select cyp.authType title=\"Type\" tap=choices\n" +
                                            kVELASettings + kNotes);
}

TEST(CYMobileModelEditor, AVELAComputerReachedDirectlyWithASystemLogon) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeCYP);
  record->setIntForKey(CYPSettings::kAuthSystemLogon, str(CYPSettings::kAuthTypeKey).get());
  EXPECT_EQ(screen(record.get(), kIOS), kCommon +
                                            "section \"Connection\"\n"
                                            "  string address title=\"Host\"\n"
                                            "  int cyp.port title=\"Port\"\n"
                                            "section \"Authentication\"\n"
                                            "  select cyp.authType title=\"Type\" tap=choices\n"
                                            "  string cyp.username title=\"Username\"\n"
                                            "  password cyp.password title=\"Password\"\n" +
                                            kVELASettings + kNotes);
}

TEST(CYMobileModelEditor, AVELAAccessCodeHasNoUserName) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeCYP);
  record->setIntForKey(CYPSettings::kAuthAccessCode, str(CYPSettings::kAuthTypeKey).get());
  EXPECT_EQ(screen(record.get(), kAndroid, options({CYSettingsModel::kOptionOnlySubmodel}).get()),
            "section \"Authentication\"\n"
            "  select cyp.authType title=\"Type\" tap=choices\n"
            "  password cyp.password title=\"Access Code\"\n" +
                kVELASettings);
}

TEST(CYMobileModelEditor, OtherConnectionTypesGetTheCommonRowsOnly) {
  for (const char* type : {"connectionTypeSSH", "connectionTypeOther"}) {
    SCOPED_TRACE(type);
    ZSmartPtr<RFBServerSettings> record = computer(type);
    setString(record.get(), "connectionType", type);
    EXPECT_EQ(screen(record.get(), kIOS), kCommon +
                                              "section \"Connection\"\n"
                                              "  string address title=\"Host\"\n" +
                                              kNotes);
    EXPECT_EQ(screen(record.get(), kIOS, options({CYSettingsModel::kOptionOnlySubmodel}).get()), "");
  }
}

// --- In-session screen

const std::string kDisconnect =
    "section\n"
    "  button disconnect title=\"Disconnect\" destructive icon=\"action_disconnect\" "
    "icon_dark=\"action_disconnect_dark\" tap=button\n";

std::string viewer(bool withCursorScale) {
  return std::string(
             "section \"Viewer\"\n"
             "  bool hideLocalCursor title=\"Force hide cursor\"\n"
             "  bool alwaysShowCursor title=\"Force show cursor\"\n") +
         (withCursorScale ? "  select kCYAppSettingCursorScale title=\"Cursor Scale\" tap=choices\n" : "") +
         "  bool kCYAppSettingScrollInverted title=\"Invert Scroll\"\n"
         "  bool displayOnInViewer title=\"Don't Dim Display\"\n"
         "section \"Bluetooth Mouse\"\n"
         "  range kCYAppSettingMouseSensitivity title=\"Mouse Sensitivity\"\n"
         "  range kCYAppSettingMouseScrollSensitivity title=\"Scroll Sensitivity\"\n";
}

TEST(CYMobileModelLive, AFixedSizeRDPSessionWithoutClipboardSync) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeRDP);
  EXPECT_EQ(screen(record.get(), kIOSLive), kDisconnect + viewer(true));
}

TEST(CYMobileModelLive, AResizableRDPSessionWithItsActions) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeRDP);
  setFlag(record.get(), "isViewResizeable", true);
  setFlag(record.get(), "clipboard.isAutoSyncAvailable", true);
  setFlag(record.get(), "hideLocalCursor", true);
  ZSmartPtr<ZMutableDictionary> actions =
      zCast<ZMutableDictionary>(options({"recvClipboard", "hideConnInfo", "takeScreenshot"})->mutableCopy());
  actions->setObjectForKey(ZNumber::falseNumber(), str("zoom11"));
  EXPECT_EQ(screen(record.get(), kIOSLive, actions.get()),
            "section\n"
            "  button disconnect title=\"Disconnect\" destructive icon=\"action_disconnect\" "
            "icon_dark=\"action_disconnect_dark\" tap=button\n"
            "  button takeScreenshot title=\"Take Screenshot\" icon=\"action_screenshot\" "
            "icon_dark=\"action_screenshot_dark\" tap=button\n"
            "  button hideConnInfo title=\"Hide Connection Info\" icon=\"action_info\" icon_dark=\"action_info_dark\" "
            "tap=button\n"
            "  button recvClipboard title=\"Receive clipboard\" icon=\"action_clipboard_receive\" "
            "icon_dark=\"action_clipboard_receive_dark\" tap=button\n" +
                kRDPDesktopRows +
                "section \"Settings\"\n"
                "  bool clipboard.isAutoSyncEnabled title=\"Synchronize Clipboard\"\n" +
                viewer(false));
}

TEST(CYMobileModelLive, EveryActionInItsOrder) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeRDP);
  ZSmartPtr<ZDictionary> all =
      options({"recvClipboard", "sendClipboard", "showConnInfo", "hideConnInfo", "lockRemoteScreen",
               "unlockRemoteScreen", "fullscreen", "zoom11", "takeScreenshot"});
  EXPECT_EQ(screen(record.get(), kIOSLive, all.get()),
            "section\n"
            "  button disconnect title=\"Disconnect\" destructive icon=\"action_disconnect\" "
            "icon_dark=\"action_disconnect_dark\" tap=button\n"
            "  button takeScreenshot title=\"Take Screenshot\" icon=\"action_screenshot\" "
            "icon_dark=\"action_screenshot_dark\" tap=button\n"
            "  button zoom11 title=\"Zoom to 1:1\" icon=\"action_1-1\" icon_dark=\"action_1-1_dark\" tap=button\n"
            "  button fullscreen title=\"Fullscreen Mode\" icon=\"action_fullscreen\" "
            "icon_dark=\"action_fullscreen_dark\" tap=button\n"
            "  button unlockRemoteScreen title=\"Unlock Remote Screen\" icon=\"action_unlock\" "
            "icon_dark=\"action_unlock_dark\" tap=button\n"
            "  button lockRemoteScreen title=\"Lock Remote Screen\" icon=\"action_lock\" "
            "icon_dark=\"action_lock_dark\" tap=button\n"
            "  button hideConnInfo title=\"Hide Connection Info\" icon=\"action_info\" icon_dark=\"action_info_dark\" "
            "tap=button\n"
            "  button showConnInfo title=\"Show Connection Info\" icon=\"action_info\" icon_dark=\"action_info_dark\" "
            "tap=button\n"
            "  button sendClipboard title=\"Send clipboard\" icon=\"action_clipboard_send\" "
            "icon_dark=\"action_clipboard_send_dark\" tap=button\n"
            "  button recvClipboard title=\"Receive clipboard\" icon=\"action_clipboard_receive\" "
            "icon_dark=\"action_clipboard_receive_dark\" tap=button\n" +
                viewer(true));
}

// Both cursor rows edit the same key, once among the VNC options and once
// among the viewer's.
TEST(CYMobileModelLive, AVNCSessionShowsTheCursorRowTwice) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeVNC);
  setString(record.get(), "serverType", "realvnc");
  setFlag(record.get(), "clipboard.isAutoSyncAvailable", true);
  EXPECT_EQ(screen(record.get(), kIOSLive),
            kDisconnect +
                "section \"VNC Settings\"\n"
                "  select hostOS title=\"Operating System\" tap=choices\n"
                "  multiselect generic.preferredEncodings title=\"Preferred Encodings\" tap=multiselect\n"
                "  select generic.preferredBpp title=\"Color Depth\" tap=choices\n"
                "  bool clipboard.isAutoSyncEnabled title=\"Synchronize Clipboard\"\n"
                "  bool hideLocalCursor title=\"Force hide cursor\"\n" +
                viewer(true));
}

// A VELA display's entry with its modes, as the session reports it.
ZSmartPtr<ZDictionary> display(int32_t id, std::initializer_list<std::pair<int32_t, int32_t>> sizes) {
  ZSmartPtr<ZMutableArray> modes = ZMutableArray::create();
  int32_t modeId = id * 10;
  for (const auto& [width, height] : sizes) {
    ZSmartPtr<ZMutableDictionary> mode = ZMutableDictionary::create();
    mode->setObjectForKey(ZNumber::numberWithInt(modeId++), str("modeId"));
    for (const char* key : {"physicalWidth", "logicalWidth"})
      mode->setObjectForKey(ZNumber::numberWithInt(width), str(key));
    for (const char* key : {"physicalHeight", "logicalHeight"}) {
      mode->setObjectForKey(ZNumber::numberWithInt(height), str(key));
    }
    mode->setObjectForKey(ZNumber::numberWithDouble(1.0), str("scale"));
    mode->setObjectForKey(ZNumber::numberWithInt(60), str("refreshRate"));
    modes->addObject(mode);
  }
  ZSmartPtr<ZMutableDictionary> entry = ZMutableDictionary::create();
  entry->setObjectForKey(ZNumber::numberWithInt(id), str("displayId"));
  entry->setObjectForKey(modes, str("modes"));
  return entry;
}

ZSmartPtr<RFBServerSettings> velaSession(std::initializer_list<ZSmartPtr<ZObject>> displays) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeCYP);
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  list->addObject(ZDictionary::createWithObjectForKey(ZNumber::numberWithUnsignedInt(CYPSettings::kAllDisplays).get(),
                                                      str("displayId").get()));
  for (const ZSmartPtr<ZObject>& entry : displays) list->addObject(entry);
  record->setDisplayList(list.get());
  return record;
}

TEST(CYMobileModelLive, AVELASessionWithOneDisplay) {
  ZSmartPtr<RFBServerSettings> record = velaSession({display(1, {{1920, 1080}, {1280, 720}})});
  EXPECT_EQ(screen(record.get(), kIOSLive), kDisconnect +
                                                "section \"Connection\"\n"
                                                "  select cyp.display0ModeID title=\"Display Resolution\" tap=choices\n"
                                                "  select cyp.qualityLevel title=\"Quality\" tap=choices\n"
                                                "  select cyp.keyboardMode title=\"Keyboard Mode\" tap=choices\n" +
                                                viewer(true));
}

TEST(CYMobileModelLive, AVELASessionWithSeveralDisplays) {
  ZSmartPtr<RFBServerSettings> record =
      velaSession({display(1, {{1920, 1080}, {1280, 720}}), display(2, {{2560, 1440}, {1920, 1080}}), display(3, {}),
                   str("no display")});
  setFlag(record.get(), "clipboard.isAutoSyncAvailable", true);
  EXPECT_EQ(screen(record.get(), kIOSLive),
            kDisconnect +
                "section \"Connection\"\n"
                "  select cyp.activeDisplayID title=\"Display\" tap=choices\n"
                "  select cyp.display0ModeID title=\"Display 1 Resolution\" tap=choices\n"
                "  select cyp.display1ModeID title=\"Display 2 Resolution\" tap=choices\n"
                "  select cyp.qualityLevel title=\"Quality\" tap=choices\n"
                "  bool clipboard.isAutoSyncEnabled title=\"Synchronize Clipboard\"\n"
                "  select cyp.keyboardMode title=\"Keyboard Mode\" tap=choices\n" +
                viewer(true));
}

// Only the first ten displays have a mode key.
TEST(CYMobileModelLive, DisplaysBeyondTheTenthGetNoResolution) {
  std::vector<ZSmartPtr<ZObject>> displays;
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  list->addObject(ZDictionary::create());
  for (int32_t id = 1; id <= 11; ++id) list->addObject(display(id, {{1920, 1080}, {1280, 720}}));
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeCYP);
  record->setDisplayList(list.get());
  std::string expected = kDisconnect +
                         "section \"Connection\"\n"
                         "  select cyp.activeDisplayID title=\"Display\" tap=choices\n";
  for (int n = 0; n < 10; ++n) {
    expected += "  select cyp.display" + std::to_string(n) + "ModeID title=\"Display " + std::to_string(n + 1) +
                " Resolution\" tap=choices\n";
  }
  expected +=
      "  select cyp.qualityLevel title=\"Quality\" tap=choices\n"
      "  select cyp.keyboardMode title=\"Keyboard Mode\" tap=choices\n";
  EXPECT_EQ(screen(record.get(), kIOSLive), expected + viewer(true));
}

TEST(CYMobileModelLive, AnAndroidSessionHasNoActionsAndNoViewerHeader) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeRDP);
  setString(record.get(), "rdp.keyboardMode", "vnc.keyboardModeKeysyms");
  EXPECT_EQ(screen(record.get(), kAndroidLive, options({"takeScreenshot", "fullscreen"}).get()),
            "section \"Keyboard\"\n"
            "  select rdp.keyboardMode title=\"Keyboard Mode\" tap=choices\n"
            "  select serverKeyboardLayout title=\"Keyboard Layout\" tap=choices\n"
            "  select droid.keyboardType title=\"Keyboard Type\" tap=choices\n"
            "  bool hideLocalCursor title=\"Force hide cursor\"\n"
            "  bool alwaysShowCursor title=\"Force show cursor\"\n");
}

// The viewer asks for the list without options to learn whether to offer
// its settings button: never empty.
TEST(CYMobileModelLive, ASessionOfAnyTypeHasItsDisconnectButton) {
  ZSmartPtr<RFBServerSettings> record = computer("connectionTypeSSH");
  setString(record.get(), "connectionType", "connectionTypeSSH");
  EXPECT_EQ(screen(record.get(), kIOSLive), kDisconnect + viewer(true));
}

// --- Cloud computer screen

TEST(CYMobileModelCloud, OneRowPerConnectionInTheComputersOrder) {
  ZSmartPtr<FakeCloudSettings> cloud = zNew<FakeCloudSettings>("Studio", "MACHINE-7");
  cloud->addConnection(RFBServerSettings::kConnectionTypeVNC, 5901);
  cloud->addConnection("connectionTypeSSH", 22);
  cloud->addConnection(RFBServerSettings::kConnectionTypeRDP, 3389);
  EXPECT_EQ(screen(cloud.get(), kIOS, options({CYSettingsModel::kOptionOnlySubmodel}).get()),
            kCommon +
                "section \"Connection\"\n"
                "  submodel subsettingsVNC:5901 title=\"VNC settings\" tap=submodel\n"
                "  submodel subsettingsRDP title=\"RDP settings\" tap=submodel\n" +
                kNotes);

  ZSmartPtr<ZMutableArray> items = CYCommonModel::itemsForSettings(
      str(kIOS).get(), options({CYSettingsModel::kOptionHideCategorySelector}).get(), cloud.get());
  std::vector<std::string> keys;
  for (uint64_t i = 0; i < items->count(); ++i) {
    if (ZSmartPtr<ZString> key = items->objectAtIndexAs<ZString>(i)) keys.push_back(textOf(key));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "privacy.storeThumbnail"}));
  // Each row opens that connection's own record with the protocol alone.
  ZSmartPtr<ZDictionary> vnc = items->objectAtIndexAs<ZDictionary>(4);
  ASSERT_TRUE(vnc);
  ZSmartPtr<RFBServerSettings> record = vnc->objectForKeyAs<RFBServerSettings>(str("value").get());
  ASSERT_TRUE(record);
  EXPECT_EQ(textOf(record->connectionType()), RFBServerSettings::kConnectionTypeVNC);
  EXPECT_EQ(record->port(), 5901);
  EXPECT_EQ(textOf(record->name()), "Studio");
  ZSmartPtr<ZDictionary> rowOptions = vnc->objectForKeyAs<ZDictionary>(str("modelOptions").get());
  ASSERT_TRUE(rowOptions);
  EXPECT_EQ(rowOptions->count(), 1u);
  EXPECT_TRUE(rowOptions->boolForKey(str(CYSettingsModel::kOptionOnlySubmodel).get()));
}

TEST(CYMobileModelCloud, TheLiveKindsStillShowTheSession) {
  ZSmartPtr<FakeCloudSettings> cloud = zNew<FakeCloudSettings>("Studio", "MACHINE-7");
  cloud->addConnection(RFBServerSettings::kConnectionTypeVNC, 5900);
  // The session's items, not the cloud computer's rows; as the cloud
  // computer is no connection record, it describes none of the viewer's
  // keys, so the table has no row to draw for them.
  EXPECT_EQ(screen(cloud.get(), kIOSLive),
            kDisconnect +
                "section \"Viewer\"\n"
                "  ? hideLocalCursor title=\"Force hide cursor\" (no row)\n"
                "  ? alwaysShowCursor title=\"Force show cursor\" (no row)\n"
                "  ? kCYAppSettingCursorScale title=\"Cursor Scale\" (no row)\n"
                "  ? kCYAppSettingScrollInverted title=\"Invert Scroll\" (no row)\n"
                "  ? displayOnInViewer title=\"Don't Dim Display\" (no row)\n"
                "section \"Bluetooth Mouse\"\n"
                "  ? kCYAppSettingMouseSensitivity title=\"Mouse Sensitivity\" (no row)\n"
                "  ? kCYAppSettingMouseScrollSensitivity title=\"Scroll Sensitivity\" (no row)\n");
}

}  // namespace
