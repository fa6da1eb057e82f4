#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "app/settings/RDPSettings.h"
#include "foundation/ZNull.h"
#include "foundation/ZPropertyListWriter.h"
#include "tests/support/FakeKeychain.h"
#include "tests/settings/ServerListHarness.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

using settings_test::decodedDictionary;
using settings_test::Entries;
using settings_test::entriesOf;
using test_doubles::FakeKeychain;
using settings_test::render;
using settings_test::saveComputer;
using settings_test::str;
using settings_test::textOf;

// A flat import dictionary: link parameters are texts, the link's own port
// a number.
using Value = std::variant<const char*, int64_t, double>;
using Source = std::vector<std::pair<const char*, Value>>;

ZSmartPtr<ZObject> objectOf(const Value& value) {
  if (const char* const* text = std::get_if<const char*>(&value)) return str(*text);
  if (const int64_t* number = std::get_if<int64_t>(&value)) return ZNumber::numberWithLongLong(*number);
  return ZNumber::numberWithDouble(std::get<double>(value));
}

ZSmartPtr<ZDictionary> flatDictionary(const Source& source) {
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  for (const auto& [key, value] : source) dictionary->setObjectForKey(objectOf(value), str(key));
  return dictionary;
}

constexpr char kAbsent[] = "(absent)";
constexpr char kSecretsChanged[] = "(secretsChanged)";

// Everything the record holds, secrets included, and whether its secrets are
// to be written to the keychain.
Entries snapshot(RFBServerSettings* record) {
  Entries entries = entriesOf(record->rawDictionary().get());
  entries[kSecretsChanged] = record->secretsChanged() ? "YES" : "NO";
  return entries;
}

// The snapshot with the changes applied: a value replaces or adds, kAbsent
// removes.
Entries applied(Entries entries, const Entries& changes) {
  for (const auto& [key, value] : changes) {
    if (value == kAbsent) {
      entries.erase(key);
    } else {
      entries[key] = value;
    }
  }
  return entries;
}

ZSmartPtr<RDPSettings> freshRecord() {
  return zCast<RDPSettings>(
      RFBServerSettings::createWithType(str("connectionTypeRDP").get(), str("h").get(), str("h").get(), nullptr));
}

// A stored computer with its secrets loaded and a value under every key an
// import might wrongly touch; none equals what the table imports.
ZSmartPtr<RDPSettings> storedRecord() {
  const Entries texts = {
      {"connectionType", "connectionTypeRDP"},
      {"name", "Office"},
      {"address", "pc.example.test"},
      {"rdp.username", "olduser"},
      {"rdp.password", "old-pw"},
      {"rdp.domain", "OLD"},
      {"rdp.tsgUsername", "old-gw-user"},
      {"rdp.tsgPassword", "old-gw-pw"},
      {"rdp.tsgDomain", "OLDGW"},
      {"rdp.tsgHost", "old-gw.example.test"},
      {"rdp.desktopSizeProfile", "rdp.desktopSizeProfile1920x1080"},
      {"rdp.performanceProfile", "rdp.performanceProfileLAN"},
      {"rdp.desktopScaleProfile", "rdp.desktopScaleProfile175"},
      {"rdp.redirectSound", "rdp.redirectSoundQualityMedium"},
      {"rdp.RemoteFXMode", "rdp.RemoteFXMode.image"},
      {"rdp.redirectFilesMode", "rdp.redirectDisksMode.home"},
      {"rdp.remoteAppProgram", "old.exe"},
      {"rdp.alternateShell", "old-shell.exe"},
  };
  ZSmartPtr<ZMutableDictionary> dictionary = settings_test::dictionaryOf(texts);
  const std::pair<const char*, ZSmartPtr<ZNumber>> numbers[] = {
      {"rdp.port", ZNumber::numberWithInt(4000)},         {"rdp.tsgPort", ZNumber::numberWithInt(4443)},
      {"rdp.tsgEnabled", ZNumber::falseNumber()},         {"rdp.tsgUseSameCredentials", ZNumber::falseNumber()},
      {"rdp.ignoreCert", ZNumber::falseNumber()},         {"rdp.disableEGFXH264", ZNumber::falseNumber()},
      {"rdp.desktopWidth", ZNumber::numberWithInt(1280)}, {"rdp.desktopHeight", ZNumber::numberWithInt(720)},
      {"rdp.colorDepth", ZNumber::numberWithInt(24)},     {"rdp.enableWallpaper", ZNumber::falseNumber()},
      {"rdp.enableNSCodec", ZNumber::falseNumber()},
  };
  for (const auto& [key, number] : numbers) dictionary->setObjectForKey(number, str(key));
  return zCast<RDPSettings>(RFBServerSettings::createWithDictionary(dictionary.get(), nullptr, true));
}

struct ImportRow {
  const char* name;
  Source source;
  // Every key the import changes, with its value afterwards; the rest of the
  // record stays as it was.
  Entries changes;
  // The login user afterwards, when the row is about it.
  const char* loginUser = nullptr;
};

const char* const kCustomPerformance = "rdp.performanceProfileCustom";

const std::vector<ImportRow> kImportRows = {
    // The login.
    {"user name", {{"rdpUsername", "alice"}}, {{"rdp.username", "alice"}, {kSecretsChanged, "YES"}}},
    {"user name, password and domain",
     {{"rdpUsername", "alice"}, {"rdpPassword", "pw"}, {"rdpDomain", "CORP"}},
     {{"rdp.username", "alice"}, {"rdp.password", "pw"}, {"rdp.domain", "CORP"}, {kSecretsChanged, "YES"}},
     "CORP\\alice"},
    {"a password without a user name", {{"rdpPassword", "pw"}}, {}},
    {"a domain without a user name", {{"rdpDomain", "CORP"}}, {}},
    {"link rdp://h?rdpUsername=John+Doe&rdpDomain=D%41",
     {{"urlScheme", "rdp"}, {"urlHost", "h"}, {"rdpUsername", "John Doe"}, {"rdpDomain", "DA"}},
     {{"rdp.username", "John Doe"}, {"rdp.domain", "DA"}, {kSecretsChanged, "YES"}},
     "DA\\John Doe"},
    {"link rdp://h?rdpPassword=p", {{"urlScheme", "rdp"}, {"urlHost", "h"}, {"rdpPassword", "p"}}, {}},
    // A login in the link's authority is not honoured.
    {"link rdp://u:p@h", {{"urlScheme", "rdp"}, {"urlHost", "h"}, {"urlUser", "u"}, {"urlPassword", "p"}}, {}},

    // The gateway's login, and which login the gateway gets.
    {"gateway user name",
     {{"rdgUsername", "gw"}},
     {{"rdp.tsgUsername", "gw"}, {"rdp.tsgUseSameCredentials", "b:false"}, {kSecretsChanged, "YES"}}},
    {"gateway user name, password and domain",
     {{"rdgUsername", "gw"}, {"rdgPassword", "gw-pw"}, {"rdgDomain", "GW"}},
     {{"rdp.tsgUsername", "gw"},
      {"rdp.tsgPassword", "gw-pw"},
      {"rdp.tsgDomain", "GW"},
      {"rdp.tsgUseSameCredentials", "b:false"},
      {kSecretsChanged, "YES"}}},
    {"link rdp://h?rdgUsername=x",
     {{"urlScheme", "rdp"}, {"urlHost", "h"}, {"rdgUsername", "x"}},
     {{"rdp.tsgUsername", "x"}, {"rdp.tsgUseSameCredentials", "b:false"}, {kSecretsChanged, "YES"}}},
    {"a gateway password without a user name", {{"rdgPassword", "gw-pw"}}, {}},
    {"a gateway domain without a user name", {{"rdgDomain", "GW"}}, {}},
    // A link without gateway entries leaves the stored choice of login for
    // the gateway alone.
    {"link without any RDP entry", {{"urlScheme", "rdp"}, {"urlHost", "h"}}, {}},
    {"an empty source", {}, {}},

    // The inline gateway.
    {"gateway host alone",
     {{"rdgHost", "gw.example.test"}},
     {{"rdp.tsgEnabled", "b:true"}, {"rdp.tsgHost", "gw.example.test"}, {"rdp.tsgUseSameCredentials", "b:true"}}},
    {"link rdp://h?rdgHost=g&rdgPort=8443",
     {{"urlScheme", "rdp"}, {"urlHost", "h"}, {"rdgHost", "g"}, {"rdgPort", "8443"}},
     {{"rdp.tsgEnabled", "b:true"},
      {"rdp.tsgHost", "g"},
      {"rdp.tsgPort", "n:8443"},
      {"rdp.tsgUseSameCredentials", "b:true"}}},
    {"gateway host with its own login",
     {{"rdgHost", "g"}, {"rdgUsername", "x"}},
     {{"rdp.tsgEnabled", "b:true"},
      {"rdp.tsgHost", "g"},
      {"rdp.tsgUsername", "x"},
      {"rdp.tsgUseSameCredentials", "b:false"},
      {kSecretsChanged, "YES"}}},
    {"gateway port 1",
     {{"rdgHost", "g"}, {"rdgPort", "1"}},
     {{"rdp.tsgEnabled", "b:true"},
      {"rdp.tsgHost", "g"},
      {"rdp.tsgPort", "n:1"},
      {"rdp.tsgUseSameCredentials", "b:true"}}},
    {"gateway port 65535",
     {{"rdgHost", "g"}, {"rdgPort", "65535"}},
     {{"rdp.tsgEnabled", "b:true"},
      {"rdp.tsgHost", "g"},
      {"rdp.tsgPort", "n:65535"},
      {"rdp.tsgUseSameCredentials", "b:true"}}},
    {"gateway port 0",
     {{"rdgHost", "g"}, {"rdgPort", "0"}},
     {{"rdp.tsgEnabled", "b:true"}, {"rdp.tsgHost", "g"}, {"rdp.tsgUseSameCredentials", "b:true"}}},
    {"gateway port 65536",
     {{"rdgHost", "g"}, {"rdgPort", "65536"}},
     {{"rdp.tsgEnabled", "b:true"}, {"rdp.tsgHost", "g"}, {"rdp.tsgUseSameCredentials", "b:true"}}},
    {"gateway port -443",
     {{"rdgHost", "g"}, {"rdgPort", "-443"}},
     {{"rdp.tsgEnabled", "b:true"}, {"rdp.tsgHost", "g"}, {"rdp.tsgUseSameCredentials", "b:true"}}},
    {"gateway port that is not a number",
     {{"rdgHost", "g"}, {"rdgPort", "https"}},
     {{"rdp.tsgEnabled", "b:true"}, {"rdp.tsgHost", "g"}, {"rdp.tsgUseSameCredentials", "b:true"}}},
    {"gateway port alone", {{"rdgPort", "8443"}}, {}},

    // The port: the link's own number, never a parameter text.
    {"link rdp://h:3390",
     {{"urlScheme", "rdp"}, {"urlHost", "h"}, {"urlPort", int64_t{3390}}},
     {{"rdp.port", "n:3390"}}},
    {"link rdp://h?port=3390", {{"urlScheme", "rdp"}, {"urlHost", "h"}, {"port", "3390"}}, {}},
    {"a number under port", {{"port", int64_t{3391}}}, {{"rdp.port", "n:3391"}}},
    {"the link's port before the parameter",
     {{"urlPort", int64_t{3392}}, {"port", int64_t{3391}}},
     {{"rdp.port", "n:3392"}}},
    {"a port text under urlPort", {{"urlPort", "3392"}, {"port", int64_t{3391}}}, {{"rdp.port", "n:3391"}}},
    {"port 1", {{"urlPort", int64_t{1}}}, {{"rdp.port", "n:1"}}},
    {"port 65535", {{"urlPort", int64_t{65535}}}, {{"rdp.port", "n:65535"}}},
    {"port 0", {{"urlPort", int64_t{0}}}, {}},
    {"port 65536", {{"urlPort", int64_t{65536}}}, {}},
    {"port 2^32 + 3389", {{"urlPort", int64_t{4294970685}}}, {}},
    {"a fractional port", {{"port", 3389.5}}, {}},

    // The custom desktop size.
    {"width and height",
     {{"rdpDesktopWidth", "1600"}, {"rdpDesktopHeight", "900"}},
     {{"rdp.desktopSizeProfile", "rdp.desktopSizeProfileCustom"},
      {"rdp.desktopWidth", "n:1600"},
      {"rdp.desktopHeight", "n:900"}}},
    {"the smallest and the largest side",
     {{"rdpDesktopWidth", "200"}, {"rdpDesktopHeight", "8192"}},
     {{"rdp.desktopSizeProfile", "rdp.desktopSizeProfileCustom"},
      {"rdp.desktopWidth", "n:200"},
      {"rdp.desktopHeight", "n:8192"}}},
    {"width alone", {{"rdpDesktopWidth", "1600"}}, {}},
    {"height alone", {{"rdpDesktopHeight", "900"}}, {}},
    {"a width below 200", {{"rdpDesktopWidth", "199"}, {"rdpDesktopHeight", "900"}}, {}},
    {"a height above 8192", {{"rdpDesktopWidth", "1600"}, {"rdpDesktopHeight", "8193"}}, {}},
    {"a negative width", {{"rdpDesktopWidth", "-1600"}, {"rdpDesktopHeight", "900"}}, {}},
    {"a width beyond 32 bits", {{"rdpDesktopWidth", "4294968896"}, {"rdpDesktopHeight", "900"}}, {}},
    {"a height that is not a number", {{"rdpDesktopWidth", "1600"}, {"rdpDesktopHeight", "900px"}}, {}},

    // Colour depth.
    {"bpp 16", {{"bpp", "16"}}, {{"rdp.colorDepth", "n:16"}}},
    {"bpp 32", {{"bpp", "32"}}, {{"rdp.colorDepth", "n:32"}}},
    {"bpp 24", {{"bpp", "24"}}, {}},

    // The performance switches: any of them makes the profile custom,
    // whatever it says.
    {"fontSmoothing 0",
     {{"fontSmoothing", "0"}},
     {{"rdp.enableFontSmoothing", "b:false"}, {"rdp.performanceProfile", kCustomPerformance}}},
    {"desktopComposition 1",
     {{"desktopComposition", "1"}},
     {{"rdp.enableDesktopComposition", "b:true"}, {"rdp.performanceProfile", kCustomPerformance}}},
    {"wallpaper 0",
     {{"wallpaper", "0"}},
     {{"rdp.enableWallpaper", "b:false"}, {"rdp.performanceProfile", kCustomPerformance}}},
    {"wallpaper true",
     {{"wallpaper", "true"}},
     {{"rdp.enableWallpaper", "b:false"}, {"rdp.performanceProfile", kCustomPerformance}}},
    {"wallpaper 1",
     {{"wallpaper", "1"}},
     {{"rdp.enableWallpaper", "b:true"}, {"rdp.performanceProfile", kCustomPerformance}}},
    {"fullWindowDrag yes",
     {{"fullWindowDrag", "yes"}},
     {{"rdp.enableFullWindowDrag", "b:false"}, {"rdp.performanceProfile", kCustomPerformance}}},
    {"menuAnimations 0",
     {{"menuAnimations", "0"}},
     {{"rdp.enableMenuAnimations", "b:false"}, {"rdp.performanceProfile", kCustomPerformance}}},
    {"theming 2",
     {{"theming", "2"}},
     {{"rdp.enableTheming", "b:true"}, {"rdp.performanceProfile", kCustomPerformance}}},
    {"cursorShadow 0",
     {{"cursorShadow", "0"}},
     {{"rdp.enableCursorShadow", "b:false"}, {"rdp.performanceProfile", kCustomPerformance}}},
    {"cursorBlinking 0",
     {{"cursorBlinking", "0"}},
     {{"rdp.enableCursorSettings", "b:false"}, {"rdp.performanceProfile", kCustomPerformance}}},
    {"all eight switches",
     {{"fontSmoothing", "1"},
      {"desktopComposition", "0"},
      {"wallpaper", "1"},
      {"fullWindowDrag", "0"},
      {"menuAnimations", "1"},
      {"theming", "0"},
      {"cursorShadow", "1"},
      {"cursorBlinking", "0"}},
     {{"rdp.enableFontSmoothing", "b:true"},
      {"rdp.enableDesktopComposition", "b:false"},
      {"rdp.enableWallpaper", "b:true"},
      {"rdp.enableFullWindowDrag", "b:false"},
      {"rdp.enableMenuAnimations", "b:true"},
      {"rdp.enableTheming", "b:false"},
      {"rdp.enableCursorShadow", "b:true"},
      {"rdp.enableCursorSettings", "b:false"},
      {"rdp.performanceProfile", kCustomPerformance}}},

    // Scale.
    {"scale auto", {{"scale", "auto"}}, {{"rdp.desktopScaleProfile", "rdp.desktopScaleProfileAuto"}}},
    {"scale 100", {{"scale", "100"}}, {{"rdp.desktopScaleProfile", "rdp.desktopScaleProfile100"}}},
    {"scale 125", {{"scale", "125"}}, {{"rdp.desktopScaleProfile", "rdp.desktopScaleProfile125"}}},
    {"scale 150", {{"scale", "150"}}, {{"rdp.desktopScaleProfile", "rdp.desktopScaleProfile150"}}},
    {"scale 175", {{"scale", "175"}}, {{"rdp.desktopScaleProfile", "rdp.desktopScaleProfile175"}}},
    {"scale 200", {{"scale", "200"}}, {{"rdp.desktopScaleProfile", "rdp.desktopScaleProfile200"}}},
    {"scale 110", {{"scale", "110"}}, {}},
    {"scale Auto", {{"scale", "Auto"}}, {}},

    // A link never turns the certificate check off, nor decides it.
    {"ignoreCert 1", {{"ignoreCert", "1"}}, {}},
    {"ignoreCert 0", {{"ignoreCert", "0"}}, {}},

    // Sound.
    {"sound none", {{"sound", "none"}}, {{"rdp.redirectSound", "rdp.redirectSoundNone"}}},
    {"sound remote", {{"sound", "remote"}}, {{"rdp.redirectSound", "rdp.redirectSoundPlayOnComputer"}}},
    {"sound dynamic", {{"sound", "dynamic"}}, {{"rdp.redirectSound", "rdp.redirectSoundQualityDynamic"}}},
    {"sound high", {{"sound", "high"}}, {{"rdp.redirectSound", "rdp.redirectSoundQualityHigh"}}},
    {"sound medium", {{"sound", "medium"}}, {{"rdp.redirectSound", "rdp.redirectSoundQualityMedium"}}},
    {"sound Remote", {{"sound", "Remote"}}, {}},

    // Printers and codecs.
    {"printers 1", {{"printers", "1"}}, {{"rdp.redirectPrinters", "b:true"}}},
    {"nscodec 1", {{"nscodec", "1"}}, {{"rdp.enableNSCodec", "b:true"}}},
    {"remotefx 1", {{"remotefx", "1"}}, {{"rdp.enableRemoteFX", "b:true"}}},
    {"remotefx 0", {{"remotefx", "0"}}, {{"rdp.enableRemoteFX", "b:false"}}},
    {"rfxmode video", {{"rfxmode", "video"}}, {{"rdp.RemoteFXMode", "rdp.RemoteFXMode.video"}}},
    {"rfxmode image", {{"rfxmode", "image"}}, {{"rdp.RemoteFXMode", "rdp.RemoteFXMode.image"}}},
    {"rfxmode still", {{"rfxmode", "still"}}, {}},
    {"egfx 1", {{"egfx", "1"}}, {{"rdp.enableEGFX", "b:true"}}},
    {"h264 0", {{"h264", "0"}}, {{"rdp.disableEGFXH264", "b:true"}}},
    {"h264 off", {{"h264", "off"}}, {{"rdp.disableEGFXH264", "b:true"}}},
    {"h264 1", {{"h264", "1"}}, {}},

    // RemoteApp and the shell.
    {"remote application",
     {{"remoteAppMode", "1"},
      {"remoteAppProgram", "||calc"},
      {"remoteAppCmdLine", "/x"},
      {"remoteAppWorkDir", "C:\\Temp"}},
     {{"rdp.remoteAppMode", "b:true"},
      {"rdp.remoteAppProgram", "||calc"},
      {"rdp.remoteAppCmdLine", "/x"},
      {"rdp.remoteAppWorkDir", "C:\\Temp"}}},
    {"remoteAppMode 0", {{"remoteAppMode", "0"}}, {{"rdp.remoteAppMode", "b:false"}}},
    {"shell",
     {{"altShell", "explorer.exe"}, {"shellWorkDir", "C:\\Users"}},
     {{"rdp.alternateShell", "explorer.exe"}, {"rdp.shellWorkingDirectory", "C:\\Users"}}},

    // File redirection.
    {"redirectFiles all", {{"redirectFiles", "all"}}, {{"rdp.redirectFilesMode", "rdp.redirectDisksMode.allDisks"}}},
    {"redirectFiles home", {{"redirectFiles", "home"}}, {{"rdp.redirectFilesMode", "rdp.redirectDisksMode.home"}}},
    {"redirectFiles documents",
     {{"redirectFiles", "documents"}},
     {{"rdp.redirectFilesMode", "rdp.redirectDisksMode.documents"}}},
    {"redirectFiles none", {{"redirectFiles", "none"}}, {}},

    // The common import runs after the RDP keys.
    {"tunnel user name with RDP entries",
     {{"sshTunnelUsername", "tunnel-user"}, {"bpp", "16"}},
     {{"rdp.colorDepth", "n:16"},
      {"ssh.useTunnel", "b:true"},
      {"ssh.tunnelPort", "n:22"},
      {"ssh.tunnelUsername", "tunnel-user"},
      {"ssh.tunnelAuthType", "ssh.tunnelAuthType.passwordOrInteractive"}}},
};

TEST(RDPSettingsImportTest, EachEntryChangesExactlyItsKeys) {
  for (const bool stored : {false, true}) {
    for (const ImportRow& row : kImportRows) {
      SCOPED_TRACE(std::string(row.name) + (stored ? ", stored computer" : ", new record"));
      ZSmartPtr<RDPSettings> record = stored ? storedRecord() : freshRecord();
      ASSERT_TRUE(record);
      const Entries before = snapshot(record.get());
      record->importLegacyKeys(flatDictionary(row.source).get());
      EXPECT_EQ(snapshot(record.get()), applied(before, row.changes));
      if (row.loginUser) {
        EXPECT_EQ(textOf(record->loginUser()), row.loginUser);
      }
    }
  }
}

TEST(RDPSettingsImportTest, ANullSourceChangesNothing) {
  ZSmartPtr<RDPSettings> record = storedRecord();
  const Entries before = snapshot(record.get());
  record->importLegacyKeys(nullptr);
  EXPECT_EQ(snapshot(record.get()), before);
}

// --- The login against the keychain item

constexpr char kUid[] = "0A1B2C3D-0000-4000-8000-00000000A7C1";

// A stored computer with the inline gateway on, whose keychain item holds a
// login and a gateway login, not yet read.
ZSmartPtr<RDPSettings> computerWithItem(FakeKeychain* keychain) {
  const Entries secrets = {
      {"rdpUsername", "alice"},           {"rdpPassword", "pw-1"},           {"rdpDomain", "CORP"},
      {"rdpGatewayUsername", "gw-alice"}, {"rdpGatewayPassword", "gw-pw-1"}, {"rdpGatewayDomain", "GW"}};
  ZSmartPtr<ZMutableDictionary> item = ZMutableDictionary::create();
  item->setObjectForKey(str(kUid), str("service"));
  keychain->addItem(item.get(), ZPropertyListWriter::dataWithObject(settings_test::dictionaryOf(secrets).get()).get());
  ZSmartPtr<ZMutableDictionary> synced = ZMutableDictionary::create();
  synced->setObjectForKey(str("connectionTypeRDP"), str("connectionType"));
  synced->setObjectForKey(str(kUid), str("serverUid"));
  synced->setObjectForKey(str("pc.example.test"), str("address"));
  synced->setObjectForKey(ZNumber::trueNumber(), str("rdp.tsgEnabled"));
  synced->setObjectForKey(str("gw.example.test"), str("rdp.tsgHost"));
  ZSmartPtr<RDPSettings> record = zCast<RDPSettings>(RFBServerSettings::createWithDictionary(synced.get()));
  record->setOwner(keychain);
  return record;
}

TEST(RDPSettingsImportTest, AnImportedLoginReplacesTheOneInTheKeychainItem) {
  const struct {
    const char* name;
    Source source;
    // The record's logins afterwards, and the item written by the next save.
    Entries logins;
    Entries saved;
  } cases[] = {
      {"login",
       {{"rdpUsername", "bob"}, {"rdpPassword", "pw-2"}},
       {{"rdp.username", "bob"},
        {"rdp.password", "pw-2"},
        {"rdp.domain", "CORP"},
        {"rdp.tsgUsername", "gw-alice"},
        {"rdp.tsgPassword", "gw-pw-1"},
        {"rdp.tsgDomain", "GW"}},
       {{"rdpUsername", "bob"},
        {"rdpPassword", "pw-2"},
        {"rdpDomain", "CORP"},
        {"rdpGatewayUsername", "gw-alice"},
        {"rdpGatewayPassword", "gw-pw-1"},
        {"rdpGatewayDomain", "GW"}}},
      {"gateway login",
       {{"rdgUsername", "gw-bob"}, {"rdgPassword", "gw-pw-2"}},
       {{"rdp.username", "alice"},
        {"rdp.password", "pw-1"},
        {"rdp.domain", "CORP"},
        {"rdp.tsgUsername", "gw-bob"},
        {"rdp.tsgPassword", "gw-pw-2"},
        {"rdp.tsgDomain", "GW"}},
       {{"rdpUsername", "alice"},
        {"rdpPassword", "pw-1"},
        {"rdpDomain", "CORP"},
        {"rdpGatewayUsername", "gw-bob"},
        {"rdpGatewayPassword", "gw-pw-2"},
        {"rdpGatewayDomain", "GW"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
    ZSmartPtr<RDPSettings> record = computerWithItem(keychain.get());
    ASSERT_TRUE(record);
    ASSERT_FALSE(record->secretsLoaded());
    record->importLegacyKeys(flatDictionary(c.source).get());
    EXPECT_TRUE(record->secretsChanged());
    Entries logins;
    for (const auto& [key, value] : c.logins) {
      ZSmartPtr<ZObject> stored = record->objectForKey(str(key).get());
      logins[key] = stored ? render(stored.get()) : kAbsent;
    }
    EXPECT_EQ(logins, c.logins);

    saveComputer(record.get());
    std::vector<FakeKeychain::Item> items = keychain->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(entriesOf(decodedDictionary(items[0].secret.get()).get()), c.saved);
  }
}

// --- Entries of the wrong kind

// Every entry the import reads as a text, its own and the common ones.
constexpr const char* kTextEntries[] = {
    "rdpUsername",
    "rdpPassword",
    "rdpDomain",
    "rdgUsername",
    "rdgPassword",
    "rdgDomain",
    "rdpDesktopWidth",
    "rdpDesktopHeight",
    "bpp",
    "fontSmoothing",
    "desktopComposition",
    "wallpaper",
    "fullWindowDrag",
    "menuAnimations",
    "theming",
    "cursorShadow",
    "cursorBlinking",
    "scale",
    "ignoreCert",
    "rdgHost",
    "rdgPort",
    "sound",
    "printers",
    "nscodec",
    "remotefx",
    "rfxmode",
    "egfx",
    "h264",
    "remoteAppMode",
    "remoteAppProgram",
    "remoteAppCmdLine",
    "remoteAppWorkDir",
    "altShell",
    "shellWorkDir",
    "redirectFiles",
    "sshTunnelPassword",
    "sshTunnelUsername",
    "sshTunnelPort",
    "sshTunnelHost",
    "masterPassword",
};
constexpr const char* kNumberEntries[] = {"urlPort", "port"};

TEST(RDPSettingsImportTest, EntriesOfTheWrongKindChangeNothing) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  array->addObject(str("1"));
  const struct {
    const char* name;
    ZSmartPtr<ZObject> forTexts;
    ZSmartPtr<ZObject> forNumbers;
  } kinds[] = {
      {"number and text", ZNumber::numberWithInt(1), str("3390")},
      {"true", ZNumber::trueNumber(), str("1")},
      {"data", ZData::createWithBytes("1", 1), ZData::createWithBytes("1", 1)},
      {"array", array, array},
      {"null", ZNull::null(), ZNull::null()},
  };
  for (const bool loaded : {false, true}) {
    for (const auto& kind : kinds) {
      SCOPED_TRACE(std::string(kind.name) + (loaded ? ", secrets loaded" : ", secrets not loaded"));
      ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
      ZSmartPtr<RDPSettings> record = computerWithItem(keychain.get());
      ASSERT_TRUE(record);
      if (loaded) record->loginUser();
      const Entries before = snapshot(record.get());
      const int keychainCalls = keychain->calls();

      ZSmartPtr<ZMutableDictionary> source = ZMutableDictionary::create();
      for (const char* entry : kTextEntries) source->setObjectForKey(kind.forTexts, str(entry));
      for (const char* entry : kNumberEntries) source->setObjectForKey(kind.forNumbers, str(entry));
      record->importLegacyKeys(source.get());

      EXPECT_EQ(snapshot(record.get()), before);
      EXPECT_EQ(record->secretsLoaded(), loaded);
      EXPECT_EQ(keychain->calls(), keychainCalls);
    }
  }
}

}  // namespace
