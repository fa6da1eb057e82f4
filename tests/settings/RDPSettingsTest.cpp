#include "app/settings/RDPSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <string>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "foundation/ZPropertyListWriter.h"
#include "tests/support/FakeKeychain.h"
#include "tests/settings/ServerListHarness.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

using settings_test::decodedDictionary;
using settings_test::Entries;
using settings_test::entriesOf;
using test_doubles::FakeKeychain;
using settings_test::readComputer;
using settings_test::render;
using settings_test::saveComputer;
using settings_test::StoredComputer;
using settings_test::str;
using settings_test::textOf;

using Keys = std::vector<std::string>;

ZSmartPtr<RDPSettings> newRecord() {
  return zCast<RDPSettings>(RFBServerSettings::createWithType(str("connectionTypeRDP").get(), str("Office").get(),
                                                              str("pc.example.test").get(), nullptr));
}

ZSmartPtr<ZObject> yes() { return ZNumber::trueNumber(); }
ZSmartPtr<ZObject> no() { return ZNumber::falseNumber(); }

void set(RFBServerSettings* record, const char* key, ZSmartPtr<ZObject> value) {
  record->setObjectForKey(value.get(), str(key).get());
}
void set(RFBServerSettings* record, const char* key, const char* text) { set(record, key, str(text)); }

std::string valueOf(RFBServerSettings* record, const char* key) {
  ZSmartPtr<ZObject> value = record->objectForKey(str(key).get());
  return value ? render(value.get()) : "(null)";
}

bool holds(RFBServerSettings* record, const char* key) {
  return record->rawDictionary()->objectForKey(str(key).get()) != nullptr;
}

Keys keysOf(const ZArray* array) {
  Keys keys;
  for (uint64_t index = 0; index < array->count(); ++index) {
    keys.push_back(textOf(array->objectAtIndexAs<ZString>(index)));
  }
  return keys;
}

bool contains(const Keys& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool isGuidText(const std::string& text) {
  static const std::regex guid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  return std::regex_match(text, guid);
}

// An RDP record that counts the change notifications it gets.
class CountingRDPSettings : public RDPSettings {
 public:
  void settingsDidChange() override {
    ++m_changes;
    RDPSettings::settingsDidChange();
  }
  int changes() const { return m_changes; }

 private:
  int m_changes = 0;
};

// --- The class and the types it takes

TEST(RDPSettingsTest, AnRDPTypeMakesAnRDPRecordThatAnswersEveryCastOfItsFamily) {
  ZSmartPtr<RFBServerSettings> record =
      RFBServerSettings::createWithType(str("connectionTypeRDP").get(), nullptr, nullptr, nullptr);
  ASSERT_STREQ(record->className(), "RDPSettings");
  for (ZClassName name : {RDPSettings::kClassName, RFBServerSettings::kClassName, CYCommonSettings::kClassName,
                          CYSettingsModel::kClassName, CYSettingsModelBuilder::kClassName, ZObject::kClassName}) {
    EXPECT_NE(record->castTo(name), nullptr) << name;
  }
  EXPECT_EQ(record->castTo(RDGServerSettings::kClassName), nullptr);

  // A stored RDP computer comes back as an RDP record too.
  ZSmartPtr<ZMutableDictionary> stored = ZMutableDictionary::create();
  stored->setObjectForKey(str("connectionTypeRDP"), str("connectionType"));
  EXPECT_STREQ(RFBServerSettings::createWithDictionary(stored.get())->className(), "RDPSettings");
}

TEST(RDPSettingsTest, OnlyTheRDPConnectionTypeIsTaken) {
  const struct {
    const char* type;
    bool taken;
  } cases[] = {
      {"connectionTypeRDP", true},   {nullptr, false},
      {"connectionTypeVNC", false},  {"connectionTypeCYP", false},
      {"connectionTypeSSH", false},  {"connectionTyperdp", false},
      {"connectionTypeRDP ", false}, {"", false},
  };
  ZSmartPtr<RDPSettings> record = zNew<RDPSettings>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type ? c.type : "(null)");
    EXPECT_EQ(record->canHandle(c.type ? str(c.type).get() : nullptr), c.taken);
  }
}

TEST(RDPSettingsTest, TheClassIsRegisteredOnceUnderTheRecordInterface) {
  ZSmartPtr<ZClassFactory> registry = ZClassFactory::shared();
  const uint64_t count = registry->implementationCount(kZClassFactoryByPointer, RFBServerSettings::kClassName);
  int found = 0;
  for (uint64_t index = 0; index < count; ++index) {
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::implementationAt(index);
    if (record && std::string(record->className()) == "RDPSettings") ++found;
  }
  EXPECT_EQ(found, 1);
}

TEST(RDPSettingsTest, NameHostOSAndDisplays) {
  ZSmartPtr<RDPSettings> record = newRecord();
  EXPECT_EQ(textOf(record->displayName()), "RDP");
  // An RDP computer has no display list.
  EXPECT_FALSE(record->hasDisplays());
  EXPECT_FALSE(record->displayList());
  EXPECT_FALSE(record->displayNames());
  EXPECT_EQ(record->activeDisplayID(), 0u);
  ZSmartPtr<ZMutableArray> displays = ZMutableArray::create();
  displays->addObject(str("display"));
  record->setDisplayList(displays.get());
  record->setActiveDisplayID(2);
  EXPECT_FALSE(record->hasDisplays());
  EXPECT_EQ(record->activeDisplayID(), 0u);
}

// --- Defaults

enum class Kind { kBool, kInt, kString };

struct DefaultRow {
  const char* key;
  Kind kind;
  const char* value;  // "YES"/"NO", the decimal number or the string
};

// Every default of the key tables.
constexpr DefaultRow kDefaultRows[] = {
    {"clipboard.isAutoSyncEnabled", Kind::kBool, "YES"},
    {"rdp.enableWallpaper", Kind::kBool, "YES"},
    {"rdp.enableFullWindowDrag", Kind::kBool, "YES"},
    {"rdp.enableMenuAnimations", Kind::kBool, "YES"},
    {"rdp.enableTheming", Kind::kBool, "YES"},
    {"rdp.enableCursorShadow", Kind::kBool, "YES"},
    {"rdp.enableCursorSettings", Kind::kBool, "YES"},
    {"rdp.enableFontSmoothing", Kind::kBool, "YES"},
    {"rdp.needStoreAuth", Kind::kBool, "YES"},
    {"rdp.tsgNeedStoreAuth", Kind::kBool, "YES"},
    {"rdp.consoleSession", Kind::kBool, "NO"},
    {"rdp.enableDesktopComposition", Kind::kBool, "NO"},
    {"rdp.enableNSCodec", Kind::kBool, "NO"},
    {"rdp.enableRemoteFX", Kind::kBool, "NO"},
    {"rdp.enableEGFX", Kind::kBool, "NO"},
    {"rdp.enableUSBDR", Kind::kBool, "NO"},
    {"rdp.redirectSoundRecording", Kind::kBool, "NO"},
    {"rdp.redirectPrinters", Kind::kBool, "NO"},
    {"rdp.compression", Kind::kBool, "NO"},
    {"rdp.remoteAppMode", Kind::kBool, "NO"},
    {"rdp.tsmfEnabled", Kind::kBool, "NO"},
    {"rdp.desktopWidth", Kind::kInt, "1024"},
    {"rdp.desktopHeight", Kind::kInt, "768"},
    {"rdp.colorDepth", Kind::kInt, "32"},
    {"rdp.desktopSizeProfile", Kind::kString, "rdp.desktopSizeProfileAutofit"},
    {"rdp.desktopScaleProfile", Kind::kString, "rdp.desktopScaleProfileAuto"},
    {"rdp.keyboardMode", Kind::kString, "vnc.keyboardModeUnicode"},
    {"rdp.performanceProfile", Kind::kString, "rdp.performanceProfileAuto"},
    {"rdp.RemoteFXMode", Kind::kString, "rdp.RemoteFXMode.video"},
    {"rdp.redirectSound", Kind::kString, "rdp.redirectSoundQualityDynamic"},
    {"rdp.redirectFilesMode", Kind::kString, "rdp.redirectDisksMode.allDisks"},
};

// The keys of the tables that have no default of their own.
constexpr const char* kKeysWithoutDefault[] = {
    "rdp.port",
    "rdp.username",
    "rdp.password",
    "rdp.domain",
    "rdp.alternateShell",
    "rdp.shellWorkingDirectory",
    "rdp.certStore",
    "rdp.ignoreCert",
    "serverKeyboardLayout",  // the common default, written into the record
    "droid.keyboardType",    // likewise
    "rdpTsg.UID",
    "rdp.tsgEnabled",
    "rdp.tsgHost",
    "rdp.tsgPort",
    "rdp.tsgBypassLocal",
    "rdp.tsgUseSameCredentials",
    "rdp.tsgUsername",
    "rdp.tsgPassword",
    "rdp.tsgDomain",
    "rdp.disableEGFXH264",
    "rdp.redirectDisksCustomFolder",
    "rdp.redirectDisksCustomFolderBookmark",
    "rdp.remoteAppProgram",
    "rdp.remoteAppCmdLine",
    "rdp.remoteAppWorkDir",
    "rdp.disableExtRAIL",
    "rdp.disableRAILMultiwindow",
    "hostOS",
    "rdp.EnableWallpaper",  // keys compare exactly
};

TEST(RDPSettingsTest, EveryDefaultIsAnsweredWithItsKindAndNeverWritten) {
  ZSmartPtr<RDPSettings> record = newRecord();
  for (const DefaultRow& row : kDefaultRows) {
    SCOPED_TRACE(row.key);
    ZSmartPtr<ZObject> value = record->objectForKey(str(row.key).get());
    ASSERT_TRUE(value);
    switch (row.kind) {
      case Kind::kBool: {
        ZSmartPtr<ZNumber> number = zCast<ZNumber>(value);
        ASSERT_TRUE(number);
        EXPECT_EQ(number->type(), kZNumberBool);
        EXPECT_EQ(number->boolValue(), std::string(row.value) == "YES");
        break;
      }
      case Kind::kInt: {
        ZSmartPtr<ZNumber> number = zCast<ZNumber>(value);
        ASSERT_TRUE(number);
        EXPECT_EQ(number->type(), kZNumberInt32);
        EXPECT_EQ(std::to_string(number->intValue()), row.value);
        break;
      }
      case Kind::kString: EXPECT_EQ(textOf(zCast<ZString>(value)), row.value); break;
    }
    EXPECT_FALSE(holds(record.get(), row.key));
  }
  // A fresh record holds no RDP key at all.
  for (const std::string& key : keysOf(record->rawDictionary()->allKeys().get())) {
    EXPECT_NE(key.rfind("rdp", 0), 0u) << key;
  }
}

TEST(RDPSettingsTest, EveryOtherKeyHasNoProtocolDefault) {
  ZSmartPtr<RDPSettings> record = zNew<RDPSettings>();
  for (const char* key : kKeysWithoutDefault) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(record->defaultValueForKey(str(key).get()));
  }
  EXPECT_FALSE(record->defaultValueForKey(nullptr));
  // Only the stored value counts once there is one.
  ZSmartPtr<RDPSettings> stored = newRecord();
  set(stored.get(), "rdp.colorDepth", ZNumber::numberWithInt(16));
  set(stored.get(), "rdp.enableWallpaper", no());
  EXPECT_EQ(stored->intForKey(str("rdp.colorDepth").get()), 16);
  EXPECT_FALSE(stored->boolForKey(str("rdp.enableWallpaper").get()));
}

TEST(RDPSettingsTest, ClipboardSyncIsOnByDefault) {
  ZSmartPtr<RDPSettings> record = newRecord();
  EXPECT_TRUE(record->boolForKey(str("clipboard.isAutoSyncEnabled").get()));
  EXPECT_FALSE(holds(record.get(), "clipboard.isAutoSyncEnabled"));
}

// --- Where each key is stored

enum class Storage { kSynced, kLocal, kSecret, kTransient, kSyncedWithGateway, kSyncedWithRemoteApp };

struct StorageRow {
  const char* key;
  Storage storage;
  // A value of the key's kind: YES or NO, a decimal integer, {key=value}
  // for a dictionary, <bytes> for data, else a string.
  const char* sample;
};

constexpr StorageRow kStorageRows[] = {
    {"rdp.port", Storage::kSynced, "3390"},
    {"rdp.username", Storage::kSecret, "alice"},
    {"rdp.password", Storage::kSecret, "pw-1"},
    {"rdp.domain", Storage::kSecret, "CORP"},
    {"rdp.needStoreAuth", Storage::kTransient, "YES"},
    {"rdp.consoleSession", Storage::kLocal, "YES"},
    {"rdp.alternateShell", Storage::kSynced, "explorer.exe"},
    {"rdp.shellWorkingDirectory", Storage::kSynced, "C:\\Users"},
    {"rdp.keyboardMode", Storage::kLocal, "vnc.keyboardModeKeysyms"},
    {"rdp.certStore", Storage::kLocal, "{pc.example.test:3389=AB:CD}"},
    {"rdp.ignoreCert", Storage::kTransient, "NO"},
    {"serverKeyboardLayout", Storage::kLocal, "de-DE"},
    {"droid.keyboardType", Storage::kSynced, "droid.keyboardType.hardware"},
    {"clipboard.isAutoSyncEnabled", Storage::kTransient, "NO"},
    {"rdpTsg.UID", Storage::kSynced, "11111111-2222-3333-4444-555555555555"},
    {"rdp.tsgEnabled", Storage::kSynced, "YES"},
    {"rdp.tsgHost", Storage::kSyncedWithGateway, "gateway.example.test"},
    {"rdp.tsgPort", Storage::kSyncedWithGateway, "8443"},
    {"rdp.tsgBypassLocal", Storage::kSyncedWithGateway, "NO"},
    {"rdp.tsgUseSameCredentials", Storage::kSyncedWithGateway, "NO"},
    {"rdp.tsgUsername", Storage::kSecret, "gw-alice"},
    {"rdp.tsgPassword", Storage::kSecret, "gw-pw"},
    {"rdp.tsgDomain", Storage::kSecret, "GW"},
    {"rdp.tsgNeedStoreAuth", Storage::kLocal, "YES"},
    {"rdp.desktopSizeProfile", Storage::kLocal, "rdp.desktopSizeProfileCustom"},
    {"rdp.desktopWidth", Storage::kLocal, "1600"},
    {"rdp.desktopHeight", Storage::kLocal, "900"},
    {"rdp.desktopScaleProfile", Storage::kLocal, "rdp.desktopScaleProfile150"},
    {"rdp.colorDepth", Storage::kLocal, "16"},
    {"rdp.performanceProfile", Storage::kLocal, "rdp.performanceProfileCustom"},
    {"rdp.enableWallpaper", Storage::kLocal, "NO"},
    {"rdp.enableFullWindowDrag", Storage::kLocal, "NO"},
    {"rdp.enableMenuAnimations", Storage::kLocal, "NO"},
    {"rdp.enableTheming", Storage::kLocal, "NO"},
    {"rdp.enableCursorShadow", Storage::kLocal, "NO"},
    {"rdp.enableCursorSettings", Storage::kLocal, "NO"},
    {"rdp.enableFontSmoothing", Storage::kLocal, "NO"},
    {"rdp.enableDesktopComposition", Storage::kLocal, "YES"},
    {"rdp.compression", Storage::kLocal, "YES"},
    {"rdp.enableEGFX", Storage::kLocal, "YES"},
    {"rdp.disableEGFXH264", Storage::kTransient, "YES"},
    {"rdp.enableNSCodec", Storage::kTransient, "YES"},
    {"rdp.enableRemoteFX", Storage::kTransient, "YES"},
    {"rdp.RemoteFXMode", Storage::kTransient, "rdp.RemoteFXMode.image"},
    {"rdp.redirectSound", Storage::kLocal, "rdp.redirectSoundPlayOnComputer"},
    {"rdp.redirectSoundRecording", Storage::kLocal, "YES"},
    {"rdp.redirectPrinters", Storage::kLocal, "YES"},
    {"rdp.redirectFilesMode", Storage::kLocal, "rdp.redirectDisksMode.customFolder"},
    {"rdp.redirectDisksCustomFolder", Storage::kLocal, "/home/alice/Shared"},
    {"rdp.redirectDisksCustomFolderBookmark", Storage::kLocal, "<bookmark>"},
    {"rdp.enableUSBDR", Storage::kTransient, "YES"},
    {"rdp.tsmfEnabled", Storage::kSynced, "YES"},
    {"rdp.remoteAppMode", Storage::kSynced, "YES"},
    {"rdp.remoteAppProgram", Storage::kSyncedWithRemoteApp, "notepad"},
    {"rdp.remoteAppCmdLine", Storage::kSyncedWithRemoteApp, "C:\\notes.txt"},
    {"rdp.remoteAppWorkDir", Storage::kSyncedWithRemoteApp, "C:\\"},
    {"rdp.disableExtRAIL", Storage::kTransient, "YES"},
    {"rdp.disableRAILMultiwindow", Storage::kTransient, "YES"},
};

// The class's own key lists of a record with the gateway and RemoteApp
// switches as given and every conditional key holding a value.
struct ClassKeys {
  Keys synced;
  Keys local;
  Keys secret;
};

ZSmartPtr<ZObject> sampleOf(const std::string& text) {
  if (text == "YES") return yes();
  if (text == "NO") return no();
  if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
    return ZNumber::numberWithInt(std::stoi(text));
  }
  if (text.front() == '{') {
    const size_t equals = text.find('=');
    ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
    dictionary->setObjectForKey(str(text.substr(equals + 1, text.size() - equals - 2)),
                                str(text.substr(1, equals - 1)));
    return dictionary;
  }
  if (text.front() == '<') return ZData::createWithBytes(text.data() + 1, text.size() - 2);
  return str(text);
}

constexpr char kUid[] = "0A1B2C3D-0000-4000-8000-0000000000D9";

// An RDP record with every key of the tables holding a value, the gateway
// and RemoteApp switches as given.
ZSmartPtr<RDPSettings> populatedRecord(bool gateway = true, bool remoteApp = true) {
  ZSmartPtr<RDPSettings> record = newRecord();
  set(record.get(), "serverUid", kUid);
  for (const StorageRow& row : kStorageRows) set(record.get(), row.key, sampleOf(row.sample));
  set(record.get(), "rdp.tsgEnabled", gateway ? yes() : no());
  set(record.get(), "rdp.remoteAppMode", remoteApp ? yes() : no());
  return record;
}

ClassKeys classKeys(bool gateway, bool remoteApp) {
  ZSmartPtr<RDPSettings> record = populatedRecord(gateway, remoteApp);
  ZSmartPtr<ZMutableArray> synced = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> local = ZMutableArray::create();
  record->addSyncedKeys(synced.get());
  record->addLocalKeys(local.get());
  return {keysOf(synced.get()), keysOf(local.get()), keysOf(record->secretKeys().get())};
}

TEST(RDPSettingsTest, EachKeyBelongsToItsStorageClass) {
  for (bool gateway : {false, true}) {
    for (bool remoteApp : {false, true}) {
      const ClassKeys keys = classKeys(gateway, remoteApp);
      for (const StorageRow& row : kStorageRows) {
        SCOPED_TRACE(std::string(row.key) + (gateway ? " gateway" : "") + (remoteApp ? " remoteApp" : ""));
        const bool synced = row.storage == Storage::kSynced ||
                            (row.storage == Storage::kSyncedWithGateway && gateway) ||
                            (row.storage == Storage::kSyncedWithRemoteApp && remoteApp);
        EXPECT_EQ(contains(keys.synced, row.key), synced);
        EXPECT_EQ(contains(keys.local, row.key), row.storage == Storage::kLocal);
        EXPECT_EQ(contains(keys.secret, row.key), row.storage == Storage::kSecret);
      }
    }
  }
}

TEST(RDPSettingsTest, TheKeyListsKeepTheirOrder) {
  const ClassKeys off = classKeys(false, false);
  EXPECT_EQ(off.synced, (Keys{"rdp.port", "rdp.tsgEnabled", "rdpTsg.UID", "rdp.remoteAppMode", "rdp.tsmfEnabled",
                              "rdp.alternateShell", "rdp.shellWorkingDirectory", "droid.keyboardType"}));
  const ClassKeys on = classKeys(true, true);
  EXPECT_EQ(on.synced, (Keys{"rdp.port", "rdp.tsgEnabled", "rdp.tsgHost", "rdp.tsgPort", "rdp.tsgBypassLocal",
                             "rdp.tsgUseSameCredentials", "rdpTsg.UID", "rdp.remoteAppMode", "rdp.remoteAppProgram",
                             "rdp.remoteAppCmdLine", "rdp.remoteAppWorkDir", "rdp.tsmfEnabled", "rdp.alternateShell",
                             "rdp.shellWorkingDirectory", "droid.keyboardType"}));
  EXPECT_EQ(on.local, (Keys{"rdp.tsgNeedStoreAuth",
                            "rdp.desktopSizeProfile",
                            "rdp.desktopScaleProfile",
                            "rdp.desktopWidth",
                            "rdp.desktopHeight",
                            "rdp.consoleSession",
                            "rdp.performanceProfile",
                            "rdp.colorDepth",
                            "rdp.enableWallpaper",
                            "rdp.enableFullWindowDrag",
                            "rdp.enableMenuAnimations",
                            "rdp.enableTheming",
                            "rdp.enableCursorShadow",
                            "rdp.enableCursorSettings",
                            "rdp.enableFontSmoothing",
                            "rdp.enableDesktopComposition",
                            "rdp.keyboardMode",
                            "serverKeyboardLayout",
                            "rdp.enableEGFX",
                            "rdp.redirectSound",
                            "rdp.redirectSoundRecording",
                            "rdp.redirectPrinters",
                            "rdp.redirectFilesMode",
                            "rdp.redirectDisksCustomFolder",
                            "rdp.redirectDisksCustomFolderBookmark",
                            "rdp.compression",
                            "rdp.certStore"}));
  EXPECT_EQ(on.local, off.local);
  EXPECT_EQ(on.secret, (Keys{"ssh.tunnelPassword", "ssh.tunnelPublicKeyPassphrase", "rdp.domain", "rdp.username",
                             "rdp.password", "rdp.tsgUsername", "rdp.tsgPassword", "rdp.tsgDomain"}));
}

TEST(RDPSettingsTest, TheConditionalKeysFollowTheStoredSwitchesNotTheirValues) {
  // A switch that is absent, or a number that reads NO, keeps the keys out;
  // so does a switch stored as text.
  const struct {
    const char* what;
    ZSmartPtr<ZObject> (*value)();
    bool listed;
  } cases[] = {
      {"absent", [] { return ZSmartPtr<ZObject>(); }, false},
      {"NO", [] { return no(); }, false},
      {"the number 0", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithInt(0)); }, false},
      {"the text 1", [] { return ZSmartPtr<ZObject>(str("1")); }, false},
      {"YES", [] { return yes(); }, true},
      {"the number 1", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithInt(1)); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<RDPSettings> record = newRecord();
    set(record.get(), "rdp.tsgHost", "gateway.example.test");
    set(record.get(), "rdp.remoteAppProgram", "notepad");
    set(record.get(), "rdp.tsgEnabled", c.value());
    set(record.get(), "rdp.remoteAppMode", c.value());
    ZSmartPtr<ZMutableArray> synced = ZMutableArray::create();
    record->addSyncedKeys(synced.get());
    const Keys keys = keysOf(synced.get());
    EXPECT_EQ(contains(keys, "rdp.tsgHost"), c.listed);
    EXPECT_EQ(contains(keys, "rdp.remoteAppProgram"), c.listed);
    EXPECT_TRUE(contains(keys, "rdp.tsgEnabled"));
    EXPECT_TRUE(contains(keys, "rdpTsg.UID"));
    EXPECT_TRUE(contains(keys, "rdp.remoteAppMode"));
  }
}

TEST(RDPSettingsTest, ADictionaryThatArrivesWithAnRDPSecretMarksTheSecretsChanged) {
  for (const char* key :
       {"rdp.username", "rdp.password", "rdp.domain", "rdp.tsgUsername", "rdp.tsgPassword", "rdp.tsgDomain"}) {
    SCOPED_TRACE(key);
    ZSmartPtr<ZMutableDictionary> stored = ZMutableDictionary::create();
    stored->setObjectForKey(str("connectionTypeRDP"), str("connectionType"));
    stored->setObjectForKey(str("secret"), str(key));
    EXPECT_TRUE(RFBServerSettings::createWithDictionary(stored.get())->secretsChanged());
  }
  ZSmartPtr<ZMutableDictionary> plain = ZMutableDictionary::create();
  plain->setObjectForKey(str("connectionTypeRDP"), str("connectionType"));
  plain->setObjectForKey(str("alice"), str("rdp.tsgHost"));
  EXPECT_FALSE(RFBServerSettings::createWithDictionary(plain.get())->secretsChanged());
}

// --- Secrets

struct StoreCase {
  bool needStoreAuth;
  bool gateway;
  bool gatewayNeedStoreAuth;
  Entries written;
};

const Entries kLoginEntries = {{"rdpUsername", "alice"}, {"rdpPassword", "pw-1"}, {"rdpDomain", "CORP"}};
const Entries kGatewayEntries = {
    {"rdpGatewayUsername", "gw-alice"}, {"rdpGatewayPassword", "gw-pw"}, {"rdpGatewayDomain", "GW"}};

Entries joined(const Entries& first, const Entries& second) {
  Entries entries = first;
  entries.insert(second.begin(), second.end());
  return entries;
}

ZSmartPtr<RDPSettings> recordWithLogins() {
  ZSmartPtr<RDPSettings> record = newRecord();
  for (const auto& [key, value] : Entries{{"rdp.username", "alice"},
                                          {"rdp.password", "pw-1"},
                                          {"rdp.domain", "CORP"},
                                          {"rdp.tsgUsername", "gw-alice"},
                                          {"rdp.tsgPassword", "gw-pw"},
                                          {"rdp.tsgDomain", "GW"}}) {
    set(record.get(), key.c_str(), value.c_str());
  }
  return record;
}

TEST(RDPSettingsTest, StoredSecretsFollowBothStoreCredentialFlagsAndTheGatewaySwitch) {
  const StoreCase cases[] = {
      {true, true, true, joined(kLoginEntries, kGatewayEntries)},
      {true, true, false, kLoginEntries},
      {true, false, true, kLoginEntries},
      {true, false, false, kLoginEntries},
      {false, true, true, kGatewayEntries},
      {false, true, false, {}},
      {false, false, true, {}},
      {false, false, false, {}},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "needStoreAuth " << c.needStoreAuth << " gateway " << c.gateway
                                    << " gatewayNeedStoreAuth " << c.gatewayNeedStoreAuth);
    ZSmartPtr<RDPSettings> record = recordWithLogins();
    record->setNeedStoreAuth(c.needStoreAuth);
    set(record.get(), "rdp.tsgEnabled", c.gateway ? yes() : no());
    set(record.get(), "rdp.tsgNeedStoreAuth", c.gatewayNeedStoreAuth ? yes() : no());
    ZSmartPtr<ZMutableDictionary> secrets = ZMutableDictionary::create();
    record->storeSecrets(secrets.get());
    EXPECT_EQ(entriesOf(secrets.get()), c.written);
  }
}

TEST(RDPSettingsTest, UnsetSecretsAreLeftOutAndTheStoreFlagsDefaultToOn) {
  ZSmartPtr<RDPSettings> record = newRecord();
  set(record.get(), "rdp.username", "alice");
  set(record.get(), "rdp.tsgEnabled", yes());
  set(record.get(), "rdp.tsgPassword", "gw-pw");
  ZSmartPtr<ZMutableDictionary> secrets = ZMutableDictionary::create();
  record->storeSecrets(secrets.get());
  EXPECT_EQ(entriesOf(secrets.get()), (Entries{{"rdpUsername", "alice"}, {"rdpGatewayPassword", "gw-pw"}}));
}

TEST(RDPSettingsTest, LoadedSecretsFillTheLoginAndTheGatewayLoginOnlyWhileTheGatewayIsOn) {
  ZSmartPtr<ZMutableDictionary> item = settings_test::dictionaryOf(joined(kLoginEntries, kGatewayEntries));
  item->setObjectForKey(str("tunnel"), str("sshPassword"));  // not the protocol's to load

  for (bool gateway : {false, true}) {
    SCOPED_TRACE(gateway ? "gateway on" : "gateway off");
    ZSmartPtr<RDPSettings> record = newRecord();
    set(record.get(), "rdp.tsgEnabled", gateway ? yes() : no());
    record->loadSecrets(item.get());
    EXPECT_EQ(valueOf(record.get(), "rdp.username"), "alice");
    EXPECT_EQ(valueOf(record.get(), "rdp.password"), "pw-1");
    EXPECT_EQ(valueOf(record.get(), "rdp.domain"), "CORP");
    EXPECT_EQ(valueOf(record.get(), "rdp.tsgUsername"), gateway ? "gw-alice" : "(null)");
    EXPECT_EQ(valueOf(record.get(), "rdp.tsgPassword"), gateway ? "gw-pw" : "(null)");
    EXPECT_EQ(valueOf(record.get(), "rdp.tsgDomain"), gateway ? "GW" : "(null)");
    EXPECT_FALSE(holds(record.get(), "ssh.tunnelPassword"));
    EXPECT_TRUE(record->secretsChanged());
  }
}

TEST(RDPSettingsTest, AnEntryThatIsNoStringIsSkippedAndTheOthersLoad) {
  ZSmartPtr<ZMutableDictionary> item = ZMutableDictionary::create();
  item->setObjectForKey(ZNumber::numberWithInt(7), str("rdpUsername"));
  item->setObjectForKey(ZData::createWithBytes("pw", 2), str("rdpPassword"));
  item->setObjectForKey(str("CORP"), str("rdpDomain"));
  ZSmartPtr<RDPSettings> record = newRecord();
  set(record.get(), "rdp.username", "kept");
  record->loadSecrets(item.get());
  EXPECT_EQ(valueOf(record.get(), "rdp.username"), "kept");
  EXPECT_EQ(valueOf(record.get(), "rdp.password"), "(null)");
  EXPECT_EQ(valueOf(record.get(), "rdp.domain"), "CORP");
  record->loadSecrets(nullptr);
  EXPECT_EQ(valueOf(record.get(), "rdp.domain"), "CORP");
}

TEST(RDPSettingsTest, NeedStoreAuthIsOnUnlessANumberSaysNo) {
  const struct {
    const char* what;
    ZSmartPtr<ZObject> (*value)();
    bool on;
  } cases[] = {
      {"absent", [] { return ZSmartPtr<ZObject>(); }, true},
      {"YES", [] { return yes(); }, true},
      {"NO", [] { return no(); }, false},
      {"the number 0", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithInt(0)); }, false},
      {"the text 0", [] { return ZSmartPtr<ZObject>(str("0")); }, true},
      {"data", [] { return ZSmartPtr<ZObject>(ZData::createWithBytes("", 0)); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<RDPSettings> record = newRecord();
    set(record.get(), "rdp.needStoreAuth", c.value());
    EXPECT_EQ(record->needStoreAuth(), c.on);
    EXPECT_FALSE(record->secretsChanged());
  }
}

TEST(RDPSettingsTest, SettingNeedStoreAuthMarksTheSecretsChanged) {
  for (bool flag : {false, true}) {
    ZSmartPtr<RDPSettings> record = newRecord();
    ASSERT_FALSE(record->secretsChanged());
    record->setNeedStoreAuth(flag);
    EXPECT_TRUE(record->secretsChanged());
    EXPECT_EQ(record->needStoreAuth(), flag);
    EXPECT_EQ(valueOf(record.get(), "rdp.needStoreAuth"), flag ? "b:true" : "b:false");
  }
}

TEST(RDPSettingsTest, ClearingCredentialsForgetsBothPasswordsAndTheAcceptedCertificates) {
  ZSmartPtr<RDPSettings> record = recordWithLogins();
  ZSmartPtr<ZMutableDictionary> certificates = ZMutableDictionary::create();
  certificates->setObjectForKey(str("fingerprint"), str("pc.example.test:3389"));
  set(record.get(), "rdp.certStore", certificates);
  set(record.get(), "rdp.tsgEnabled", yes());
  ZSmartPtr<RDPSettings> unchanged = newRecord();
  unchanged->clearCredentials();
  EXPECT_TRUE(unchanged->secretsChanged());

  record->clearCredentials();
  EXPECT_TRUE(record->secretsChanged());
  for (const char* gone : {"rdp.password", "rdp.tsgPassword", "rdp.certStore"}) {
    EXPECT_FALSE(holds(record.get(), gone)) << gone;
  }
  EXPECT_EQ(valueOf(record.get(), "rdp.username"), "alice");
  EXPECT_EQ(valueOf(record.get(), "rdp.domain"), "CORP");
  EXPECT_EQ(valueOf(record.get(), "rdp.tsgUsername"), "gw-alice");
  EXPECT_EQ(valueOf(record.get(), "rdp.tsgDomain"), "GW");
  EXPECT_EQ(valueOf(record.get(), "rdp.tsgEnabled"), "b:true");
}

TEST(RDPSettingsTest, DroppingUnsavedCredentialsForgetsOnlyThePasswordsThatAreNotKept) {
  const struct {
    bool needStoreAuth;
    bool gatewayNeedStoreAuth;
    bool passwordKept;
    bool gatewayPasswordKept;
  } cases[] = {
      {true, true, true, true},
      {false, true, false, true},
      {true, false, true, false},
      {false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "needStoreAuth " << c.needStoreAuth << " gatewayNeedStoreAuth "
                                    << c.gatewayNeedStoreAuth);
    ZSmartPtr<RDPSettings> record = recordWithLogins();
    record->setNeedStoreAuth(c.needStoreAuth);
    set(record.get(), "rdp.tsgNeedStoreAuth", c.gatewayNeedStoreAuth ? yes() : no());
    record->dropUnsavedCredentials();
    EXPECT_EQ(holds(record.get(), "rdp.password"), c.passwordKept);
    EXPECT_EQ(holds(record.get(), "rdp.tsgPassword"), c.gatewayPasswordKept);
    for (const char* kept : {"rdp.username", "rdp.domain", "rdp.tsgUsername", "rdp.tsgDomain"}) {
      EXPECT_TRUE(holds(record.get(), kept)) << kept;
    }
  }
}

TEST(RDPSettingsTest, TheDescriptionShowsNoLoginValue) {
  ZSmartPtr<RDPSettings> record = recordWithLogins();
  const std::string text = textOf(record->description());
  for (const char* secret : {"alice", "pw-1", "CORP", "gw-alice", "gw-pw"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
  EXPECT_NE(text.find("rdp.password"), std::string::npos);
  EXPECT_NE(text.find("Office"), std::string::npos);
}

// --- Login user

TEST(RDPSettingsTest, TheLoginUserIsDomainBackslashUserOrTheUserAlone) {
  const struct {
    const char* domain;    // null: unset
    const char* username;  // null: unset
    const char* login;     // null: none
  } cases[] = {
      {"CORP", "alice", "CORP\\alice"}, {"", "alice", "alice"},
      {nullptr, "alice", "alice"},      {"CORP", nullptr, nullptr},
      {nullptr, nullptr, nullptr},      {"corp.example.test", "Alice Smith", "corp.example.test\\Alice Smith"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.domain ? c.domain : "(null)") << " " << (c.username ? c.username : "(null)"));
    ZSmartPtr<RDPSettings> record = newRecord();
    if (c.domain) set(record.get(), "rdp.domain", c.domain);
    if (c.username) set(record.get(), "rdp.username", c.username);
    ZSmartPtr<ZString> login = record->loginUser();
    EXPECT_EQ(login ? textOf(login) : std::string("(none)"), c.login ? c.login : "(none)");
    EXPECT_TRUE(record->secretsLoaded());
  }
}

// --- Port

TEST(RDPSettingsTest, ThePortIs3389UntilTheRecordHoldsANumber) {
  const struct {
    const char* what;
    ZSmartPtr<ZObject> (*value)();
    int32_t port;
  } cases[] = {
      {"absent", [] { return ZSmartPtr<ZObject>(); }, 3389},
      {"3390", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithInt(3390)); }, 3390},
      {"64-bit 3391", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithLongLong(3391)); }, 3391},
      {"text", [] { return ZSmartPtr<ZObject>(str("3390")); }, 3389},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<RDPSettings> record = newRecord();
    set(record.get(), "rdp.port", c.value());
    EXPECT_EQ(record->port(), c.port);
  }
}

TEST(RDPSettingsTest, SettingThePortWritesTheDictionaryWithoutDefaultsOrNotification) {
  ZSmartPtr<CountingRDPSettings> record = zNew<CountingRDPSettings>();
  EXPECT_EQ(record->port(), 3389);
  record->setPort(3390);
  EXPECT_EQ(record->port(), 3390);
  EXPECT_EQ(record->changes(), 0);
  // The common defaults are written by every store through the key lookup,
  // but not here.
  EXPECT_EQ(entriesOf(record->rawDictionary().get()), (Entries{{"rdp.port", "n:3390"}}));
  set(record.get(), "rdp.alternateShell", "cmd.exe");
  EXPECT_EQ(record->changes(), 1);
}

// --- Desktop size

TEST(RDPSettingsTest, EveryFixedProfileWritesItsSize) {
  const struct {
    const char* profile;
    int32_t width;
    int32_t height;
  } cases[] = {
      {"rdp.desktopSizeProfile2732x2048", 2732, 2048}, {"rdp.desktopSizeProfile2208x1242", 2208, 1242},
      {"rdp.desktopSizeProfile2048x1536", 2048, 1536}, {"rdp.desktopSizeProfile1920x1080", 1920, 1080},
      {"rdp.desktopSizeProfile1440x900", 1440, 900},   {"rdp.desktopSizeProfile1334x750", 1334, 750},
      {"rdp.desktopSizeProfile1280x1024", 1280, 1024}, {"rdp.desktopSizeProfile1280x800", 1280, 800},
      {"rdp.desktopSizeProfile1136x640", 1136, 640},   {"rdp.desktopSizeProfile1024x768", 1024, 768},
      {"rdp.desktopSizeProfile1024x640", 1024, 640},   {"rdp.desktopSizeProfile960x640", 960, 640},
      {"rdp.desktopSizeProfile800x600", 800, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    ZSmartPtr<RDPSettings> record = newRecord();
    set(record.get(), "rdp.desktopSizeProfile", c.profile);
    // A custom size stored beside a fixed profile does not count.
    set(record.get(), "rdp.desktopWidth", ZNumber::numberWithInt(1600));
    int32_t width = -7;
    int32_t height = -7;
    EXPECT_EQ(record->desktopSizeForProfile(&width, &height), 0);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
}

TEST(RDPSettingsTest, TheCustomProfileWritesTheStoredSizeOrTheDefaultSize) {
  const struct {
    const char* what;
    int32_t storedWidth;  // 0: absent
    int32_t storedHeight;
    int32_t width;
    int32_t height;
  } cases[] = {
      {"none stored", 0, 0, 1024, 768},
      {"both stored", 1600, 900, 1600, 900},
      {"width only", 1600, 0, 1600, 768},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<RDPSettings> record = newRecord();
    set(record.get(), "rdp.desktopSizeProfile", "rdp.desktopSizeProfileCustom");
    if (c.storedWidth) set(record.get(), "rdp.desktopWidth", ZNumber::numberWithInt(c.storedWidth));
    if (c.storedHeight) set(record.get(), "rdp.desktopHeight", ZNumber::numberWithInt(c.storedHeight));
    int32_t width = -7;
    int32_t height = -7;
    EXPECT_EQ(record->desktopSizeForProfile(&width, &height), 0);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
}

TEST(RDPSettingsTest, ProfilesWithoutAFixedSizeLeaveTheSizeUntouched) {
  const struct {
    const char* what;
    ZSmartPtr<ZObject> (*value)();
  } cases[] = {
      {"absent (autofit)", [] { return ZSmartPtr<ZObject>(); }},
      {"autofit", [] { return ZSmartPtr<ZObject>(str("rdp.desktopSizeProfileAutofit")); }},
      {"autofit retina", [] { return ZSmartPtr<ZObject>(str("rdp.desktopSizeProfileAutofitRetina")); }},
      {"full screen", [] { return ZSmartPtr<ZObject>(str("rdp.desktopSizeProfileFullscreen")); }},
      {"portrait", [] { return ZSmartPtr<ZObject>(str("rdp.desktopSizeProfileFullscreenPortrait")); }},
      {"landscape", [] { return ZSmartPtr<ZObject>(str("rdp.desktopSizeProfileFullscreenLandscape")); }},
      {"unknown", [] { return ZSmartPtr<ZObject>(str("rdp.desktopSizeProfile640x480")); }},
      {"other case", [] { return ZSmartPtr<ZObject>(str("rdp.desktopSizeProfilecustom")); }},
      {"not a string", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithInt(1)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<RDPSettings> record = newRecord();
    set(record.get(), "rdp.desktopSizeProfile", c.value());
    int32_t width = -7;
    int32_t height = -9;
    EXPECT_EQ(record->desktopSizeForProfile(&width, &height), -1);
    EXPECT_EQ(width, -7);
    EXPECT_EQ(height, -9);
  }
}

// --- The inline gateway as a gateway record

std::string gatewayValue(RDGServerSettings* gateway, const char* key) {
  ZSmartPtr<ZObject> value = gateway->objectForKey(str(key).get());
  return value ? render(value.get()) : "(null)";
}

TEST(RDPSettingsTest, NoGatewayRecordWhileTheInlineGatewayIsOff) {
  for (ZSmartPtr<ZObject> flag : {ZSmartPtr<ZObject>(), no()}) {
    ZSmartPtr<RDPSettings> record = recordWithLogins();
    set(record.get(), "rdp.tsgHost", "gateway.example.test");
    set(record.get(), "rdp.tsgEnabled", flag);
    EXPECT_FALSE(record->createRDGServerSettings());
  }
}

TEST(RDPSettingsTest, TheGatewayRecordTakesTheInlineGatewayAndItsLoginUnlessItUsesTheRDPLogin) {
  const struct {
    const char* what;
    ZSmartPtr<ZObject> (*sameCredentials)();
    bool loginCopied;
    const char* storedSameCredentials;
  } cases[] = {
      {"flag absent", [] { return ZSmartPtr<ZObject>(); }, true, "(null)"},
      {"flag NO", [] { return no(); }, true, "b:false"},
      {"flag YES", [] { return yes(); }, false, "b:true"},
      {"flag as text", [] { return ZSmartPtr<ZObject>(str("1")); }, true, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<RDPSettings> record = recordWithLogins();
    set(record.get(), "rdp.tsgEnabled", yes());
    set(record.get(), "rdp.tsgHost", "gateway.example.test");
    set(record.get(), "rdp.tsgPort", ZNumber::numberWithInt(8443));
    set(record.get(), "rdp.tsgBypassLocal", no());
    set(record.get(), "rdp.tsgUseSameCredentials", c.sameCredentials());
    ZSmartPtr<RDGServerSettings> gateway = record->createRDGServerSettings();
    ASSERT_TRUE(gateway);
    EXPECT_TRUE(isGuidText(gatewayValue(gateway.get(), "rdpTsg.UID")));
    EXPECT_EQ(gatewayValue(gateway.get(), "rdp.tsgHost"), "gateway.example.test");
    EXPECT_EQ(gatewayValue(gateway.get(), "rdp.tsgPort"), "n:8443");
    EXPECT_EQ(gatewayValue(gateway.get(), "rdp.tsgBypassLocal"), "b:false");
    EXPECT_EQ(gatewayValue(gateway.get(), "rdp.tsgUseSameCredentials"), c.storedSameCredentials);
    EXPECT_EQ(gatewayValue(gateway.get(), "rdp.tsgUsername"), c.loginCopied ? "gw-alice" : "(null)");
    EXPECT_EQ(gatewayValue(gateway.get(), "rdp.tsgPassword"), c.loginCopied ? "gw-pw" : "(null)");
    EXPECT_EQ(gatewayValue(gateway.get(), "rdp.tsgDomain"), c.loginCopied ? "GW" : "(null)");
  }
}

TEST(RDPSettingsTest, InlineGatewayKeysTheRecordLacksAreLeftToTheGatewayRecord) {
  ZSmartPtr<RDPSettings> record = newRecord();
  set(record.get(), "rdp.tsgEnabled", yes());
  ZSmartPtr<RDGServerSettings> gateway = record->createRDGServerSettings();
  ASSERT_TRUE(gateway);
  for (const char* key : {"rdp.tsgHost", "rdp.tsgPort", "rdp.tsgBypassLocal", "rdp.tsgUseSameCredentials",
                          "rdp.tsgUsername", "rdp.tsgPassword", "rdp.tsgDomain"}) {
    EXPECT_EQ(gatewayValue(gateway.get(), key), "(null)") << key;
  }
  // Each gateway record is a new one.
  ZSmartPtr<RDGServerSettings> second = record->createRDGServerSettings();
  EXPECT_NE(gatewayValue(gateway.get(), "rdpTsg.UID"), gatewayValue(second.get(), "rdpTsg.UID"));
}

// --- Stored parts and the keychain item

Entries itemSecrets(const FakeKeychain::Item& item) { return entriesOf(decodedDictionary(item.secret.get()).get()); }

Keys keysOfDictionary(const ZDictionary* dictionary) {
  Keys keys;
  for (const auto& [key, value] : entriesOf(dictionary)) keys.push_back(key);
  return keys;
}

TEST(RDPSettingsTest, EachKeyReachesOnlyItsOwnPartOfTheStoredComputer) {
  for (bool gateway : {false, true}) {
    for (bool remoteApp : {false, true}) {
      ZSmartPtr<RDPSettings> record = populatedRecord(gateway, remoteApp);
      const Keys synced = keysOfDictionary(record->syncedValues().get());
      const Keys local = keysOfDictionary(record->localValues().get());
      ZSmartPtr<ZMutableDictionary> collected = ZMutableDictionary::create();
      record->collectSecrets(collected.get());
      const Entries secrets = entriesOf(collected.get());
      for (const StorageRow& row : kStorageRows) {
        SCOPED_TRACE(std::string(row.key) + (gateway ? " gateway" : "") + (remoteApp ? " remoteApp" : ""));
        const bool inSynced = row.storage == Storage::kSynced ||
                              (row.storage == Storage::kSyncedWithGateway && gateway) ||
                              (row.storage == Storage::kSyncedWithRemoteApp && remoteApp);
        EXPECT_EQ(contains(synced, row.key), inSynced);
        EXPECT_EQ(contains(local, row.key), row.storage == Storage::kLocal);
        // A secret's value reaches the item under the item's own name (the
        // gateway's only while the gateway is on), and never a file.
        if (row.storage == Storage::kSecret) {
          const bool gatewayLogin = std::string(row.key).rfind("rdp.tsg", 0) == 0;
          const bool found = std::any_of(secrets.begin(), secrets.end(),
                                         [&](const auto& entry) { return entry.second == row.sample; });
          EXPECT_EQ(found, gateway || !gatewayLogin);
        }
      }
    }
  }
}

TEST(RDPSettingsTest, AFreshRecordStoresNoneOfItsDefaults) {
  ZSmartPtr<RDPSettings> record = newRecord();
  const Keys synced = keysOfDictionary(record->syncedValues().get());
  const Keys local = keysOfDictionary(record->localValues().get());
  for (const DefaultRow& row : kDefaultRows) {
    EXPECT_FALSE(contains(synced, row.key)) << row.key;
    EXPECT_FALSE(contains(local, row.key)) << row.key;
  }
}

TEST(RDPSettingsTest, TheKeychainItemHoldsTheLoginsTheFlagsKeepUnderTheLoginUsersAccount) {
  const StoreCase cases[] = {
      {true, true, true, joined(kLoginEntries, kGatewayEntries)},
      {true, true, false, kLoginEntries},
      {true, false, true, kLoginEntries},
      {false, true, true, kGatewayEntries},
      {false, true, false, {}},
      {false, false, true, {}},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "needStoreAuth " << c.needStoreAuth << " gateway " << c.gateway
                                    << " gatewayNeedStoreAuth " << c.gatewayNeedStoreAuth);
    ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
    ZSmartPtr<RDPSettings> record = recordWithLogins();
    set(record.get(), "serverUid", kUid);
    record->setOwner(keychain.get());
    record->setNeedStoreAuth(c.needStoreAuth);
    set(record.get(), "rdp.tsgEnabled", c.gateway ? yes() : no());
    set(record.get(), "rdp.tsgNeedStoreAuth", c.gatewayNeedStoreAuth ? yes() : no());
    saveComputer(record.get());

    std::vector<FakeKeychain::Item> items = keychain->items();
    if (c.written.empty()) {
      EXPECT_TRUE(items.empty());
      continue;
    }
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(entriesOf(items[0].attributes.get()), (Entries{{"class", "genericPassword"},
                                                             {"service", kUid},
                                                             {"account", "CORP\\alice"},
                                                             {"label", "Calyra Computer: pc.example.test"}}));
    EXPECT_EQ(itemSecrets(items[0]), c.written);
  }
}

TEST(RDPSettingsTest, AFullyPopulatedComputerComesBackEqualFromItsFilesAndItem) {
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  ZSmartPtr<RDPSettings> record = populatedRecord();
  record->setOwner(keychain.get());
  const StoredComputer stored = saveComputer(record.get());

  std::vector<FakeKeychain::Item> items = keychain->items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(entriesOf(items[0].attributes.get()), (Entries{{"class", "genericPassword"},
                                                           {"service", kUid},
                                                           {"account", "CORP\\alice"},
                                                           {"label", "Calyra Computer: pc.example.test"}}));
  EXPECT_EQ(itemSecrets(items[0]), joined(kLoginEntries, kGatewayEntries));

  ZSmartPtr<RFBServerSettings> read = readComputer(stored, keychain.get());
  ASSERT_TRUE(read);
  ASSERT_STREQ(read->className(), "RDPSettings");
  EXPECT_FALSE(read->secretsLoaded());
  EXPECT_TRUE(read->isEqual(record.get()));
  EXPECT_TRUE(record->isEqual(read.get()));
  for (const StorageRow& row : kStorageRows) {
    SCOPED_TRACE(row.key);
    ZSmartPtr<ZObject> value = read->rawDictionary()->objectForKey(str(row.key).get());
    if (row.storage == Storage::kTransient) {
      EXPECT_FALSE(value);
    } else {
      ASSERT_TRUE(value);
      EXPECT_TRUE(value->isEqual(sampleOf(row.sample).get()));
    }
  }
  EXPECT_EQ(textOf(read->loginUser()), "CORP\\alice");
}

TEST(RDPSettingsTest, LoginsNotKeptAreGoneAfterReadingTheComputerBack) {
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  ZSmartPtr<RDPSettings> record = recordWithLogins();
  record->setOwner(keychain.get());
  record->setNeedStoreAuth(false);
  const StoredComputer stored = saveComputer(record.get());
  EXPECT_TRUE(keychain->items().empty());
  // The unkept password is forgotten before the save; the user name stays
  // for the rest of the record's life.
  EXPECT_FALSE(holds(record.get(), "rdp.password"));
  EXPECT_EQ(valueOf(record.get(), "rdp.username"), "alice");

  ZSmartPtr<RDPSettings> read = zCast<RDPSettings>(readComputer(stored, keychain.get()));
  ASSERT_TRUE(read);
  // The flag itself is in no part: it reads as on again.
  EXPECT_TRUE(read->needStoreAuth());
  EXPECT_FALSE(read->loginUser());
  for (const char* key : {"rdp.username", "rdp.password", "rdp.domain"}) {
    EXPECT_EQ(valueOf(read.get(), key), "(null)") << key;
  }
}

ZSmartPtr<RFBServerSettings> storedComputerWithItem(FakeKeychain* keychain, bool gateway) {
  ZSmartPtr<ZMutableDictionary> item = ZMutableDictionary::create();
  item->setObjectForKey(str(kUid), str("service"));
  keychain->addItem(item.get(), ZPropertyListWriter::dataWithObject(
                                    settings_test::dictionaryOf(joined(kLoginEntries, kGatewayEntries)).get())
                                    .get());
  ZSmartPtr<ZMutableDictionary> synced = ZMutableDictionary::create();
  synced->setObjectForKey(str("connectionTypeRDP"), str("connectionType"));
  synced->setObjectForKey(str(kUid), str("serverUid"));
  synced->setObjectForKey(gateway ? yes() : no(), str("rdp.tsgEnabled"));
  synced->setObjectForKey(str("gateway.example.test"), str("rdp.tsgHost"));
  synced->setObjectForKey(no(), str("rdp.tsgUseSameCredentials"));
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(synced.get());
  record->setOwner(keychain);
  return record;
}

TEST(RDPSettingsTest, TheGatewayLoginIsReadFromTheItemOnlyWhileTheGatewayIsOn) {
  for (bool gateway : {false, true}) {
    SCOPED_TRACE(gateway ? "gateway on" : "gateway off");
    ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
    ZSmartPtr<RFBServerSettings> record = storedComputerWithItem(keychain.get(), gateway);
    EXPECT_EQ(valueOf(record.get(), "rdp.password"), "pw-1");
    EXPECT_TRUE(record->secretsLoaded());
    EXPECT_EQ(valueOf(record.get(), "rdp.username"), "alice");
    EXPECT_EQ(valueOf(record.get(), "rdp.domain"), "CORP");
    EXPECT_EQ(valueOf(record.get(), "rdp.tsgUsername"), gateway ? "gw-alice" : "(null)");
    EXPECT_EQ(valueOf(record.get(), "rdp.tsgPassword"), gateway ? "gw-pw" : "(null)");
    EXPECT_EQ(valueOf(record.get(), "rdp.tsgDomain"), gateway ? "GW" : "(null)");
  }
}

TEST(RDPSettingsTest, TheLoginUserAndTheGatewayRecordReadTheItemFirst) {
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  ZSmartPtr<RDPSettings> record = zCast<RDPSettings>(storedComputerWithItem(keychain.get(), true));
  ASSERT_TRUE(record);
  EXPECT_EQ(textOf(record->loginUser()), "CORP\\alice");

  ZSmartPtr<FakeKeychain> otherKeychain = FakeKeychain::create();
  ZSmartPtr<RDPSettings> other = zCast<RDPSettings>(storedComputerWithItem(otherKeychain.get(), true));
  ASSERT_TRUE(other);
  ZSmartPtr<RDGServerSettings> gateway = other->createRDGServerSettings();
  ASSERT_TRUE(gateway);
  EXPECT_EQ(gatewayValue(gateway.get(), "rdp.tsgUsername"), "gw-alice");
  EXPECT_EQ(gatewayValue(gateway.get(), "rdp.tsgPassword"), "gw-pw");
  EXPECT_EQ(gatewayValue(gateway.get(), "rdp.tsgDomain"), "GW");
}

TEST(RDPSettingsTest, DroppingUnsavedCredentialsRunsTheTunnelsPartFirst) {
  ZSmartPtr<RDPSettings> record = newRecord();
  set(record.get(), "ssh.useTunnel", yes());
  ASSERT_FALSE(record->secretsChanged());
  record->dropUnsavedCredentials();
  // The tunnel's credentials are not kept: its flag is written as NO and the
  // item is to be written afresh.
  EXPECT_EQ(render(record->rawDictionary()->objectForKey(str("ssh.tunnelNeedStoreAuth").get()).get()), "b:false");
  EXPECT_TRUE(record->secretsChanged());
}

TEST(RDPSettingsTest, AnRDPComputerRunsWindowsWhateverTheRecordSays) {
  ZSmartPtr<RDPSettings> record = newRecord();
  set(record.get(), "hostOS", "linux");
  EXPECT_EQ(textOf(record->hostOS()), "windows");
  EXPECT_EQ(textOf(record->osName()), "windows");
}

}  // namespace
