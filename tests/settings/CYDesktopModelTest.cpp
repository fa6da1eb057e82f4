#include "app/settings/CYDesktopModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/CYGlobalPolicy.h"
#include "app/settings/CYPSettings.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZPropertyListWriter.h"
#include "tests/settings/DenyingPolicy.h"
#include "tests/settings/FakeCloudSettings.h"
#include "tests/settings/SettingsScreenSupport.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

using settings_test::computer;
using settings_test::DenyingPolicy;
using settings_test::FakeCloudSettings;
using settings_test::kRDPExperienceRows;
using settings_test::screen;
using settings_test::setFlag;
using settings_test::setString;
using settings_test::str;
using settings_test::textOf;

constexpr char kDesktop[] = "settingsModelKind.Desktop";
constexpr char kLive[] = "settingsModelKind.Live";

using Submodels = std::vector<std::pair<const CYSettingsModel*, std::string>>;

// The headers and section hints of the list, one a line, with what the
// editor's table does not show: a header's level, its icon, and whose keys
// its section shows when they are not the screen's record's ("of=" the name
// the test gave that record).
std::string outline(CYSettingsModel* record, const char* kind, const Submodels& submodels = {}) {
  ZSmartPtr<ZMutableArray> items = CYCommonModel::itemsForSettings(str(kind).get(), nullptr, record);
  std::string out;
  for (uint64_t i = 0; i < items->count(); ++i) {
    ZSmartPtr<ZDictionary> item = items->objectAtIndexAs<ZDictionary>(i);
    const std::string type = item ? textOf(item->objectForKeyAs<ZString>(str("type").get())) : "";
    if (type != "sectionHeader" && type != "sectionHint") continue;
    std::string line = type == "sectionHeader" ? "header " : "hint ";
    if (ZSmartPtr<ZNumber> level = item->objectForKeyAs<ZNumber>(str("sectionLevel").get())) {
      line += std::to_string(level->intValue()) + " ";
    }
    line += "\"" + textOf(item->objectForKeyAs<ZString>(str("value").get())) + "\"";
    if (ZSmartPtr<ZObject> submodel = item->objectForKey(str("sectionSubmodel").get())) {
      std::string name = "?";
      for (const auto& [model, given] : submodels) {
        if (model == submodel.get()) name = given;
      }
      line += " of=" + name;
    }
    if (ZSmartPtr<ZString> icon = item->objectForKeyAs<ZString>(str("sectionIconID").get())) {
      line += " icon=" + textOf(icon);
    }
    out += line + "\n";
  }
  return out;
}

// The Connection section's rows before the agent's.
const std::string kConnectionCommon =
    "section \"Connection\"\n"
    "  sectionHint - value=\"Basic connection settings\" (no row)\n"
    "  string name title=\"Name\" capitalized\n"
    "  serverListCategories categories title=\"Groups\" tap=groups-chooser\n"
    "  bool privacy.storeThumbnail title=\"Store Thumbnail\"\n";
const std::string kAgentKind = "  select agent.useAgentKind title=\"Use Calyra Cloud\" tap=choices\n";
// The Connection section's rows while agents are allowed and the computer is
// reached directly.
const std::string kConnection = kConnectionCommon + kAgentKind + "  string address title=\"Host\"\n";
// The RDP Settings section's rows after the desktop size.
const std::string kScaleAndRedirection =
    "  select rdp.desktopScaleProfile title=\"Desktop Scale\" tap=choices\n"
    "  bool rdp.consoleSession title=\"Console Session\"\n"
    "  select rdp.redirectSound title=\"Audio Playback\" tap=choices\n"
    "  bool rdp.redirectSoundRecording title=\"Audio Recording\"\n"
    "  bool rdp.redirectPrinters title=\"Redirect Printers\"\n"
    "  select rdp.redirectFilesMode title=\"Redirect Files\" tap=choices\n";
const std::string kNotes = "  string notes title=\"Notes\"\n";

// --- Computer screen

TEST(CYDesktopModel, AnRDPComputerWithAGatewayHasItsTunnelPickerDisabled) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeRDP);
  setFlag(record.get(), "rdp.tsgEnabled", true);
  EXPECT_EQ(screen(record.get(), kDesktop),
            kConnection + "  int rdp.port title=\"Port\"\n" + kNotes +
                "section \"Authentication\"\n"
                "  sectionHint - value=\"RDP authentication parameters\" (no row)\n"
                "  string rdp.username title=\"Username\"\n"
                "  password rdp.password title=\"Password\"\n"
                "  string rdp.domain title=\"Domain\"\n"
                "section \"Gateway\"\n"
                "  sectionHint - value=\"Select either SSH tunnel or RD gateway\" (no row)\n"
                "  sshServer ssh.tunnelUID title=\"SSH Tunnel\" disabled\n"
                "  rdGatewayUID rdpTsg.UID title=\"RD Gateway\" tap=gateway-chooser\n"
                "section \"Settings\"\n"
                "  select rdp.desktopSizeProfile title=\"Desktop Size\" tap=choices\n" +
                kScaleAndRedirection +
                "footer \"Note: Autofit and Desktop Scale are only available on non-server Windows editions starting "
                "from 8.1\"\n"
                "section \"Performance\"\n"
                "  sectionHint - value=\"Settings which affect the performance of your RDP connection\" (no row)\n"
                "  select rdp.performanceProfile title=\"Performance\" tap=choices\n"
                "  bool rdp.compression title=\"Compression\"\n"
                "  select rdp.colorDepth title=\"Color Depth\" tap=choices\n"
                "  bool rdp.enableEGFX title=\"Enhanced Graphics (H.264)\"\n"
                "section \"Startup\"\n"
                "  string rdp.alternateShell title=\"Startup Program\"\n"
                "  string rdp.shellWorkingDirectory title=\"Working Directory\"\n"
                "footer \"Note: startup options are only available on Windows Server\"\n");
  EXPECT_EQ(outline(record.get(), kDesktop),
            "header 0 \"Connection\" icon=computer\n"
            "hint \"Basic connection settings\" icon=computer\n"
            "header 0 \"RDP\"\n"
            "header 1 \"Authentication\" icon=authentication\n"
            "hint \"RDP authentication parameters\" icon=authentication\n"
            "header 1 \"Gateway\" icon=rdg\n"
            "hint \"Select either SSH tunnel or RD gateway\" icon=rdg\n"
            "header 1 \"Settings\" icon=settings\n"
            "header 1 \"Performance\" icon=performance\n"
            "hint \"Settings which affect the performance of your RDP connection\" icon=performance\n"
            "header 1 \"Startup\" icon=startup\n");
}

// The custom choices bring their rows; a chosen tunnel disables the gateway
// picker; the custom folder is a folder chooser, which the phone's editor
// does not draw.
TEST(CYDesktopModel, AnRDPComputerWithATunnelCustomChoicesAndACustomFolder) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeRDP);
  setFlag(record.get(), "ssh.useTunnel", true);
  setString(record.get(), "rdp.desktopSizeProfile", "rdp.desktopSizeProfileCustom");
  setString(record.get(), "rdp.performanceProfile", "rdp.performanceProfileCustom");
  setString(record.get(), "rdp.redirectFilesMode", "rdp.redirectDisksMode.customFolder");
  const std::string shown = screen(record.get(), kLive);
  for (const std::string& expected :
       {std::string("section \"Gateway\"\n"
                    "  sectionHint - value=\"Select either SSH tunnel or RD gateway\" (no row)\n"
                    "  sshServer ssh.tunnelUID title=\"SSH Tunnel\" tap=ssh-server-chooser\n"
                    "  rdGatewayUID rdpTsg.UID title=\"RD Gateway\" disabled\n"
                    "section \"Settings\"\n"
                    "  select rdp.desktopSizeProfile title=\"Desktop Size\" tap=choices\n"
                    "  int rdp.desktopWidth title=\"Desktop Width\"\n"
                    "  int rdp.desktopHeight title=\"Desktop Height\"\n" +
                    kScaleAndRedirection +
                    "  folderpath rdp.redirectDisksCustomFolder title=\"Redirected Folder\" (no row)\n"),
        std::string("  select rdp.colorDepth title=\"Color Depth\" tap=choices\n" + kRDPExperienceRows +
                    "  bool rdp.enableEGFX title=\"Enhanced Graphics (H.264)\"\n")}) {
    EXPECT_NE(shown.find(expected), std::string::npos) << shown;
  }
}

// Through an agent there is neither tunnel nor gateway, and no address.
TEST(CYDesktopModel, AnRDPComputerOfTheCloudHasNoGatewaySection) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeRDP);
  setString(record.get(), "agent.useAgentKind", RFBServerSettings::kAgentCloud);
  const std::string shown = screen(record.get(), kDesktop);
  EXPECT_EQ(shown.substr(0, shown.find("section \"Settings\"")),
            kConnectionCommon + kAgentKind +
                "  string agent.machineUID title=\"Computer ID\"\n"
                "  int rdp.port title=\"Port\"\n" +
                kNotes +
                "section \"Authentication\"\n"
                "  sectionHint - value=\"RDP authentication parameters\" (no row)\n"
                "  string rdp.username title=\"Username\"\n"
                "  password rdp.password title=\"Password\"\n"
                "  string rdp.domain title=\"Domain\"\n");
}

TEST(CYDesktopModel, AnSSHComputerEndsAfterItsConnectionSection) {
  ZSmartPtr<RFBServerSettings> record = computer("connectionTypeSSH");
  setString(record.get(), "connectionType", "connectionTypeSSH");
  EXPECT_EQ(screen(record.get(), kDesktop), kConnection);
  EXPECT_EQ(outline(record.get(), kDesktop),
            "header 0 \"Connection\" icon=computer\n"
            "hint \"Basic connection settings\" icon=computer\n");
}

TEST(CYDesktopModel, WithoutAgentConnectionsAnAgentComputerHasNeitherAgentNorAddress) {
  CYGlobalPolicy::ScopedOverride denying(zNew<DenyingPolicy>().get());
  ZSmartPtr<RFBServerSettings> record = computer("connectionTypeOther");
  setString(record.get(), "connectionType", "connectionTypeOther");
  setString(record.get(), "agent.useAgentKind", RFBServerSettings::kAgentLocal);
  EXPECT_EQ(screen(record.get(), kDesktop), kConnectionCommon);
}

// The VNC options of the live kind leave out what only a new connection can
// change.
TEST(CYDesktopModel, AVNCComputerWithItsTunnel) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeVNC);
  record->setIntForKey(259, str("securityType").get());
  const std::string head = kConnection + "  int port title=\"Port\"\n" + kNotes +
                           "section \"Authentication\"\n"
                           "  sectionHint - value=\"VNC authentication scheme\" (no row)\n"
                           "  select securityType title=\"Type\" tap=choices\n"
                           "  string plain.username title=\"Username\"\n"
                           "  password plain.password title=\"Password\"\n"
                           "section \"SSH Tunnel\"\n"
                           "  sshServer ssh.tunnelUID title=\"SSH Tunnel\" tap=ssh-server-chooser\n"
                           "section \"Settings\"\n";
  const std::string options =
      "  select hostOS title=\"Operating System\" tap=choices\n"
      "  multiselect generic.preferredEncodings title=\"Preferred Encodings\" tap=multiselect\n"
      "  select generic.preferredBpp title=\"Color Depth\" tap=choices\n"
      "  bool hideLocalCursor title=\"Force hide cursor\"\n";
  EXPECT_EQ(screen(record.get(), kDesktop),
            head + "  select serverType title=\"VNC Server Type\" tap=choices\n" + options);
  EXPECT_EQ(screen(record.get(), kLive), head + options);
  EXPECT_EQ(outline(record.get(), kDesktop),
            "header 0 \"Connection\" icon=computer\n"
            "hint \"Basic connection settings\" icon=computer\n"
            "header 0 \"VNC\"\n"
            "header 1 \"Authentication\" icon=authentication\n"
            "hint \"VNC authentication scheme\" icon=authentication\n"
            "header 0 \"SSH Tunnel\" icon=ssh\n"
            "header 1 \"Settings\" icon=settings\n");
}

// The VELA rows' headers name the record itself as their submodel.
TEST(CYDesktopModel, AVELAComputerReachedDirectlyWithAnAccessCode) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeCYP);
  record->setIntForKey(CYPSettings::kAuthAccessCode, str(CYPSettings::kAuthTypeKey).get());
  EXPECT_EQ(screen(record.get(), kDesktop), kConnection +
                                                "  int cyp.port title=\"Port\"\n"
                                                "  select cyp.protocol title=\"Protocol\" tap=choices\n" +
                                                kNotes +
                                                "section \"Authentication\"\n"
                                                "  sectionHint - value=\"VELA authentication scheme\" (no row)\n"
                                                "  select cyp.authType title=\"Type\" tap=choices\n"
                                                "  password cyp.password title=\"Access Code\"\n"
                                                "section \"Settings\"\n"
                                                "  select cyp.qualityLevel title=\"Quality\" tap=choices\n"
                                                "  bool cyp.enableSound title=\"Enable Remote Sound\"\n"
                                                "  select cyp.keyboardMode title=\"Keyboard Mode\" tap=choices\n"
                                                "  bool hideLocalCursor title=\"Force hide cursor\"\n"
                                                "  bool alwaysShowCursor title=\"Force show cursor\"\n");
  EXPECT_EQ(outline(record.get(), kDesktop, {{record.get(), "record"}}),
            "header 0 \"Connection\" icon=computer\n"
            "hint \"Basic connection settings\" icon=computer\n"
            "header 0 \"VELA\" of=record\n"
            "header 1 \"Authentication\" of=record icon=authentication\n"
            "hint \"VELA authentication scheme\" icon=authentication\n"
            "header 1 \"Settings\" of=record icon=settings\n");
}

TEST(CYDesktopModel, AVELAComputerOfTheCloudHasNoPortAndNoProtocol) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeCYP);
  setString(record.get(), "agent.useAgentKind", RFBServerSettings::kAgentCloud);
  record->setIntForKey(CYPSettings::kAuthSystemLogon, str(CYPSettings::kAuthTypeKey).get());
  const std::string shown = screen(record.get(), kDesktop);
  EXPECT_EQ(shown.substr(0, shown.find("section \"Settings\"")),
            kConnectionCommon + kAgentKind + "  string agent.machineUID title=\"Computer ID\"\n" + kNotes +
                "section \"Authentication\"\n"
                "  sectionHint - value=\"VELA authentication scheme\" (no row)\n"
                "  select cyp.authType title=\"Type\" tap=choices\n"
                "  string cyp.username title=\"Username\"\n"
                "  password cyp.password title=\"Password\"\n");
}

// --- Cloud computer screen

// The cloud computer's table shows its own record, which describes none of
// the connections' keys; each block's headers name the connection's record,
// whose keys a desktop front end shows there.
const std::string kCloudComputer =
    "section \"Computer\"\n"
    "  sectionHint - value=\"Basic computer parameters\" (no row)\n"
    "  string name title=\"Name\" capitalized\n"
    "  serverListCategories categories title=\"Groups\" tap=groups-chooser\n"
    "  bool privacy.storeThumbnail title=\"Store Thumbnail\"\n"
    "  string notes title=\"Notes\"\n";
const std::string kCloudComputerOutline =
    "header 0 \"Computer\" icon=computer\n"
    "hint \"Basic computer parameters\" icon=computer\n";

TEST(CYDesktopModelCloud, AComputerOfferingVNCAndVELAListsTheirBlocksInItsOrder) {
  ZSmartPtr<FakeCloudSettings> cloud = zNew<FakeCloudSettings>("Studio", "MACHINE-7");
  cloud->addConnection(RFBServerSettings::kConnectionTypeVNC, 5900);
  cloud->addConnection("connectionTypeSSH", 22);
  cloud->addConnection(RFBServerSettings::kConnectionTypeCYP, 0);
  ZSmartPtr<CYServerInfoConnection> vnc =
      cloud->scannedServerInfo()->connections()->objectAtIndexAs<CYServerInfoConnection>(0);
  ZSmartPtr<CYServerInfoConnection> vela =
      cloud->scannedServerInfo()->connections()->objectAtIndexAs<CYServerInfoConnection>(2);
  ZSmartPtr<RFBServerSettings> vncRecord = cloud->settingsForConnection(vnc.get());
  ZSmartPtr<RFBServerSettings> velaRecord = cloud->settingsForConnection(vela.get());
  vncRecord->setIntForKey(30, str("securityType").get());

  EXPECT_EQ(outline(cloud.get(), kDesktop, {{vncRecord.get(), "VNC"}, {velaRecord.get(), "VELA"}}),
            kCloudComputerOutline +
                "header 0 \"VNC\" of=VNC\n"
                "header 1 \"Authentication\" of=VNC icon=authentication\n"
                "hint \"VNC/Screen Sharing authentication scheme\" icon=authentication\n"
                "header 1 \"Settings\" of=VNC icon=settings\n"
                "header 0 \"VELA\" of=VELA\n"
                "header 1 \"Authentication\" of=VELA icon=authentication\n"
                "hint \"VELA authentication scheme\" icon=authentication\n"
                "header 1 \"Settings\" of=VELA icon=settings\n");
  EXPECT_EQ(screen(cloud.get(), kDesktop),
            kCloudComputer +
                "section \"Authentication\"\n"
                "  sectionHint - value=\"VNC/Screen Sharing authentication scheme\" (no row)\n"
                "  ? securityType title=\"Type\" (no row)\n"
                "  ? apple.username title=\"Username\" (no row)\n"
                "  ? apple.password title=\"Password\" (no row)\n"
                "section \"Settings\"\n"
                "  ? serverType title=\"VNC Server Type\" (no row)\n"
                "  ? hostOS title=\"Operating System\" (no row)\n"
                "  ? generic.preferredEncodings title=\"Preferred Encodings\" (no row)\n"
                "  ? generic.preferredBpp title=\"Color Depth\" (no row)\n"
                "  ? hideLocalCursor title=\"Force hide cursor\" (no row)\n"
                "section \"Authentication\"\n"
                "  sectionHint - value=\"VELA authentication scheme\" (no row)\n"
                "  ? cyp.authType title=\"Type\" (no row)\n"
                "section \"Settings\"\n"
                "  ? cyp.qualityLevel title=\"Quality\" (no row)\n"
                "  bool cyp.enableSound title=\"Enable Remote Sound\"\n"
                "  ? cyp.keyboardMode title=\"Keyboard Mode\" (no row)\n"
                "  ? hideLocalCursor title=\"Force hide cursor\" (no row)\n"
                "  ? alwaysShowCursor title=\"Force show cursor\" (no row)\n");
}

// The startup rows belong to the RDP connection like the rest of its block.
TEST(CYDesktopModelCloud, EveryRDPSectionEditsTheConnectionsRecord) {
  ZSmartPtr<FakeCloudSettings> cloud = zNew<FakeCloudSettings>("Studio", "MACHINE-7");
  cloud->addConnection(RFBServerSettings::kConnectionTypeRDP, 3389);
  ZSmartPtr<RFBServerSettings> rdp = cloud->settingsForConnection(
      cloud->scannedServerInfo()->connections()->objectAtIndexAs<CYServerInfoConnection>(0).get());
  EXPECT_EQ(outline(cloud.get(), kDesktop, {{rdp.get(), "RDP"}}),
            kCloudComputerOutline +
                "header 0 \"RDP\" of=RDP\n"
                "header 1 \"Authentication\" of=RDP icon=authentication\n"
                "hint \"RDP authentication\" icon=authentication\n"
                "header 1 \"Settings\" of=RDP icon=settings\n"
                "header 1 \"Performance\" of=RDP icon=performance\n"
                "hint \"Settings which affect the performance of your RDP connection\" icon=performance\n"
                "header 1 \"Startup\" of=RDP icon=startup\n");
  const std::string shown = screen(cloud.get(), kDesktop);
  EXPECT_NE(shown.find("section \"Startup\"\n"
                       "  ? rdp.alternateShell title=\"Startup Program\" (no row)\n"
                       "  ? rdp.shellWorkingDirectory title=\"Working Directory\" (no row)\n"
                       "footer \"Note: startup options are only available on Windows Server\"\n"),
            std::string::npos)
      << shown;
}

TEST(CYDesktopModelCloud, AComputerWithoutConnectionsHasItsCommonRowsOnly) {
  ZSmartPtr<FakeCloudSettings> cloud = zNew<FakeCloudSettings>("Studio", "MACHINE-7");
  EXPECT_EQ(screen(cloud.get(), kLive), kCloudComputer);
  EXPECT_EQ(outline(cloud.get(), kLive), kCloudComputerOutline);
  cloud->addConnection("connectionTypeSSH", 22);
  EXPECT_EQ(screen(cloud.get(), kDesktop), kCloudComputer);
}

// --- Building reads the record and nothing else

// The record's dictionary as stored bytes, nested values included.
std::string storedBytes(RFBServerSettings* record) {
  ZSmartPtr<ZMutableData> data = ZPropertyListWriter::dataWithObject(record->rawDictionary().get());
  return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : "(not encodable)";
}

TEST(ScreenModels, BuildingAScreenLeavesTheRecordUnchanged) {
  auto vnc = [] {
    ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeVNC);
    record->setIntForKey(30, str("securityType").get());
    setString(record.get(), "serverType", "apple");
    setFlag(record.get(), "ssh.useTunnel", true);
    setString(record.get(), "ssh.tunnelAuthType", "ssh.tunnelAuthType.publickey");
    return record;
  };
  auto rdp = [] {
    ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeRDP);
    setString(record.get(), "rdp.desktopSizeProfile", "rdp.desktopSizeProfileCustom");
    setString(record.get(), "rdp.performanceProfile", "rdp.performanceProfileCustom");
    setString(record.get(), "rdp.redirectFilesMode", "rdp.redirectDisksMode.customFolder");
    setFlag(record.get(), "kiosk.fitAndLockScreen", true);
    return record;
  };
  auto vela = [] {
    ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeCYP);
    setString(record.get(), "agent.useAgentKind", RFBServerSettings::kAgentCloud);
    return record;
  };
  auto ssh = [] {
    ZSmartPtr<RFBServerSettings> record = computer("connectionTypeSSH");
    setString(record.get(), "connectionType", "connectionTypeSSH");
    return record;
  };
  const std::vector<ZSmartPtr<RFBServerSettings>> records = {vnc(), rdp(), vela(), ssh()};
  for (const char* kind :
       {"settingsModelKind.AndroidKiosk", "settingsModelKind.iOSVNCKiosk", "settingsModelKind.tvOS", kDesktop, kLive}) {
    for (const ZSmartPtr<RFBServerSettings>& record : records) {
      SCOPED_TRACE(std::string(kind) + " " + textOf(record->connectionType()));
      const std::string before = storedBytes(record.get());
      ASSERT_NE(before, "(not encodable)");
      const settings_test::Entries entries = settings_test::entriesOf(record->rawDictionary().get());
      ZSmartPtr<ZMutableArray> items = CYCommonModel::itemsForSettings(str(kind).get(), nullptr, record.get());
      EXPECT_GT(items->count(), 0u);
      EXPECT_EQ(settings_test::changedEntries(entries, settings_test::entriesOf(record->rawDictionary().get())),
                settings_test::Entries{});
      EXPECT_EQ(storedBytes(record.get()), before);
    }
  }

  // The cloud computer keeps its connections' records, which stay as they
  // were.
  ZSmartPtr<FakeCloudSettings> cloud = zNew<FakeCloudSettings>("Studio", "MACHINE-7");
  cloud->addConnection(RFBServerSettings::kConnectionTypeVNC, 5900);
  cloud->addConnection(RFBServerSettings::kConnectionTypeRDP, 3389);
  cloud->addConnection(RFBServerSettings::kConnectionTypeCYP, 0);
  std::vector<std::pair<ZSmartPtr<RFBServerSettings>, std::string>> connections;
  ZSmartPtr<ZMutableArray> offered = cloud->scannedServerInfo()->connections();
  for (uint64_t i = 0; i < offered->count(); ++i) {
    ZSmartPtr<RFBServerSettings> record =
        cloud->settingsForConnection(offered->objectAtIndexAs<CYServerInfoConnection>(i).get());
    connections.emplace_back(record, storedBytes(record.get()));
  }
  const settings_test::Entries entries = settings_test::entriesOf(cloud->dictionaryForTest().get());
  EXPECT_GT(CYCommonModel::itemsForSettings(str(kDesktop).get(), nullptr, cloud.get())->count(), 0u);
  EXPECT_EQ(settings_test::changedEntries(entries, settings_test::entriesOf(cloud->dictionaryForTest().get())),
            settings_test::Entries{});
  for (const auto& [record, bytes] : connections) EXPECT_EQ(storedBytes(record.get()), bytes);
}

}  // namespace
