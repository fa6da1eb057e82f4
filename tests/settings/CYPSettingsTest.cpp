#include "app/settings/CYPSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZStringUTF8.h"
#include "tests/support/FakeKeychain.h"
#include "tests/settings/ServerListHarness.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

using settings_test::Entries;
using settings_test::entriesOf;
using test_doubles::FakeKeychain;
using settings_test::readComputer;
using settings_test::render;
using settings_test::saveComputer;
using settings_test::StoredComputer;
using settings_test::str;
using settings_test::textOf;

constexpr char kVELA[] = "connectionTypeCYP";

ZSmartPtr<CYPSettings> newRecord(const Entries& values = {}) {
  ZSmartPtr<ZMutableDictionary> settings = settings_test::dictionaryOf(values);
  settings->setObjectForKey(str(kVELA).get(), str("connectionType").get());
  return zCast<CYPSettings>(RFBServerSettings::createWithDictionary(settings.get()));
}

std::string valueOf(RFBServerSettings* record, const char* key) {
  ZSmartPtr<ZObject> value = record->objectForKey(str(key).get());
  return value ? render(value.get()) : "(null)";
}

std::vector<std::string> textsOf(const ZArray* array) {
  std::vector<std::string> texts;
  if (!array) return texts;
  for (uint64_t index = 0; index < array->count(); ++index)
    texts.push_back(textOf(array->objectAtIndexAs<ZString>(index)));
  return texts;
}

// The record's dictionary itself, without defaults or secrets loading.
Entries rawEntries(RFBServerSettings* record) { return entriesOf(record->rawDictionary().get()); }

ZSmartPtr<ZDictionary> display(int64_t displayID, const ZSmartPtr<ZObject>& width, const ZSmartPtr<ZObject>& height) {
  ZSmartPtr<ZMutableDictionary> entry = ZMutableDictionary::create();
  entry->setObjectForKey(ZNumber::numberWithUnsignedLongLong(static_cast<uint64_t>(displayID)), str("displayId"));
  if (width) entry->setObjectForKey(width.get(), str("width").get());
  if (height) entry->setObjectForKey(height.get(), str("height").get());
  return entry;
}

ZSmartPtr<ZObject> integer(int32_t value) { return ZNumber::numberWithInt(value); }

// The combined desktop of 3840 by 1080 and two displays of 1920 by 1080.
ZSmartPtr<ZArray> twoDisplays() {
  return ZArray::createWithObjects(display(4294967295, integer(3840), integer(1080)),
                                   display(1, integer(1920), integer(1080)), display(2, integer(1920), integer(1080)));
}

// A VELA record that counts how often it hears of a change.
class ListeningCYPSettings : public CYPSettings {
 public:
  void settingsDidChange() override {
    ++m_changes;
    CYPSettings::settingsDidChange();
  }
  int m_changes = 0;
};

// --- The class

TEST(CYPSettingsTest, TheRegistryGivesTheVELAClassForItsTypeOnly) {
  const struct {
    const char* type;
    bool accepted;
  } cases[] = {
      {"connectionTypeCYP", true},  {"connectionTypeVNC", false},  {"connectionTypeRDP", false},
      {"connectionTypecyp", false}, {"connectionTypeCYP ", false}, {nullptr, false},
  };
  ZSmartPtr<CYPSettings> vela = newRecord();
  ASSERT_TRUE(vela);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type ? c.type : "(null)");
    EXPECT_EQ(vela->canHandle(c.type ? str(c.type).get() : nullptr), c.accepted);
    ZSmartPtr<RFBServerSettings> record =
        RFBServerSettings::createWithType(c.type ? str(c.type).get() : nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(record->castTo(CYPSettings::kClassName) != nullptr, c.accepted);
  }
}

TEST(CYPSettingsTest, ARecordCastsToItsFiveNamesAndIsCalledVELA) {
  ZSmartPtr<CYPSettings> record = newRecord();
  EXPECT_STREQ(record->className(), "CYPSettings");
  for (ZClassName name : {CYPSettings::kClassName, RFBServerSettings::kClassName, CYCommonSettings::kClassName,
                          CYSettingsModel::kClassName, CYSettingsModelBuilder::kClassName, ZObject::kClassName}) {
    EXPECT_NE(record->castTo(name), nullptr) << name;
  }
  EXPECT_EQ(textOf(record->displayName()), "VELA");
}

// --- Defaults

struct DefaultCase {
  const char* key;
  const char* value;  // as SettingsTestSupport renders it
  ZNumberType kind;   // for numbers
};

TEST(CYPSettingsTest, EveryDefaultIsReadThroughTheLookupAndNeverWritten) {
  const DefaultCase cases[] = {
      {"clipboard.isAutoSyncEnabled", "b:true", kZNumberBool},
      {"cyp.authType", "n:-1", kZNumberInt32},
      {"cyp.enableH264", "b:true", kZNumberBool},
      {"cyp.disableH264HWDec", "b:false", kZNumberBool},
      {"cyp.disableH264HWEnc", "b:false", kZNumberBool},
      {"cyp.enableHEVC", "b:true", kZNumberBool},
      {"cyp.disableHEVCHWDec", "b:false", kZNumberBool},
      {"cyp.disableHEVCHWEnc", "b:false", kZNumberBool},
      {"cyp.enableScaling", "b:true", kZNumberBool},
      {"cyp.enableSound", "b:true", kZNumberBool},
      {"cyp.keyboardMode", "cyp.keyboardModeUnicode", 0},
      {"cyp.qualityLevel", "cyp.qualityLevel.smooth", 0},
      {"cyp.activeDisplayID", "n:4294967295", kZNumberUInt32},
      {"cyp.enablePrinting", "b:false", kZNumberBool},
      {"cyp.needStoreAuth", "b:true", kZNumberBool},
      {"cyp.protocol", "cyp.protocol.tcp", 0},
  };
  ZSmartPtr<CYPSettings> record = newRecord();
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.key);
    ZSmartPtr<ZObject> value = record->objectForKey(str(c.key).get());
    ASSERT_TRUE(value);
    EXPECT_EQ(render(value.get()), c.value);
    if (ZNumber* number = zCastBorrowed<ZNumber>(value.get())) {
      EXPECT_EQ(number->type(), c.kind);
    }
    EXPECT_EQ(rawEntries(record.get()).count(c.key), 0u);
    EXPECT_EQ(entriesOf(record->syncedValues().get()).count(c.key), 0u);
    EXPECT_EQ(entriesOf(record->localValues().get()).count(c.key), 0u);
  }
  // The clipboard's own accessor sees the VELA default too.
  EXPECT_TRUE(record->isClipboardAutoSyncEnabled());
}

TEST(CYPSettingsTest, KeysWithoutADefaultReadNull) {
  ZSmartPtr<CYPSettings> record = newRecord();
  for (const char* key : {"cyp.port", "cyp.username", "cyp.password", "cyp.display.list", "cyp.display0ModeID",
                          "cyp.allowedAuthTypes", "cyp.configURL", "vncPassword", "rdp.username"}) {
    EXPECT_EQ(valueOf(record.get(), key), "(null)") << key;
  }
}

TEST(CYPSettingsTest, AStoredValueWinsOverTheDefault) {
  ZSmartPtr<CYPSettings> record = newRecord({{"cyp.qualityLevel", "apple.qualityLevel.sharp"}});
  EXPECT_EQ(valueOf(record.get(), "cyp.qualityLevel"), "apple.qualityLevel.sharp");
  record->setBoolForKey(false, str("cyp.enableSound").get());
  EXPECT_FALSE(record->boolForKey(str("cyp.enableSound").get()));
  // Removing it brings the default back without writing it.
  record->setObjectForKey(nullptr, str("cyp.enableSound").get());
  EXPECT_TRUE(record->boolForKey(str("cyp.enableSound").get()));
  EXPECT_EQ(rawEntries(record.get()).count("cyp.enableSound"), 0u);
}

// --- Key lists

std::vector<std::string> syncedKeysOf(CYPSettings* record) {
  ZSmartPtr<ZMutableArray> keys = ZMutableArray::create();
  record->addSyncedKeys(keys.get());
  return textsOf(keys.get());
}

TEST(CYPSettingsTest, TheAuthenticationTypeIsSyncedOnlyWhileItIsAKeptType) {
  const struct {
    const char* authType;  // null: absent
    bool synced;
  } cases[] = {
      {nullptr, true}, {"-1", true}, {"0", true},  {"2", false}, {"3", false},
      {"5", true},     {"6", true},  {"8", false}, {"4", false}, {"9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authType ? c.authType : "(absent)");
    ZSmartPtr<CYPSettings> record = newRecord();
    if (c.authType) record->setIntForKey(std::stoi(c.authType), str("cyp.authType").get());
    std::vector<std::string> expected{"cyp.port"};
    if (c.synced) expected.push_back("cyp.authType");
    expected.push_back("cyp.protocol");
    EXPECT_EQ(syncedKeysOf(record.get()), expected);
  }
}

TEST(CYPSettingsTest, TheTransportIsSyncedOnlyForAComputerReachedDirectly) {
  const struct {
    const char* agentKind;
    bool synced;
  } cases[] = {
      {"agent.useAgentNone", true},
      {"agent.useLocal", false},
      {"agent.useCloud", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.agentKind);
    ZSmartPtr<CYPSettings> record = newRecord({{"agent.useAgentKind", c.agentKind}});
    std::vector<std::string> expected{"cyp.port", "cyp.authType"};
    if (c.synced) expected.push_back("cyp.protocol");
    EXPECT_EQ(syncedKeysOf(record.get()), expected);
  }
}

TEST(CYPSettingsTest, TheDeviceLocalKeysAreTheViewersChoicesInOrder) {
  ZSmartPtr<CYPSettings> record = newRecord();
  ZSmartPtr<ZMutableArray> keys = ZMutableArray::create();
  record->addLocalKeys(keys.get());
  EXPECT_EQ(
      textsOf(keys.get()),
      (std::vector<std::string>{"cyp.enableH264", "cyp.disableH264HWDec", "cyp.disableH264HWEnc", "cyp.enableHEVC",
                                "cyp.disableHEVCHWDec", "cyp.disableHEVCHWEnc", "cyp.enableScaling", "cyp.enableSound",
                                "cyp.qualityLevel", "cyp.activeDisplayID", "cyp.enablePrinting", "cyp.keyboardMode"}));
}

TEST(CYPSettingsTest, TheSecretKeysAreTheTunnelsThenTheVELACredentials) {
  EXPECT_EQ(textsOf(newRecord()->secretKeys().get()),
            (std::vector<std::string>{"ssh.tunnelPassword", "ssh.tunnelPublicKeyPassphrase", "cyp.username",
                                      "cyp.password"}));
  // So a description never shows the logon.
  const std::string description =
      textOf(newRecord({{"cyp.username", "alice"}, {"cyp.password", "s3cret"}})->description());
  EXPECT_EQ(description.find("alice"), std::string::npos);
  EXPECT_EQ(description.find("s3cret"), std::string::npos);
}

// --- Credentials

struct CredentialCase {
  int32_t authType;
  bool needStoreAuth;  // the class's answer with "cyp.needStoreAuth" YES
  Entries keychain;    // what storeSecrets writes
  bool keptAfterDrop;  // type and credentials survive dropUnsavedCredentials
};

TEST(CYPSettingsTest, CredentialsAreKeptAndWrittenByAuthenticationType) {
  const CredentialCase cases[] = {
      {-1, true, {}, true},
      {0, true, {}, true},
      {2, false, {}, false},
      {3, false, {}, false},
      {5, true, {{"cypPassword", "s3cret"}}, true},
      {6, true, {{"cypUsername", "alice"}, {"cypPassword", "s3cret"}}, true},
      {8, false, {}, false},
  };
  for (const CredentialCase& c : cases) {
    SCOPED_TRACE(c.authType);
    ZSmartPtr<CYPSettings> record = newRecord({{"cyp.username", "alice"}, {"cyp.password", "s3cret"}});
    record->setIntForKey(c.authType, str("cyp.authType").get());
    EXPECT_EQ(record->needStoreAuth(), c.needStoreAuth);

    ZSmartPtr<ZMutableDictionary> secrets = ZMutableDictionary::create();
    record->storeSecrets(secrets.get());
    EXPECT_EQ(entriesOf(secrets.get()), c.keychain);
    EXPECT_EQ(textOf(record->loginUser()), "alice");

    record->dropUnsavedCredentials();
    const Entries raw = rawEntries(record.get());
    for (const char* key : {"cyp.authType", "cyp.username", "cyp.password"}) {
      EXPECT_EQ(raw.count(key), c.keptAfterDrop ? 1u : 0u) << key;
    }
    EXPECT_EQ(record->intForKey(str("cyp.authType").get()), c.keptAfterDrop ? c.authType : -1);
    EXPECT_EQ(textOf(record->loginUser()), c.keptAfterDrop ? "alice" : "(null)");
  }
}

TEST(CYPSettingsTest, CredentialsTheUserWillNotKeepAreNeitherWrittenNorKept) {
  for (int32_t authType : {-1, 0, 5, 6}) {
    SCOPED_TRACE(authType);
    ZSmartPtr<CYPSettings> record = newRecord({{"cyp.username", "alice"}, {"cyp.password", "s3cret"}});
    record->setIntForKey(authType, str("cyp.authType").get());
    record->setNeedStoreAuth(false);
    EXPECT_FALSE(record->needStoreAuth());
    ZSmartPtr<ZMutableDictionary> secrets = ZMutableDictionary::create();
    record->storeSecrets(secrets.get());
    EXPECT_EQ(secrets->count(), 0u);
    record->dropUnsavedCredentials();
    const Entries raw = rawEntries(record.get());
    EXPECT_EQ(raw.count("cyp.authType") + raw.count("cyp.username") + raw.count("cyp.password"), 0u);
  }
}

TEST(CYPSettingsTest, ChangingTheKeepFlagOrClearingMarksTheSecretsChanged) {
  ZSmartPtr<CYPSettings> record = newRecord({{"name", "Studio"}});
  ASSERT_FALSE(record->secretsChanged());
  record->setNeedStoreAuth(true);
  EXPECT_TRUE(record->secretsChanged());
  EXPECT_EQ(rawEntries(record.get())["cyp.needStoreAuth"], "b:true");
  record->setNeedStoreAuth(false);
  EXPECT_EQ(rawEntries(record.get())["cyp.needStoreAuth"], "b:false");

  ZSmartPtr<CYPSettings> other = newRecord({{"name", "Studio"}});
  other->setIntForKey(5, str("cyp.authType").get());
  ASSERT_FALSE(other->secretsChanged());
  other->clearCredentials();
  EXPECT_TRUE(other->secretsChanged());
  EXPECT_EQ(rawEntries(other.get()).count("cyp.authType"), 0u);
}

TEST(CYPSettingsTest, LoadingTakesEachCredentialThatIsAString) {
  const struct {
    const char* what;
    ZSmartPtr<ZMutableDictionary> (*secrets)();
    const char* username;
    const char* password;
  } cases[] = {
      {"both",
       [] {
         return settings_test::dictionaryOf({{"cypUsername", "bob"}, {"cypPassword", "pw"}});
       },
       "bob", "pw"},
      {"password only",
       [] {
         return settings_test::dictionaryOf({{"cypPassword", "pw"}});
       },
       "kept", "pw"},
      {"password of another class",
       [] {
         ZSmartPtr<ZMutableDictionary> secrets = settings_test::dictionaryOf({{"cypUsername", "bob"}});
         secrets->setObjectForKey(ZNumber::numberWithInt(7), str("cypPassword"));
         return secrets;
       },
       "bob", "old"},
      {"other protocols' keys",
       [] {
         return settings_test::dictionaryOf({{"vncPassword", "v"}, {"rdpUsername", "r"}});
       },
       "kept", "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<CYPSettings> record = newRecord({{"cyp.username", "kept"}, {"cyp.password", "old"}});
    record->loadSecrets(c.secrets().get());
    const Entries raw = rawEntries(record.get());
    EXPECT_EQ(raw.at("cyp.username"), c.username);
    EXPECT_EQ(raw.at("cyp.password"), c.password);
  }
}

// --- Port

TEST(CYPSettingsTest, ThePortIs5850UntilOneIsStoredAndTheRecordHearsOfIt) {
  ZSmartPtr<CYPSettings> record = newRecord();
  EXPECT_EQ(record->port(), 5850);
  // The key itself has no default.
  EXPECT_EQ(valueOf(record.get(), "cyp.port"), "(null)");

  ZSmartPtr<ListeningCYPSettings> listening = zNew<ListeningCYPSettings>();
  listening->setPort(5901);
  EXPECT_EQ(listening->port(), 5901);
  EXPECT_EQ(valueOf(listening.get(), "cyp.port"), "n:5901");
  EXPECT_EQ(listening->m_changes, 1);

  // A port of another class reads as none.
  record->setObjectForKey(str("5901").get(), str("cyp.port").get());
  EXPECT_EQ(record->port(), 5850);
}

// --- Displays

TEST(CYPSettingsTest, DisplaysExistOnceTheListHoldsARealDisplay) {
  const struct {
    const char* what;
    ZSmartPtr<ZObject> (*list)();
    bool hasDisplays;
  } cases[] = {
      {"none", [] { return ZSmartPtr<ZObject>(); }, false},
      {"empty", [] { return ZSmartPtr<ZObject>(ZArray::create()); }, false},
      {"combined only",
       [] {
         return ZSmartPtr<ZObject>(ZArray::createWithObject(display(4294967295, integer(1920), integer(1080)).get()));
       },
       false},
      {"combined and one",
       [] {
         return ZSmartPtr<ZObject>(ZArray::createWithObjects(display(4294967295, integer(1920), integer(1080)),
                                                             display(7, integer(1920), integer(1080))));
       },
       true},
      {"not an array", [] { return ZSmartPtr<ZObject>(str("two displays")); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<CYPSettings> record = newRecord();
    ZSmartPtr<ZObject> list = c.list();
    if (list) record->setObjectForKey(list.get(), str("cyp.display.list").get());
    EXPECT_EQ(record->hasDisplays(), c.hasDisplays);
    EXPECT_EQ(record->displayList() != nullptr, zCastBorrowed<ZArray>(list.get()) != nullptr);
  }
}

TEST(CYPSettingsTest, DisplayLabelsNameTheCombinedDesktopThenEachDisplay) {
  ZSmartPtr<CYPSettings> record = newRecord();
  EXPECT_FALSE(record->displayNames());
  record->setDisplayList(twoDisplays().get());
  EXPECT_EQ(textsOf(record->displayNames().get()),
            (std::vector<std::string>{"Combined 3840x1080", "Display 1: 1920x1080", "Display 2: 1920x1080"}));

  // A missing or non-numeric size reads 0.
  record->setDisplayList(
      ZArray::createWithObjects(display(4294967295, nullptr, integer(768)), display(3, str("wide"), nullptr)).get());
  EXPECT_EQ(textsOf(record->displayNames().get()), (std::vector<std::string>{"Combined 0x768", "Display 1: 0x0"}));

  record->setDisplayList(ZArray::create().get());
  ASSERT_TRUE(record->displayNames());
  EXPECT_EQ(record->displayNames()->count(), 0u);
}

TEST(CYPSettingsTest, TheModeKeysNameTheFirstTenDisplaysAndNoOther) {
  const struct {
    int64_t index;
    const char* key;
  } cases[] = {
      {0, "cyp.display0ModeID"},
      {1, "cyp.display1ModeID"},
      {2, "cyp.display2ModeID"},
      {3, "cyp.display3ModeID"},
      {4, "cyp.display4ModeID"},
      {5, "cyp.display5ModeID"},
      {6, "cyp.display6ModeID"},
      {7, "cyp.display7ModeID"},
      {8, "cyp.display8ModeID"},
      {9, "cyp.display9ModeID"},
      {10, nullptr},
      {-1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    ZSmartPtr<ZString> key = CYPSettings::displayModeKey(c.index);
    if (!c.key) {
      EXPECT_FALSE(key);
      continue;
    }
    EXPECT_EQ(textOf(key), c.key);
    EXPECT_EQ(CYPSettings::displayIndexForModeKey(str(c.key).get()), c.index);
  }
  for (const char* other : {"cyp.port", "cyp.display10ModeID", "CYP.display1ModeID", "cyp.display1ModeId", ""}) {
    EXPECT_EQ(CYPSettings::displayIndexForModeKey(str(other).get()), -1) << other;
  }
  EXPECT_EQ(CYPSettings::displayIndexForModeKey(nullptr), -1);
}

TEST(CYPSettingsTest, ModesAreKeptPerDisplayOnlyWhereAKeyExists) {
  ZSmartPtr<ListeningCYPSettings> record = zNew<ListeningCYPSettings>();
  record->setDisplayModeForIndex(3, 7);
  record->setDisplayModeForIndex(0, 4294967295u);
  EXPECT_EQ(rawEntries(record.get()), (Entries{{"cyp.display3ModeID", "n:7"}, {"cyp.display0ModeID", "n:4294967295"}}));
  EXPECT_EQ(record->displayModeForIndex(3)->unsignedIntValue(), 7u);
  EXPECT_EQ(record->displayModeForIndex(0)->unsignedIntValue(), 4294967295u);
  EXPECT_FALSE(record->displayModeForIndex(4));
  EXPECT_FALSE(record->displayModeForIndex(10));
  EXPECT_FALSE(record->displayModeForIndex(-1));

  const Entries before = rawEntries(record.get());
  record->setDisplayModeForIndex(10, 7);
  record->setDisplayModeForIndex(-1, 7);
  EXPECT_EQ(rawEntries(record.get()), before);
  // Straight into the dictionary: the record hears of none of it.
  EXPECT_EQ(record->m_changes, 0);
}

TEST(CYPSettingsTest, TheActiveDisplayIsAllDisplaysUntilOneIsChosen) {
  ZSmartPtr<ListeningCYPSettings> record = zNew<ListeningCYPSettings>();
  EXPECT_EQ(record->activeDisplayID(), 4294967295u);
  record->setActiveDisplayID(2);
  EXPECT_EQ(record->activeDisplayID(), 2u);
  record->setActiveDisplayID(4294967295u);
  EXPECT_EQ(rawEntries(record.get()), (Entries{{"cyp.activeDisplayID", "n:4294967295"}}));
  EXPECT_EQ(record->m_changes, 0);
}

TEST(CYPSettingsTest, TheConnectionsWritesGoStraightIntoTheDictionary) {
  ZSmartPtr<ListeningCYPSettings> record = zNew<ListeningCYPSettings>();
  record->setDisplayList(twoDisplays().get());
  EXPECT_EQ(record->displayList()->count(), 3u);
  record->setHostOS(str("macosx").get());
  EXPECT_EQ(rawEntries(record.get()), (Entries{{"cyp.display.list", "<ZArray>"}, {"hostOS", "macosx"}}));
  record->setDisplayList(nullptr);
  record->setHostOS(nullptr);
  EXPECT_EQ(rawEntries(record.get()), Entries{});
  EXPECT_EQ(record->m_changes, 0);
}

// --- Where each key is stored

// Which part of a saved record holds the key: "synced", "local", "keychain"
// (under its keychain key) or "none".
std::string storedIn(CYPSettings* record, const char* key, const char* keychainKey) {
  const bool synced = entriesOf(record->syncedValues().get()).count(key) > 0;
  const bool local = entriesOf(record->localValues().get()).count(key) > 0;
  ZSmartPtr<ZMutableDictionary> secrets = ZMutableDictionary::create();
  record->collectSecrets(secrets.get());
  const bool keychain = keychainKey && entriesOf(secrets.get()).count(keychainKey) > 0;
  if (synced + local + keychain > 1) return "several";
  if (synced) return "synced";
  if (local) return "local";
  return keychain ? "keychain" : "none";
}

struct StorageCase {
  const char* key;
  const char* value;  // a string, or "n:<int>" / "b:true" for numbers
  Entries setup;      // further values the row depends on
  const char* storedIn;
  const char* keychainKey = nullptr;
};

ZSmartPtr<ZObject> valueFrom(const std::string& text) {
  if (text.rfind("n:", 0) == 0) return ZNumber::numberWithLongLong(std::stoll(text.substr(2)));
  if (text == "b:true") return ZNumber::trueNumber();
  if (text == "b:false") return ZNumber::falseNumber();
  return str(text);
}

TEST(CYPSettingsTest, EveryKeyIsStoredInItsOwnPart) {
  const StorageCase cases[] = {
      {"cyp.port", "n:5901", {}, "synced"},
      {"cyp.authType", "n:-1", {}, "synced"},
      {"cyp.authType", "n:0", {}, "synced"},
      {"cyp.authType", "n:5", {}, "synced"},
      {"cyp.authType", "n:6", {}, "synced"},
      {"cyp.authType", "n:2", {}, "none"},
      {"cyp.authType", "n:3", {}, "none"},
      {"cyp.authType", "n:8", {}, "none"},
      {"cyp.protocol", "cyp.protocol.udp", {{"agent.useAgentKind", "agent.useAgentNone"}}, "synced"},
      {"cyp.protocol", "cyp.protocol.udp", {{"agent.useAgentKind", "agent.useLocal"}}, "none"},
      {"cyp.protocol", "cyp.protocol.udp", {{"agent.useAgentKind", "agent.useCloud"}}, "none"},
      {"cyp.username", "alice", {{"cyp.authType", "n:6"}}, "keychain", "cypUsername"},
      {"cyp.password", "s3cret", {{"cyp.authType", "n:6"}}, "keychain", "cypPassword"},
      {"cyp.password", "s3cret", {{"cyp.authType", "n:5"}}, "keychain", "cypPassword"},
      {"cyp.username", "alice", {{"cyp.authType", "n:5"}}, "none", "cypUsername"},
      {"cyp.needStoreAuth", "b:false", {}, "none"},
      {"cyp.enableH264", "b:false", {}, "local"},
      {"cyp.disableH264HWDec", "b:true", {}, "local"},
      {"cyp.disableH264HWEnc", "b:true", {}, "local"},
      {"cyp.enableHEVC", "b:false", {}, "local"},
      {"cyp.disableHEVCHWDec", "b:true", {}, "local"},
      {"cyp.disableHEVCHWEnc", "b:true", {}, "local"},
      {"cyp.enableScaling", "b:false", {}, "local"},
      {"cyp.enableSound", "b:false", {}, "local"},
      {"cyp.qualityLevel", "apple.qualityLevel.sharp", {}, "local"},
      {"cyp.activeDisplayID", "n:2", {}, "local"},
      {"cyp.enablePrinting", "b:true", {}, "local"},
      {"cyp.keyboardMode", "cyp.keyboardModeKeysyms", {}, "local"},
      {"cyp.display.list", "(list)", {}, "none"},
      {"cyp.display0ModeID", "n:3", {}, "none"},
      {"cyp.display9ModeID", "n:3", {}, "none"},
      {"cyp.allowedAuthTypes", "(types)", {}, "none"},
      {"cyp.configURL", "https://config.example.test/vela", {}, "none"},
      {"clipboard.isAutoSyncEnabled", "b:false", {}, "none"},
      {"hostOS", "macosx", {}, "none"},
      {"serverKeyboardLayout", "de-DE", {}, "none"},
      {"droid.keyboardType", "droid.keyboardType.hardware", {}, "none"},
  };
  for (const StorageCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    ZSmartPtr<CYPSettings> record = newRecord();
    for (const auto& [key, value] : c.setup) record->setObjectForKey(valueFrom(value).get(), str(key).get());
    ZSmartPtr<ZObject> value = std::string(c.value) == "(list)" ? ZSmartPtr<ZObject>(twoDisplays())
                               : std::string(c.value) == "(types)"
                                   ? ZSmartPtr<ZObject>(ZArray::createWithObjects(integer(5), integer(6)))
                                   : valueFrom(c.value);
    record->setObjectForKey(value.get(), str(c.key).get());
    EXPECT_EQ(storedIn(record.get(), c.key, c.keychainKey), c.storedIn);
  }
}

// --- Saved and read back by the server list

constexpr char kUid[] = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

// A VELA computer with every stored key set away from its default, its
// credentials and what a session leaves in it.
ZSmartPtr<CYPSettings> populatedRecord(int32_t authType) {
  ZSmartPtr<CYPSettings> record = newRecord({{"serverUid", kUid},
                                             {"name", "Studio"},
                                             {"address", "studio.example.test"},
                                             {"cyp.protocol", "cyp.protocol.udp"},
                                             {"cyp.qualityLevel", "apple.qualityLevel.sharp"},
                                             {"cyp.keyboardMode", "cyp.keyboardModeKeysyms"},
                                             {"cyp.username", "alice"},
                                             {"cyp.password", "s3cret"},
                                             {"cyp.configURL", "https://config.example.test/vela"}});
  record->setPort(5901);
  record->setIntForKey(authType, str("cyp.authType").get());
  for (const char* key : {"cyp.enableH264", "cyp.enableHEVC", "cyp.enableScaling", "cyp.enableSound"}) {
    record->setBoolForKey(false, str(key).get());
  }
  for (const char* key : {"cyp.disableH264HWDec", "cyp.disableH264HWEnc", "cyp.disableHEVCHWDec",
                          "cyp.disableHEVCHWEnc", "cyp.enablePrinting"}) {
    record->setBoolForKey(true, str(key).get());
  }
  record->setActiveDisplayID(2);
  record->setDisplayList(twoDisplays().get());
  record->setDisplayModeForIndex(0, 7);
  record->setObjectForKey(ZArray::createWithObjects(integer(5), integer(6)).get(), str("cyp.allowedAuthTypes").get());
  record->setHostOS(str("macosx").get());
  return record;
}

Entries itemAttributes(const FakeKeychain::Item& item) { return entriesOf(item.attributes.get()); }
Entries itemSecrets(const FakeKeychain::Item& item) {
  return entriesOf(settings_test::decodedDictionary(item.secret.get()).get());
}

TEST(CYPSettingsTest, ASavedComputerComesBackEqualWithItsLogonInOneItem) {
  ZSmartPtr<CYPSettings> record = populatedRecord(CYPSettings::kAuthSystemLogon);
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  record->setOwner(keychain.get());
  StoredComputer files = saveComputer(record.get());

  std::vector<FakeKeychain::Item> items = keychain->items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(itemAttributes(items[0]), (Entries{{"class", "genericPassword"},
                                               {"service", kUid},
                                               {"account", "alice"},
                                               {"label", "Calyra Computer: studio.example.test"}}));
  EXPECT_EQ(itemSecrets(items[0]), (Entries{{"cypUsername", "alice"}, {"cypPassword", "s3cret"}}));
  // No credential reaches a file.
  for (const ZData* part : {files.synced.get(), files.local.get()}) {
    const Entries stored = entriesOf(settings_test::decodedDictionary(part).get());
    EXPECT_EQ(stored.count("cyp.username") + stored.count("cyp.password"), 0u);
  }

  ZSmartPtr<RFBServerSettings> read = readComputer(files, keychain.get());
  ASSERT_TRUE(read);
  ZSmartPtr<CYPSettings> vela = zCast<CYPSettings>(read);
  ASSERT_TRUE(vela);
  EXPECT_TRUE(vela->isEqual(record.get()));
  EXPECT_TRUE(record->isEqual(vela.get()));
  EXPECT_EQ(entriesOf(vela->fullDictionary().get()), entriesOf(record->fullDictionary().get()));
  EXPECT_EQ(vela->port(), 5901);
  EXPECT_EQ(vela->intForKey(str("cyp.authType").get()), 6);
  EXPECT_EQ(vela->activeDisplayID(), 2u);
  EXPECT_EQ(textOf(vela->loginUser()), "alice");
  EXPECT_EQ(valueOf(vela.get(), "cyp.password"), "s3cret");
  // What lives only in memory is gone; the keep flag is back at its default.
  EXPECT_FALSE(vela->displayList());
  EXPECT_FALSE(vela->displayModeForIndex(0));
  for (const char* key : {"cyp.allowedAuthTypes", "cyp.configURL", "cyp.needStoreAuth"}) {
    EXPECT_EQ(rawEntries(vela.get()).count(key), 0u) << key;
  }
  EXPECT_EQ(valueOf(vela.get(), "hostOS"), "other");
  EXPECT_TRUE(vela->needStoreAuth());
}

TEST(CYPSettingsTest, TheItemHoldsWhatTheAuthenticationTypeKeeps) {
  const struct {
    int32_t authType;
    bool keep;
    Entries secrets;  // empty: no item
    const char* account;
  } cases[] = {
      {-1, true, {}, nullptr},
      {0, true, {}, nullptr},
      {2, true, {}, nullptr},
      {3, true, {}, nullptr},
      {5, true, {{"cypPassword", "s3cret"}}, "alice"},
      {6, true, {{"cypUsername", "alice"}, {"cypPassword", "s3cret"}}, "alice"},
      {8, true, {}, nullptr},
      {6, false, {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.authType) + (c.keep ? " kept" : " not kept"));
    ZSmartPtr<CYPSettings> record = populatedRecord(c.authType);
    record->setNeedStoreAuth(c.keep);
    ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
    record->setOwner(keychain.get());
    StoredComputer files = saveComputer(record.get());
    std::vector<FakeKeychain::Item> items = keychain->items();
    if (c.secrets.empty()) {
      EXPECT_TRUE(items.empty());
    } else {
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(itemSecrets(items[0]), c.secrets);
      EXPECT_EQ(itemAttributes(items[0])["account"], c.account);
    }
    ZSmartPtr<CYPSettings> read = zCast<CYPSettings>(readComputer(files, keychain.get()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->intForKey(str("cyp.authType").get()),
              c.keep && CYPSettings::isStorableAuthType(c.authType) ? c.authType : -1);
  }
}

TEST(CYPSettingsTest, DroppingUnsavedCredentialsForgetsTheTunnelsFirst) {
  ZSmartPtr<CYPSettings> record = newRecord({{"ssh.tunnelAuthType", "ssh.tunnelAuthType.passwordOrInteractive"},
                                             {"ssh.tunnelPassword", "tunnel"},
                                             {"cyp.password", "s3cret"}});
  record->setUseTunnel(true);
  record->setIntForKey(CYPSettings::kAuthAskControl, str("cyp.authType").get());
  record->dropUnsavedCredentials();
  const Entries raw = rawEntries(record.get());
  EXPECT_EQ(raw.at("ssh.tunnelNeedStoreAuth"), "b:false");
  EXPECT_EQ(raw.count("cyp.password"), 0u);
  EXPECT_EQ(raw.count("cyp.authType"), 0u);
}

// --- Threads

// The VELA connection reports displays and modes on its worker thread while
// the main thread shows the display labels and saves the computer.
TEST(CYPSettingsTest, DisplaysReportedByTheConnectionAreReadWholeOnTheMainThread) {
  ZSmartPtr<CYPSettings> record = newRecord({{"cyp.username", "alice"}, {"cyp.password", "s3cret"}});
  record->setIntForKey(CYPSettings::kAuthSystemLogon, str("cyp.authType").get());
  record->setActiveDisplayID(1);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int round = 0; round < 300; ++round) {
      record->setDisplayList(round % 3 == 0 ? nullptr : twoDisplays().get());
      record->setDisplayModeForIndex(round % 2, static_cast<uint32_t>(round));
      record->setActiveDisplayID(round % 2 == 0 ? CYPSettings::kAllDisplays : 1);
      record->setHostOS(str(round % 2 == 0 ? "macosx" : "windows").get());
    }
    done = true;
  });
  while (!done) {
    ZSmartPtr<ZArray> names = record->displayNames();
    if (names) {
      EXPECT_EQ(names->count(), 3u);
    }
    EXPECT_TRUE(entriesOf(record->localValues().get()).count("cyp.activeDisplayID"));
    ZSmartPtr<ZMutableDictionary> secrets = ZMutableDictionary::create();
    record->collectSecrets(secrets.get());
    EXPECT_EQ(secrets->count(), 2u);
  }
  worker.join();
}

// --- Offered authentication types

TEST(CYPSettingsTest, OnlyTypesOtherThanFourAndNineCanBeUsed) {
  const struct {
    const char* what;
    ZSmartPtr<ZArray> (*types)();
    bool supported;
  } cases[] = {
      {"4, 9", [] { return ZArray::createWithObjects(integer(4), integer(9)); }, false},
      {"9, 6", [] { return ZArray::createWithObjects(integer(9), integer(6)); }, true},
      {"empty", [] { return ZArray::create(); }, false},
      {"null", [] { return ZSmartPtr<ZArray>(); }, false},
      {"0", [] { return ZArray::createWithObject(integer(0).get()); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CYPSettings::hasSupportedAuthType(c.types().get()), c.supported);
  }
}

}  // namespace
