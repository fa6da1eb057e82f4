#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/CYPSettings.h"
#include "foundation/ZData.h"
#include "foundation/ZNull.h"
#include "tests/support/FakeKeychain.h"
#include "tests/settings/RecordFormTestSupport.h"
#include "tests/settings/ServerListHarness.h"

namespace {

using settings_test::Entries;
using test_doubles::FakeKeychain;
using settings_test::readComputer;
using settings_test::saveComputer;
using settings_test::showWithKinds;
using settings_test::StoredComputer;
using settings_test::str;

using Parameters = std::vector<std::pair<std::string, ZSmartPtr<ZObject>>>;

ZSmartPtr<ZObject> text(const char* value) { return str(value); }
ZSmartPtr<ZObject> number(int64_t value) { return ZNumber::numberWithLongLong(value); }

ZSmartPtr<ZDictionary> linkDictionary(const Parameters& parameters) {
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  for (const auto& [key, value] : parameters) dictionary->setObjectForKey(value.get(), str(key).get());
  return dictionary;
}

ZSmartPtr<CYPSettings> newRecord() {
  return zCast<CYPSettings>(RFBServerSettings::createWithType(str("connectionTypeCYP").get(), str("Studio").get(),
                                                              str("studio.example.test").get(), nullptr));
}

// The record's own dictionary, every value as showWithKinds.
std::map<std::string, std::string> storedValues(RFBServerSettings* record) {
  std::map<std::string, std::string> values;
  ZSmartPtr<ZMutableDictionary> raw = record->rawDictionary();
  ZDictionaryIterator keys(raw.get(), true);
  while (ZSmartPtr<ZString> key = keys.nextAs<ZString>()) {
    values[settings_test::textOf(key)] = showWithKinds(raw->objectForKey(key.get()).get());
  }
  return values;
}

// A record holding a logon, imported from the link's parameters; what changed.
Entries imported(const Parameters& parameters) {
  ZSmartPtr<CYPSettings> record = newRecord();
  record->setIntForKey(CYPSettings::kAuthSystemLogon, str("cyp.authType").get());
  record->setObjectForKey(str("carol").get(), str("cyp.username").get());
  record->setObjectForKey(str("stored").get(), str("cyp.password").get());
  record->setBoolForKey(false, str("cyp.enableSound").get());
  const std::map<std::string, std::string> before = storedValues(record.get());
  record->importLegacyKeys(linkDictionary(parameters).get());
  return settings_test::changedEntries(before, storedValues(record.get()));
}

TEST(CYPSettingsImportTest, ALinkSetsWhatItsParametersSay) {
  const struct {
    const char* name;
    Parameters parameters;
    Entries changed;
  } cases[] = {
      {"nothing", {}, {}},

      // Credentials: the first of username, accessCode and auth decides.
      {"username without password removes the stored password",
       {{"username", text("alice")}},
       {{"cyp.username", "alice"}, {"cyp.password", "(removed)"}}},
      {"username and password",
       {{"username", text("alice")}, {"password", text("s3cret")}},
       {{"cyp.username", "alice"}, {"cyp.password", "s3cret"}}},
      {"password and access code: the access code",
       {{"password", text("s3cret")}, {"accessCode", text("123456")}},
       {{"cyp.authType", "i32:5"}, {"cyp.password", "123456"}}},
      {"username beats access code and auth",
       {{"username", text("alice")}, {"accessCode", text("123456")}, {"auth", text("askControl")}},
       {{"cyp.username", "alice"}, {"cyp.password", "(removed)"}}},
      {"access code beats auth",
       {{"accessCode", text("123456")}, {"auth", text("askObserve")}},
       {{"cyp.authType", "i32:5"}, {"cyp.password", "123456"}}},
      {"password alone does nothing", {{"password", text("s3cret")}}, {}},
      {"auth askObserve", {{"auth", text("askObserve")}}, {{"cyp.authType", "i32:2"}}},
      {"auth askControl", {{"auth", text("askControl")}}, {{"cyp.authType", "i32:3"}}},
      {"auth askFT", {{"auth", text("askFT")}}, {{"cyp.authType", "i32:8"}}},
      {"auth askft", {{"auth", text("askft")}}, {}},
      {"auth of another word", {{"auth", text("askEverything")}}, {}},
      {"empty auth", {{"auth", text("")}}, {}},

      // Switches: the decimal value, 0 when it is no number.
      {"scaling 0", {{"scaling", text("0")}}, {{"cyp.enableScaling", "b:false"}}},
      {"scaling no", {{"scaling", text("no")}}, {{"cyp.enableScaling", "b:false"}}},
      {"scaling 2", {{"scaling", text("2")}}, {{"cyp.enableScaling", "b:true"}}},
      {"sound 1", {{"sound", text("1")}}, {{"cyp.enableSound", "b:true"}}},
      {"sound yes", {{"sound", text("yes")}}, {}},

      // Quality: exact, case-sensitive words.
      {"quality smooth", {{"quality", text("smooth")}}, {{"cyp.qualityLevel", "cyp.qualityLevel.smooth"}}},
      {"quality balanced", {{"quality", text("balanced")}}, {{"cyp.qualityLevel", "cyp.qualityLevel.balanced"}}},
      {"quality sharp", {{"quality", text("sharp")}}, {{"cyp.qualityLevel", "apple.qualityLevel.sharp"}}},
      {"quality Sharp", {{"quality", text("Sharp")}}, {}},
      {"quality sharp with a space", {{"quality", text("sharp ")}}, {}},

      // Ports: the link's own port first, a whole number from 1 to 65535.
      {"url port beats port", {{"urlPort", number(7000)}, {"port", number(5901)}}, {{"cyp.port", "i32:7000"}}},
      {"port alone", {{"port", number(5901)}}, {{"cyp.port", "i32:5901"}}},
      {"port 1", {{"port", number(1)}}, {{"cyp.port", "i32:1"}}},
      {"port 65535", {{"urlPort", number(65535)}}, {{"cyp.port", "i32:65535"}}},
      {"port 0", {{"urlPort", number(0)}}, {}},
      {"port 65536", {{"urlPort", number(65536)}}, {}},
      {"port 2^32 + 5900", {{"port", number((int64_t{1} << 32) + 5900)}}, {}},
      {"port 5900.5", {{"port", ZNumber::numberWithDouble(5900.5)}}, {}},
      {"a url port out of range is not replaced by port", {{"urlPort", number(70000)}, {"port", number(5901)}}, {}},
      {"a port as text", {{"urlPort", text("7000")}, {"port", text("5901")}}, {}},

      // Then the common keys.
      {"the SSH tunnel",
       {{"sshTunnelUsername", text("bob")}},
       {{"ssh.useTunnel", "b:true"},
        {"ssh.tunnelPort", "i32:22"},
        {"ssh.tunnelUsername", "bob"},
        {"ssh.tunnelAuthType", "ssh.tunnelAuthType.passwordOrInteractive"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(imported(c.parameters), c.changed);
  }
}

TEST(CYPSettingsImportTest, ARecordWithoutCredentialsTakesTheLinksLogon) {
  ZSmartPtr<CYPSettings> record = newRecord();
  record->importLegacyKeys(
      linkDictionary({{"username", text("alice")}, {"password", text("s3cret")}, {"urlPort", number(5901)}}).get());
  EXPECT_EQ(record->intForKey(str("cyp.authType").get()), CYPSettings::kAuthSystemLogon);
  EXPECT_EQ(settings_test::textOf(record->loginUser()), "alice");
  EXPECT_EQ(settings_test::textOf(record->stringForKey(str("cyp.password").get())), "s3cret");
  EXPECT_EQ(record->port(), 5901);
  EXPECT_TRUE(record->secretsChanged());
}

TEST(CYPSettingsImportTest, EntriesOfAnotherKindChangeNothing) {
  const char* const textEntries[] = {"username", "password", "accessCode", "auth", "scaling", "sound", "quality"};
  const char* const portEntries[] = {"urlPort", "port"};
  ZSmartPtr<ZObject> data = ZData::createWithBytes("1", 1);
  ZSmartPtr<ZObject> array = ZArray::createWithObject(str("alice").get());
  ZSmartPtr<ZObject> null = ZNull::null();
  for (const char* entry : textEntries) {
    for (const ZSmartPtr<ZObject>& wrong : {number(1), data, array, null}) {
      SCOPED_TRACE(std::string(entry) + " = " + showWithKinds(wrong.get()));
      EXPECT_EQ(imported({{entry, wrong}}), (Entries{}));
    }
  }
  for (const char* entry : portEntries) {
    for (const ZSmartPtr<ZObject>& wrong : {text("5901"), data, array, null}) {
      SCOPED_TRACE(std::string(entry) + " = " + showWithKinds(wrong.get()));
      EXPECT_EQ(imported({{entry, wrong}}), (Entries{}));
    }
  }
  ZSmartPtr<CYPSettings> record = newRecord();
  const std::map<std::string, std::string> before = storedValues(record.get());
  record->importLegacyKeys(nullptr);
  EXPECT_EQ(storedValues(record.get()), before);
}

// --- The keychain

class CYPSettingsImportKeychainTest : public ::testing::Test {
 protected:
  // A computer saved with a logon of carol / stored, read back as the server
  // list reads it: its secrets still in the keychain.
  void SetUp() override {
    ZSmartPtr<CYPSettings> saved = newRecord();
    saved->setOwner(m_keychain.get());
    saved->setIntForKey(CYPSettings::kAuthSystemLogon, str("cyp.authType").get());
    saved->setObjectForKey(str("carol").get(), str("cyp.username").get());
    saved->setObjectForKey(str("stored").get(), str("cyp.password").get());
    m_files = saveComputer(saved.get());
    m_record = zCast<CYPSettings>(readComputer(m_files, m_keychain.get()));
    ASSERT_TRUE(m_record);
    ASSERT_FALSE(m_record->secretsLoaded());
  }

  // The secrets of the one keychain item.
  Entries itemSecrets() {
    std::vector<FakeKeychain::Item> items = m_keychain->items();
    EXPECT_EQ(items.size(), 1u);
    if (items.size() != 1) return {};
    return settings_test::entriesOf(settings_test::decodedDictionary(items[0].secret.get()).get());
  }

  ZSmartPtr<FakeKeychain> m_keychain = FakeKeychain::create();
  StoredComputer m_files;
  ZSmartPtr<CYPSettings> m_record;
};

TEST_F(CYPSettingsImportKeychainTest, TheLinksPasswordReplacesTheStoredOne) {
  m_record->importLegacyKeys(linkDictionary({{"username", text("alice")}, {"password", text("imported")}}).get());
  // Reading the password now must not load the stored one over it.
  EXPECT_EQ(settings_test::textOf(m_record->stringForKey(str("cyp.password").get())), "imported");
  EXPECT_EQ(settings_test::textOf(m_record->stringForKey(str("cyp.username").get())), "alice");
  saveComputer(m_record.get());
  EXPECT_EQ(itemSecrets(), (Entries{{"cypUsername", "alice"}, {"cypPassword", "imported"}}));
}

TEST_F(CYPSettingsImportKeychainTest, AUsernameWithoutPasswordLeavesNoStoredPassword) {
  m_record->importLegacyKeys(linkDictionary({{"username", text("alice")}}).get());
  EXPECT_FALSE(m_record->stringForKey(str("cyp.password").get()));
  saveComputer(m_record.get());
  EXPECT_EQ(itemSecrets(), (Entries{{"cypUsername", "alice"}}));
}

TEST_F(CYPSettingsImportKeychainTest, AnAccessCodeReplacesTheStoredPassword) {
  m_record->importLegacyKeys(linkDictionary({{"accessCode", text("123456")}}).get());
  EXPECT_EQ(m_record->intForKey(str("cyp.authType").get()), CYPSettings::kAuthAccessCode);
  EXPECT_EQ(settings_test::textOf(m_record->stringForKey(str("cyp.password").get())), "123456");
  saveComputer(m_record.get());
  EXPECT_EQ(itemSecrets(), (Entries{{"cypPassword", "123456"}}));
}

TEST_F(CYPSettingsImportKeychainTest, AnAskingTypeLoadsTheStoredLogonAndKeepsNone) {
  m_record->importLegacyKeys(linkDictionary({{"auth", text("askFT")}}).get());
  EXPECT_TRUE(m_record->secretsLoaded());
  EXPECT_EQ(m_record->intForKey(str("cyp.authType").get()), CYPSettings::kAuthAskFileTransfer);
  EXPECT_EQ(settings_test::textOf(m_record->stringForKey(str("cyp.username").get())), "carol");
}

TEST_F(CYPSettingsImportKeychainTest, ALinkWithoutCredentialsLeavesTheKeychainUnread) {
  const int calls = m_keychain->calls();
  m_record->importLegacyKeys(linkDictionary({{"quality", text("sharp")}, {"urlPort", number(5901)}}).get());
  EXPECT_FALSE(m_record->secretsLoaded());
  EXPECT_EQ(m_keychain->calls(), calls);
}

}  // namespace
