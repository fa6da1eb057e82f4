#include "app/settings/CYCommonSettings.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "app/settings/CYRecordDomains.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/RFBServerSettings.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

using settings_test::Entries;
using settings_test::entriesOf;
using settings_test::str;
using settings_test::textOf;

// Placeholder domain; tests never use a real deployment's.
constexpr char kTestCloudSuffix[] = ".cloud.example.test";

// A record of the common kind whose OS name and badges the test chooses, the
// way a cloud computer's record answers them its own way.
class TestCommonSettings : public CYCommonSettings {
 public:
  ZSmartPtr<ZMutableDictionary> fullDictionary() override { return dictionaryCopy(); }
  ZSmartPtr<ZString> agentAddressText() override { return nullptr; }
  ZSmartPtr<ZMutableArray> protocolBadges() override { return ZMutableArray::createWithArray(m_badges.get()); }
  ZSmartPtr<ZString> osName() override { return m_osName; }
  ZSmartPtr<ZMutableArray> validate() override { return ZMutableArray::create(); }

  void setOSNameForTest(const char* os) { m_osName = os ? str(os) : nullptr; }
  void setBadgesForTest(const std::vector<std::string>& badges) {
    m_badges = ZMutableArray::create();
    for (const std::string& badge : badges) m_badges->addObject(str(badge));
  }
  // Stores straight into the dictionary, as a value read from a file would
  // arrive.
  void putForTest(const char* key, ZObject* value) { setDictionaryObject(value, str(key).get()); }

 private:
  ZSmartPtr<ZString> m_osName;
  ZSmartPtr<ZMutableArray> m_badges = ZMutableArray::create();
};

// A stored record whose port the test sets ("port"), for the badges of every
// connection type.
class PortRecord : public RFBServerSettings {
 public:
  static ZSmartPtr<PortRecord> create(const ZDictionary* settings) {
    ZSmartPtr<PortRecord> record = zNew<PortRecord>();
    record->initWithDictionary(settings, nullptr, false);
    return record;
  }
  int32_t port() override { return intForKey(str("port").get()); }
};

std::vector<std::string> textsOf(const ZArray* array) {
  std::vector<std::string> texts;
  for (uint64_t index = 0; array && index < array->count(); ++index) {
    texts.push_back(textOf(array->objectAtIndexAs<ZString>(index)));
  }
  return texts;
}

ZSmartPtr<CYServerInfoConnection> connection(const char* type, int64_t port, int32_t major = 0, int32_t minor = 0) {
  return zNew<CYServerInfoConnection>(str(type).get(), port, major, minor);
}

// --- The common keys

TEST(CYCommonSettingsTest, GroupsAreTheArrayElseTheOlderSingleGroupElseEmpty) {
  const struct {
    const char* what;
    ZSmartPtr<ZObject> categories;
    ZSmartPtr<ZObject> categoryUID;
    std::vector<std::string> read;
  } cases[] = {
      {"array wins", ZArray::createWithObjects(str("g1"), str("g2")), str("old"), {"g1", "g2"}},
      {"empty array wins", ZArray::create(), str("old"), {}},
      {"older only", nullptr, str("old"), {"old"}},
      {"a string under categories counts as absent", str("g1"), str("old"), {"old"}},
      {"older group not a string", nullptr, ZNumber::numberWithInt(7), {}},
      {"neither", nullptr, nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<TestCommonSettings> record = zNew<TestCommonSettings>();
    record->putForTest("categories", c.categories.get());
    record->putForTest("categoryUID", c.categoryUID.get());
    ZSmartPtr<ZArray> read = record->categories();
    ASSERT_TRUE(read);
    EXPECT_EQ(textsOf(read.get()), c.read);
  }
}

TEST(CYCommonSettingsTest, SettingGroupsStoresThemAndNullRemovesThem) {
  ZSmartPtr<TestCommonSettings> record = zNew<TestCommonSettings>();
  record->setCategories(ZArray::createWithObjects(str("g1")).get());
  EXPECT_EQ(textsOf(zCast<ZArray>(record->objectForKey(str("categories").get())).get()),
            std::vector<std::string>{"g1"});
  record->setCategories(nullptr);
  EXPECT_FALSE(record->objectForKey(str("categories").get()));
  EXPECT_EQ(record->categories()->count(), 0u);
}

TEST(CYCommonSettingsTest, NameUidAndNotesAreReadAndWrittenInTheDictionary) {
  ZSmartPtr<TestCommonSettings> record = zNew<TestCommonSettings>();
  EXPECT_FALSE(record->name());
  record->setName(str("Office").get());
  EXPECT_EQ(textOf(record->name()), "Office");
  record->setName(nullptr);
  EXPECT_FALSE(record->name());
  EXPECT_FALSE(record->objectForKey(str("name").get()));
  // A value of another class reads as none.
  record->putForTest("name", ZNumber::numberWithInt(1).get());
  EXPECT_FALSE(record->name());

  record->setServerUid(str("UID-1").get());
  EXPECT_EQ(textOf(record->serverUid()), "UID-1");
  record->setNotes(str("rack 4").get());
  EXPECT_EQ(textOf(record->notes()), "rack 4");
}

TEST(CYCommonSettingsTest, ANewUidIsAnUpperCaseGuidTextEachTime) {
  static const std::regex guid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  ZSmartPtr<TestCommonSettings> record = zNew<TestCommonSettings>();
  record->generateServerUid();
  const std::string first = textOf(record->serverUid());
  EXPECT_TRUE(std::regex_match(first, guid)) << first;
  record->generateServerUid();
  EXPECT_NE(textOf(record->serverUid()), first);
}

TEST(CYCommonSettingsTest, TheThumbnailFlagIsNoUnlessANumberSaysYes) {
  ZSmartPtr<TestCommonSettings> record = zNew<TestCommonSettings>();
  EXPECT_FALSE(record->storeThumbnail());
  record->putForTest("privacy.storeThumbnail", str("1").get());
  EXPECT_FALSE(record->storeThumbnail());
  record->setStoreThumbnail(true);
  EXPECT_TRUE(record->storeThumbnail());
  EXPECT_EQ(record->objectForKey(str("privacy.storeThumbnail").get()).get(), ZNumber::trueNumber().get());
  record->setStoreThumbnail(false);
  EXPECT_FALSE(record->storeThumbnail());
  EXPECT_EQ(record->objectForKey(str("privacy.storeThumbnail").get()).get(), ZNumber::falseNumber().get());
}

TEST(CYCommonSettingsTest, TheMachineIdGoesThroughTheRecordsOwnLookup) {
  // The common record keeps it under its own key.
  ZSmartPtr<TestCommonSettings> common = zNew<TestCommonSettings>();
  common->setAgentMachineUID(str("M1").get());
  EXPECT_EQ(textOf(common->agentMachineUID()), "M1");
  EXPECT_EQ(textOf(zCast<ZString>(common->objectForKey(str("agent.machineUID").get()))), "M1");

  // A stored record keeps it inside its address.
  CYRecordDomains::ScopedOverride domains(kTestCloudSuffix, nullptr);
  ZSmartPtr<RFBServerSettings> stored = RFBServerSettings::createWithDictionary(nullptr);
  stored->setAgentMachineUID(str("M2").get());
  EXPECT_EQ(textOf(stored->address()), "M2.cloud.example.test");
  EXPECT_EQ(textOf(stored->agentMachineUID()), "M2");
}

TEST(CYCommonSettingsTest, TheDiscoveredComputerAndServiceAreKeptAsTheirClasses) {
  ZSmartPtr<TestCommonSettings> record = zNew<TestCommonSettings>();
  EXPECT_FALSE(record->scannedServerInfo());
  EXPECT_FALSE(record->scannedServerInfoConnection());

  ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(str("Office").get(), str("office.local").get());
  ZSmartPtr<CYServerInfoConnection> vnc = connection("connectionTypeVNC", 5900);
  record->setScannedServerInfo(info.get());
  record->setScannedServerInfoConnection(vnc.get());
  EXPECT_EQ(record->scannedServerInfo().get(), info.get());
  EXPECT_EQ(record->scannedServerInfoConnection().get(), vnc.get());

  // Each key holds its own class only.
  record->putForTest("scannedServerInfo", vnc.get());
  record->putForTest("scannedServerInfoConnection", info.get());
  EXPECT_FALSE(record->scannedServerInfo());
  EXPECT_FALSE(record->scannedServerInfoConnection());

  record->setScannedServerInfo(info.get());
  record->setScannedServerInfo(nullptr);
  record->setScannedServerInfoConnection(nullptr);
  EXPECT_FALSE(record->objectForKey(str("scannedServerInfo").get()));
  EXPECT_FALSE(record->objectForKey(str("scannedServerInfoConnection").get()));
}

TEST(CYCommonSettingsTest, TheCommonKeysAreDescribedAndNoOtherKey) {
  const struct {
    const char* key;
    Entries description;
  } cases[] = {
      {"categoryUID", {{"type", "serverListCategory"}}},
      {"categories", {{"type", "serverListCategories"}}},
      {"name", {{"type", "string"}, {"promptValue", "promptName"}}},
      {"privacy.storeThumbnail", {{"type", "bool"}}},
  };
  ZSmartPtr<TestCommonSettings> common = zNew<TestCommonSettings>();
  // The stored record falls back to the same table for keys of its own.
  ZSmartPtr<RFBServerSettings> stored = RFBServerSettings::createWithDictionary(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(entriesOf(common->descriptionForKey(str(c.key).get()).get()), c.description);
    EXPECT_EQ(entriesOf(stored->descriptionForKey(str(c.key).get()).get()), c.description);
  }
  for (const char* other : {"notes", "Name", "serverUid", "privacy.storeThumbnail.x"}) {
    EXPECT_FALSE(common->descriptionForKey(str(other).get())) << other;
  }
  EXPECT_FALSE(common->descriptionForKey(nullptr));
}

// --- The OS label and the protocol summary of the lists

TEST(CYCommonSettingsTest, TheOSLabelNamesTheOSAndWhatTheDiscoveredComputerAddsToIt) {
  const struct {
    const char* os;
    bool hasInfo;
    const char* kind;
    const char* osName;
    const char* osVersion;
    const char* label;
  } cases[] = {
      {"windows", false, nullptr, nullptr, nullptr, "Windows"},
      {"windows", true, "windows", "11 Pro", nullptr, "Windows 11 Pro"},
      {"windows", true, "windows", nullptr, "10", "Windows"},
      {"windows", true, "macOS", "11 Pro", nullptr, "Windows"},
      {"macosx", false, nullptr, nullptr, nullptr, "macOS"},
      {"macosx", true, "macOS", nullptr, "12.0", "macOS 12"},
      {"macosx", true, "macOS", nullptr, "10.15", "macOS 10.15"},
      {"macosx", true, "macOS", nullptr, "11", "macOS 11"},
      {"macosx", true, "macOS", nullptr, ".0", "macOS .0"},
      {"macosx", true, "macOS", nullptr, "13.0.0", "macOS 13.0"},
      {"macosx", true, "macOS", "Sonoma", nullptr, "macOS"},
      {"macosx", true, "linux", nullptr, "12.0", "macOS"},
      {"linux", true, "linux", "Debian", "12", "Linux"},
      {"other", true, "windows", "11", "11", ""},
      {nullptr, false, nullptr, nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.os ? c.os : "(none)") + " " + (c.osVersion ? c.osVersion : ""));
    ZSmartPtr<TestCommonSettings> record = zNew<TestCommonSettings>();
    record->setOSNameForTest(c.os);
    if (c.hasInfo) {
      ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(str("n").get(), str("h").get());
      if (c.kind) info->setOSKind(str(c.kind).get());
      if (c.osName) info->setOSName(str(c.osName).get());
      if (c.osVersion) info->setOSVersion(str(c.osVersion).get());
      record->setScannedServerInfo(info.get());
    }
    EXPECT_EQ(textOf(record->osDisplayName()), c.label);
  }
}

TEST(CYCommonSettingsTest, TheSummaryJoinsTheBadgesWithSingleSpaces) {
  const struct {
    std::vector<std::string> badges;
    const char* summary;
  } cases[] = {
      {{}, ""},
      {{"RDP+RDG"}, "RDP+RDG"},
      {{"VELA", "FT"}, "VELA FT"},
      {{"VNC:5901"}, "VNC:5901"},
  };
  for (const auto& c : cases) {
    ZSmartPtr<TestCommonSettings> record = zNew<TestCommonSettings>();
    record->setBadgesForTest(c.badges);
    EXPECT_EQ(textOf(record->protocolSummaryText()), c.summary);
  }
}

// --- The stored record's OS name and badges

struct OSNameCase {
  const char* what;
  const char* type;
  const char* hostOS;  // null: a value that is no string
  bool hasInfo;
  const char* host;  // of the discovered computer
  const char* kind;
  bool bonjour;
  std::vector<ZSmartPtr<CYServerInfoConnection>> connections;
  const char* osName;
};

TEST(CYCommonSettingsTest, TheStoredRecordsOSNameFollowsItsSevenRules) {
  CYRecordDomains::ScopedOverride domains(kTestCloudSuffix, nullptr);
  const char* cloudHost = "M1.cloud.example.test";
  const OSNameCase cases[] = {
      // 1. A cloud computer's reported OS kind comes first.
      {"cloud macOS over host windows", "connectionTypeVNC", "windows", true, cloudHost, "macOS", false, {}, "macosx"},
      {"cloud macOS over RDP", "connectionTypeRDP", "other", true, cloudHost, "macOS", false, {}, "macosx"},
      {"cloud linux", "connectionTypeVNC", "other", true, cloudHost, "linux", false, {}, "linux"},
      {"cloud kind unknown: host OS", "connectionTypeVNC", "linux", true, cloudHost, "BeOS", false, {}, "linux"},
      // 2. Otherwise the record's own host OS, "windows" for RDP.
      {"host linux, local macOS found", "connectionTypeVNC", "linux", true, "h.local", "macOS", true, {}, "linux"},
      {"RDP record", "connectionTypeRDP", "linux", false, nullptr, nullptr, false, {}, "windows"},
      {"host macosx", "connectionTypeVNC", "macosx", false, nullptr, nullptr, false, {}, "macosx"},
      // 3. Nothing discovered.
      {"host other, nothing found", "connectionTypeVNC", "other", false, nullptr, nullptr, false, {}, "other"},
      {"host not a string", "connectionTypeVNC", nullptr, false, nullptr, nullptr, false, {}, "other"},
      // 4. The local computer's OS kind.
      {"local windows", "connectionTypeVNC", "other", true, "h.local", "windows", true, {}, "windows"},
      {"host not a string, local linux", "connectionTypeVNC", nullptr, true, "h.local", "linux", false, {}, "linux"},
      // 5. Announced by Bonjour.
      {"bonjour",
       "connectionTypeVNC",
       "other",
       true,
       "h.local",
       nullptr,
       true,
       {connection("connectionTypeRDP", 3389)},
       "macosx"},
      // 6. The first service that tells.
      {"VNC 3.889",
       "connectionTypeVNC",
       "other",
       true,
       "h.local",
       nullptr,
       false,
       {connection("connectionTypeSSH", 22), connection("connectionTypeVNC", 5900, 3, 889)},
       "macosx"},
      {"RDP first",
       "connectionTypeVNC",
       "other",
       true,
       "h.local",
       nullptr,
       false,
       {connection("connectionTypeRDP", 3389), connection("connectionTypeVNC", 5900, 3, 889)},
       "windows"},
      {"VNC 3.889 first",
       "connectionTypeVNC",
       "other",
       true,
       "h.local",
       nullptr,
       false,
       {connection("connectionTypeVNC", 5900, 3, 889), connection("connectionTypeRDP", 3389)},
       "macosx"},
      // 7. Nothing tells.
      {"VNC 3.8 and SSH",
       "connectionTypeVNC",
       "other",
       true,
       "h.local",
       nullptr,
       false,
       {connection("connectionTypeVNC", 5900, 3, 8), connection("connectionTypeSSH", 22)},
       "other"},
      {"no services", "connectionTypeVNC", "other", true, "h.local", nullptr, false, {}, "other"},
  };
  for (const OSNameCase& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
    settings->setObjectForKey(str(c.type), str("connectionType"));
    settings->setObjectForKey(c.hostOS ? ZSmartPtr<ZObject>(str(c.hostOS)) : ZSmartPtr<ZObject>(ZNumber::trueNumber()),
                              str("hostOS"));
    ZSmartPtr<PortRecord> record = PortRecord::create(settings.get());
    if (c.hasInfo) {
      ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(str("n").get(), str(c.host).get());
      if (c.kind) info->setOSKind(str(c.kind).get());
      info->setAnnouncedByBonjour(c.bonjour);
      for (const auto& service : c.connections) info->connections()->addObject(service.get());
      record->setScannedServerInfo(info.get());
    }
    EXPECT_EQ(textOf(record->osName()), c.osName);
  }
}

TEST(CYCommonSettingsTest, TheStoredRecordsOSLabelUsesItsOSName) {
  CYRecordDomains::ScopedOverride domains(kTestCloudSuffix, nullptr);
  ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
  settings->setObjectForKey(str("connectionTypeCYP"), str("connectionType"));
  ZSmartPtr<PortRecord> record = PortRecord::create(settings.get());
  EXPECT_EQ(textOf(record->osDisplayName()), "");
  ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(str("n").get(), str("M1.cloud.example.test").get());
  info->setOSKind(str("macOS").get());
  info->setOSVersion(str("14.0").get());
  record->setScannedServerInfo(info.get());
  EXPECT_EQ(textOf(record->osDisplayName()), "macOS 14");
}

struct BadgeCase {
  const char* what;
  const char* type;  // null: none
  Entries values;
  int32_t port;
  bool fileTransfer;
  std::vector<std::string> badges;
  const char* summary;
};

TEST(CYCommonSettingsTest, TheStoredRecordsBadgesFollowItsTypeTunnelGatewayAgentAndPort) {
  const Entries tunnel = {{"ssh.tunnelUID", "T1"}};
  const Entries local = {{"agent.useAgentKind", "agent.useLocal"}};
  const Entries gateway = {{"rdpTsg.UID", "G1"}};
  const BadgeCase cases[] = {
      {"VNC 5900", "connectionTypeVNC", {}, 5900, false, {"VNC"}, "VNC"},
      {"VNC no port", "connectionTypeVNC", {}, 0, false, {"VNC"}, "VNC"},
      {"VNC 5901", "connectionTypeVNC", {}, 5901, false, {"VNC:5901"}, "VNC:5901"},
      {"VNC tunnel 5901", "connectionTypeVNC", tunnel, 5901, false, {"VNC+SSH"}, "VNC+SSH"},
      {"VNC tunnel and local agent",
       "connectionTypeVNC",
       {{"ssh.tunnelUID", "T1"}, {"agent.useAgentKind", "agent.useLocal"}},
       5901,
       false,
       {"VNC+SSH"},
       "VNC+SSH"},
      {"VNC local agent 5901", "connectionTypeVNC", local, 5901, false, {"VNC+A"}, "VNC+A"},
      {"VNC cloud agent", "connectionTypeVNC", {{"agent.useAgentKind", "agent.useCloud"}}, 5900, false, {"VNC"}, "VNC"},
      {"RDP tunnel and gateway",
       "connectionTypeRDP",
       {{"ssh.tunnelUID", "T1"}, {"rdpTsg.UID", "G1"}},
       3389,
       false,
       {"RDP+SSH"},
       "RDP+SSH"},
      {"RDP gateway and local agent",
       "connectionTypeRDP",
       {{"rdpTsg.UID", "G1"}, {"agent.useAgentKind", "agent.useLocal"}},
       3390,
       false,
       {"RDP+RDG"},
       "RDP+RDG"},
      {"RDP gateway", "connectionTypeRDP", gateway, 3389, false, {"RDP+RDG"}, "RDP+RDG"},
      {"RDP local agent 3390", "connectionTypeRDP", local, 3390, false, {"RDP+A"}, "RDP+A"},
      {"RDP 3390", "connectionTypeRDP", {}, 3390, false, {"RDP:3390"}, "RDP:3390"},
      {"RDP 3389", "connectionTypeRDP", {}, 3389, false, {"RDP"}, "RDP"},
      {"RDP no port", "connectionTypeRDP", {}, 0, false, {"RDP"}, "RDP"},
      {"SSH no port", "connectionTypeSSH", {}, 0, false, {"SSH"}, "SSH"},
      {"SSH 22", "connectionTypeSSH", {}, 22, false, {"SSH"}, "SSH"},
      {"SSH 2222", "connectionTypeSSH", tunnel, 2222, false, {"SSH:2222"}, "SSH:2222"},
      {"VELA", "connectionTypeCYP", tunnel, 5850, false, {"VELA"}, "VELA"},
      {"VELA with file transfer", "connectionTypeCYP", {}, 0, true, {"VELA", "FT"}, "VELA FT"},
      {"unknown type", "connectionTypeUnknown", tunnel, 5900, true, {}, ""},
      {"type in other case", "connectionTypevnc", {}, 5900, false, {}, ""},
  };
  for (const BadgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<ZMutableDictionary> settings = settings_test::dictionaryOf(c.values);
    settings->setObjectForKey(str(c.type), str("connectionType"));
    settings->setObjectForKey(ZNumber::numberWithInt(c.port), str("port"));
    ZSmartPtr<PortRecord> record = PortRecord::create(settings.get());
    ASSERT_EQ(record->port(), c.port);
    ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(str("n").get(), str("h").get());
    info->setHasCYPFileTransfer(c.fileTransfer);
    record->setScannedServerInfo(info.get());
    EXPECT_EQ(textsOf(record->protocolBadges().get()), c.badges);
    EXPECT_EQ(textOf(record->protocolSummaryText()), c.summary);
  }
}

TEST(CYCommonSettingsTest, AVELARecordWithoutADiscoveredComputerHasOneBadge) {
  ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
  settings->setObjectForKey(str("connectionTypeCYP"), str("connectionType"));
  ZSmartPtr<PortRecord> record = PortRecord::create(settings.get());
  EXPECT_EQ(textsOf(record->protocolBadges().get()), std::vector<std::string>{"VELA"});
}

}  // namespace
