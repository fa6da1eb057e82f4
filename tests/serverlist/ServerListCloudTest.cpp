// Computers of the cloud account: their records from the cloud list (through
// the cloud scanner double), the subsettings of their connections with
// their uids, files and secrets, the machine ids the list must refuse, and
// the cloud record's own operations.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/serverlist/CYCloudComputer.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/CYRecordDomains.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/CYSettingsModel.h"
#include "foundation/ZResultCodes.h"
#include "security/ZKeychain.h"
#include "tests/serverlist/AppHarness.h"
#include "tests/serverlist/ServerListTestSupport.h"
#include "tests/support/FakeScanners.h"
#include "tests/support/PlistCheck.h"
#include "tests/support/SecretScan.h"

namespace serverlist_test {
namespace {

using test_doubles::FakeCloudScanner;

const std::string kSubsettingsPassword = "sub-Pw-4e71c0";

ZSmartPtr<CYServerInfoConnection> connection(const char* type, int64_t port) {
  return zNew<CYServerInfoConnection>(str(type).get(), port, 0, 0);
}

ZSmartPtr<CYServerInfo> cloudInfo(const std::string& machineID, const std::string& name) {
  return zNew<CYServerInfo>(str(name).get(), str(machineID + CYRecordDomains::kDefaultCloudDomainSuffix).get());
}

// M1: VNC on 5900, RDP on 3390, VELA with file transfer.
ZSmartPtr<CYServerInfo> m1() {
  ZSmartPtr<CYServerInfo> info = cloudInfo("M1", "Office");
  info->addConnection(str(RFBServerSettings::kConnectionTypeVNC).get(), 5900);
  info->addConnection(str(RFBServerSettings::kConnectionTypeRDP).get(), 3390);
  info->addCYPConnection(0, true);
  info->setHasCYP(true);
  info->setHasCYPFileTransfer(true);
  return info;
}

// M2: SSH on 22 only.
ZSmartPtr<CYServerInfo> m2() {
  ZSmartPtr<CYServerInfo> info = cloudInfo("M2", "Shell box");
  info->addConnection(str("connectionTypeSSH").get(), 22);
  return info;
}

std::vector<std::string> texts(const ZArray* strings) {
  std::vector<std::string> out;
  for (uint64_t index = 0; strings && index < strings->count(); ++index)
    out.push_back(text(strings->objectAtIndexAs<ZString>(index).get()));
  return out;
}

class ServerListCloud : public testing::Test {
 protected:
  void SetUp() override {
    FakeCloudScanner::install();
    FakeCloudScanner::reset();
    m_list = m_app.start();
    m_cloud = zCastBorrowed<FakeCloudScanner>(m_list->cloudScanner().get());
    ASSERT_NE(m_cloud, nullptr);
  }

  void report(std::vector<ZSmartPtr<CYServerInfo>> infos) {
    ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
    for (const ZSmartPtr<CYServerInfo>& info : infos) list->addObject(info.get());
    m_cloud->fireServers(true, list.get());
  }

  ZSmartPtr<CYCloudComputer> cloudComputer(const std::string& machineID) {
    return zCast<CYCloudComputer>(m_list->serverWithMachineUID(str(machineID).get()));
  }

  ZSmartPtr<RFBServerSettings> m1VNC() {
    return cloudComputer("M1")->settingsForConnection(connection(RFBServerSettings::kConnectionTypeVNC, 5900).get());
  }

  AppHarness m_app;
  CYServerList* m_list = nullptr;
  FakeCloudScanner* m_cloud = nullptr;
};

// --- Uids and file names

TEST(Subsettings, UidsNameTheProtocolAndOnlyAPortOffItsDefault) {
  struct Case {
    const char* type;
    int64_t port;
    const char* uid;
  } cases[] = {{RFBServerSettings::kConnectionTypeVNC, 5900, "M1 VNC"},
               {RFBServerSettings::kConnectionTypeVNC, 5901, "M1 VNC 5901"},
               {RFBServerSettings::kConnectionTypeRDP, 3389, "M1 RDP"},
               {RFBServerSettings::kConnectionTypeRDP, 3390, "M1 RDP 3390"},
               {RFBServerSettings::kConnectionTypeCYP, 4444, "M1 VELA"},
               {"connectionTypeSSH", 2222, "M1 SSH"},
               {"connectionTypeOther", 1, "M1 "}};
  for (const Case& entry : cases) {
    ZSmartPtr<CYServerInfoConnection> made = connection(entry.type, entry.port);
    EXPECT_EQ(text(CYServerList::subsettingsUID(str("M1").get(), made.get()).get()), entry.uid) << entry.type;
    EXPECT_EQ(text(CYServerList::subsettingsFileName(str("M1").get(), made.get()).get()),
              std::string(entry.uid) + ".cysubsettings");
  }
}

TEST(Subsettings, ParsingGivesTypeAndPortOrFailsWithTheMachineIDHandedOut) {
  struct Case {
    const char* uid;
    int32_t result;
    const char* machineID;
    const char* type;
    int64_t port;
  } cases[] = {{"M1 VNC", kZResultOK, "M1", RFBServerSettings::kConnectionTypeVNC, 5900},
               {"M1 VNC 5901", kZResultOK, "M1", RFBServerSettings::kConnectionTypeVNC, 5901},
               {"M1 RDP", kZResultOK, "M1", RFBServerSettings::kConnectionTypeRDP, 3389},
               {"M1 VELA", kZResultOK, "M1", RFBServerSettings::kConnectionTypeCYP, 0},
               {"M1 VNC abc", kZResultOK, "M1", RFBServerSettings::kConnectionTypeVNC, 0},
               {"M1 SSH", kZResultFail, "M1", nullptr, 0},
               {"M1 vnc", kZResultFail, "M1", nullptr, 0},
               {"M1", kZResultFail, "M1", nullptr, 0},
               {"", kZResultFail, nullptr, nullptr, 0}};
  for (const Case& entry : cases) {
    ZSmartPtr<ZString> machineID;
    ZSmartPtr<CYServerInfoConnection> parsed;
    EXPECT_EQ(CYServerList::parseSubsettingsUID(str(entry.uid).get(), &machineID, &parsed), entry.result) << entry.uid;
    EXPECT_EQ(CYServerList::isCloudServerUID(str(entry.uid).get()), entry.result == kZResultOK) << entry.uid;
    if (entry.machineID) {
      EXPECT_EQ(text(machineID.get()), entry.machineID) << entry.uid;
    }
    if (entry.result != kZResultOK) continue;
    ASSERT_TRUE(parsed);
    EXPECT_EQ(text(parsed->type().get()), entry.type) << entry.uid;
    EXPECT_EQ(parsed->port(), entry.port) << entry.uid;
  }
  EXPECT_EQ(CYServerList::parseSubsettingsUID(nullptr, nullptr, nullptr), kZResultFail);
}

// Machine ids come from the cloud; a file name is built only from one that
// keeps it inside its folder and keeps the uid parseable.
const char* const kHostileMachineIDs[] = {"../x", "a b", "", ".hidden", "a/b", "a\\b", "x\ny", "caf\xc3\xa9"};

TEST(Subsettings, AFileNameIsBuiltOnlyFromASafeMachineID) {
  ZSmartPtr<CYServerInfoConnection> vnc = connection(RFBServerSettings::kConnectionTypeVNC, 5900);
  std::vector<std::string> refused(std::begin(kHostileMachineIDs), std::end(kHostileMachineIDs));
  refused.push_back(std::string(65, 'a'));
  refused.push_back(std::string(200, 'b'));
  for (const std::string& id : refused) {
    EXPECT_FALSE(CYServerList::subsettingsFileName(str(id).get(), vnc.get())) << id;
  }
  EXPECT_FALSE(CYServerList::subsettingsFileName(nullptr, vnc.get()));
  for (const std::string& id : {std::string("M1"), std::string("a.b_c-9"), std::string(64, 'z')}) {
    EXPECT_TRUE(CYServerList::subsettingsFileName(str(id).get(), vnc.get())) << id;
  }
}

TEST_F(ServerListCloud, HostileMachineIDsAreLeftOutOfTheListAndNothingIsWrittenForThem) {
  std::vector<ZSmartPtr<CYServerInfo>> infos = {m1()};
  for (const char* id : kHostileMachineIDs) {
    ZSmartPtr<CYServerInfo> info = cloudInfo(id, "Hostile");
    info->addConnection(str(RFBServerSettings::kConnectionTypeVNC).get(), 5900);
    infos.push_back(info);
  }
  ZSmartPtr<CYServerInfo> long64 = cloudInfo(std::string(200, 'L'), "Long");
  long64->addConnection(str(RFBServerSettings::kConnectionTypeVNC).get(), 5900);
  infos.push_back(long64);
  report(infos);
  EXPECT_EQ(serverUIDs(m_list), (std::vector<std::string>{"uidM1"}));
  // No record was made, so no save can reach a file.
  for (const char* id : kHostileMachineIDs) EXPECT_FALSE(m_list->serverWithMachineUID(str(id).get())) << id;
  // The log says so without the raw id.
  const std::string log = m_app.logText();
  EXPECT_NE(log.find("machine id cannot name a file"), std::string::npos);
  EXPECT_EQ(log.find("x\ny"), std::string::npos);
  // A subsettings record claiming a hostile machine id is not written.
  ZSmartPtr<RFBServerSettings> forged = m1VNC();
  ZSmartPtr<RFBServerSettings> copy = zCast<RFBServerSettings>(forged->copy());
  copy->setAgentMachineUID(str("../../escape").get());
  m_list->saveServerSettings(copy.get());
  EXPECT_EQ(namesIn(m_app.servers()), std::vector<std::string>{});
  EXPECT_EQ(namesIn(m_app.deviceProperties()), std::vector<std::string>{});
  EXPECT_EQ(namesIn(m_app.dataRoot()),
            (std::vector<std::string>{"deviceProperties", "screenshots", "servers", "sshKeys"}));
}

// --- Records from the cloud list

TEST_F(ServerListCloud, CloudComputersFollowTheStoredOnesInCloudOrderWithBadgesAndKeys) {
  m_list->saveServerSettings(vnc(m_list, "S1").get());
  report({m1(), m2()});
  m_list->saveServerSettings(vnc(m_list, "S2", "Later", "later.local").get());
  EXPECT_EQ(serverUIDs(m_list), (std::vector<std::string>{"S1", "uidM1", "uidM2", "S2"}));
  // The next list puts the cloud computers after every stored one again.
  report({m1(), m2()});
  EXPECT_EQ(serverUIDs(m_list), (std::vector<std::string>{"S1", "S2", "uidM1", "uidM2"}));

  ZSmartPtr<CYCloudComputer> office = cloudComputer("M1");
  ASSERT_TRUE(office);
  EXPECT_EQ(office->className(), std::string("CYCloudSettings"));
  EXPECT_EQ(texts(office->protocolBadges().get()), (std::vector<std::string>{"VELA", "FT", "VNC", "RDP:3390"}));
  std::set<std::string> keys;
  ZSmartPtr<ZArray> connections = office->connections();
  for (uint64_t index = 0; index < connections->count(); ++index) {
    keys.insert(text(
        office->subsettingsKeyForConnection(connections->objectAtIndexAs<CYServerInfoConnection>(index).get()).get()));
  }
  EXPECT_EQ(keys, (std::set<std::string>{"subsettingsVNC", "subsettingsRDP:3390", "subsettingsVELA"}));
  EXPECT_EQ(text(office->agentAddressText().get()), "M1");
  EXPECT_EQ(text(office->name().get()), "Office");

  ZSmartPtr<CYCloudComputer> shell = cloudComputer("M2");
  ASSERT_TRUE(shell);
  EXPECT_EQ(shell->connections()->count(), 0u);
  EXPECT_EQ(texts(shell->protocolBadges().get()), (std::vector<std::string>{"SSH"}));
  EXPECT_EQ(shell->allConnectionSettings()->count(), 0u);
  // Nothing of a cloud computer is written by listing it.
  EXPECT_EQ(namesIn(m_app.servers()), (std::vector<std::string>{"S1.cyserver", "S2.cyserver"}));
}

TEST_F(ServerListCloud, ARecordCarriesTheCloudsGroupsNotesAndThumbnailChoice) {
  ZSmartPtr<CYServerInfo> info = m1();
  info->setGroups(ZArray::createWithObject(str("G1").get()).get());
  info->setInfo(ZDictionary::createWithObjectsAndKeys(str("the notes"), str("notes"), ZNumber::numberWithBool(false),
                                                      str("privacy.storeThumbnail"))
                    .get());
  info->setOSKind(str(CYServerInfo::kOSKindMacOS).get());
  report({info});
  ZSmartPtr<CYCloudComputer> office = cloudComputer("M1");
  ZSmartPtr<ZMutableDictionary> full = office->fullDictionary();
  std::set<std::string> keys;
  for (const std::string& key : texts(full->allKeys().get())) keys.insert(key);
  EXPECT_EQ(keys, (std::set<std::string>{"uid", "categories", "name", "agent.machineUID", "privacy.storeThumbnail",
                                         "notes"}));
  EXPECT_EQ(text(full->stringForKey(str("uid").get()).get()), "uidM1");
  EXPECT_EQ(texts(office->categories().get()), (std::vector<std::string>{"G1"}));
  EXPECT_EQ(text(office->notes().get()), "the notes");
  EXPECT_FALSE(office->storeThumbnail());
  EXPECT_EQ(text(office->osName().get()), "macosx");
  // Cached connection settings never reach the full dictionary.
  m1VNC();
  keys.clear();
  for (const std::string& key : texts(office->fullDictionary()->allKeys().get())) keys.insert(key);
  EXPECT_FALSE(keys.count("scannedServerInfo"));
  EXPECT_FALSE(keys.count("subsettingsVNC"));
  // An empty list removes every cloud computer.
  m_cloud->fireServers(false, ZArray::create().get());
  EXPECT_EQ(serverUIDs(m_list), std::vector<std::string>{});
}

TEST(CloudComputer, CastsToTheSettingsModelsButNeverToAComputerRecord) {
  ZSmartPtr<CYCloudComputer> record = CYCloudComputer::createFromServerInfo(m1().get(), nullptr);
  EXPECT_TRUE(zCast<CYCloudSettings>(record.get()));
  EXPECT_TRUE(zCast<CYCommonSettings>(record.get()));
  EXPECT_TRUE(zCast<CYSettingsModel>(record.get()));
  EXPECT_TRUE(zCast<CYSettingsModelBuilder>(record.get()));
  EXPECT_FALSE(zCast<RFBServerSettings>(record.get()));
  EXPECT_EQ(record->copy()->className(), std::string("CYCloudSettings"));
}

TEST(CloudComputer, OSNamesAndBadgesFollowTheirTables) {
  struct OS {
    const char* kind;
    const char* name;
  } systems[] = {{"windows", "windows"}, {"macOS", "macosx"}, {"linux", "linux"},
                 {"Linux", "other"},     {"beos", "other"},   {nullptr, "other"}};
  for (const OS& entry : systems) {
    ZSmartPtr<CYServerInfo> info = cloudInfo("M9", "Any");
    if (entry.kind) info->setOSKind(str(entry.kind).get());
    ZSmartPtr<CYCloudComputer> record = CYCloudComputer::createFromServerInfo(info.get(), nullptr);
    EXPECT_EQ(text(record->osName().get()), entry.name) << (entry.kind ? entry.kind : "none");
  }
  struct Badge {
    const char* type;
    int64_t port;
    const char* badge;
  } badges[] = {{RFBServerSettings::kConnectionTypeVNC, 5900, "VNC"},
                {RFBServerSettings::kConnectionTypeVNC, 5901, "VNC:5901"},
                {RFBServerSettings::kConnectionTypeRDP, 3389, "RDP"},
                {RFBServerSettings::kConnectionTypeRDP, 3390, "RDP:3390"},
                {"connectionTypeSSH", 22, "SSH"},
                {"connectionTypeSSH", 2222, "SSH:2222"},
                {RFBServerSettings::kConnectionTypeCYP, 7, "VELA"},
                {"connectionTypeOther", 1, "(null)"}};
  for (const Badge& entry : badges) {
    EXPECT_EQ(text(CYCloudComputer::connectionBadge(connection(entry.type, entry.port).get()).get()), entry.badge);
  }
}

TEST_F(ServerListCloud, TheCloudListIsStartedWithTheListAndReachesNothingOnceItHasGone) {
  ZSmartPtr<FakeCloudScanner> scanner(m_cloud);
  ASSERT_EQ(scanner->callsNamed("start").size(), 1u);
  m_list = nullptr;
  m_cloud = nullptr;
  m_app.stop();
  EXPECT_EQ(scanner->callsNamed("stop").size(), 1u);
  // A late list from the service finds no listener (the sanitizer would
  // report a call into the freed list).
  scanner->fireServers(true, ZArray::createWithObject(m1().get()).get());
  EXPECT_EQ(scanner->m_serversCallback.count(), 0u);
}

// --- Subsettings records, their files and secrets

TEST_F(ServerListCloud, ANewRecordIsMarkedCachedAndNamedAfterItsComputer) {
  report({m1()});
  ZSmartPtr<CYCloudComputer> office = cloudComputer("M1");
  ZSmartPtr<CYServerInfoConnection> vncConnection = connection(RFBServerSettings::kConnectionTypeVNC, 5900);
  ZSmartPtr<RFBServerSettings> fresh = m_list->subsettingsFor(str("M1").get(), vncConnection.get());
  EXPECT_EQ(text(fresh->name().get()), "subsetting");
  ZSmartPtr<RFBServerSettings> first = office->settingsForConnection(vncConnection.get());
  EXPECT_EQ(first.get(), office->settingsForConnection(vncConnection.get()).get());
  EXPECT_EQ(text(first->name().get()), "Office");
  EXPECT_EQ(text(first->serverUid().get()), "M1 VNC");
  EXPECT_TRUE(first->boolForKey(str("settings.isSubsetting").get()));
  EXPECT_EQ(text(first->agentMachineUID().get()), "M1");
  EXPECT_EQ(text(first->agentKind().get()), RFBServerSettings::kAgentCloud);
  EXPECT_EQ(first->port(), 5900);
  office->setName(str("Renamed").get());
  EXPECT_EQ(text(office->settingsForConnection(vncConnection.get())->name().get()), "Renamed");
  office->forgetSettingsForConnection(vncConnection.get());
  EXPECT_NE(first.get(), office->settingsForConnection(vncConnection.get()).get());
  // Subsettings are never computers of the list.
  EXPECT_EQ(serverUIDs(m_list), (std::vector<std::string>{"uidM1"}));
}

TEST_F(ServerListCloud, SavedSubsettingsKeepTheirPasswordOnlyInTheKeychain) {
  if (AppHarness::phase().empty()) {
    report({m1()});
    ZSmartPtr<RFBServerSettings> settings = m1VNC();
    set(settings.get(), "securityType", ZNumber::numberWithInt(2).get());
    setText(settings.get(), "vncPassword", kSubsettingsPassword);
    m_list->saveServerSettings(settings.get());
    EXPECT_EQ(namesIn(m_app.servers()), (std::vector<std::string>{"M1 VNC.cysubsettings"}));
    EXPECT_TRUE(fileExists(m_app.deviceProperties() + "/M1 VNC.cysubsettings"));
    const std::vector<std::string> keys = plist_check::keyList(m_app.servers() + "/M1 VNC.cysubsettings");
    EXPECT_TRUE(std::find(keys.begin(), keys.end(), "connectionType") != keys.end());
    EXPECT_TRUE(std::find(keys.begin(), keys.end(), "vncPassword") == keys.end());
    ZSmartPtr<ZDictionary> item = ZKeychain::shared()->itemForService(str("M1 VNC").get());
    EXPECT_TRUE(item);
    // The saved record was dropped from the cache: the next one is read.
    EXPECT_NE(m1VNC().get(), settings.get());
    m_app.stop();
    ASSERT_TRUE(m_app.restart("reload"));
    const test_doubles::SecretScan scan({kSubsettingsPassword});
    std::vector<test_doubles::SecretScan::Finding> found = scan.scanFolder(m_app.dataRoot());
    EXPECT_TRUE(found.empty()) << test_doubles::SecretScan::describe(found);
    found = scan.scanFolder(m_app.configRoot());
    EXPECT_TRUE(found.empty()) << test_doubles::SecretScan::describe(found);
    found = scan.scanBlob(m_app.logText(), "log");
    EXPECT_TRUE(found.empty()) << test_doubles::SecretScan::describe(found);
    return;
  }
  report({m1()});
  ZSmartPtr<RFBServerSettings> loaded = m1VNC();
  EXPECT_EQ(text(loaded->serverUid().get()), "M1 VNC");
  EXPECT_TRUE(loaded->boolForKey(str("settings.isSubsetting").get()));
  EXPECT_EQ(text(loaded->stringForKey(str("vncPassword").get()).get()), kSubsettingsPassword);
}

TEST_F(ServerListCloud, AConnectionOffItsDefaultPortHasItsOwnFileAndTheListNoFileName) {
  ZSmartPtr<CYServerInfo> info = cloudInfo("M1", "Office");
  info->addConnection(str(RFBServerSettings::kConnectionTypeVNC).get(), 5901);
  report({info});
  ZSmartPtr<RFBServerSettings> settings =
      cloudComputer("M1")->settingsForConnection(connection(RFBServerSettings::kConnectionTypeVNC, 5901).get());
  m_list->saveServerSettings(settings.get());
  EXPECT_EQ(namesIn(m_app.servers()), (std::vector<std::string>{"M1 VNC 5901.cysubsettings"}));
  EXPECT_TRUE(fileExists(m_app.deviceProperties() + "/M1 VNC 5901.cysubsettings"));
  // A subsettings file is no computer's file.
  EXPECT_FALSE(m_list->fileNameForUID(str("M1 VNC 5901").get(), "cyserver"));
}

TEST_F(ServerListCloud, AnOutsideChangeOfTheFileIsReadOnTheNextRequest) {
  report({m1()});
  ZSmartPtr<RFBServerSettings> settings = m1VNC();
  m_list->saveServerSettings(settings.get());
  ZSmartPtr<RFBServerSettings> cached = m1VNC();
  // Another device's version of the file.
  ZSmartPtr<RFBServerSettings> other = zCast<RFBServerSettings>(cached->copy());
  setText(other.get(), "notes", "from elsewhere");
  ZSmartPtr<ZData> synced = other->syncedDictionary();
  putFile(m_app.servers() + "/M1 VNC.cysubsettings",
          std::string(reinterpret_cast<const char*>(synced->bytes()), synced->length()));
  EXPECT_EQ(m1VNC().get(), cached.get());
  m_list->loadFileNamed(str("notes.txt").get());
  EXPECT_EQ(m1VNC().get(), cached.get());
  m_list->loadFileNamed(str("M1 VNC.cysubsettings").get());
  ZSmartPtr<RFBServerSettings> reread = m1VNC();
  EXPECT_NE(reread.get(), cached.get());
  EXPECT_EQ(text(reread->notes().get()), "from elsewhere");
}

TEST_F(ServerListCloud, AnUnreadableFileCountsAsAbsentAndTheNextSaveOverwritesIt) {
  report({m1()});
  for (const std::string& bytes :
       {std::string("not a plist"), std::string("bplist00"), plistBytes(str("text").get())}) {
    putFile(m_app.servers() + "/M1 VNC.cysubsettings", bytes);
    cloudComputer("M1")->forgetSettingsForConnection(connection(RFBServerSettings::kConnectionTypeVNC, 5900).get());
    ZSmartPtr<RFBServerSettings> fresh = m1VNC();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(text(fresh->serverUid().get()), "M1 VNC");
    EXPECT_EQ(text(fresh->connectionType().get()), RFBServerSettings::kConnectionTypeVNC);
  }
  m_list->saveServerSettings(m1VNC().get());
  EXPECT_EQ(plist_check::dump(m_app.servers() + "/M1 VNC.cysubsettings").status, 0);
}

TEST_F(ServerListCloud, EachHalfOfTheFilesGivesOnlyItsOwnKeys) {
  report({m1()});
  // What a synced file from elsewhere claims for this device is not taken;
  // the device half says it.
  ZSmartPtr<ZDictionary> synced = ZDictionary::createWithObjectsAndKeys(
      str(RFBServerSettings::kConnectionTypeVNC), str("connectionType"), str("from elsewhere"), str("notes"),
      str("planted"), str("vnc.keyboardType"));
  putFile(m_app.servers() + "/M1 VNC.cysubsettings", plistBytes(synced.get()));
  ZSmartPtr<RFBServerSettings> loaded = m1VNC();
  EXPECT_EQ(text(loaded->notes().get()), "from elsewhere");
  EXPECT_NE(text(loaded->stringForKey(str("vnc.keyboardType").get()).get()), "planted");
  putFile(m_app.deviceProperties() + "/M1 VNC.cysubsettings",
          plistBytes(ZDictionary::createWithObjectsAndKeys(str("device"), str("vnc.keyboardType")).get()));
  m_list->reloadSubsettings(str("M1 VNC").get());
  EXPECT_EQ(text(m1VNC()->stringForKey(str("vnc.keyboardType").get()).get()), "device");
}

TEST_F(ServerListCloud, DeletingACloudComputerAsksTheAccountAndRemovesOnlyTheSyncedFiles) {
  report({m1()});
  ZSmartPtr<CYCloudComputer> office = cloudComputer("M1");
  for (uint64_t index = 0; index < office->connections()->count(); ++index) {
    m_list->saveServerSettings(
        office->settingsForConnection(office->connections()->objectAtIndexAs<CYServerInfoConnection>(index).get())
            .get());
  }
  EXPECT_EQ(namesIn(m_app.servers()),
            (std::vector<std::string>{"M1 RDP 3390.cysubsettings", "M1 VELA.cysubsettings", "M1 VNC.cysubsettings"}));
  m_list->deleteServer(str("uidM1").get());
  EXPECT_EQ(namesIn(m_app.servers()), std::vector<std::string>{});
  EXPECT_EQ(namesIn(m_app.deviceProperties()),
            (std::vector<std::string>{"M1 RDP 3390.cysubsettings", "M1 VELA.cysubsettings", "M1 VNC.cysubsettings"}));
  const std::vector<FakeCloudScanner::Call> removals = m_cloud->callsNamed("removeMachine");
  ASSERT_EQ(removals.size(), 1u);
  EXPECT_EQ(texts(zCastBorrowed<ZArray>(removals[0].arguments[0].get())), (std::vector<std::string>{"M1"}));
  // The computer stays until the account's next list leaves it out.
  EXPECT_TRUE(cloudComputer("M1"));
}

TEST_F(ServerListCloud, LookupsByUidGoThroughTheCloudComputer) {
  report({m1()});
  ZSmartPtr<CYCloudComputer> found;
  ZSmartPtr<RFBServerSettings> settings = m_list->serverMatchingAddress(str("M1 RDP 3390").get(), &found);
  ASSERT_TRUE(settings);
  EXPECT_EQ(found.get(), cloudComputer("M1").get());
  EXPECT_EQ(settings->port(), 3390);
  EXPECT_EQ(m_list->cloudComputerForSubsettingsUID(str("M1 VNC").get()).get(), found.get());
  for (const char* uid : {"M7 VNC", "M1 SSH", "M1", "uidM1"}) {
    EXPECT_FALSE(m_list->serverMatchingAddress(str(uid).get())) << uid;
    EXPECT_FALSE(m_list->cloudComputerForSubsettingsUID(str(uid).get())) << uid;
    m_list->reloadSubsettings(str(uid).get());
  }
  // The history takes cloud uids of listed computers, and VELA ones always.
  m_list->addToConnectHistory(str("M1 VNC").get());
  m_list->addToConnectHistory(str("M7 VELA").get());
  m_list->addToConnectHistory(str("M7 VNC").get());
  EXPECT_EQ(texts(m_list->connectHistory().get()), (std::vector<std::string>{"M7 VELA", "M1 VNC"}));
}

TEST_F(ServerListCloud, ForgettingCredentialsOfSubsettingsRewritesTheirFile) {
  report({m1()});
  ZSmartPtr<RFBServerSettings> settings = m1VNC();
  set(settings.get(), "securityType", ZNumber::numberWithInt(2).get());
  setText(settings.get(), "vncPassword", kSubsettingsPassword);
  m_list->saveServerSettings(settings.get());
  ASSERT_TRUE(ZKeychain::shared()->itemForService(str("M1 VNC").get()));
  m_list->forgetServerCredentials(str("M1 VNC").get());
  EXPECT_FALSE(ZKeychain::shared()->itemForService(str("M1 VNC").get()));
  EXPECT_FALSE(m1VNC()->stringForKey(str("vncPassword").get()));
}

// --- The cloud record as the editor uses it

TEST_F(ServerListCloud, ACopysConnectionSettingsAreItsOwn) {
  report({m1()});
  ZSmartPtr<CYCloudComputer> office = cloudComputer("M1");
  ZSmartPtr<RFBServerSettings> original = m1VNC();
  ZSmartPtr<CYCloudComputer> copy = zCast<CYCloudComputer>(office->copy());
  ASSERT_TRUE(copy);
  ZSmartPtr<CYServerInfoConnection> vncConnection = connection(RFBServerSettings::kConnectionTypeVNC, 5900);
  ZSmartPtr<RFBServerSettings> copied = copy->settingsForConnection(vncConnection.get());
  EXPECT_NE(copied.get(), original.get());
  setText(copied.get(), "notes", "edited");
  copy->setName(str("Edited").get());
  EXPECT_FALSE(original->notes());
  EXPECT_EQ(text(office->name().get()), "Office");
  EXPECT_EQ(text(office->settingsForConnection(vncConnection.get())->notes().get()), "(null)");
}

TEST_F(ServerListCloud, ValidationGivesTheNameErrorFirstThenEachConnections) {
  report({m1(), m2()});
  ZSmartPtr<CYCloudComputer> office = cloudComputer("M1");
  EXPECT_EQ(office->validate()->count(), 0u);
  office->setName(str("").get());
  // A tunnel without its user is one of the connection's own errors.
  ZSmartPtr<RFBServerSettings> settings = m1VNC();
  setFlag(settings.get(), "ssh.useTunnel", true);
  ZSmartPtr<ZMutableArray> errors = office->validate();
  ASSERT_GE(errors->count(), 2u);
  ZSmartPtr<CYSettingsModelValidateError> first = errors->objectAtIndexAs<CYSettingsModelValidateError>(0);
  EXPECT_EQ(first->model(), static_cast<CYSettingsModel*>(office.get()));
  EXPECT_EQ(text(first->key()), "name");
  EXPECT_EQ(text(first->message()), "errorServerName");
  std::set<std::string> connectionKeys;
  for (uint64_t index = 1; index < errors->count(); ++index) {
    ZSmartPtr<CYSettingsModelValidateError> error = errors->objectAtIndexAs<CYSettingsModelValidateError>(index);
    EXPECT_NE(error->model(), static_cast<CYSettingsModel*>(office.get()));
    if (error->model() == static_cast<CYSettingsModel*>(settings.get())) connectionKeys.insert(text(error->key()));
  }
  EXPECT_TRUE(connectionKeys.count("ssh.tunnelUsername"));
  // A computer without connections checks its name only.
  ZSmartPtr<CYCloudComputer> shell = cloudComputer("M2");
  shell->setName(nullptr);
  EXPECT_EQ(shell->validate()->count(), 1u);
}

TEST_F(ServerListCloud, SavingAnEditedCopySendsTheAccountItsChangesAndWritesChangedConnections) {
  report({m1()});
  ZSmartPtr<CYCloudComputer> copy = zCast<CYCloudComputer>(cloudComputer("M1")->copy());
  m_list->saveServerSettings(copy.get());
  EXPECT_TRUE(m_cloud->callsNamed("updateMachine").empty());
  EXPECT_EQ(namesIn(m_app.servers()), std::vector<std::string>{});
  // Only the connection that changed is written.
  setText(copy->settingsForConnection(connection(RFBServerSettings::kConnectionTypeRDP, 3390).get()).get(),
          "rdp.username", "dora");
  m_list->saveServerSettings(copy.get());
  EXPECT_TRUE(m_cloud->callsNamed("updateMachine").empty());
  EXPECT_EQ(namesIn(m_app.servers()), (std::vector<std::string>{"M1 RDP 3390.cysubsettings"}));
  // A new name goes to the account, and on to every connection's settings.
  copy->setName(str("Renamed").get());
  m_list->saveServerSettings(copy.get());
  const std::vector<FakeCloudScanner::Call> updates = m_cloud->callsNamed("updateMachine");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(text(zCastBorrowed<ZString>(updates[0].arguments[0].get())), "M1");
  EXPECT_EQ(text(zCastBorrowed<ZString>(updates[0].arguments[1].get())), "Renamed");
  EXPECT_FALSE(updates[0].arguments[2]);
  EXPECT_FALSE(updates[0].arguments[3]);
  // The held record is not renamed until the account lists it so.
  EXPECT_EQ(text(cloudComputer("M1")->name().get()), "Office");
}

}  // namespace
}  // namespace serverlist_test
