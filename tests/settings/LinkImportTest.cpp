// Links and older flat dictionaries turned into records: the common import
// every protocol ends with, the flat dictionary a link gives, the record a
// link names (type, host, cloud computer, errors), and what a link may
// change on a stored computer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings/CYPSettings.h"
#include "app/settings/CYRecordDomains.h"
#include "app/settings/RDPSettings.h"
#include "app/settings/RFBServerSettings.h"
#include "app/settings/RFBSettings.h"
#include "foundation/ZData.h"
#include "foundation/ZError.h"
#include "foundation/ZNull.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZURL.h"
#include "tests/support/FakeKeychain.h"
#include "tests/settings/ServerListHarness.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/settings/TestProtocolSettings.h"

namespace {

using settings_test::changedEntries;
using settings_test::dictionaryOf;
using settings_test::Entries;
using settings_test::entriesOf;
using test_doubles::FakeKeychain;
using settings_test::render;
using settings_test::str;
using settings_test::TestVNCSettings;
using settings_test::textOf;

// Placeholder domains: tests never name the deployment's real ones.
constexpr char kCloudSuffix[] = ".cloud.example.test";
constexpr char kProductSuffix[] = ".product.example.test";

ZSmartPtr<RFBServerSettings> plainRecord() {
  return RFBServerSettings::createWithType(nullptr, str("Office").get(), str("office.example.test").get(), nullptr);
}

ZSmartPtr<RFBServerSettings> vncRecord(ZKeychain* owner = nullptr) {
  return RFBServerSettings::createWithType(str(RFBServerSettings::kConnectionTypeVNC).get(), str("Office").get(),
                                           str("office.example.test").get(), owner);
}

Entries recordEntries(RFBServerSettings* record) { return entriesOf(record->rawDictionary().get()); }

// A flat dictionary of strings with some numbers, as links and older formats
// give them.
ZSmartPtr<ZMutableDictionary> flat(const Entries& strings,
                                   const std::vector<std::pair<std::string, int32_t>>& numbers = {}) {
  ZSmartPtr<ZMutableDictionary> values = dictionaryOf(strings);
  for (const auto& [key, number] : numbers) values->setObjectForKey(ZNumber::numberWithInt(number), str(key));
  return values;
}

// --- The common import: tunnel and kiosk switches

struct LegacyCase {
  const char* name;
  Entries strings;
  std::vector<std::pair<std::string, int32_t>> numbers;
  Entries changes;
};

class LegacyImportTest : public testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyImportTest, ChangesExactlyTheGivenKeys) {
  const LegacyCase& c = GetParam();
  ZSmartPtr<RFBServerSettings> record = plainRecord();
  const Entries before = recordEntries(record.get());
  record->importLegacyKeys(flat(c.strings, c.numbers).get());
  EXPECT_EQ(changedEntries(before, recordEntries(record.get())), c.changes);
}

const Entries kTunnelOn = {{"ssh.useTunnel", "b:true"},
                           {"ssh.tunnelPort", "n:22"},
                           {"ssh.tunnelUsername", "admin"},
                           {"ssh.tunnelAuthType", "ssh.tunnelAuthType.passwordOrInteractive"}};

Entries with(Entries entries, const Entries& more) {
  for (const auto& [key, value] : more) entries[key] = value;
  return entries;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LegacyImportTest,
    testing::Values(
        LegacyCase{"UserAloneTurnsTheTunnelOnWithPort22", {{"sshTunnelUsername", "admin"}}, {}, kTunnelOn},
        LegacyCase{"HostAndPortWithoutAUserChangeNothing",
                   {{"sshTunnelHost", "jump.example.test"}, {"sshTunnelPort", "2222"}},
                   {},
                   {}},
        LegacyCase{"AllTunnelKeys",
                   {{"sshTunnelUsername", "admin"}, {"sshTunnelHost", "jump.example.test"}, {"sshTunnelPort", "2222"}},
                   {},
                   with(kTunnelOn, {{"ssh.tunnelPort", "n:2222"}, {"ssh.tunnelHost", "jump.example.test"}})},
        LegacyCase{"APortThatIsNoNumberIs0",
                   {{"sshTunnelUsername", "admin"}, {"sshTunnelPort", "abc"}},
                   {},
                   with(kTunnelOn, {{"ssh.tunnelPort", "n:0"}})},
        LegacyCase{"TunnelPasswordAlone", {{"sshTunnelPassword", "pw"}}, {}, {{"ssh.tunnelPassword", "pw"}}},
        LegacyCase{"MasterPassword", {{"masterPassword", "m"}}, {}, {{"kiosk.masterPassword", "m"}}},
        LegacyCase{"SwitchOne", {{"fitAndLockScreen", "1"}}, {}, {{"kiosk.fitAndLockScreen", "b:true"}}},
        LegacyCase{"SwitchTrueIsNo", {{"fitAndLockScreen", "true"}}, {}, {{"kiosk.fitAndLockScreen", "b:false"}}},
        LegacyCase{"SwitchYesIsNo", {{"fitAndLockScreen", "yes"}}, {}, {{"kiosk.fitAndLockScreen", "b:false"}}},
        LegacyCase{"ANumberIsStoredAsItIs", {}, {{"dontDimScreen", 2}}, {{"kiosk.dontDimScreen", "n:2"}}},
        LegacyCase{"ShowToolbarKeepsItsOlderName", {{"showToolbar", "1"}}, {}, {{"kiosk.iOSShowToolbar", "b:true"}}},
        LegacyCase{"EverySwitch",
                   {{"longTapForDrag", "1"},
                    {"threeFingerTapExit", "1"},
                    {"dontDimScreen", "0"},
                    {"keepWIFI", "1"},
                    {"visualizeClicks", "1"},
                    {"clickSounds", "1"},
                    {"hideMouseCursor", "1"},
                    {"lowBatteryNotifier", "1"},
                    {"askMasterPasswordForToolbar", "1"},
                    {"autoReconnect", "1"}},
                   {},
                   {{"kiosk.longTapForDrag", "b:true"},
                    {"kiosk.threeFingerTapExit", "b:true"},
                    {"kiosk.dontDimScreen", "b:false"},
                    {"kiosk.keepWIFI", "b:true"},
                    {"kiosk.visualizeClicks", "b:true"},
                    {"kiosk.clickSounds", "b:true"},
                    {"kiosk.hideMouseCursor", "b:true"},
                    {"kiosk.lowBatteryNotifier", "b:true"},
                    {"kiosk.askMasterPasswordForToolbar", "b:true"},
                    {"kiosk.autoReconnect", "b:true"}}},
        LegacyCase{"UnknownKeysChangeNothing", {{"sshtunnelusername", "admin"}, {"kiosk.keepWIFI", "1"}}, {}, {}}),
    [](const testing::TestParamInfo<LegacyCase>& info) { return info.param.name; });

TEST(LegacyImportTest, AbsentKeysResetNothing) {
  ZSmartPtr<RFBServerSettings> record = plainRecord();
  record->importLegacyKeys(flat({{"sshTunnelUsername", "admin"}, {"sshTunnelHost", "jump.example.test"}}).get());
  record->importLegacyKeys(flat({{"sshTunnelUsername", "other"}}).get());
  // The second link names no host, so the first one's stays.
  EXPECT_EQ(textOf(record->stringForKey(str("ssh.tunnelHost").get())), "jump.example.test");
  EXPECT_EQ(textOf(record->stringForKey(str("ssh.tunnelUsername").get())), "other");
}

// Values of kinds a key does not take: numbers for texts, data, lists and
// nulls everywhere (a number is a valid switch value, so switches only get
// the others).
TEST(LegacyImportTest, ValuesOfTheWrongKindChangeNothing) {
  const std::vector<std::string> textKeys = {"sshTunnelPassword", "sshTunnelUsername", "sshTunnelPort", "sshTunnelHost",
                                             "masterPassword"};
  const std::vector<std::string> switchKeys = {"fitAndLockScreen",
                                               "longTapForDrag",
                                               "threeFingerTapExit",
                                               "dontDimScreen",
                                               "keepWIFI",
                                               "visualizeClicks",
                                               "clickSounds",
                                               "hideMouseCursor",
                                               "lowBatteryNotifier",
                                               "showToolbar",
                                               "askMasterPasswordForToolbar",
                                               "autoReconnect"};
  const uint8_t bytes[] = {'1'};
  std::vector<ZSmartPtr<ZObject>> wrongKinds = {ZData::createWithBytes(bytes, sizeof(bytes)), ZArray::create(),
                                                ZNull::null()};
  for (size_t kind = 0; kind <= wrongKinds.size(); ++kind) {
    ZSmartPtr<ZMutableDictionary> values = ZMutableDictionary::create();
    for (const std::string& key : textKeys) {
      values->setObjectForKey(
          kind == wrongKinds.size() ? ZSmartPtr<ZObject>(ZNumber::numberWithInt(1)) : wrongKinds[kind], str(key));
    }
    if (kind < wrongKinds.size()) {
      for (const std::string& key : switchKeys) values->setObjectForKey(wrongKinds[kind], str(key));
    }
    ZSmartPtr<RFBServerSettings> record = plainRecord();
    const Entries before = recordEntries(record.get());
    record->importLegacyKeys(values.get());
    EXPECT_EQ(recordEntries(record.get()), before) << "kind " << kind;
    EXPECT_FALSE(record->secretsChanged()) << "kind " << kind;
  }
  plainRecord()->importLegacyKeys(nullptr);
}

// Saves a VNC computer whose keychain item holds a tunnel password and reads
// it back as the server list would, secrets not yet loaded.
ZSmartPtr<RFBServerSettings> storedComputerWithTunnelPassword(FakeKeychain* keychain, const char* password) {
  ZSmartPtr<RFBServerSettings> record = vncRecord(keychain);
  record->setUseTunnel(true);
  record->setTunnelUsername(str("admin").get());
  record->setTunnelAuthType(str("ssh.tunnelAuthType.passwordOrInteractive").get());
  record->setTunnelNeedStoreAuth(true);
  record->setTunnelPassword(str(password).get());
  return settings_test::readComputer(settings_test::saveComputer(record.get()), keychain);
}

TEST(LegacyImportTest, AnImportedTunnelPasswordBeatsTheStoredOne) {
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  ZSmartPtr<RFBServerSettings> stored = storedComputerWithTunnelPassword(keychain.get(), "stored");
  ASSERT_TRUE(stored);
  ASSERT_FALSE(stored->secretsLoaded());
  stored->importLegacyKeys(flat({{"sshTunnelPassword", "imported"}}).get());
  EXPECT_TRUE(stored->secretsLoaded());
  EXPECT_TRUE(stored->secretsChanged());
  EXPECT_EQ(textOf(stored->stringForKey(str("ssh.tunnelPassword").get())), "imported");

  // And it is what the next save keeps.
  ZSmartPtr<RFBServerSettings> again =
      settings_test::readComputer(settings_test::saveComputer(stored.get()), keychain.get());
  EXPECT_EQ(textOf(again->stringForKey(str("ssh.tunnelPassword").get())), "imported");
}

// --- The flat dictionary of a link

struct FlatCase {
  const char* name;
  const char* url;
  Entries expected;
};

class DictionaryFromURLTest : public testing::TestWithParam<FlatCase> {};

TEST_P(DictionaryFromURLTest, HoldsTheParametersThenTheURLsParts) {
  ZSmartPtr<ZURL> url = ZURL::createWithString(str(GetParam().url).get());
  ASSERT_TRUE(url);
  EXPECT_EQ(entriesOf(RFBServerSettings::dictionaryFromURL(url.get()).get()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DictionaryFromURLTest,
    testing::Values(
        FlatCase{"ProductLink",
                 "calyra://192.168.1.20?type=vnc",
                 {{"type", "vnc"}, {"urlScheme", "calyra"}, {"urlHost", "192.168.1.20"}}},
        FlatCase{
            "PortAsANumber", "calyra://h:5901", {{"urlScheme", "calyra"}, {"urlHost", "h"}, {"urlPort", "n:5901"}}},
        FlatCase{"FragmentOverQuery",
                 "calyra://h?a=1&b=2#b=3",
                 {{"a", "1"}, {"b", "3"}, {"urlScheme", "calyra"}, {"urlHost", "h"}}},
        FlatCase{"PlusIsASpaceAndEscapesAreDecoded",
                 "calyra://h?rdpUsername=John+Doe&rdpDomain=D%41&n%61me=%C3%A9",
                 {{"rdpUsername", "John Doe"},
                  {"rdpDomain", "DA"},
                  {"name", "\xC3\xA9"},
                  {"urlScheme", "calyra"},
                  {"urlHost", "h"}}},
        FlatCase{
            "TheURLsPartsReplaceParameters",
            "calyra://u:p@h/x?urlHost=other&urlScheme=vnc&urlUser=a",
            {{"urlScheme", "calyra"}, {"urlHost", "h"}, {"urlUser", "u"}, {"urlPassword", "p"}, {"urlPath", "/x"}}}),
    [](const testing::TestParamInfo<FlatCase>& info) { return info.param.name; });

// --- The record a link names

struct LinkCase {
  const char* name;
  const char* url;
  const char* className;  // null: the link fails
  uint32_t options;
  Entries expected;   // entries of the record's dictionary
  const char* error;  // the error's text when it fails
};

class CreateWithURLTest : public testing::TestWithParam<LinkCase> {
 protected:
  CYRecordDomains::ScopedOverride m_domains{kCloudSuffix, nullptr, kProductSuffix};
};

TEST_P(CreateWithURLTest, GivesTheRecordOrTheError) {
  const LinkCase& c = GetParam();
  ZSmartPtr<ZURL> url = ZURL::createWithString(str(c.url).get());
  ASSERT_TRUE(url) << c.url;
  ZSmartPtr<ZError> error;
  uint32_t options = 99;
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithURL(url.get(), &error, &options, nullptr);
  EXPECT_EQ(options, c.options);
  if (!c.className) {
    EXPECT_FALSE(record);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(textOf(error->humanReadableText()), c.error);
    return;
  }
  ASSERT_TRUE(record) << (error ? textOf(error->humanReadableText()) : "");
  EXPECT_STREQ(record->className(), c.className);
  const Entries entries = recordEntries(record.get());
  for (const auto& [key, value] : c.expected) {
    auto found = entries.find(key);
    EXPECT_EQ(found == entries.end() ? "(absent)" : found->second, value) << key;
  }
}

const char* const kVNC = RFBSettings::kClassName;
const char* const kRDP = RDPSettings::kClassName;
const char* const kVELA = CYPSettings::kClassName;

INSTANTIATE_TEST_SUITE_P(
    Corpus, CreateWithURLTest,
    testing::Values(
        LinkCase{"ProductSchemeWithType",
                 "calyra://192.168.1.20?type=vnc",
                 kVNC,
                 0,
                 {{"connectionType", "connectionTypeVNC"},
                  {"name", "192.168.1.20"},
                  {"address", "192.168.1.20"},
                  {"agent.useAgentKind", "agent.useAgentNone"}},
                 nullptr},
        LinkCase{"VNCSchemeWithPort", "vnc://192.168.1.20:5901", kVNC, 0, {{"port", "n:5901"}}, nullptr},
        LinkCase{
            "VNCPassword", "vnc://h?vncPassword=s", kVNC, 0, {{"securityType", "n:2"}, {"vncPassword", "s"}}, nullptr},
        LinkCase{"OnlyTheFirstLoginCounts",
                 "vnc://h?vncPassword=a&appleUsername=u",
                 kVNC,
                 0,
                 {{"securityType", "n:2"}, {"vncPassword", "a"}, {"apple.username", "(absent)"}},
                 nullptr},
        LinkCase{"AppleLogin",
                 "vnc://h?appleUsername=u&applePassword=p",
                 kVNC,
                 0,
                 {{"securityType", "n:30"}, {"apple.username", "u"}, {"apple.password", "p"}},
                 nullptr},
        LinkCase{"UltraLogin",
                 "vnc://h?ultraUsername=u&ultraPassword=p",
                 kVNC,
                 0,
                 {{"securityType", "n:113"}, {"ultra.username", "u"}, {"ultra.password", "p"}},
                 nullptr},
        LinkCase{"UnixLogin",
                 "vnc://h?unixUsername=u&unixPassword=p",
                 kVNC,
                 0,
                 {{"securityType", "n:259"}, {"plain.username", "u"}, {"plain.password", "p"}},
                 nullptr},
        LinkCase{"TheFragmentWins", "vnc://h?vncPassword=a#vncPassword=b", kVNC, 0, {{"vncPassword", "b"}}, nullptr},
        LinkCase{"TypeWordsAreCaseSensitive", "VNC://h", nullptr, 0, {}, "Unknown connection type 'VNC'"},
        LinkCase{"TheSchemeBeatsTheTypeParameter",
                 "vnc://h?type=rdp",
                 kVNC,
                 0,
                 {{"connectionType", "connectionTypeVNC"}},
                 nullptr},
        LinkCase{"RapidIsRDPWhateverTheType", "rapid://h?type=vnc", kRDP, 0, {}, nullptr},
        LinkCase{"RDPScheme", "rdp://h", kRDP, 0, {{"connectionType", "connectionTypeRDP"}}, nullptr},
        LinkCase{"RDPLogin",
                 "rdp://h?rdpUsername=John+Doe&rdpDomain=D%41",
                 kRDP,
                 0,
                 {{"rdp.username", "John Doe"}, {"rdp.domain", "DA"}},
                 nullptr},
        LinkCase{"ARDPPasswordWithoutAUserIsIgnored",
                 "rdp://h?rdpPassword=p",
                 kRDP,
                 0,
                 {{"rdp.password", "(absent)"}},
                 nullptr},
        LinkCase{"RDPPort", "rdp://h:3390", kRDP, 0, {{"rdp.port", "n:3390"}}, nullptr},
        LinkCase{"APortParameterIsTextAndIgnored", "rdp://h?port=3390", kRDP, 0, {{"rdp.port", "n:3389"}}, nullptr},
        LinkCase{"NoLinkTurnsCertificateCheckingOff",
                 "rdp://h?ignoreCert=1",
                 kRDP,
                 0,
                 {{"rdp.ignoreCert", "(absent)"}},
                 nullptr},
        LinkCase{"AnOversizedDesktopIsIgnored",
                 "rdp://h?rdpDesktopWidth=100000&rdpDesktopHeight=768",
                 kRDP,
                 0,
                 {{"rdp.desktopWidth", "(absent)"}, {"rdp.desktopSizeProfile", "(absent)"}},
                 nullptr},
        LinkCase{"ACustomDesktop",
                 "rdp://h?rdpDesktopWidth=1600&rdpDesktopHeight=900",
                 kRDP,
                 0,
                 {{"rdp.desktopWidth", "n:1600"},
                  {"rdp.desktopHeight", "n:900"},
                  {"rdp.desktopSizeProfile", "rdp.desktopSizeProfileCustom"}},
                 nullptr},
        LinkCase{"AGatewayWithItsPort",
                 "rdp://h?rdgHost=g&rdgPort=8443",
                 kRDP,
                 0,
                 {{"rdp.tsgEnabled", "b:true"}, {"rdp.tsgHost", "g"}, {"rdp.tsgPort", "n:8443"}},
                 nullptr},
        LinkCase{"AGatewayLogin",
                 "rdp://h?rdgUsername=x",
                 kRDP,
                 0,
                 {{"rdp.tsgUseSameCredentials", "b:false"}, {"rdp.tsgUsername", "x"}},
                 nullptr},
        LinkCase{"ATunnelPortOf0IsRefused",
                 "vnc://h?sshTunnelUsername=admin&sshTunnelPort=0",
                 nullptr,
                 0,
                 {},
                 "Invalid SSH port specified"},
        LinkCase{"ATunnelPortOutOfRangeIsRefused",
                 "calyra://h?type=ft&sshTunnelUsername=admin&sshTunnelPort=70000",
                 nullptr,
                 0,
                 {},
                 "Invalid SSH port specified"},
        LinkCase{"VELASchemeHasNoOptions", "vela://h", kVELA, 0, {}, nullptr},
        LinkCase{"CYPWord", "calyra://h?type=cyp", kVELA, 0, {}, nullptr},
        LinkCase{"FileTransferWord", "calyra://h?type=cyp_ft", kVELA, 4, {}, nullptr},
        LinkCase{
            "CloudComputer",
            "calyra://ABC123.cloud.example.test?type=ft",
            kVELA,
            4,
            {{"name", "ABC123"}, {"address", "ABC123.cloud.example.test"}, {"agent.useAgentKind", "agent.useCloud"}},
            nullptr},
        LinkCase{
            "ProductDomainComputer",
            "calyra://ABC123.product.example.test?type=vnc",
            kVNC,
            0,
            {{"name", "ABC123"}, {"address", "ABC123.cloud.example.test"}, {"agent.useAgentKind", "agent.useCloud"}},
            nullptr},
        LinkCase{"TheSuffixTwiceLosesBoth",
                 "calyra://ABC.cloud.example.test.cloud.example.test?type=vnc",
                 kVNC,
                 0,
                 {{"name", "ABC"}},
                 nullptr},
        LinkCase{"SuffixesAreCaseSensitive",
                 "calyra://ABC.CLOUD.example.test?type=vnc",
                 kVNC,
                 0,
                 {{"name", "ABC.CLOUD.example.test"}, {"agent.useAgentKind", "agent.useAgentNone"}},
                 nullptr},
        LinkCase{"TheSuffixAloneIsNoComputer",
                 "calyra://.cloud.example.test?type=vnc",
                 nullptr,
                 0,
                 {},
                 "Invalid Computer ID"},
        LinkCase{"NoTypeWord", "calyra://192.168.1.20", nullptr, 0, {}, "URL must contain 'type' parameter"},
        LinkCase{"UnknownTypeWord", "calyra://h?type=ftp", nullptr, 0, {}, "Unknown connection type 'ftp'"},
        LinkCase{"AFailedFileTransferLinkHasNoOptions",
                 "calyra://.product.example.test?type=ft",
                 nullptr,
                 0,
                 {},
                 "Invalid Computer ID"},
        LinkCase{"TheRealHostBeatsAHostParameter",
                 "vnc://real.example.test?urlHost=fake.example.test&host=other.example.test",
                 kVNC,
                 0,
                 {{"address", "real.example.test"}},
                 nullptr},
        LinkCase{"ATokenIsKeptForTheConnection",
                 "calyra://h?type=vnc&token=t",
                 kVNC,
                 0,
                 {{"cloudConnectToken", "t"}},
                 nullptr},
        // A login written into the address is not used.
        LinkCase{"UserInfoNeverLandsInTheRecord",
                 "vnc://user:pass@h",
                 kVNC,
                 0,
                 {{"securityType", "(absent)"}, {"apple.username", "(absent)"}, {"plain.username", "(absent)"}},
                 nullptr}),
    [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

TEST(CreateWithURLTest, NoValueOfTheRecordComesFromTheAddressesLogin) {
  ZSmartPtr<ZURL> url = ZURL::createWithString(str("vnc://someone:hunter2@h").get());
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithURL(url.get(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(record);
  for (const auto& [key, value] : recordEntries(record.get())) {
    EXPECT_EQ(value.find("someone"), std::string::npos) << key;
    EXPECT_EQ(value.find("hunter2"), std::string::npos) << key;
  }
  EXPECT_FALSE(record->loginUser());
  EXPECT_FALSE(record->secretsChanged());
}

struct DictionaryErrorCase {
  const char* name;
  Entries values;
  const char* error;  // null: a VNC record of the host
  const char* address;
};

class CreateWithURLDictionaryTest : public testing::TestWithParam<DictionaryErrorCase> {};

TEST_P(CreateWithURLDictionaryTest, FindsTheHost) {
  const DictionaryErrorCase& c = GetParam();
  ZSmartPtr<ZError> error;
  uint32_t options = 99;
  ZSmartPtr<RFBServerSettings> record =
      RFBServerSettings::createWithURLDictionary(dictionaryOf(c.values).get(), &error, &options, nullptr);
  EXPECT_EQ(options, 0u);
  if (c.error) {
    EXPECT_FALSE(record);
    ASSERT_TRUE(error);
    EXPECT_EQ(textOf(error->humanReadableText()), c.error);
  } else {
    ASSERT_TRUE(record);
    EXPECT_EQ(textOf(record->address()), c.address);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CreateWithURLDictionaryTest,
    testing::Values(DictionaryErrorCase{"NoHostAtAll", {{"type", "vnc"}}, "Host is not set", nullptr},
                    DictionaryErrorCase{
                        "TheHostParameter", {{"host", "h.example.test"}, {"type", "vnc"}}, nullptr, "h.example.test"},
                    DictionaryErrorCase{"AURLHostParameterWithoutARealHost",
                                        {{"urlHost", "u.example.test"}, {"host", "h.example.test"}, {"type", "vnc"}},
                                        nullptr,
                                        "u.example.test"},
                    DictionaryErrorCase{"NoSchemeTakesTheTypeParameter",
                                        {{"host", "h"}},
                                        "URL must contain 'type' parameter",
                                        nullptr}),
    [](const testing::TestParamInfo<DictionaryErrorCase>& info) { return info.param.name; });

TEST(CreateWithURLTest, AHostOfTheWrongKindIsNoHost) {
  ZSmartPtr<ZMutableDictionary> values = flat({{"type", "vnc"}}, {{"urlHost", 1}, {"host", 2}});
  ZSmartPtr<ZError> error;
  EXPECT_FALSE(RFBServerSettings::createWithURLDictionary(values.get(), &error, nullptr, nullptr));
  ASSERT_TRUE(error);
  EXPECT_EQ(textOf(error->humanReadableText()), "Host is not set");
}

TEST(CreateWithURLTest, TheServerListsKeychainOwnsTheRecord) {
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  ZSmartPtr<ZURL> url = ZURL::createWithString(str("vnc://h").get());
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithURL(url.get(), nullptr, nullptr, keychain.get());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->owner().get(), keychain.get());
}

TEST(CreateWithURLTest, TheTokenIsSetBeforeTheProtocolImportAndNeverStored) {
  TestVNCSettings::ScopedVNCStandIn standIn;
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  ZSmartPtr<ZURL> url = ZURL::createWithString(str("vnc://h?token=t").get());
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithURL(url.get(), nullptr, nullptr, keychain.get());
  ZSmartPtr<TestVNCSettings> test = zCast<TestVNCSettings>(record);
  ASSERT_TRUE(test);
  EXPECT_EQ(textOf(test->tokenAtImport()), "t");

  ZSmartPtr<RFBServerSettings> again =
      settings_test::readComputer(settings_test::saveComputer(record.get()), keychain.get());
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->cloudConnectToken());
}

TEST(CreateWithURLTest, ARecordThatFailsValidationIsRefusedWithTheFirstErrorsText) {
  TestVNCSettings::ScopedVNCStandIn standIn;
  ZSmartPtr<ZURL> url = ZURL::createWithString(str("vnc://h?testInvalid=1").get());
  ZSmartPtr<ZError> error;
  uint32_t options = 99;
  EXPECT_FALSE(RFBServerSettings::createWithURL(url.get(), &error, &options, nullptr));
  ASSERT_TRUE(error);
  // The label id of the error reaches the user as its text.
  EXPECT_EQ(textOf(error->humanReadableText()), "Please enter server name");
  EXPECT_EQ(options, 0u);

  ZSmartPtr<ZURL> valid = ZURL::createWithString(str("vnc://h").get());
  EXPECT_TRUE(RFBServerSettings::createWithURL(valid.get(), nullptr, nullptr, nullptr));
}

// Ports a link gives are whole numbers from 1 to 65535, or not taken.
TEST(LinkPortTest, OnlyPortsInRangeAreTaken) {
  struct Case {
    ZSmartPtr<ZNumber> port;
    bool taken;
  };
  const std::vector<Case> cases = {
      {ZNumber::numberWithInt(1), true},
      {ZNumber::numberWithInt(65535), true},
      {ZNumber::numberWithInt(0), false},
      {ZNumber::numberWithInt(65536), false},
      {ZNumber::numberWithInt(-5900), false},
      // Would wrap to 5901 as a 32-bit number.
      {ZNumber::numberWithLongLong((int64_t{1} << 32) + 5901), false},
      {ZNumber::numberWithDouble(5901.5), false},
      {ZNumber::numberWithDouble(5901.0), true},
  };
  for (const Case& c : cases) {
    ZSmartPtr<RFBServerSettings> record = vncRecord();
    ZSmartPtr<ZMutableDictionary> values = ZMutableDictionary::create();
    values->setObjectForKey(c.port.get(), str("urlPort").get());
    values->setObjectForKey(ZNumber::numberWithInt(5902), str("port").get());
    record->importLegacyKeys(values.get());
    // An out-of-range link port is not replaced by the other entry either.
    EXPECT_EQ(record->port(), c.taken ? c.port->intValue() : 5900) << textOf(c.port->description());
  }
  ZSmartPtr<RFBServerSettings> record = vncRecord();
  record->importLegacyKeys(flat({{"port", "5901"}}, {}).get());
  EXPECT_EQ(record->port(), 5900) << "a port given as text is no port";
  record->importLegacyKeys(flat({}, {{"port", 5901}}).get());
  EXPECT_EQ(record->port(), 5901);
}

TEST(VNCImportTest, ValuesOfTheWrongKindChangeNothing) {
  const std::vector<std::string> keys = {"vncPassword",   "appleUsername", "applePassword", "ultraUsername",
                                         "ultraPassword", "unixUsername",  "unixPassword"};
  const uint8_t bytes[] = {'s'};
  const std::vector<ZSmartPtr<ZObject>> wrongKinds = {ZNumber::numberWithInt(2), ZData::createWithBytes(bytes, 1),
                                                      ZArray::create(), ZNull::null()};
  for (size_t kind = 0; kind < wrongKinds.size(); ++kind) {
    ZSmartPtr<ZMutableDictionary> values = ZMutableDictionary::create();
    for (const std::string& key : keys) values->setObjectForKey(wrongKinds[kind], str(key));
    if (kind != 0) {
      values->setObjectForKey(wrongKinds[kind], str("urlPort").get());
      values->setObjectForKey(wrongKinds[kind], str("port").get());
    }
    ZSmartPtr<RFBServerSettings> record = vncRecord();
    const Entries before = recordEntries(record.get());
    record->importLegacyKeys(values.get());
    EXPECT_EQ(recordEntries(record.get()), before) << "kind " << kind;
    EXPECT_FALSE(record->secretsChanged()) << "kind " << kind;
  }
}

TEST(VNCImportTest, TheCredentialsReplaceTheStoredOnes) {
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  ZSmartPtr<RFBServerSettings> record = vncRecord(keychain.get());
  ZSmartPtr<RFBSettings> vnc = zCast<RFBSettings>(record);
  ASSERT_TRUE(vnc);
  vnc->setNeedStoreAuth(true);
  vnc->setSecurityType(2);
  vnc->setVncPassword(str("stored").get());
  ZSmartPtr<RFBServerSettings> stored =
      settings_test::readComputer(settings_test::saveComputer(vnc.get()), keychain.get());
  ASSERT_FALSE(stored->secretsLoaded());
  stored->importLegacyKeys(flat({{"vncPassword", "imported"}}).get());
  EXPECT_TRUE(stored->secretsChanged());
  EXPECT_EQ(textOf(stored->stringForKey(str("vncPassword").get())), "imported");
}

// --- A link that opens a stored computer

TEST(StoredLinkTest, ChangesOnlyDisplayKeysOnACopyThatIsNotSaved) {
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  ZSmartPtr<RFBServerSettings> stored = vncRecord(keychain.get());
  const Entries before = recordEntries(stored.get());
  // Everything a link could try on a stored computer.
  ZSmartPtr<ZMutableDictionary> parameters = flat({{"vncPassword", "x"},
                                                   {"appleUsername", "x"},
                                                   {"unixUsername", "x"},
                                                   {"sshTunnelUsername", "attacker"},
                                                   {"sshTunnelHost", "evil.example.test"},
                                                   {"sshTunnelPassword", "x"},
                                                   {"masterPassword", "x"},
                                                   {"fitAndLockScreen", "1"},
                                                   {"threeFingerTapExit", "1"},
                                                   {"autoReconnect", "1"},
                                                   {"host", "evil.example.test"},
                                                   {"type", "rdp"}},
                                                  {{"urlPort", 6000}, {"port", 6001}});
  ZSmartPtr<RFBServerSettings> copy = stored->copyForStoredLink(parameters.get());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), stored.get());
  EXPECT_EQ(changedEntries(before, recordEntries(copy.get())), (Entries{{"settings.doNotSaveSettings", "b:true"}}));
  EXPECT_FALSE(copy->secretsChanged());
  EXPECT_EQ(recordEntries(stored.get()), before);
}

TEST(StoredLinkTest, ARDPComputerTakesDisplayParametersOnly) {
  ZSmartPtr<RFBServerSettings> stored = RFBServerSettings::createWithType(
      str(RFBServerSettings::kConnectionTypeRDP).get(), str("Office").get(), str("office.example.test").get(), nullptr);
  stored->setBoolForKey(false, str("rdp.tsgUseSameCredentials").get());
  const Entries before = recordEntries(stored.get());
  ZSmartPtr<ZMutableDictionary> parameters = flat({{"bpp", "16"},
                                                   {"wallpaper", "0"},
                                                   {"scale", "150"},
                                                   {"rdpDesktopWidth", "1600"},
                                                   {"rdpDesktopHeight", "900"},
                                                   {"egfx", "1"},
                                                   {"ignoreCert", "1"},
                                                   {"rdgHost", "evil.example.test"},
                                                   {"rdgPort", "443"},
                                                   {"rdpUsername", "x"},
                                                   {"rdpPassword", "x"},
                                                   {"printers", "1"},
                                                   {"redirectFiles", "all"},
                                                   {"sound", "remote"},
                                                   {"remoteAppMode", "1"},
                                                   {"remoteAppProgram", "cmd.exe"},
                                                   {"altShell", "cmd.exe"}},
                                                  {{"urlPort", 3390}});
  ZSmartPtr<RFBServerSettings> copy = stored->copyForStoredLink(parameters.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(changedEntries(before, recordEntries(copy.get())),
            (Entries{{"settings.doNotSaveSettings", "b:true"},
                     {"rdp.colorDepth", "n:16"},
                     {"rdp.enableWallpaper", "b:false"},
                     {"rdp.performanceProfile", "rdp.performanceProfileCustom"},
                     {"rdp.desktopScaleProfile", "rdp.desktopScaleProfile150"},
                     {"rdp.desktopWidth", "n:1600"},
                     {"rdp.desktopHeight", "n:900"},
                     {"rdp.desktopSizeProfile", "rdp.desktopSizeProfileCustom"},
                     {"rdp.enableEGFX", "b:true"}}));
  EXPECT_EQ(recordEntries(stored.get()), before);
}

}  // namespace
