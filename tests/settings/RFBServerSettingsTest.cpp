#include "app/settings/RFBServerSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/settings/CYGlobalPolicy.h"
#include "app/settings/CYRecordDomains.h"
#include "app/settings/RFBSettings.h"
#include "foundation/ZClassFactory.h"
#include "tests/settings/DenyingPolicy.h"
#include "tests/settings/RecordKeychainTestSupport.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/settings/TestProtocolSettings.h"

namespace {

using settings_test::createdRefusingCandidates;
using settings_test::DenyingPolicy;
using settings_test::liveRefusingCandidates;
using settings_test::render;
using settings_test::str;
using settings_test::TestVNCSettings;
using settings_test::textOf;

// Placeholder domains; tests never use a real deployment's.
constexpr char kTestCloudSuffix[] = ".cloud.example.test";

ZSmartPtr<ZMutableDictionary> dictionaryWith(const char* key, ZSmartPtr<ZObject> value) {
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  if (value) dictionary->setObjectForKey(value.get(), str(key).get());
  return dictionary;
}

ZSmartPtr<ZMutableDictionary> dictionaryOfType(const char* type) {
  return dictionaryWith("connectionType", type ? ZSmartPtr<ZObject>(str(type)) : nullptr);
}

std::string valueOf(RFBServerSettings* record, const char* key) {
  ZSmartPtr<ZObject> value = record->objectForKey(str(key).get());
  return value ? render(value.get()) : "(null)";
}

bool isGuidText(const std::string& text) {
  static const std::regex guid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  return std::regex_match(text, guid);
}

// Records whose owner is a keychain of the test's own.
class RFBServerSettingsOwnerTest : public settings_test::RecordKeychainTest {};

// --- Defaults written on creation and after every store

struct DefaultCase {
  const char* key;
  const char* written;  // rendered as SettingsTestSupport renders values
  ZSmartPtr<ZObject> (*present)();
  const char* kept;
};

TEST(RFBServerSettingsTest, DefaultsFillEachAbsentKeyAndKeepEveryPresentOne) {
  const DefaultCase cases[] = {
      {"connectionType", "connectionTypeVNC", [] { return ZSmartPtr<ZObject>(str("connectionTypeRDP")); },
       "connectionTypeRDP"},
      {"serverUid", "(guid)", [] { return ZSmartPtr<ZObject>(str("my-uid")); }, "my-uid"},
      {"privacy.storeThumbnail", "b:true", [] { return ZSmartPtr<ZObject>(ZNumber::falseNumber()); }, "b:false"},
      {"hideLocalCursor", "b:false", [] { return ZSmartPtr<ZObject>(ZNumber::trueNumber()); }, "b:true"},
      {"alwaysShowCursor", "b:false", [] { return ZSmartPtr<ZObject>(ZNumber::trueNumber()); }, "b:true"},
      {"droid.keyboardType", "droid.keyboardType.auto",
       [] { return ZSmartPtr<ZObject>(str("droid.keyboardType.hardware")); }, "droid.keyboardType.hardware"},
      {"serverKeyboardLayout", "en-US", [] { return ZSmartPtr<ZObject>(str("de-DE")); }, "de-DE"},
      {"hostOS", "other", [] { return ZSmartPtr<ZObject>(str("linux")); }, "linux"},
      // A value of another class is present all the same.
      {"hostOS", "other", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithInt(3)); }, "n:3"},
      {"agent.useAgentKind", "agent.useAgentNone", [] { return ZSmartPtr<ZObject>(str("agent.useLocal")); },
       "agent.useLocal"},
  };
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.key);
    // A plain record has no protocol defaults: its lookup shows the dictionary.
    ZSmartPtr<RFBServerSettings> fresh = RFBServerSettings::createWithDictionary(ZMutableDictionary::create().get());
    const std::string written = valueOf(fresh.get(), c.key);
    if (std::string(c.written) == "(guid)") {
      EXPECT_TRUE(isGuidText(written)) << written;
    } else {
      EXPECT_EQ(written, c.written);
    }
    ZSmartPtr<RFBServerSettings> kept =
        RFBServerSettings::createWithDictionary(dictionaryWith(c.key, c.present()).get());
    EXPECT_EQ(valueOf(kept.get(), c.key), c.kept);
  }
}

TEST(RFBServerSettingsTest, OlderSoftwareKeyboardTypesReadBackAsAutomatic) {
  const struct {
    const char* stored;
    const char* read;
  } cases[] = {
      {"droid.keyboardType.softwareNoAutoCompletion", "droid.keyboardType.auto"},
      {"droid.keyboardType.softwareAutoCompletion", "droid.keyboardType.auto"},
      {"droid.keyboardType.software", "droid.keyboardType.software"},
      {"droid.keyboardType.hardware", "droid.keyboardType.hardware"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ZSmartPtr<RFBServerSettings> created =
        RFBServerSettings::createWithDictionary(dictionaryWith("droid.keyboardType", str(c.stored)).get());
    EXPECT_EQ(valueOf(created.get(), "droid.keyboardType"), c.read);
    // The same rewrite follows a store.
    ZSmartPtr<RFBServerSettings> stored = RFBServerSettings::createWithDictionary(nullptr);
    stored->setObjectForKey(str(c.stored).get(), str("droid.keyboardType").get());
    EXPECT_EQ(valueOf(stored.get(), "droid.keyboardType"), c.read);
  }
}

TEST(RFBServerSettingsTest, AProtocolDefaultDoesNotCountAsPresent) {
  // The test protocol answers "windows" for "hostOS" while the dictionary
  // lacks it; the common default is written all the same and wins.
  ZSmartPtr<RFBServerSettings> record =
      RFBServerSettings::createWithDictionary(dictionaryOfType(TestVNCSettings::kConnectionTypeTest).get());
  ASSERT_STREQ(record->className(), TestVNCSettings::kClassName);
  EXPECT_EQ(valueOf(record.get(), "hostOS"), "other");
  EXPECT_EQ(valueOf(record.get(), TestVNCSettings::kDefaultKey), TestVNCSettings::kDefaultValue);
  ZSmartPtr<ZMutableDictionary> dictionary = zCast<TestVNCSettings>(record)->dictionaryForTest();
  EXPECT_FALSE(dictionary->objectForKey(str(TestVNCSettings::kDefaultKey).get()));
}

TEST(RFBServerSettingsTest, RemovingADefaultedKeyWritesItsDefaultBackAtOnce) {
  ZSmartPtr<RFBServerSettings> record =
      RFBServerSettings::createWithDictionary(dictionaryWith("hostOS", str("linux")).get());
  EXPECT_EQ(record->setObjectForKey(nullptr, str("hostOS").get()), 0);
  EXPECT_EQ(valueOf(record.get(), "hostOS"), "other");
  record->setObjectForKey(nullptr, str("privacy.storeThumbnail").get());
  EXPECT_EQ(valueOf(record.get(), "privacy.storeThumbnail"), "b:true");
  // A uid removed is a new uid.
  ZSmartPtr<ZString> uid = record->serverUid();
  record->setObjectForKey(nullptr, str("serverUid").get());
  ASSERT_TRUE(record->serverUid());
  EXPECT_TRUE(isGuidText(textOf(record->serverUid())));
  EXPECT_NE(textOf(record->serverUid()), textOf(uid));
}

TEST(RFBServerSettingsTest, TheClassHearsOfAStoreAfterTheDefaultsAreBack) {
  ZSmartPtr<RFBServerSettings> record =
      RFBServerSettings::createWithType(str(TestVNCSettings::kConnectionTypeTest).get(), nullptr, nullptr, nullptr);
  ZSmartPtr<TestVNCSettings> vnc = zCast<TestVNCSettings>(record);
  ASSERT_TRUE(vnc);
  const int before = vnc->changeCount();
  record->setObjectForKey(nullptr, str("hostOS").get());
  record->setObjectForKey(str("x").get(), str("some.key").get());
  EXPECT_EQ(vnc->changeCount(), before + 2);
  EXPECT_TRUE(vnc->defaultsPresentAtEveryChange());
}

TEST(RFBServerSettingsTest, ServerUidIsAnUpperCaseGuidTextAndNewForEachRecord) {
  ZSmartPtr<RFBServerSettings> first = RFBServerSettings::createWithDictionary(nullptr);
  ZSmartPtr<RFBServerSettings> second = RFBServerSettings::createWithDictionary(nullptr);
  const std::string uid = textOf(first->serverUid());
  EXPECT_EQ(uid.size(), 36u);
  EXPECT_TRUE(isGuidText(uid)) << uid;
  EXPECT_NE(uid, textOf(second->serverUid()));
}

// --- Choosing the class

struct FactoryCase {
  const char* what;
  ZSmartPtr<ZObject> (*type)();
  const char* className;
};

TEST(RFBServerSettingsTest, TheClassFollowsTheTypeAndAnyOtherTypeGivesAPlainRecord) {
  const FactoryCase cases[] = {
      {"VNC", [] { return ZSmartPtr<ZObject>(str("connectionTypeVNC")); }, RFBSettings::kClassName},
      {"test", [] { return ZSmartPtr<ZObject>(str(TestVNCSettings::kConnectionTypeTest)); },
       TestVNCSettings::kClassName},
      {"SSH", [] { return ZSmartPtr<ZObject>(str("connectionTypeSSH")); }, RFBServerSettings::kClassName},
      {"Unknown", [] { return ZSmartPtr<ZObject>(str("connectionTypeUnknown")); }, RFBServerSettings::kClassName},
      {"unknown word", [] { return ZSmartPtr<ZObject>(str("connectionTypeTelnet")); }, RFBServerSettings::kClassName},
      {"other case", [] { return ZSmartPtr<ZObject>(str("connectionTypevnc")); }, RFBServerSettings::kClassName},
      {"not a string", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithInt(1)); }, RFBServerSettings::kClassName},
      {"none", [] { return ZSmartPtr<ZObject>(); }, RFBServerSettings::kClassName},
  };
  for (const FactoryCase& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<RFBServerSettings> record =
        RFBServerSettings::createWithDictionary(dictionaryWith("connectionType", c.type()).get());
    EXPECT_STREQ(record->className(), c.className);
    EXPECT_FALSE(record->owner());
    EXPECT_EQ(liveRefusingCandidates(), 0);
  }
  // Every candidate was asked, and each refusal released at once.
  EXPECT_GT(createdRefusingCandidates(), 0);
}

TEST(RFBServerSettingsTest, AnEmptyDictionaryGivesAPlainVNCRecordWhoseCopyIsTheProtocolClass) {
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(ZMutableDictionary::create().get());
  EXPECT_STREQ(record->className(), RFBServerSettings::kClassName);
  EXPECT_EQ(textOf(record->connectionType()), "connectionTypeVNC");

  ZSmartPtr<RFBServerSettings> copy = zCast<RFBServerSettings>(record->copy());
  ASSERT_TRUE(copy);
  EXPECT_STREQ(copy->className(), RFBSettings::kClassName);
  EXPECT_EQ(textOf(copy->serverUid()), textOf(record->serverUid()));
}

TEST(RFBServerSettingsTest, TheClassFollowsTheDictionaryAndTheStoredTypeTheOverrides) {
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(
      dictionaryOfType(TestVNCSettings::kConnectionTypeTest).get(), dictionaryOfType("connectionTypeRDP").get(), false);
  EXPECT_STREQ(record->className(), TestVNCSettings::kClassName);
  EXPECT_EQ(textOf(record->connectionType()), "connectionTypeRDP");

  // And the other way round.
  record = RFBServerSettings::createWithDictionary(dictionaryOfType("connectionTypeSSH").get(),
                                                   dictionaryOfType(TestVNCSettings::kConnectionTypeTest).get(), false);
  EXPECT_STREQ(record->className(), RFBServerSettings::kClassName);
  EXPECT_EQ(textOf(record->connectionType()), TestVNCSettings::kConnectionTypeTest);
  record = RFBServerSettings::createWithDictionary(dictionaryOfType("connectionTypeRDP").get(),
                                                   dictionaryOfType("connectionTypeVNC").get(), false);
  EXPECT_STREQ(record->className(), "RDPSettings");
  EXPECT_EQ(textOf(record->connectionType()), "connectionTypeVNC");
}

TEST(RFBServerSettingsTest, OverridesReplaceEqualKeysAndTheCallersDictionariesStayApart) {
  ZSmartPtr<ZMutableDictionary> settings = dictionaryWith("name", str("synced"));
  settings->setObjectForKey(str("kept"), str("notes"));
  ZSmartPtr<ZMutableDictionary> overrides = dictionaryWith("name", str("local"));
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(settings.get(), overrides.get());
  EXPECT_EQ(textOf(record->name()), "local");
  EXPECT_EQ(textOf(record->notes()), "kept");
  record->setObjectForKey(str("changed").get(), str("name").get());
  EXPECT_EQ(render(settings->objectForKey(str("name").get()).get()), "synced");
  EXPECT_EQ(render(overrides->objectForKey(str("name").get()).get()), "local");
  EXPECT_FALSE(settings->objectForKey(str("serverUid").get()));
}

TEST_F(RFBServerSettingsOwnerTest, CreateWithTypeSetsTypeNameAddressDefaultsAndOwner) {
  ZKeychain* keychain = m_keychain.get();
  const struct {
    const char* type;
    const char* className;
    const char* storedType;
  } cases[] = {
      {nullptr, RFBServerSettings::kClassName, "connectionTypeVNC"},
      {"connectionTypeVNC", RFBSettings::kClassName, "connectionTypeVNC"},
      {TestVNCSettings::kConnectionTypeTest, TestVNCSettings::kClassName, TestVNCSettings::kConnectionTypeTest},
      {"connectionTypeSSH", RFBServerSettings::kClassName, "connectionTypeSSH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type ? c.type : "(null)");
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithType(
        c.type ? str(c.type).get() : nullptr, str("Office").get(), str("10.0.0.7").get(), keychain);
    EXPECT_STREQ(record->className(), c.className);
    EXPECT_EQ(textOf(record->connectionType()), c.storedType);
    EXPECT_EQ(textOf(record->name()), "Office");
    EXPECT_EQ(textOf(record->address()), "10.0.0.7");
    EXPECT_EQ(record->owner().get(), keychain);
    EXPECT_EQ(valueOf(record.get(), "hostOS"), "other");
    EXPECT_TRUE(isGuidText(textOf(record->serverUid())));
    EXPECT_FALSE(record->secretsLoaded());
    EXPECT_FALSE(record->secretsChanged());
  }
  // No name and no address: neither key is written.
  ZSmartPtr<RFBServerSettings> bare = RFBServerSettings::createWithType(nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(bare->name());
  EXPECT_FALSE(bare->address());
}

TEST_F(RFBServerSettingsOwnerTest, ACloudComputerIsAddressedByItsMachineIdUnderTheCloudSuffix) {
  CYRecordDomains::ScopedOverride domains(kTestCloudSuffix, nullptr);
  ZKeychain* keychain = m_keychain.get();
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createForCloudComputer(
      str(TestVNCSettings::kConnectionTypeTest).get(), str("Studio").get(), str("ABC123").get(), keychain);
  EXPECT_STREQ(record->className(), TestVNCSettings::kClassName);
  EXPECT_EQ(textOf(record->address()), std::string("ABC123") + kTestCloudSuffix);
  EXPECT_EQ(textOf(record->agentMachineUID()), "ABC123");
  EXPECT_EQ(textOf(record->agentKind()), "agent.useCloud");
  EXPECT_TRUE(record->isCloudAgent());
  EXPECT_EQ(textOf(record->name()), "Studio");
  EXPECT_EQ(record->owner().get(), keychain);
  // The machine id is never stored under its own key.
  EXPECT_FALSE(zCast<TestVNCSettings>(record)->dictionaryForTest()->objectForKey(str("agent.machineUID").get()));
}

TEST(RFBServerSettingsTest, ADictionaryThatArrivesWithSecretsMarksThemChanged) {
  const struct {
    const char* type;
    const char* key;
    bool changed;
  } cases[] = {
      {nullptr, "ssh.tunnelPassword", true},
      {nullptr, "ssh.tunnelPublicKeyPassphrase", true},
      {nullptr, "vncPassword", false},  // no secret of a plain record
      {"connectionTypeVNC", "vncPassword", true},
      {"connectionTypeVNC", "ssh.tunnelUsername", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ZSmartPtr<ZMutableDictionary> settings = dictionaryOfType(c.type);
    settings->setObjectForKey(str("secret"), str(c.key));
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(settings.get());
    EXPECT_EQ(record->secretsChanged(), c.changed);
    EXPECT_EQ(record->hasSecretValues(), c.changed);
    EXPECT_FALSE(record->secretsLoaded());
  }
  // Secrets given in the overrides count too, and the creator's loaded flag
  // is kept.
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(
      ZMutableDictionary::create().get(), dictionaryWith("ssh.tunnelPassword", str("pw")).get(), true);
  EXPECT_TRUE(record->secretsChanged());
  EXPECT_TRUE(record->secretsLoaded());
}

TEST(RFBServerSettingsTest, OnlyTheThreeProtocolTypesAreKnown) {
  const struct {
    const char* type;
    bool known;
  } cases[] = {
      {"connectionTypeVNC", true},   {"connectionTypeRDP", true},      {"connectionTypeCYP", true},
      {"connectionTypeSSH", false},  {"connectionTypeUnknown", false}, {"connectionTypevnc", false},
      {"connectionTypeVNC ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(dictionaryOfType(c.type).get());
    EXPECT_EQ(record->isKnownConnectionType(), c.known);
  }
}

// --- Copies, equality, hash

TEST_F(RFBServerSettingsOwnerTest, ACopyHasTheSameValuesOwnerAndLoadedFlagAndIsEqual) {
  ZKeychain* keychain = m_keychain.get();
  ZSmartPtr<ZMutableDictionary> settings = dictionaryOfType(TestVNCSettings::kConnectionTypeTest);
  settings->setObjectForKey(str("pw"), str("vncPassword"));
  settings->setObjectForKey(str("Office"), str("name"));
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(settings.get(), nullptr, true);
  record->setOwner(keychain);

  ZSmartPtr<RFBServerSettings> copy = zCast<RFBServerSettings>(record->copy());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), record.get());
  EXPECT_STREQ(copy->className(), TestVNCSettings::kClassName);
  EXPECT_EQ(copy->owner().get(), keychain);
  EXPECT_TRUE(copy->secretsLoaded());
  EXPECT_TRUE(copy->secretsChanged());
  EXPECT_EQ(valueOf(copy.get(), "vncPassword"), "pw");
  EXPECT_TRUE(record->isEqual(copy.get()));
  EXPECT_TRUE(copy->isEqual(record.get()));
  EXPECT_EQ(record->hash(), copy->hash());

  // The copy has a dictionary of its own.
  copy->setObjectForKey(str("Home").get(), str("name").get());
  EXPECT_EQ(textOf(record->name()), "Office");
  EXPECT_FALSE(record->isEqual(copy.get()));
}

TEST(RFBServerSettingsTest, EqualRecordsHashAlikeAndNothingElseIsEqual) {
  ZSmartPtr<ZMutableDictionary> settings = dictionaryWith("serverUid", str("11111111-2222-3333-4444-555555555555"));
  ZSmartPtr<RFBServerSettings> first = RFBServerSettings::createWithDictionary(settings.get());
  ZSmartPtr<RFBServerSettings> second = RFBServerSettings::createWithDictionary(settings.get());
  EXPECT_NE(first.get(), second.get());
  EXPECT_TRUE(first->isEqual(second.get()));
  EXPECT_EQ(first->hash(), second->hash());
  EXPECT_EQ(first->hash(), str("11111111-2222-3333-4444-555555555555")->hash());

  EXPECT_FALSE(first->isEqual(nullptr));
  EXPECT_FALSE(first->isEqual(settings.get()));
  EXPECT_FALSE(ZObject::isEqualObjects(first.get(), nullptr));

  // As dictionary keys they find each other.
  ZSmartPtr<ZMutableDictionary> byRecord = ZMutableDictionary::create();
  byRecord->setObjectForKey(str("found"), first);
  EXPECT_EQ(render(byRecord->objectForKey(second.get()).get()), "found");
}

// --- Description

TEST(RFBServerSettingsTest, TheDescriptionShowsNoSecretValue) {
  ZSmartPtr<ZData> privateKey = ZData::createWithBytes("-----BEGIN KEY-----", 19);
  ZSmartPtr<ZMutableDictionary> settings = dictionaryOfType(TestVNCSettings::kConnectionTypeTest);
  const char* secrets[][2] = {
      {"ssh.tunnelPassword", "tunnel-secret-1"},
      {"ssh.tunnelPublicKeyPassphrase", "passphrase-secret-2"},
      {"vncPassword", "vnc-secret-3"},
      {"cloudConnectToken", "token-secret-4"},
      {"kiosk.masterPassword", "master-secret-5"},
  };
  for (const auto& secret : secrets) settings->setObjectForKey(str(secret[1]), str(secret[0]));
  settings->setObjectForKey(privateKey, str("ssh.tunnelPrivateKeyPathContent"));
  settings->setObjectForKey(str("Office"), str("name"));
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(settings.get());

  const std::string text = textOf(record->description());
  EXPECT_TRUE(std::regex_search(text, std::regex("^RFBServerSettings [0-9a-fA-F]+: \\{"))) << text;
  for (const auto& secret : secrets) {
    EXPECT_EQ(text.find(secret[1]), std::string::npos) << secret[0];
    EXPECT_NE(text.find(secret[0]), std::string::npos) << secret[0];
  }
  EXPECT_EQ(text.find(textOf(privateKey->description())), std::string::npos);
  EXPECT_NE(text.find(RFBServerSettings::kRedacted), std::string::npos);
  EXPECT_NE(text.find("Office"), std::string::npos);
  // The record itself keeps its values.
  EXPECT_EQ(valueOf(record.get(), "vncPassword"), "vnc-secret-3");
}

TEST(RFBServerSettingsTest, TheRedactedKeysAreTheSecretKeysAndTheFurtherSecrets) {
  ZSmartPtr<RFBServerSettings> vnc =
      RFBServerSettings::createWithDictionary(dictionaryOfType(TestVNCSettings::kConnectionTypeTest).get());
  std::vector<std::string> keys;
  ZSmartPtr<ZMutableArray> redacted = vnc->redactedKeys();
  for (uint64_t index = 0; index < redacted->count(); ++index) {
    keys.push_back(textOf(redacted->objectAtIndexAs<ZString>(index)));
  }
  EXPECT_EQ(keys,
            (std::vector<std::string>{"ssh.tunnelPassword", "ssh.tunnelPublicKeyPassphrase", "vncPassword",
                                      "ssh.tunnelPrivateKeyPathContent", "cloudConnectToken", "kiosk.masterPassword"}));
}

// --- Key lookup

struct MachineCase {
  const char* address;  // null: none
  const char* machine;  // null: none
};

TEST(RFBServerSettingsTest, TheMachineIdIsDerivedFromAnAddressUnderTheCloudSuffix) {
  CYRecordDomains::ScopedOverride domains(kTestCloudSuffix, nullptr);
  const MachineCase cases[] = {
      {"ABC123.cloud.example.test", "ABC123"},
      {"ABC.sub.cloud.example.test", "ABC"},
      {"a.b.c.cloud.example.test", "a.b"},
      {".cloud.example.test", ""},
      {"ABC.cloud.example.test.cloud.example.test", nullptr},
      {"ABC.CLOUD.EXAMPLE.TEST", nullptr},
      {"ABCcloud.example.test", nullptr},
      {"ABC.cloud.example.test.org", nullptr},
      {"host.example.test", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const MachineCase& c : cases) {
    SCOPED_TRACE(c.address ? c.address : "(no address)");
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(
        dictionaryWith("address", c.address ? ZSmartPtr<ZObject>(str(c.address)) : nullptr).get());
    EXPECT_EQ(textOf(record->agentMachineUID()), c.machine ? c.machine : "(null)");
  }
  // An address of another class gives no machine id either.
  ZSmartPtr<RFBServerSettings> record =
      RFBServerSettings::createWithDictionary(dictionaryWith("address", ZNumber::numberWithInt(5)).get());
  EXPECT_FALSE(record->agentMachineUID());
}

TEST(RFBServerSettingsTest, TheDefaultCloudSuffixServesWithoutAnOverride) {
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(
      dictionaryWith("address", str(std::string("ABC123") + CYRecordDomains::kDefaultCloudDomainSuffix)).get());
  EXPECT_EQ(textOf(record->agentMachineUID()), "ABC123");
}

TEST(RFBServerSettingsTest, StoringTheMachineIdWritesTheAddressAndNullLeavesItEmpty) {
  CYRecordDomains::ScopedOverride domains(kTestCloudSuffix, nullptr);
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithType(
      str(TestVNCSettings::kConnectionTypeTest).get(), nullptr, str("host.lan").get(), nullptr);
  record->setAgentMachineUID(str("XYZ").get());
  EXPECT_EQ(textOf(record->address()), "XYZ.cloud.example.test");
  EXPECT_EQ(textOf(record->agentMachineUID()), "XYZ");

  record->setAgentMachineUID(nullptr);
  ZSmartPtr<ZString> address = record->address();
  ASSERT_TRUE(address);
  EXPECT_EQ(textOf(address), "");
  EXPECT_FALSE(record->agentMachineUID());
  EXPECT_FALSE(zCast<TestVNCSettings>(record)->dictionaryForTest()->objectForKey(str("agent.machineUID").get()));
}

TEST(RFBServerSettingsTest, ReadingASecretKeyLoadsTheSecretsOnceAndOtherKeysNever) {
  const struct {
    const char* type;
    const char* key;
    bool loads;
  } cases[] = {
      {nullptr, "name", false},
      {nullptr, "ssh.tunnelPassword", true},
      {nullptr, "ssh.tunnelPublicKeyPassphrase", true},
      {nullptr, "vncPassword", false},
      {"connectionTypeVNC", "vncPassword", true},
      {"connectionTypeVNC", "agent.machineUID", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(dictionaryOfType(c.type).get());
    record->objectForKey(str(c.key).get());
    EXPECT_EQ(record->secretsLoaded(), c.loads);
    // Reading is never a change.
    EXPECT_FALSE(record->secretsChanged());
  }
}

TEST(RFBServerSettingsTest, StoringASecretKeyMarksTheSecretsChanged) {
  const struct {
    const char* type;
    const char* key;
    bool changes;
  } cases[] = {
      {nullptr, "name", false},
      {nullptr, "ssh.tunnelPassword", true},
      {nullptr, "ssh.tunnelPublicKeyPassphrase", true},
      {"connectionTypeVNC", "vncPassword", true},
      {"connectionTypeVNC", "ssh.tunnelUsername", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(dictionaryOfType(c.type).get());
    EXPECT_EQ(record->setObjectForKey(str("value").get(), str(c.key).get()), 0);
    EXPECT_EQ(record->secretsChanged(), c.changes);
    EXPECT_EQ(valueOf(record.get(), c.key), "value");
    // Removing one is a change too.
    ZSmartPtr<RFBServerSettings> removing = RFBServerSettings::createWithDictionary(dictionaryOfType(c.type).get());
    removing->setObjectForKey(nullptr, str(c.key).get());
    EXPECT_EQ(removing->secretsChanged(), c.changes);
  }
  // The tunnel's own setters and flag mark it as well.
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(nullptr);
  record->setTunnelPassword(str("pw").get());
  EXPECT_TRUE(record->secretsChanged());
  EXPECT_EQ(valueOf(record.get(), "ssh.tunnelPassword"), "pw");
  record = RFBServerSettings::createWithDictionary(nullptr);
  record->setTunnelPublicKeyPassphrase(str("pp").get());
  EXPECT_TRUE(record->secretsChanged());
  record = RFBServerSettings::createWithDictionary(nullptr);
  record->setTunnelNeedStoreAuth(true);
  EXPECT_TRUE(record->secretsChanged());
  EXPECT_TRUE(record->tunnelNeedStoreAuth());
}

TEST(RFBServerSettingsTest, CategoriesFallBackToTheOlderSingleCategory) {
  const struct {
    const char* what;
    ZSmartPtr<ZObject> (*categories)();
    const char* categoryUID;
    std::vector<std::string> read;
  } cases[] = {
      {"array",
       [] { return ZSmartPtr<ZObject>(ZArray::createWithObjects(str("g1"), str("g2"))); },
       "old",
       {"g1", "g2"}},
      {"older only", [] { return ZSmartPtr<ZObject>(); }, "old", {"old"}},
      {"a string is no array", [] { return ZSmartPtr<ZObject>(str("g1")); }, "old", {"old"}},
      {"neither", [] { return ZSmartPtr<ZObject>(); }, nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<ZMutableDictionary> settings = dictionaryWith("categories", c.categories());
    if (c.categoryUID) settings->setObjectForKey(str(c.categoryUID), str("categoryUID"));
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(settings.get());
    ZSmartPtr<ZArray> read = zCast<ZArray>(record->objectForKey(str("categories").get()));
    ASSERT_TRUE(read);
    std::vector<std::string> texts;
    for (uint64_t index = 0; index < read->count(); ++index)
      texts.push_back(textOf(read->objectAtIndexAs<ZString>(index)));
    EXPECT_EQ(texts, c.read);
  }
}

TEST(RFBServerSettingsTest, AbsentKeysReadTheProtocolDefaultAndStoredValuesWin) {
  ZSmartPtr<RFBServerSettings> record =
      RFBServerSettings::createWithDictionary(dictionaryOfType(TestVNCSettings::kConnectionTypeTest).get());
  EXPECT_EQ(valueOf(record.get(), TestVNCSettings::kDefaultKey), TestVNCSettings::kDefaultValue);
  record->setObjectForKey(str("mine").get(), str(TestVNCSettings::kDefaultKey).get());
  EXPECT_EQ(valueOf(record.get(), TestVNCSettings::kDefaultKey), "mine");
  record->setObjectForKey(nullptr, str(TestVNCSettings::kDefaultKey).get());
  EXPECT_EQ(valueOf(record.get(), TestVNCSettings::kDefaultKey), TestVNCSettings::kDefaultValue);
  // A plain record has no protocol defaults.
  ZSmartPtr<RFBServerSettings> plain = RFBServerSettings::createWithDictionary(nullptr);
  EXPECT_EQ(valueOf(plain.get(), TestVNCSettings::kDefaultKey), "(null)");
}

// A value of the wrong class reads as null, NO or 0 and is never converted,
// defaults and derived keys included.
TEST(RFBServerSettingsTest, TypedGettersOnValuesOfTheWrongKind) {
  CYRecordDomains::ScopedOverride domains(kTestCloudSuffix, nullptr);
  ZSmartPtr<ZMutableDictionary> settings = dictionaryOfType(TestVNCSettings::kConnectionTypeTest);
  settings->setObjectForKey(str("1"), str("hideLocalCursor"));
  settings->setObjectForKey(ZNumber::numberWithDouble(2.9), str("privacy.storeThumbnail"));
  settings->setObjectForKey(ZNumber::trueNumber(), str("hostOS"));
  settings->setObjectForKey(str("M1.cloud.example.test"), str("address"));
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(settings.get());

  const struct {
    const char* key;
    bool boolValue;
    int32_t intValue;
    double doubleValue;
    const char* string;
  } cases[] = {
      {"hideLocalCursor", false, 0, 0.0, "1"},
      {"privacy.storeThumbnail", false, 2, 2.9, "(null)"},
      {"hostOS", true, 1, 1.0, "(null)"},
      {"agent.machineUID", false, 0, 0.0, "M1"},
      {TestVNCSettings::kDefaultKey, false, 0, 0.0, TestVNCSettings::kDefaultValue},
      {"connectionType", false, 0, 0.0, TestVNCSettings::kConnectionTypeTest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ZSmartPtr<ZString> key = str(c.key);
    EXPECT_EQ(record->boolForKey(key.get()), c.boolValue);
    EXPECT_EQ(record->intForKey(key.get()), c.intValue);
    EXPECT_DOUBLE_EQ(record->doubleForKey(key.get()), c.doubleValue);
    EXPECT_EQ(textOf(record->stringForKey(key.get())), c.string);
    EXPECT_FALSE(record->dataForKey(key.get()));
    EXPECT_FALSE(record->dictionaryForKey(key.get()));
  }
}

// --- The base answers

TEST(RFBServerSettingsTest, APlainRecordAnswersTheBaseHooks) {
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(nullptr);
  EXPECT_TRUE(record->canHandle(nullptr));
  EXPECT_FALSE(record->canHandle(str("connectionTypeVNC").get()));
  EXPECT_EQ(record->port(), 0);
  record->setPort(5901);
  EXPECT_EQ(record->port(), 0);
  EXPECT_EQ(textOf(record->displayName()), "");
  EXPECT_FALSE(record->loginUser());
  EXPECT_FALSE(record->needStoreAuth());
  record->setNeedStoreAuth(true);
  EXPECT_FALSE(record->needStoreAuth());
  EXPECT_FALSE(record->secretsChanged());
  EXPECT_FALSE(record->hasDisplays());
  EXPECT_FALSE(record->displayList());
  record->setDisplayList(ZArray::createWithObjects(str("a"), str("b"), str("c")).get());
  EXPECT_FALSE(record->displayList());
  EXPECT_EQ(record->activeDisplayID(), 0u);
  EXPECT_FALSE(record->displayNames());
  EXPECT_FALSE(record->defaultValueForKey(str("hostOS").get()));

  std::vector<std::string> secrets;
  ZSmartPtr<ZMutableArray> keys = record->secretKeys();
  for (uint64_t index = 0; index < keys->count(); ++index)
    secrets.push_back(textOf(keys->objectAtIndexAs<ZString>(index)));
  EXPECT_EQ(secrets, (std::vector<std::string>{"ssh.tunnelPassword", "ssh.tunnelPublicKeyPassphrase"}));

  ZSmartPtr<ZMutableArray> synced = ZMutableArray::create();
  record->addSyncedKeys(synced.get());
  record->addLocalKeys(synced.get());
  EXPECT_EQ(synced->count(), 0u);

  // The protocol class answers its own.
  ZSmartPtr<RFBServerSettings> vnc =
      RFBServerSettings::createWithDictionary(dictionaryOfType(TestVNCSettings::kConnectionTypeTest).get());
  vnc->setPort(5901);
  EXPECT_EQ(vnc->port(), 5901);
  EXPECT_EQ(textOf(vnc->displayName()), "VNC");
}

TEST(RFBServerSettingsTest, EveryRecordCastsToItsBases) {
  ZSmartPtr<RFBServerSettings> vnc =
      RFBServerSettings::createWithDictionary(dictionaryOfType(TestVNCSettings::kConnectionTypeTest).get());
  for (ZClassName name : {TestVNCSettings::kClassName, RFBServerSettings::kClassName, CYCommonSettings::kClassName,
                          CYSettingsModel::kClassName, CYSettingsModelBuilder::kClassName, ZObject::kClassName}) {
    EXPECT_NE(vnc->castTo(name), nullptr) << name;
  }
  ZSmartPtr<RFBServerSettings> plain = RFBServerSettings::createWithDictionary(nullptr);
  EXPECT_EQ(plain->castTo(TestVNCSettings::kClassName), nullptr);
  EXPECT_STREQ(plain->className(), "RFBServerSettings");
}

// --- Threads

// A session writes what it learns while the main thread reads, copies and
// describes the same record.
TEST(RFBServerSettingsTest, ARecordSharedBetweenAWorkerAndTheMainThreadStaysWhole) {
  ZSmartPtr<RFBServerSettings> record =
      RFBServerSettings::createWithDictionary(dictionaryOfType(TestVNCSettings::kConnectionTypeTest).get());
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int round = 0; round < 300; ++round) {
      record->setBoolForKey(round % 2 == 0, str("clipboard.canUserSend").get());
      record->setObjectForKey(round % 3 == 0 ? nullptr : str("linux").get(), str("hostOS").get());
      record->setTunnelPassword(str("pw").get());
    }
    done = true;
  });
  while (!done) {
    EXPECT_TRUE(record->stringForKey(str("hostOS").get()));
    ZSmartPtr<RFBServerSettings> copy = zCast<RFBServerSettings>(record->copy());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->stringForKey(str("hostOS").get()));
    EXPECT_TRUE(record->description());
  }
  worker.join();
  EXPECT_TRUE(record->secretsChanged());
}

// --- Deployment settings

TEST(CYRecordDomainsTest, SuffixesHaveTheirDefaultsAndOverridesLastAsLongAsTheirScope) {
  EXPECT_EQ(textOf(CYRecordDomains::cloudDomainSuffix()), ".cloud.calyra.app");
  EXPECT_EQ(textOf(CYRecordDomains::relayDomainSuffix()), "");
  {
    CYRecordDomains::ScopedOverride outer(".one.example.test", ".relay.example.test.");
    EXPECT_EQ(textOf(CYRecordDomains::cloudDomainSuffix()), ".one.example.test");
    EXPECT_EQ(textOf(CYRecordDomains::relayDomainSuffix()), ".relay.example.test.");
    {
      CYRecordDomains::ScopedOverride inner(".two.example.test", nullptr);
      EXPECT_EQ(textOf(CYRecordDomains::cloudDomainSuffix()), ".two.example.test");
      EXPECT_EQ(textOf(CYRecordDomains::relayDomainSuffix()), "");
    }
    EXPECT_EQ(textOf(CYRecordDomains::cloudDomainSuffix()), ".one.example.test");
    EXPECT_EQ(textOf(CYRecordDomains::relayDomainSuffix()), ".relay.example.test.");
  }
  EXPECT_EQ(textOf(CYRecordDomains::cloudDomainSuffix()), ".cloud.calyra.app");
  EXPECT_EQ(textOf(CYRecordDomains::relayDomainSuffix()), "");
}

TEST(CYRecordDomainsTest, ACloudSuffixMustBeginWithADotAndNameSomething) {
  const struct {
    const char* suffix;
    bool accepted;
  } cases[] = {
      {".cloud.example.test", true},
      {".x", true},
      {"cloud.example.test", false},
      {".", false},
      {"", false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix ? c.suffix : "(null)");
    EXPECT_EQ(CYRecordDomains::isCloudDomainSuffix(c.suffix ? str(c.suffix).get() : nullptr), c.accepted);
    CYRecordDomains::ScopedOverride domains(c.suffix, nullptr);
    EXPECT_EQ(textOf(CYRecordDomains::cloudDomainSuffix()), c.accepted ? c.suffix : ".cloud.calyra.app");
  }
}

// --- Policy

TEST(CYGlobalPolicyTest, NoPolicyAllowsAgentConnectionsAndARegisteredOneDecides) {
  EXPECT_FALSE(CYGlobalPolicy::shared());
  EXPECT_TRUE(CYGlobalPolicy::allowsAgentConnections());
  {
    CYGlobalPolicy::ScopedOverride denying(zNew<DenyingPolicy>().get());
    ASSERT_TRUE(CYGlobalPolicy::shared());
    EXPECT_FALSE(CYGlobalPolicy::allowsAgentConnections());
    {
      CYGlobalPolicy::ScopedOverride none(nullptr);
      EXPECT_TRUE(CYGlobalPolicy::allowsAgentConnections());
    }
    EXPECT_FALSE(CYGlobalPolicy::allowsAgentConnections());
  }
  EXPECT_TRUE(CYGlobalPolicy::allowsAgentConnections());
}

TEST(CYGlobalPolicyTest, ThePolicyIsTheRegistrysSharedInstanceUnderItsName) {
  ZSmartPtr<ZClassFactory> registry = ZClassFactory::create();
  EXPECT_FALSE(CYGlobalPolicy::sharedIn(registry.get()));
  registry->registerImplementation(
      DenyingPolicy::kClassName, CYGlobalPolicy::kClassName, []() -> ZObject* { return new DenyingPolicy(); }, 1);
  ZSmartPtr<CYGlobalPolicy> policy = CYGlobalPolicy::sharedIn(registry.get());
  ASSERT_TRUE(policy);
  EXPECT_STREQ(policy->className(), DenyingPolicy::kClassName);
  EXPECT_EQ(CYGlobalPolicy::sharedIn(registry.get()).get(), policy.get());
}

}  // namespace
