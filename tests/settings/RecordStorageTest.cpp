// How a computer record is split into its synced part, its device-local part
// and its keychain item, and how the server list reads, saves and deletes it.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/settings/CYGlobalPolicy.h"
#include "app/settings/CYPrivateKeyFile.h"
#include "app/settings/RFBServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZSystemDirectoriesXDG.h"
#include "tests/foundation/LogTestSupport.h"
#include "tests/foundation/TemporaryFolder.h"
#include "tests/settings/DenyingPolicy.h"
#include "tests/support/FakeKeychain.h"
#include "tests/settings/RecordKeychainTestSupport.h"
#include "tests/settings/ServerListHarness.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/settings/TestProtocolSettings.h"

namespace {

using settings_test::decodedDictionary;
using settings_test::DenyingPolicy;
using test_doubles::FakeKeychain;
using settings_test::readComputer;
using settings_test::saveComputer;
using settings_test::StoredComputer;
using settings_test::str;
using settings_test::textOf;
using Keys = std::vector<std::string>;

constexpr char kUid[] = "0A1B2C3D-0000-4000-8000-00000000C0DE";
constexpr char kPublicKey[] = "ssh.tunnelAuthType.publickey";
constexpr char kPassword[] = "ssh.tunnelAuthType.passwordOrInteractive";
constexpr char kKeyText[] = "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n";

// A run-time object that no property list can hold, like a discovered
// computer.
class RunTimeObject : public ZObject {
 public:
  static constexpr char kClassName[] = "RunTimeObject";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RunTimeObject, ZObject>(this, name); }
};

ZSmartPtr<ZData> bytes(const std::string& text) { return ZData::createWithBytes(text.data(), text.size()); }

// Values as text: data as "d:" and its bytes, containers by their entries.
std::string show(ZObject* value) {
  if (!value) return "(null)";
  if (ZData* data = zCastBorrowed<ZData>(value)) {
    return "d:" + std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
  }
  if (ZArray* array = zCastBorrowed<ZArray>(value)) {
    std::string text = "[";
    for (uint64_t index = 0; index < array->count(); ++index) {
      text += (index ? "," : "") + show(array->objectAtIndex(index).get());
    }
    return text + "]";
  }
  if (ZDictionary* dictionary = zCastBorrowed<ZDictionary>(value)) {
    std::string text = "{";
    for (const auto& [key, entry] : settings_test::entriesOf(dictionary)) text += key + "=" + entry + ";";
    return text + "}";
  }
  return settings_test::render(value);
}

using Values = std::map<std::string, std::string>;

Values valuesOf(const ZDictionary* dictionary) {
  Values values;
  if (!dictionary) return values;
  ZDictionaryIterator keys(dictionary, true);
  while (ZSmartPtr<ZString> key = keys.nextAs<ZString>()) {
    values[textOf(key)] = show(dictionary->objectForKey(key.get()).get());
  }
  return values;
}

Keys keysOf(const ZArray* array) {
  Keys keys;
  for (uint64_t index = 0; index < array->count(); ++index)
    keys.push_back(textOf(array->objectAtIndexAs<ZString>(index)));
  return keys;
}

Keys sortedKeys(const ZDictionary* dictionary) {
  Keys keys;
  for (const auto& [key, value] : valuesOf(dictionary)) keys.push_back(key);
  return keys;
}

void put(ZMutableDictionary* dictionary, const char* key, ZSmartPtr<ZObject> value) {
  dictionary->setObjectForKey(value.get(), str(key).get());
}

// The keys of each stored class, for a test protocol record with every key
// set, in the order the storage lists give.
const Keys kSyncedKeys = {"connectionType",
                          "categories",
                          "serverUid",
                          "name",
                          "address",
                          "test.username",
                          "test.needStoreAuth",
                          "ssh.tunnelNeedStoreAuth",
                          "ssh.useTunnel",
                          "ssh.tunnelHost",
                          "ssh.tunnelPort",
                          "ssh.tunnelUsername",
                          "ssh.tunnelUID",
                          "agent.useAgentKind",
                          "agent.port",
                          "commonCredentialUID",
                          "privacy.storeThumbnail",
                          "notes"};
const Keys kLocalKeys = {"generic.appSpecificSettings",
                         "macAddress",
                         "hideLocalCursor",
                         "alwaysShowCursor",
                         "test.local",
                         "ssh.tunnelAuthType",
                         "ssh.tunnelPrivateKeyPath"};

// A synced part with a value under every synced key of the test protocol.
ZSmartPtr<ZMutableDictionary> everySyncedValue() {
  ZSmartPtr<ZMutableDictionary> synced = ZMutableDictionary::create();
  put(synced.get(), "connectionType", str("connectionTypeVNC"));
  put(synced.get(), "categories", ZArray::createWithObjects(str("group-1"), str("group-2")));
  put(synced.get(), "serverUid", str(kUid));
  put(synced.get(), "name", str("Office"));
  put(synced.get(), "address", str("office.example.test"));
  put(synced.get(), "test.username", str("vnc-user"));
  put(synced.get(), "test.needStoreAuth", ZNumber::trueNumber());
  put(synced.get(), "ssh.tunnelNeedStoreAuth", ZNumber::trueNumber());
  put(synced.get(), "ssh.useTunnel", ZNumber::trueNumber());
  put(synced.get(), "ssh.tunnelHost", str("gate.example.test"));
  put(synced.get(), "ssh.tunnelPort", ZNumber::numberWithInt(2222));
  put(synced.get(), "ssh.tunnelUsername", str("tunnel-user"));
  put(synced.get(), "ssh.tunnelUID", str("tunnel-uid"));
  put(synced.get(), "agent.useAgentKind", str("agent.useLocal"));
  put(synced.get(), "agent.port", ZNumber::numberWithInt(4000));
  put(synced.get(), "commonCredentialUID", str("credential-uid"));
  put(synced.get(), "privacy.storeThumbnail", ZNumber::falseNumber());
  put(synced.get(), "notes", str("by the window"));
  return synced;
}

// A device-local part with a value under every device-local key.
ZSmartPtr<ZMutableDictionary> everyLocalValue(const char* authType = kPublicKey) {
  ZSmartPtr<ZMutableDictionary> local = ZMutableDictionary::create();
  ZSmartPtr<ZMutableDictionary> app = ZMutableDictionary::create();
  put(app.get(), "zoom", str("fit"));
  put(local.get(), "generic.appSpecificSettings", app);
  put(local.get(), "macAddress", bytes("\x01\x02\x03\x04\x05\x06"));
  put(local.get(), "hideLocalCursor", ZNumber::trueNumber());
  put(local.get(), "alwaysShowCursor", ZNumber::trueNumber());
  put(local.get(), "test.local", str("local-value"));
  put(local.get(), "ssh.tunnelAuthType", str(authType));
  put(local.get(), "ssh.tunnelPrivateKeyPath", str("/keys/id_ed25519"));
  return local;
}

// The secrets and the keys no part holds.
void addSecretsAndTransients(ZMutableDictionary* settings) {
  put(settings, "ssh.tunnelPassword", str("tunnel-password"));
  put(settings, "ssh.tunnelPublicKeyPassphrase", str("tunnel-passphrase"));
  put(settings, "ssh.tunnelPrivateKeyPathContent", bytes(kKeyText));
  put(settings, "vncPassword", str("vnc-password"));
  put(settings, "cloudConnectToken", str("one-off-token"));
  put(settings, "ssh.tunnelPrivateKeyPathSandbox", str("/sandbox/id"));
  put(settings, "clipboard.canUserSend", ZNumber::trueNumber());
  put(settings, "categoryUID", str("older-group"));
}

// A test protocol record holding every key, as an editor or session leaves it.
ZSmartPtr<RFBServerSettings> recordWithEveryKey(const char* authType = kPublicKey) {
  ZSmartPtr<ZMutableDictionary> settings = everySyncedValue();
  settings->addEntriesFromDictionary(everyLocalValue(authType).get());
  addSecretsAndTransients(settings.get());
  return RFBServerSettings::createWithDictionary(settings.get(), nullptr, true);
}

Values itemSecrets(const FakeKeychain::Item& item) { return valuesOf(decodedDictionary(item.secret.get()).get()); }

std::string attributeOf(const FakeKeychain::Item& item, const char* key) {
  return show(item.attributes->objectForKey(str(key).get()).get());
}

// The records of these tests are of the test protocol under the known type
// "connectionTypeVNC", so they are stored split into their parts.
class RecordStorageTest : public ::testing::Test {
  settings_test::TestVNCSettings::ScopedVNCStandIn m_standIn;
};

// --- Key lists

TEST_F(RecordStorageTest, TheKeyListsNameEachClassOfKeyInOrder) {
  const struct {
    const char* authType;  // null: none
    bool withKeyPath;
  } cases[] = {{kPublicKey, true}, {kPassword, false}, {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authType ? c.authType : "(no auth type)");
    ZSmartPtr<RFBServerSettings> record = recordWithEveryKey();
    record->setObjectForKey(c.authType ? str(c.authType).get() : nullptr, str("ssh.tunnelAuthType").get());
    EXPECT_EQ(keysOf(record->syncedKeys().get()), kSyncedKeys);
    Keys local = kLocalKeys;
    if (!c.withKeyPath) local.pop_back();
    EXPECT_EQ(keysOf(record->localKeys().get()), local);
  }
}

TEST_F(RecordStorageTest, APlainRecordListsOnlyTheCommonKeys) {
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(nullptr);
  Keys synced = kSyncedKeys;
  synced.erase(synced.begin() + 5, synced.begin() + 7);
  EXPECT_EQ(keysOf(record->syncedKeys().get()), synced);
  EXPECT_EQ(keysOf(record->localKeys().get()), (Keys{"generic.appSpecificSettings", "macAddress", "hideLocalCursor",
                                                     "alwaysShowCursor", "ssh.tunnelAuthType"}));
}

TEST_F(RecordStorageTest, TheAgentKeysAreSyncedOnlyWhileThePolicyAllowsAgentConnections) {
  ZSmartPtr<RFBServerSettings> record = recordWithEveryKey();
  Keys denied = kSyncedKeys;
  denied.erase(denied.begin() + 13, denied.begin() + 15);
  {
    CYGlobalPolicy::ScopedOverride denying(zNew<DenyingPolicy>().get());
    EXPECT_EQ(keysOf(record->syncedKeys().get()), denied);
    EXPECT_FALSE(record->syncedValues()->objectForKey(str("agent.useAgentKind").get()));
    EXPECT_FALSE(record->syncedValues()->objectForKey(str("agent.port").get()));
  }
  EXPECT_EQ(keysOf(record->syncedKeys().get()), kSyncedKeys);
}

TEST_F(RecordStorageTest, EachPartHoldsTheDictionarysOwnValuesOfItsKeysAndNothingElse) {
  ZSmartPtr<RFBServerSettings> record = recordWithEveryKey();
  Keys synced = kSyncedKeys;
  std::sort(synced.begin(), synced.end());
  Keys local = kLocalKeys;
  std::sort(local.begin(), local.end());
  ZSmartPtr<ZMutableDictionary> syncedValues = record->syncedValues();
  ZSmartPtr<ZMutableDictionary> localValues = record->localValues();
  EXPECT_EQ(sortedKeys(syncedValues.get()), synced);
  EXPECT_EQ(sortedKeys(localValues.get()), local);
  EXPECT_EQ(valuesOf(syncedValues.get()), valuesOf(everySyncedValue().get()));
  EXPECT_EQ(valuesOf(localValues.get()), valuesOf(everyLocalValue().get()));

  // The whole record: the synced values with the device-local ones over them.
  Values full = valuesOf(everySyncedValue().get());
  for (const auto& [key, value] : valuesOf(everyLocalValue().get())) full[key] = value;
  EXPECT_EQ(valuesOf(record->fullDictionary().get()), full);

  // A protocol default and a derived key are no stored values.
  ZSmartPtr<RFBServerSettings> cloud =
      RFBServerSettings::createWithDictionary(everySyncedValue().get(), everyLocalValue().get());
  cloud->setObjectForKey(str("machine-1").get(), str("agent.machineUID").get());
  EXPECT_FALSE(cloud->fullDictionary()->objectForKey(str("agent.machineUID").get()));
  EXPECT_FALSE(cloud->fullDictionary()->objectForKey(str(settings_test::TestVNCSettings::kDefaultKey).get()));
}

TEST_F(RecordStorageTest, ThePartsAreBinaryPropertyListsOfTheirValues) {
  ZSmartPtr<RFBServerSettings> record = recordWithEveryKey();
  ZSmartPtr<ZData> synced = record->syncedDictionary();
  ZSmartPtr<ZData> local = record->localDictionary();
  ASSERT_TRUE(synced);
  ASSERT_TRUE(local);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(synced->bytes()), 8), "bplist00");
  EXPECT_EQ(valuesOf(decodedDictionary(synced.get()).get()), valuesOf(record->syncedValues().get()));
  EXPECT_EQ(valuesOf(decodedDictionary(local.get()).get()), valuesOf(record->localValues().get()));
}

TEST_F(RecordStorageTest, TheKeyFileContentsReachNoPartWhateverTheAuthType) {
  for (const char* authType : {kPublicKey, kPassword}) {
    SCOPED_TRACE(authType);
    ZSmartPtr<RFBServerSettings> record = recordWithEveryKey(authType);
    EXPECT_FALSE(record->localValues()->objectForKey(str("ssh.tunnelPrivateKeyPathContent").get()));
    EXPECT_FALSE(record->syncedValues()->objectForKey(str("ssh.tunnelPrivateKeyPathContent").get()));
  }
}

// --- The keychain matrix

struct MatrixCase {
  bool useTunnel;
  bool needStoreAuth;
  const char* authType;  // null: none
  bool values;           // password, passphrase and key file contents set
  Values secrets;        // the item's secrets; empty: no item
};

TEST_F(RecordStorageTest, TheItemHoldsTheTunnelsSecretsOnlyWhenTheyAreToBeKept) {
  const std::string key = std::string("d:") + kKeyText;
  const MatrixCase cases[] = {
      {true, true, kPassword, true, {{"sshPassword", "tunnel-password"}}},
      {true, true, kPassword, false, {}},
      {true, true, kPublicKey, true, {{"sshPassphrase", "tunnel-passphrase"}, {"sshPrivateKey", key}}},
      {true, true, kPublicKey, false, {}},
      {true, true, nullptr, true, {}},
      {true, true, nullptr, false, {}},
      {true, false, kPassword, true, {}},
      {true, false, kPassword, false, {}},
      {true, false, kPublicKey, true, {{"sshPrivateKey", key}}},
      {true, false, kPublicKey, false, {}},
      {true, false, nullptr, true, {}},
      {true, false, nullptr, false, {}},
      {false, true, kPassword, true, {}},
      {false, true, kPassword, false, {}},
      {false, true, kPublicKey, true, {{"sshPrivateKey", key}}},
      {false, true, kPublicKey, false, {}},
      {false, true, nullptr, true, {}},
      {false, true, nullptr, false, {}},
      {false, false, kPassword, true, {}},
      {false, false, kPassword, false, {}},
      {false, false, kPublicKey, true, {{"sshPrivateKey", key}}},
      {false, false, kPublicKey, false, {}},
      {false, false, nullptr, true, {}},
      {false, false, nullptr, false, {}},
  };
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "tunnel " << c.useTunnel << " store " << c.needStoreAuth << " type "
                                    << (c.authType ? c.authType : "none") << " values " << c.values);
    ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
    put(settings.get(), "serverUid", str(kUid));
    put(settings.get(), "ssh.useTunnel", ZNumber::numberWithBool(c.useTunnel));
    put(settings.get(), "ssh.tunnelNeedStoreAuth", ZNumber::numberWithBool(c.needStoreAuth));
    if (c.authType) put(settings.get(), "ssh.tunnelAuthType", str(c.authType));
    if (c.values) {
      put(settings.get(), "ssh.tunnelPassword", str("tunnel-password"));
      put(settings.get(), "ssh.tunnelPublicKeyPassphrase", str("tunnel-passphrase"));
      put(settings.get(), "ssh.tunnelPrivateKeyPathContent", bytes(kKeyText));
    }
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(settings.get(), nullptr, true);
    ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
    record->setOwner(keychain.get());

    ZSmartPtr<ZMutableDictionary> collected = ZMutableDictionary::create();
    record->collectSecrets(collected.get());
    EXPECT_EQ(valuesOf(collected.get()), c.secrets);

    saveComputer(record.get());
    std::vector<FakeKeychain::Item> items = keychain->items();
    if (c.secrets.empty()) {
      EXPECT_TRUE(items.empty());
    } else {
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(attributeOf(items[0], "service"), kUid);
      EXPECT_EQ(itemSecrets(items[0]), c.secrets);
    }
  }
}

// --- The item's attributes

TEST_F(RecordStorageTest, TheItemIsLabelledWithTheAddressAndNamedByTheLoginUser) {
  const struct {
    const char* address;   // null: none
    const char* username;  // null: none
    const char* label;     // null: no label
  } cases[] = {
      {"office.example.test", "vnc-user", "Calyra Computer: office.example.test"},
      {"", "vnc-user", "Calyra Computer: "},
      {nullptr, "vnc-user", nullptr},
      {"office.example.test", nullptr, "Calyra Computer: office.example.test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address ? c.address : "(no address)");
    ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
    put(settings.get(), "connectionType", str("connectionTypeVNC"));
    put(settings.get(), "serverUid", str(kUid));
    if (c.address) put(settings.get(), "address", str(c.address));
    if (c.username) put(settings.get(), "test.username", str(c.username));
    put(settings.get(), "test.needStoreAuth", ZNumber::trueNumber());
    put(settings.get(), "vncPassword", str("vnc-password"));
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(settings.get());
    ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
    record->setOwner(keychain.get());
    saveComputer(record.get());

    std::vector<FakeKeychain::Item> items = keychain->items();
    ASSERT_EQ(items.size(), 1u);
    Values expected = {{"class", "genericPassword"}, {"service", kUid}};
    if (c.username) expected["account"] = c.username;
    if (c.label) expected["label"] = c.label;
    EXPECT_EQ(valuesOf(items[0].attributes.get()), expected);
    EXPECT_EQ(itemSecrets(items[0]), (Values{{"vncPassword", "vnc-password"}}));
  }
}

TEST_F(RecordStorageTest, AnItemThatLosesItsLabelOrAccountIsWrittenAfresh) {
  ZSmartPtr<RFBServerSettings> record = recordWithEveryKey();
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  record->setOwner(keychain.get());
  saveComputer(record.get());
  ASSERT_EQ(keychain->items().size(), 1u);
  EXPECT_EQ(attributeOf(keychain->items()[0], "label"), "Calyra Computer: office.example.test");

  record->setObjectForKey(nullptr, str("address").get());
  record->setObjectForKey(nullptr, str("test.username").get());
  saveComputer(record.get());
  std::vector<FakeKeychain::Item> items = keychain->items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_FALSE(items[0].attributes->objectForKey(kZKeychainLabel));
  EXPECT_FALSE(items[0].attributes->objectForKey(kZKeychainAccount));
  EXPECT_EQ(itemSecrets(items[0])["vncPassword"], "vnc-password");
}

// --- Reading the item

ZSmartPtr<ZMutableDictionary> attributes(const Values& entries) { return settings_test::dictionaryOf(entries); }

ZSmartPtr<ZData> plistOf(const Values& secrets) {
  return ZPropertyListWriter::dataWithObject(attributes(secrets).get());
}

// A stored record with the tunnel's password to be kept, and a keychain.
struct Stored {
  ZSmartPtr<RFBServerSettings> record;
  ZSmartPtr<FakeKeychain> keychain;
};

Stored storedRecord() {
  ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
  put(settings.get(), "connectionType", str("connectionTypeVNC"));
  put(settings.get(), "serverUid", str(kUid));
  put(settings.get(), "ssh.useTunnel", ZNumber::trueNumber());
  put(settings.get(), "ssh.tunnelNeedStoreAuth", ZNumber::trueNumber());
  put(settings.get(), "ssh.tunnelAuthType", str(kPassword));
  put(settings.get(), "test.needStoreAuth", ZNumber::trueNumber());
  Stored stored{RFBServerSettings::createWithDictionary(settings.get()), FakeKeychain::create()};
  stored.record->setOwner(stored.keychain.get());
  return stored;
}

TEST_F(RecordStorageTest, TheOlderItemIsReadWhenThereIsNoCurrentOneAndDeletedWithTheComputer) {
  Stored stored = storedRecord();
  stored.keychain->addItem(attributes({{"service", "older-service"}, {"account", std::string("server_") + kUid}}).get(),
                           plistOf({{"sshPassword", "older-password"}, {"vncPassword", "older-vnc"}}).get());
  stored.keychain->addItem(attributes({{"service", "someone-else"}, {"account", "server_other"}}).get(),
                           plistOf({{"sshPassword", "not-mine"}}).get());
  EXPECT_EQ(textOf(stored.record->stringForKey(str("ssh.tunnelPassword").get())), "older-password");
  EXPECT_EQ(textOf(stored.record->stringForKey(str("vncPassword").get())), "older-vnc");

  // The current item wins over the older one.
  stored.keychain->addItem(attributes({{"service", kUid}}).get(), plistOf({{"sshPassword", "current"}}).get());
  stored.record->reloadSecretsIfLoaded();
  EXPECT_EQ(textOf(stored.record->stringForKey(str("ssh.tunnelPassword").get())), "current");

  settings_test::deleteComputer(stored.record.get());
  std::vector<FakeKeychain::Item> left = stored.keychain->items();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(attributeOf(left[0], "service"), "someone-else");
}

TEST_F(RecordStorageTest, AnItemThatIsNoDictionaryCountsAsNone) {
  const struct {
    const char* name;
    ZSmartPtr<ZData> data;
  } cases[] = {
      {"text", bytes("tunnel-password")},
      {"array", ZPropertyListWriter::dataWithObject(ZArray::createWithObjects(str("a")).get())},
      {"truncated", ZData::createWithBytes(plistOf({{"sshPassword", "x"}})->bytes(), 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stored stored = storedRecord();
    stored.keychain->addItem(attributes({{"service", kUid}}).get(), c.data.get());
    // The older item is not asked when the current one exists.
    stored.keychain->addItem(attributes({{"service", "x"}, {"account", std::string("server_") + kUid}}).get(),
                             plistOf({{"sshPassword", "older"}}).get());
    EXPECT_FALSE(stored.record->keychainDictionary(str(kUid).get()));
    EXPECT_FALSE(stored.record->stringForKey(str("ssh.tunnelPassword").get()));
    EXPECT_TRUE(stored.record->secretsLoaded());
    EXPECT_FALSE(stored.record->secretsChanged());
  }
}

TEST_F(RecordStorageTest, ASecretOfAnotherClassIsSkippedAndTheOthersLoad) {
  Stored stored = storedRecord();
  ZSmartPtr<ZMutableDictionary> secrets = ZMutableDictionary::create();
  put(secrets.get(), "sshPassword", ZNumber::numberWithInt(7));
  put(secrets.get(), "vncPassword", str("vnc-password"));
  stored.keychain->addItem(attributes({{"service", kUid}}).get(),
                           ZPropertyListWriter::dataWithObject(secrets.get()).get());
  EXPECT_FALSE(stored.record->objectForKey(str("ssh.tunnelPassword").get()));
  EXPECT_EQ(textOf(stored.record->stringForKey(str("vncPassword").get())), "vnc-password");
}

TEST_F(RecordStorageTest, ATunnelSecretLoadsOnlyForItsAuthTypeWhileTheTunnelKeepsIt) {
  const struct {
    bool useTunnel;
    bool needStoreAuth;
    const char* authType;
    const char* password;
    const char* passphrase;
  } cases[] = {
      {true, true, kPassword, "item-password", nullptr}, {true, true, kPublicKey, nullptr, "item-passphrase"},
      {true, true, nullptr, nullptr, nullptr},           {true, false, kPassword, nullptr, nullptr},
      {false, true, kPassword, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.useTunnel << c.needStoreAuth << (c.authType ? c.authType : "none"));
    Stored stored = storedRecord();
    stored.record->setBoolForKey(c.useTunnel, str("ssh.useTunnel").get());
    stored.record->setBoolForKey(c.needStoreAuth, str("ssh.tunnelNeedStoreAuth").get());
    stored.record->setObjectForKey(c.authType ? str(c.authType).get() : nullptr, str("ssh.tunnelAuthType").get());
    stored.keychain->addItem(attributes({{"service", kUid}}).get(),
                             plistOf({{"sshPassword", "item-password"}, {"sshPassphrase", "item-passphrase"}}).get());
    stored.record->ensureSecretsLoaded();
    EXPECT_EQ(textOf(stored.record->stringForKey(str("ssh.tunnelPassword").get())), c.password ? c.password : "(null)");
    EXPECT_EQ(textOf(stored.record->stringForKey(str("ssh.tunnelPublicKeyPassphrase").get())),
              c.passphrase ? c.passphrase : "(null)");
  }
}

TEST_F(RecordStorageTest, WithoutAnOwnerNothingIsReadWrittenOrDeleted) {
  ZSmartPtr<RFBServerSettings> record = recordWithEveryKey();
  EXPECT_FALSE(record->owner());
  EXPECT_FALSE(record->keychainDictionary(str(kUid).get()));
  record->loadSecretsFromKeychain();
  record->saveSecretsToKeychain();
  record->removeSecretsFromKeychain();
  EXPECT_EQ(textOf(record->stringForKey(str("ssh.tunnelPassword").get())), "tunnel-password");
}

// --- When the item is read and written

TEST_F(RecordStorageTest, OneChangeMakesEveryLaterSaveWriteTheItem) {
  Stored stored = storedRecord();
  saveComputer(stored.record.get());
  EXPECT_EQ(stored.keychain->writes(), 0);
  stored.record->setTunnelPassword(str("pw").get());
  for (int save = 1; save <= 3; ++save) {
    saveComputer(stored.record.get());
    EXPECT_EQ(stored.keychain->writes(), save);
    EXPECT_TRUE(stored.record->secretsChanged());
  }
  // The item comes back after it was deleted elsewhere.
  stored.keychain->removeItemsForService(str(kUid).get());
  saveComputer(stored.record.get());
  ASSERT_EQ(stored.keychain->items().size(), 1u);
  EXPECT_EQ(itemSecrets(stored.keychain->items()[0])["sshPassword"], "pw");
}

TEST_F(RecordStorageTest, ARecordThatIsOnlyListedCopiedOrSavedUnchangedNeverAsksTheKeychain) {
  Stored stored = storedRecord();
  stored.record->syncedDictionary();
  stored.record->localDictionary();
  stored.record->fullDictionary();
  stored.record->agentAddressText();
  ZSmartPtr<RFBServerSettings> copy = zCast<RFBServerSettings>(stored.record->copy());
  saveComputer(stored.record.get());
  saveComputer(copy.get());
  EXPECT_EQ(stored.keychain->calls(), 0);
}

TEST_F(RecordStorageTest, ALoadThatFindsATunnelSecretMarksTheSecretsChanged) {
  Stored stored = storedRecord();
  stored.keychain->addItem(attributes({{"service", kUid}}).get(), plistOf({{"sshPassword", "item-password"}}).get());
  EXPECT_FALSE(stored.record->secretsChanged());
  stored.record->ensureSecretsLoaded();
  EXPECT_TRUE(stored.record->secretsLoaded());
  EXPECT_TRUE(stored.record->secretsChanged());

  // A load that finds nothing changes nothing.
  Stored empty = storedRecord();
  empty.record->ensureSecretsLoaded();
  EXPECT_TRUE(empty.record->secretsLoaded());
  EXPECT_FALSE(empty.record->secretsChanged());
}

TEST_F(RecordStorageTest, SecretsAreReloadedOnlyWhenTheyHadBeenLoaded) {
  Stored stored = storedRecord();
  stored.keychain->addItem(attributes({{"service", kUid}}).get(), plistOf({{"sshPassword", "first"}}).get());
  stored.record->reloadSecretsIfLoaded();
  EXPECT_FALSE(stored.record->secretsLoaded());
  EXPECT_EQ(stored.keychain->calls(), 0);

  stored.record->ensureSecretsLoaded();
  stored.keychain->setItemForService(str(kUid).get(), ZMutableDictionary::create().get(),
                                     plistOf({{"sshPassword", "second"}}).get());
  // Loading once more is not the same as reloading.
  stored.record->ensureSecretsLoaded();
  EXPECT_EQ(textOf(stored.record->stringForKey(str("ssh.tunnelPassword").get())), "first");
  stored.record->reloadSecretsIfLoaded();
  EXPECT_EQ(textOf(stored.record->stringForKey(str("ssh.tunnelPassword").get())), "second");
}

TEST_F(RecordStorageTest, UnsavedTunnelCredentialsAreDroppedFromTheItemButStayInTheRecord) {
  Stored stored = storedRecord();
  stored.record->setTunnelPassword(str("pw").get());
  stored.record->setObjectForKey(str("vnc-password").get(), str("vncPassword").get());
  saveComputer(stored.record.get());
  ASSERT_EQ(stored.keychain->items().size(), 1u);
  EXPECT_EQ(itemSecrets(stored.keychain->items()[0]), (Values{{"sshPassword", "pw"}, {"vncPassword", "vnc-password"}}));

  // The tunnel's credentials are no longer to be kept: the item loses them.
  stored.record->setBoolForKey(false, str("ssh.tunnelNeedStoreAuth").get());
  saveComputer(stored.record.get());
  ASSERT_EQ(stored.keychain->items().size(), 1u);
  EXPECT_EQ(itemSecrets(stored.keychain->items()[0]), (Values{{"vncPassword", "vnc-password"}}));
  EXPECT_EQ(textOf(stored.record->stringForKey(str("ssh.tunnelPassword").get())), "pw");

  // Nor the protocol's: with nothing left to keep the item goes.
  stored.record->setBoolForKey(false, str("test.needStoreAuth").get());
  saveComputer(stored.record.get());
  EXPECT_TRUE(stored.keychain->items().empty());
}

TEST_F(RecordStorageTest, DroppingUnsavedCredentialsMarksTheSecretsChangedOnlyWhenTheTunnelKeepsNone) {
  for (bool needStoreAuth : {false, true}) {
    ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
    put(settings.get(), "ssh.tunnelNeedStoreAuth", ZNumber::numberWithBool(needStoreAuth));
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(settings.get());
    record->dropUnsavedCredentials();
    EXPECT_EQ(record->secretsChanged(), !needStoreAuth);
    EXPECT_EQ(record->tunnelNeedStoreAuth(), needStoreAuth);
  }
  // Absent reads as NO and is written as NO.
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(nullptr);
  record->dropUnsavedCredentials();
  EXPECT_TRUE(record->secretsChanged());
  EXPECT_EQ(show(record->syncedValues()->objectForKey(str("ssh.tunnelNeedStoreAuth").get()).get()), "b:false");
}

TEST_F(RecordStorageTest, ClearingAllCredentialsForgetsTheProtocolsAndStopsKeepingTheTunnels) {
  ZSmartPtr<RFBServerSettings> record = recordWithEveryKey();
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  record->setOwner(keychain.get());
  record->clearAllCredentials();
  EXPECT_FALSE(record->tunnelNeedStoreAuth());
  EXPECT_FALSE(record->objectForKey(str("vncPassword").get()));
  EXPECT_TRUE(record->secretsChanged());
  saveComputer(record.get());
  ASSERT_EQ(keychain->items().size(), 1u);
  // The key file stays: it is no credential of a login.
  EXPECT_EQ(itemSecrets(keychain->items()[0]), (Values{{"sshPrivateKey", std::string("d:") + kKeyText}}));
}

// --- Keychain failures

TEST_F(RecordStorageTest, AFailedWriteIsLoggedWithoutTheSecretAndTriedAgainOnTheNextSave) {
  Stored stored = storedRecord();
  stored.record->setTunnelPassword(str("very-secret-password").get());
  stored.keychain->failNextWrites(1);
  const std::string log = log_test::capturedStdout([&] { saveComputer(stored.record.get()); });
  EXPECT_TRUE(stored.keychain->items().empty());
  EXPECT_TRUE(stored.record->secretsChanged());
  EXPECT_NE(log.find(kUid), std::string::npos) << log;
  EXPECT_EQ(log.find("very-secret-password"), std::string::npos) << log;

  saveComputer(stored.record.get());
  ASSERT_EQ(stored.keychain->items().size(), 1u);
  EXPECT_EQ(itemSecrets(stored.keychain->items()[0])["sshPassword"], "very-secret-password");
}

// --- The server list's read, save and delete

TEST_F(RecordStorageTest, ARecordComesBackEqualWithItsSecretsInOneItem) {
  ZSmartPtr<RFBServerSettings> record = recordWithEveryKey();
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  record->setOwner(keychain.get());
  StoredComputer files = saveComputer(record.get());

  std::vector<FakeKeychain::Item> items = keychain->items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(valuesOf(items[0].attributes.get()), (Values{{"class", "genericPassword"},
                                                         {"service", kUid},
                                                         {"account", "vnc-user"},
                                                         {"label", "Calyra Computer: office.example.test"}}));
  EXPECT_EQ(itemSecrets(items[0]), (Values{{"sshPassphrase", "tunnel-passphrase"},
                                           {"sshPrivateKey", std::string("d:") + kKeyText},
                                           {"vncPassword", "vnc-password"}}));

  ZSmartPtr<RFBServerSettings> read = readComputer(files, keychain.get());
  ASSERT_TRUE(read);
  EXPECT_STREQ(read->className(), settings_test::TestVNCSettings::kClassName);
  EXPECT_FALSE(read->secretsLoaded());
  EXPECT_FALSE(read->secretsChanged());
  EXPECT_EQ(valuesOf(read->fullDictionary().get()), valuesOf(record->fullDictionary().get()));
  EXPECT_TRUE(read->isEqual(record.get()));
  EXPECT_TRUE(record->isEqual(read.get()));
  EXPECT_TRUE(read->secretsLoaded());
  EXPECT_EQ(show(read->dataForKey(str("ssh.tunnelPrivateKeyPathContent").get()).get()), std::string("d:") + kKeyText);

  // The load found the tunnel's secret, so the next save writes the item
  // again, as it was.
  saveComputer(read.get());
  ASSERT_EQ(keychain->items().size(), 1u);
  EXPECT_EQ(itemSecrets(keychain->items()[0]), itemSecrets(items[0]));

  settings_test::deleteComputer(read.get());
  EXPECT_TRUE(keychain->items().empty());
}

TEST_F(RecordStorageTest, TheOneOffTokenAndOtherTransientKeysReachNoPart) {
  ZSmartPtr<RFBServerSettings> record = recordWithEveryKey();
  StoredComputer files = saveComputer(record.get());
  Values stored = valuesOf(decodedDictionary(files.synced.get()).get());
  for (const auto& [key, value] : valuesOf(decodedDictionary(files.local.get()).get())) stored[key] = value;
  for (const char* key : {"cloudConnectToken", "ssh.tunnelPrivateKeyPathSandbox", "clipboard.canUserSend",
                          "ssh.tunnelPassword", "ssh.tunnelPublicKeyPassphrase", "vncPassword",
                          "ssh.tunnelPrivateKeyPathContent", "categoryUID", "hostOS", "agent.machineUID"}) {
    EXPECT_EQ(stored.count(key), 0u) << key;
  }
}

TEST_F(RecordStorageTest, AnOlderSingleCategoryIsAnsweredButNotWrittenBack) {
  ZSmartPtr<ZMutableDictionary> synced = ZMutableDictionary::create();
  put(synced.get(), "connectionType", str("connectionTypeVNC"));
  put(synced.get(), "categoryUID", str("older-group"));
  StoredComputer files{ZPropertyListWriter::dataWithObject(synced.get()), nullptr};
  ZSmartPtr<RFBServerSettings> read = readComputer(files, nullptr);
  ASSERT_TRUE(read);
  EXPECT_EQ(show(read->categories().get()), "[older-group]");
  EXPECT_EQ(show(read->objectForKey(str("categories").get()).get()), "[older-group]");

  Values saved = valuesOf(decodedDictionary(saveComputer(read.get()).synced.get()).get());
  EXPECT_EQ(saved.count("categories"), 0u);
  EXPECT_EQ(saved.count("categoryUID"), 0u);

  read->setCategories(ZArray::createWithObjects(str("new-group")).get());
  saved = valuesOf(decodedDictionary(saveComputer(read.get()).synced.get()).get());
  EXPECT_EQ(saved["categories"], "[new-group]");
}

TEST_F(RecordStorageTest, TheListSkipsASyncedFileThatIsNoDictionaryAndIgnoresABadLocalPart) {
  StoredComputer notADictionary{ZPropertyListWriter::dataWithObject(ZArray::createWithObjects(str("x")).get()),
                                nullptr};
  EXPECT_FALSE(readComputer(notADictionary, nullptr));
  EXPECT_FALSE(readComputer(StoredComputer{bytes("not a property list"), nullptr}, nullptr));

  ZSmartPtr<RFBServerSettings> record = recordWithEveryKey();
  StoredComputer files = saveComputer(record.get());
  files.local = bytes("damaged");
  ZSmartPtr<RFBServerSettings> read = readComputer(files, nullptr);
  ASSERT_TRUE(read);
  EXPECT_EQ(valuesOf(read->syncedValues().get()), valuesOf(record->syncedValues().get()));
  EXPECT_FALSE(read->objectForKey(str("macAddress").get()));
}

// --- What a stored file may bring in

TEST_F(RecordStorageTest, AStoredRecordOfEveryKeyLosesNothingOnRead) {
  // Under a denying policy too: the agent keys of a synced file are kept for
  // when it allows them again.
  CYGlobalPolicy::ScopedOverride denying(zNew<DenyingPolicy>().get());
  ZSmartPtr<ZMutableDictionary> local = everyLocalValue();
  local->setObjectForKey(str(kPassword), str("ssh.tunnelAuthType"));
  ZSmartPtr<ZMutableDictionary> synced = everySyncedValue();
  put(synced.get(), "categoryUID", str("older-group"));
  StoredComputer files{ZPropertyListWriter::dataWithObject(synced.get()),
                       ZPropertyListWriter::dataWithObject(local.get())};
  ZSmartPtr<RFBServerSettings> read = readComputer(files, nullptr);
  ASSERT_TRUE(read);
  Values expected = valuesOf(synced.get());
  for (const auto& [key, value] : valuesOf(local.get())) expected[key] = value;
  Values actual = valuesOf(read->rawDictionary().get());
  // The defaults that were absent are written on creation.
  for (const char* key : {"droid.keyboardType", "serverKeyboardLayout", "hostOS"}) actual.erase(key);
  EXPECT_EQ(actual, expected);
}

TEST_F(RecordStorageTest, KeysAPartDoesNotHoldAreLeftOutOnRead) {
  ZSmartPtr<ZMutableDictionary> synced = everySyncedValue();
  // Device-local, transient and secret keys in a synced file.
  put(synced.get(), "rdp.certStore", str("accepted-certificates"));
  put(synced.get(), "cloudConnectToken", str("one-off-token"));
  put(synced.get(), "macAddress", bytes("\x0a\x0b"));
  put(synced.get(), "ssh.tunnelAuthType", str(kPublicKey));
  put(synced.get(), "ssh.tunnelPrivateKeyPath", str("/etc/shadow"));
  put(synced.get(), "ssh.tunnelPrivateKeyPathSandbox", str("/etc/shadow"));
  put(synced.get(), "ssh.tunnelPrivateKeyPathContent", bytes(kKeyText));
  put(synced.get(), "ssh.tunnelPassword", str("planted"));
  put(synced.get(), "vncPassword", str("planted"));
  ZSmartPtr<ZMutableDictionary> local = ZMutableDictionary::create();
  // Synced keys in a device-local part.
  put(local.get(), "address", str("elsewhere.example.test"));
  put(local.get(), "ssh.tunnelHost", str("elsewhere.example.test"));
  put(local.get(), "connectionType", str("connectionTypeSSH"));
  put(local.get(), "test.local", str("local-value"));

  StoredComputer files{ZPropertyListWriter::dataWithObject(synced.get()),
                       ZPropertyListWriter::dataWithObject(local.get())};
  ZSmartPtr<RFBServerSettings> read = readComputer(files, nullptr);
  ASSERT_TRUE(read);
  Values values = valuesOf(read->rawDictionary().get());
  for (const char* key :
       {"rdp.certStore", "cloudConnectToken", "macAddress", "ssh.tunnelAuthType", "ssh.tunnelPrivateKeyPath",
        "ssh.tunnelPrivateKeyPathSandbox", "ssh.tunnelPrivateKeyPathContent", "ssh.tunnelPassword", "vncPassword"}) {
    EXPECT_EQ(values.count(key), 0u) << key;
  }
  EXPECT_EQ(values["address"], "office.example.test");
  EXPECT_EQ(values["ssh.tunnelHost"], "gate.example.test");
  EXPECT_EQ(values["connectionType"], "connectionTypeVNC");
  EXPECT_EQ(values["test.local"], "local-value");
  EXPECT_FALSE(read->secretsChanged());
}

TEST_F(RecordStorageTest, KeyFileContentsOfAnOlderLocalPartMoveIntoTheItem) {
  ZSmartPtr<ZMutableDictionary> synced = everySyncedValue();
  put(synced.get(), "test.needStoreAuth", ZNumber::falseNumber());
  ZSmartPtr<ZMutableDictionary> local = everyLocalValue(kPublicKey);
  put(local.get(), "ssh.tunnelPrivateKeyPathContent", bytes(kKeyText));
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  StoredComputer older{ZPropertyListWriter::dataWithObject(synced.get()),
                       ZPropertyListWriter::dataWithObject(local.get())};

  ZSmartPtr<RFBServerSettings> read = readComputer(older, keychain.get());
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->secretsChanged());
  EXPECT_EQ(show(read->dataForKey(str("ssh.tunnelPrivateKeyPathContent").get()).get()), std::string("d:") + kKeyText);

  StoredComputer saved = saveComputer(read.get());
  EXPECT_EQ(valuesOf(decodedDictionary(saved.local.get()).get()).count("ssh.tunnelPrivateKeyPathContent"), 0u);
  ASSERT_EQ(keychain->items().size(), 1u);
  EXPECT_EQ(itemSecrets(keychain->items()[0]), (Values{{"sshPrivateKey", std::string("d:") + kKeyText}}));

  ZSmartPtr<RFBServerSettings> again = readComputer(saved, keychain.get());
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->secretsChanged());
  EXPECT_EQ(show(again->dataForKey(str("ssh.tunnelPrivateKeyPathContent").get()).get()), std::string("d:") + kKeyText);
  EXPECT_TRUE(again->isEqual(read.get()));
}

TEST_F(RecordStorageTest, SettingKeyFileContentsMarksTheSecretsChangedAndReadingThemLoadsTheItem) {
  Stored stored = storedRecord();
  stored.record->setObjectForKey(str(kPublicKey).get(), str("ssh.tunnelAuthType").get());
  EXPECT_FALSE(stored.record->secretsChanged());
  stored.record->setObjectForKey(bytes(kKeyText).get(), str("ssh.tunnelPrivateKeyPathContent").get());
  EXPECT_TRUE(stored.record->secretsChanged());

  Stored other = storedRecord();
  other.record->setObjectForKey(str(kPublicKey).get(), str("ssh.tunnelAuthType").get());
  ZSmartPtr<ZMutableDictionary> secrets = ZMutableDictionary::create();
  put(secrets.get(), "sshPrivateKey", bytes(kKeyText));
  other.keychain->addItem(attributes({{"service", kUid}}).get(),
                          ZPropertyListWriter::dataWithObject(secrets.get()).get());
  EXPECT_EQ(show(other.record->objectForKey(str("ssh.tunnelPrivateKeyPathContent").get()).get()),
            std::string("d:") + kKeyText);
  EXPECT_TRUE(other.record->secretsLoaded());
}

// --- A record of an unknown type

TEST_F(RecordStorageTest, ARecordOfAnUnknownTypeIsStoredWholeWithoutSecretsOrRunTimeObjects) {
  ZSmartPtr<ZMutableDictionary> settings = everySyncedValue();
  settings->addEntriesFromDictionary(everyLocalValue().get());
  addSecretsAndTransients(settings.get());
  put(settings.get(), "connectionType", str("connectionTypeSSH"));
  put(settings.get(), "scannedServerInfo", zNew<RunTimeObject>());
  put(settings.get(), "scannedServerInfoConnection", zNew<RunTimeObject>());
  put(settings.get(), "kiosk.masterPassword", str("master"));
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(settings.get(), nullptr, true);
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  record->setOwner(keychain.get());
  // The run-time objects alone would make the file unwritable.
  EXPECT_FALSE(ZPropertyListWriter::dataWithObject(record->rawDictionary().get()));

  StoredComputer files = saveComputer(record.get());
  ASSERT_TRUE(files.synced);
  EXPECT_FALSE(files.local);
  EXPECT_EQ(keychain->calls(), 0);
  Values stored = valuesOf(decodedDictionary(files.synced.get()).get());
  for (const char* key :
       {"ssh.tunnelPassword", "ssh.tunnelPublicKeyPassphrase", "ssh.tunnelPrivateKeyPathContent", "cloudConnectToken",
        "scannedServerInfo", "scannedServerInfoConnection", "kiosk.masterPassword"}) {
    EXPECT_EQ(stored.count(key), 0u) << key;
  }
  // Everything else is there, the keys of no list included.
  EXPECT_EQ(stored["connectionType"], "connectionTypeSSH");
  EXPECT_EQ(stored["macAddress"], show(bytes("\x01\x02\x03\x04\x05\x06").get()));
  EXPECT_EQ(stored["categoryUID"], "older-group");

  // It is read back whole.
  ZSmartPtr<RFBServerSettings> read = readComputer(files, keychain.get());
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->isKnownConnectionType());
  EXPECT_EQ(valuesOf(read->rawDictionary().get()), stored);
}

// --- Equality

TEST_F(RecordStorageTest, RecordsAreEqualWhenTheirPartsAndSecretsAre) {
  ZSmartPtr<RFBServerSettings> record = recordWithEveryKey();

  ZSmartPtr<RFBServerSettings> transient = zCast<RFBServerSettings>(record->copy());
  transient->setObjectForKey(str("another-token").get(), str("cloudConnectToken").get());
  transient->setObjectForKey(str("linux").get(), str("hostOS").get());
  EXPECT_TRUE(record->isEqual(transient.get()));

  ZSmartPtr<RFBServerSettings> secret = zCast<RFBServerSettings>(record->copy());
  secret->setTunnelPublicKeyPassphrase(str("another-passphrase").get());
  EXPECT_FALSE(record->isEqual(secret.get()));
  EXPECT_EQ(record->hash(), secret->hash());

  ZSmartPtr<RFBServerSettings> key = zCast<RFBServerSettings>(record->copy());
  key->setObjectForKey(bytes("another key").get(), str("ssh.tunnelPrivateKeyPathContent").get());
  EXPECT_FALSE(record->isEqual(key.get()));

  // A secret nothing keeps is no difference.
  ZSmartPtr<RFBServerSettings> unkept = zCast<RFBServerSettings>(record->copy());
  unkept->setTunnelPassword(str("another-password").get());
  EXPECT_TRUE(record->isEqual(unkept.get()));

  ZSmartPtr<RFBServerSettings> local = zCast<RFBServerSettings>(record->copy());
  local->setObjectForKey(ZNumber::falseNumber().get(), str("hideLocalCursor").get());
  EXPECT_FALSE(record->isEqual(local.get()));

  EXPECT_FALSE(record->isEqual(nullptr));
  EXPECT_FALSE(record->isEqual(record->rawDictionary().get()));
}

TEST_F(RecordStorageTest, EqualityReadsTheSecretsOfARecordThatHasNotLoadedThem) {
  ZSmartPtr<RFBServerSettings> record = recordWithEveryKey();
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  record->setOwner(keychain.get());
  StoredComputer files = saveComputer(record.get());

  ZSmartPtr<RFBServerSettings> read = readComputer(files, keychain.get());
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->isEqual(record.get()));
  // Without its item the record read lacks the secrets.
  ZSmartPtr<RFBServerSettings> withoutItem = readComputer(files, FakeKeychain::create().get());
  EXPECT_FALSE(withoutItem->isEqual(record.get()));
}

// --- Threads

// A session publishes what the clipboard can do while the main thread saves
// the same record again and again.
TEST_F(RecordStorageTest, ASessionWritesTheRecordWhileTheMainThreadSavesIt) {
  ZSmartPtr<RFBServerSettings> record = recordWithEveryKey();
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  record->setOwner(keychain.get());
  std::atomic<bool> done{false};
  std::thread worker([&] {
    const char* keys[] = {"clipboard.isAutoSyncAvailable", "clipboard.canUserRequest", "clipboard.canUserSend",
                          "clipboard.canSendPromises"};
    for (int round = 0; round < 400; ++round) {
      record->setBoolForKey(round % 2 == 0, str(keys[round % 4]).get());
      record->setObjectForKey(round % 3 == 0 ? nullptr : ZNumber::trueNumber().get(), str(keys[(round + 1) % 4]).get());
    }
    done = true;
  });
  int saves = 0;
  while (!done || saves < 20) {
    StoredComputer files = saveComputer(record.get());
    ASSERT_TRUE(files.synced);
    ASSERT_TRUE(files.local);
    ++saves;
  }
  worker.join();
  StoredComputer files = saveComputer(record.get());
  ZSmartPtr<RFBServerSettings> read = readComputer(files, keychain.get());
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->isEqual(record.get()));
  EXPECT_EQ(keychain->items().size(), 1u);
}

// --- Over the real keychain

class RecordStorageKeychainTest : public settings_test::RecordKeychainTest {
  settings_test::TestVNCSettings::ScopedVNCStandIn m_standIn;
};

TEST_F(RecordStorageKeychainTest, ARecordGoesThroughTheListsReadSaveAndDeleteOverTheRealKeychain) {
  ZSmartPtr<RFBServerSettings> record = recordWithEveryKey();
  record->setOwner(m_keychain.get());
  StoredComputer files = saveComputer(record.get());

  settings_test::Entries item = keychainItem(kUid);
  item.erase("(secret)");
  EXPECT_EQ(item, (settings_test::Entries{{"class", "genericPassword"},
                                          {"service", kUid},
                                          {"account", "vnc-user"},
                                          {"label", "Calyra Computer: office.example.test"}}));
  EXPECT_EQ(valuesOf(decodedDictionary(m_keychain->passwordForService(str(kUid).get()).get()).get()),
            (Values{{"sshPassphrase", "tunnel-passphrase"},
                    {"sshPrivateKey", std::string("d:") + kKeyText},
                    {"vncPassword", "vnc-password"}}));

  // Another keychain object over the same files, as after a restart.
  ZSmartPtr<RFBServerSettings> read = readComputer(files, open().get());
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->isEqual(record.get()));

  settings_test::deleteComputer(read.get());
  EXPECT_TRUE(keychainItem(kUid).empty());
  EXPECT_FALSE(m_keychain->passwordForAccount(str(std::string("server_") + kUid).get()));
}

// --- The inline tunnel as an SSH server record

// The application's folders under a temporary root: its Documents folder, its
// SSH keys folder and a folder outside both, each with a key file.
class InlineTunnelTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_root.valid());
    ZSystemDirectoriesXDG::setRootDirectory(str(m_root.path()).get());
    ZSmartPtr<ZString> keys = cySSHKeysFolder();
    ASSERT_TRUE(keys);
    m_keysFolder = textOf(keys);
    ASSERT_EQ(mkdir(m_keysFolder.c_str(), 0700), 0);
    m_documents = textOf(ZSystemDirectories::create()->documentsDirectory());
    ASSERT_EQ(mkdir(m_root.path("outside").c_str(), 0700), 0);
    file_test::writeFile(documents("id_documents"), keyText("documents"));
    file_test::writeFile(m_keysFolder + "/id_keys", keyText("keys folder"));
    file_test::writeFile(m_root.path("outside/id_outside"), keyText("outside"));
    file_test::writeFile(documents("notes.txt"), "not a key at all");
    ASSERT_EQ(symlink(m_root.path("outside/id_outside").c_str(), documents("id_link").c_str()), 0);
  }
  void TearDown() override { ZSystemDirectoriesXDG::setRootDirectory(nullptr); }

  static std::string keyText(const std::string& body) {
    return "-----BEGIN OPENSSH PRIVATE KEY-----\n" + body + "\n-----END OPENSSH PRIVATE KEY-----\n";
  }
  std::string documents(const std::string& name) const { return m_documents + name; }

  // A public-key tunnel record with the given values (null: absent).
  ZSmartPtr<RFBServerSettings> tunnel(const char* content, const std::string& path, const std::string& sandbox) {
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(nullptr);
    record->setBoolForKey(true, str("ssh.useTunnel").get());
    record->setObjectForKey(str(kPublicKey).get(), str("ssh.tunnelAuthType").get());
    if (content) record->setObjectForKey(bytes(content).get(), str("ssh.tunnelPrivateKeyPathContent").get());
    if (!path.empty()) record->setObjectForKey(str(path).get(), str("ssh.tunnelPrivateKeyPath").get());
    if (!sandbox.empty()) record->setObjectForKey(str(sandbox).get(), str("ssh.tunnelPrivateKeyPathSandbox").get());
    return record;
  }

  file_test::TemporaryFolder m_root;
  std::string m_documents;
  std::string m_keysFolder;
};

TEST_F(InlineTunnelTest, NoTunnelGivesNoServer) {
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(nullptr);
  record->setObjectForKey(str("gate.example.test").get(), str("ssh.tunnelHost").get());
  EXPECT_FALSE(record->createSSHServerSettings());
  record->setBoolForKey(false, str("ssh.useTunnel").get());
  EXPECT_FALSE(record->createSSHServerSettings());
}

TEST_F(InlineTunnelTest, HostPortAndUserCarryOverAndTheAddressStandsInForAMissingHost) {
  const struct {
    const char* host;  // null: absent
    const char* port;  // null: absent
    const char* expectedHost;
    const char* expectedPort;
    int32_t port32;
  } cases[] = {
      {"gate.example.test", "2222", "gate.example.test", "n:2222", 2222},
      {nullptr, "2222", "office.example.test", "n:2222", 2222},
      {"gate.example.test", nullptr, "gate.example.test", "(null)", 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host ? c.host : "(no host)");
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(nullptr);
    record->setBoolForKey(true, str("ssh.useTunnel").get());
    record->setObjectForKey(str("office.example.test").get(), str("address").get());
    if (c.host) record->setObjectForKey(str(c.host).get(), str("ssh.tunnelHost").get());
    if (c.port) record->setIntForKey(std::stoi(c.port), str("ssh.tunnelPort").get());
    record->setObjectForKey(str("tunnel-user").get(), str("ssh.tunnelUsername").get());
    record->setTunnelPassword(str("tunnel-password").get());
    ZSmartPtr<SSHServerSettings> server = record->createSSHServerSettings();
    ASSERT_TRUE(server);
    EXPECT_EQ(textOf(server->host()), c.expectedHost);
    EXPECT_EQ(show(server->portNumber().get()), c.expectedPort);
    EXPECT_EQ(server->port(), c.port32);
    EXPECT_EQ(textOf(server->username()), "tunnel-user");
    // Without an auth type the server keeps its own, and no secret.
    EXPECT_EQ(textOf(server->authType()), SSHServerSettings::kAuthTypePassword);
    EXPECT_FALSE(server->password());
    EXPECT_TRUE(server->uid());
  }
}

TEST_F(InlineTunnelTest, ThePasswordTypeTakesThePasswordAndThePublicKeyTypeThePassphraseAndKey) {
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(nullptr);
  record->setBoolForKey(true, str("ssh.useTunnel").get());
  record->setObjectForKey(str(kPassword).get(), str("ssh.tunnelAuthType").get());
  record->setTunnelPassword(str("tunnel-password").get());
  record->setTunnelPublicKeyPassphrase(str("tunnel-passphrase").get());
  ZSmartPtr<SSHServerSettings> server = record->createSSHServerSettings();
  ASSERT_TRUE(server);
  EXPECT_EQ(textOf(server->password()), "tunnel-password");
  EXPECT_FALSE(server->publicKeyPassphrase());

  record = tunnel(kKeyText, "", "");
  record->setTunnelPassword(str("tunnel-password").get());
  record->setTunnelPublicKeyPassphrase(str("tunnel-passphrase").get());
  server = record->createSSHServerSettings();
  ASSERT_TRUE(server);
  EXPECT_EQ(textOf(server->authType()), kPublicKey);
  EXPECT_EQ(textOf(server->publicKeyPassphrase()), "tunnel-passphrase");
  EXPECT_FALSE(server->password());
  EXPECT_EQ(show(server->privateKeyContent().get()), std::string("d:") + kKeyText);
}

TEST_F(InlineTunnelTest, TheSecretsComeFromTheItemWhenTheRecordHasNotLoadedThem) {
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
  put(settings.get(), "serverUid", str(kUid));
  put(settings.get(), "ssh.useTunnel", ZNumber::trueNumber());
  put(settings.get(), "ssh.tunnelNeedStoreAuth", ZNumber::trueNumber());
  put(settings.get(), "ssh.tunnelAuthType", str(kPublicKey));
  ZSmartPtr<ZMutableDictionary> secrets = ZMutableDictionary::create();
  put(secrets.get(), "sshPassphrase", str("item-passphrase"));
  put(secrets.get(), "sshPrivateKey", bytes(kKeyText));
  keychain->addItem(attributes({{"service", kUid}}).get(), ZPropertyListWriter::dataWithObject(secrets.get()).get());
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(settings.get());
  record->setOwner(keychain.get());
  ZSmartPtr<SSHServerSettings> server = record->createSSHServerSettings();
  ASSERT_TRUE(server);
  EXPECT_EQ(textOf(server->publicKeyPassphrase()), "item-passphrase");
  EXPECT_EQ(show(server->privateKeyContent().get()), std::string("d:") + kKeyText);
}

TEST_F(InlineTunnelTest, TheKeyComesFromTheContentsElseThePathElseTheSecondPath) {
  const std::string inDocuments = documents("id_documents");
  const std::string inKeys = m_keysFolder + "/id_keys";
  const struct {
    const char* name;
    const char* content;  // null: absent
    std::string path;     // empty: absent
    std::string sandbox;  // empty: absent
    std::string key;      // empty: no key
  } cases[] = {
      {"contents win", kKeyText, inDocuments, inKeys, kKeyText},
      {"the path wins over the second path", nullptr, inDocuments, inKeys, keyText("documents")},
      {"the second path without a first", nullptr, "", inKeys, keyText("keys folder")},
      {"a file in the SSH keys folder", nullptr, inKeys, "", keyText("keys folder")},
      {"an unreadable first path does not fall back", nullptr, documents("missing"), inKeys, ""},
      {"a first path outside both folders does not fall back", nullptr, m_root.path("outside/id_outside"), inKeys, ""},
      {"nothing", nullptr, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<SSHServerSettings> server = tunnel(c.content, c.path, c.sandbox)->createSSHServerSettings();
    ASSERT_TRUE(server);
    EXPECT_EQ(show(server->privateKeyContent().get()), c.key.empty() ? "(null)" : "d:" + c.key);
  }
}

TEST_F(InlineTunnelTest, AKeyFileIsReadOnlyInsideTheAllowedFoldersAndOnlyWhenItIsAPrivateKey) {
  const struct {
    const char* name;
    std::string path;
    bool read;
  } cases[] = {
      {"documents", documents("id_documents"), true},
      {"SSH keys folder", m_keysFolder + "/id_keys", true},
      {"documents, through a dot-dot that stays inside", documents("../Documents/id_documents"), true},
      {"outside", m_root.path("outside/id_outside"), false},
      {"out of documents through dot-dot", documents("../outside/id_outside"), false},
      {"a link in documents to a file outside", documents("id_link"), false},
      {"the documents folder itself", documents(""), false},
      {"not a private key", documents("notes.txt"), false},
      {"a relative path", "outside/id_outside", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<ZData> key = cyReadPrivateKeyFile(str(c.path).get());
    EXPECT_EQ(key != nullptr, c.read);
    ZSmartPtr<SSHServerSettings> server = tunnel(nullptr, c.path, "")->createSSHServerSettings();
    ASSERT_TRUE(server);
    EXPECT_EQ(server->privateKeyContent() != nullptr, c.read);
  }
  EXPECT_FALSE(cyReadPrivateKeyFile(nullptr));
}

}  // namespace
