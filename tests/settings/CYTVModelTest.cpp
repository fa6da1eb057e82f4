#include "app/settings/CYTVModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/settings/CYGlobalPolicy.h"
#include "app/settings/CYPSettings.h"
#include "app/settings/RFBServerSettings.h"
#include "tests/settings/DenyingPolicy.h"
#include "tests/settings/SettingsScreenSupport.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

using settings_test::computer;
using settings_test::DenyingPolicy;
using settings_test::kRDPCustomDesktopAndPerformanceRows;
using settings_test::kRDPDesktopRows;
using settings_test::kRDPPerformanceRows;
using settings_test::screen;
using settings_test::setFlag;
using settings_test::setString;
using settings_test::str;

constexpr char kTV[] = "settingsModelKind.tvOS";

// The Connection section's first rows while agents are allowed.
const std::string kNameAndAgent =
    "section \"Connection\"\n"
    "  string name title=\"Name\" capitalized\n"
    "  select agent.useAgentKind title=\"Use Calyra Cloud\" tap=choices\n";
const std::string kAddress = "  string address title=\"Host\"\n";
const std::string kThumbnail = "  bool privacy.storeThumbnail title=\"Store Thumbnail\"\n";

TEST(CYTVModel, ANewVNCComputer) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeVNC);
  EXPECT_EQ(screen(record.get(), kTV),
            kNameAndAgent + kAddress + "  int port title=\"Port\"\n" + kThumbnail +
                "section \"Authentication\"\n"
                "  select securityType title=\"Type\" tap=choices\n"
                "section \"VNC Settings\"\n"
                "  select serverType title=\"VNC Server Type\" tap=choices\n"
                "  select hostOS title=\"Operating System\" tap=choices\n"
                "  multiselect generic.preferredEncodings title=\"Preferred Encodings\" tap=multiselect\n"
                "  select generic.preferredBpp title=\"Color Depth\" tap=choices\n"
                "  bool hideLocalCursor title=\"Force hide cursor\"\n"
                "section \"SSH Tunnel\"\n"
                "  sshServer ssh.tunnelUID title=\"SSH Tunnel\" tap=ssh-server-chooser\n");
}

// The TV shows the cloud Computer ID without letting it change, and a
// computer reached through an agent has no tunnel.
TEST(CYTVModel, AVNCComputerOfTheCloudShowsItsIDReadOnly) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeVNC);
  setString(record.get(), "agent.useAgentKind", RFBServerSettings::kAgentCloud);
  record->setIntForKey(2, str("securityType").get());
  EXPECT_EQ(screen(record.get(), kTV),
            kNameAndAgent + "  string agent.machineUID title=\"Computer ID\" disabled\n" +
                "  int port title=\"Port\"\n" + kThumbnail +
                "section \"Authentication\"\n"
                "  select securityType title=\"Type\" tap=choices\n"
                "  password vncPassword title=\"VNC Password\"\n"
                "section \"VNC Settings\"\n"
                "  select serverType title=\"VNC Server Type\" tap=choices\n"
                "  select hostOS title=\"Operating System\" tap=choices\n"
                "  multiselect generic.preferredEncodings title=\"Preferred Encodings\" tap=multiselect\n"
                "  select generic.preferredBpp title=\"Color Depth\" tap=choices\n"
                "  bool hideLocalCursor title=\"Force hide cursor\"\n");
}

TEST(CYTVModel, WithoutAgentConnectionsAComputerOfTheCloudShowsNeitherAgentNorAddress) {
  CYGlobalPolicy::ScopedOverride denying(zNew<DenyingPolicy>().get());
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeCYP);
  setString(record.get(), "agent.useAgentKind", RFBServerSettings::kAgentCloud);
  EXPECT_EQ(screen(record.get(), kTV),
            "section \"Connection\"\n"
            "  string name title=\"Name\" capitalized\n" +
                kThumbnail +
                "  select cyp.authType title=\"Type\" tap=choices\n"
                "  select cyp.qualityLevel title=\"Quality\" tap=choices\n"
                "  bool cyp.enableScaling title=\"Server Scaling\"\n"
                "  bool cyp.enableSound title=\"Redirect Sound\"\n"
                "  bool hideLocalCursor title=\"Force hide cursor\"\n"
                "  bool alwaysShowCursor title=\"Force show cursor\"\n");
}

// The VELA rows stand in the Connection section, without a header of their
// own; the credentials follow the auth type.
TEST(CYTVModel, TheVELACredentialsFollowTheAuthType) {
  struct Case {
    const char* name;
    ZSmartPtr<ZObject> authType;  // null: the record's default (-1)
    std::string credentials;
  };
  const std::string kLogon =
      "  string cyp.username title=\"Username\"\n"
      "  password cyp.password title=\"Password\"\n";
  const Case kCases[] = {
      {"default", nullptr, ""},
      {"access code", ZNumber::numberWithInt(CYPSettings::kAuthAccessCode),
       "  password cyp.password title=\"Access Code\"\n"},
      {"system logon", ZNumber::numberWithInt(CYPSettings::kAuthSystemLogon), kLogon},
      {"no number", str("6"), kLogon},
      {"another type", ZNumber::numberWithInt(3), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeCYP);
    if (c.authType) record->setObjectForKey(c.authType.get(), str(CYPSettings::kAuthTypeKey).get());
    EXPECT_EQ(screen(record.get(), kTV), kNameAndAgent + kAddress + "  int cyp.port title=\"Port\"\n" + kThumbnail +
                                             "  select cyp.authType title=\"Type\" tap=choices\n" + c.credentials +
                                             "  select cyp.qualityLevel title=\"Quality\" tap=choices\n"
                                             "  bool cyp.enableScaling title=\"Server Scaling\"\n"
                                             "  bool cyp.enableSound title=\"Redirect Sound\"\n"
                                             "  bool hideLocalCursor title=\"Force hide cursor\"\n"
                                             "  bool alwaysShowCursor title=\"Force show cursor\"\n");
  }
}

const std::string kRDPAuthentication =
    "section \"Authentication\"\n"
    "  string rdp.username title=\"Username\"\n"
    "  password rdp.password title=\"Password\"\n"
    "  string rdp.domain title=\"Domain\"\n";
// The RDP screen from Authentication to Audio, for the defaults.
const std::string kRDPMiddle = kRDPAuthentication + kRDPDesktopRows + kRDPPerformanceRows +
                               "section \"Audio\"\n"
                               "  select rdp.redirectSound title=\"Audio Playback\" tap=choices\n";
const std::string kRDPAdvanced =
    "section \"Advanced\"\n"
    "  bool rdp.consoleSession title=\"Console Session\"\n"
    "  string rdp.alternateShell title=\"Startup Program\"\n"
    "  string rdp.shellWorkingDirectory title=\"Working Directory\"\n"
    "footer \"Startup and console options are only available on Windows Server versions\"\n";

TEST(CYTVModel, AnRDPComputerReachedThroughAnAgentKeepsItsAdvancedSection) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeRDP);
  setString(record.get(), "agent.useAgentKind", RFBServerSettings::kAgentLocal);
  EXPECT_EQ(screen(record.get(), kTV), kNameAndAgent + kAddress +
                                           "  int agent.port title=\"Calyra Agent Port\"\n"
                                           "  int rdp.port title=\"Port\"\n" +
                                           kThumbnail + kRDPMiddle + kRDPAdvanced);
}

TEST(CYTVModel, AnRDPComputerWithAGatewayCannotChooseATunnel) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeRDP);
  setFlag(record.get(), "rdp.tsgEnabled", true);
  EXPECT_EQ(screen(record.get(), kTV), kNameAndAgent + kAddress + "  int rdp.port title=\"Port\"\n" + kThumbnail +
                                           kRDPMiddle +
                                           "section \"SSH Tunnel\"\n"
                                           "  sshServer ssh.tunnelUID title=\"SSH Tunnel\" disabled\n"
                                           "footer \"You can only use SSH tunnel if RD Gateway is disabled\"\n"
                                           "section \"RD Gateway\"\n"
                                           "  rdGatewayUID rdpTsg.UID title=\"RD Gateway\" tap=gateway-chooser\n" +
                                           kRDPAdvanced);
}

TEST(CYTVModel, AnRDPComputerWithATunnelAndCustomChoicesCannotChooseAGateway) {
  ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeRDP);
  setString(record.get(), "ssh.tunnelUID", "TUNNEL-1");
  setString(record.get(), "rdp.desktopSizeProfile", "rdp.desktopSizeProfileCustom");
  setString(record.get(), "rdp.performanceProfile", "rdp.performanceProfileCustom");
  EXPECT_EQ(screen(record.get(), kTV), kNameAndAgent + kAddress + "  int rdp.port title=\"Port\"\n" + kThumbnail +
                                           kRDPAuthentication + kRDPCustomDesktopAndPerformanceRows +
                                           "section \"Audio\"\n"
                                           "  select rdp.redirectSound title=\"Audio Playback\" tap=choices\n"
                                           "section \"SSH Tunnel\"\n"
                                           "  sshServer ssh.tunnelUID title=\"SSH Tunnel\" tap=ssh-server-chooser\n"
                                           "section \"RD Gateway\"\n"
                                           "  rdGatewayUID rdpTsg.UID title=\"RD Gateway\" disabled\n"
                                           "footer \"You can only use RD Gateway if SSH tunnel is disabled\"\n" +
                                           kRDPAdvanced);
}

TEST(CYTVModel, OtherConnectionTypesGetTheConnectionRowsOnly) {
  for (const char* type : {"connectionTypeSSH", "connectionTypeOther"}) {
    SCOPED_TRACE(type);
    ZSmartPtr<RFBServerSettings> record = computer(type);
    setString(record.get(), "connectionType", type);
    EXPECT_EQ(screen(record.get(), kTV), kNameAndAgent + kAddress);
  }
}

}  // namespace
