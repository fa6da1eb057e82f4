#include "app/settings/RDGServerSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/settings/RecordKeychainTestSupport.h"

namespace {

using namespace settings_test;

class RDGServerSettingsTest : public settings_test::RecordKeychainTest {
 protected:
  // A new record with the given string values.
  ZSmartPtr<RDGServerSettings> gateway(const Entries& values) {
    return withValues(RDGServerSettings::create(m_keychain.get()), values);
  }

  // A gateway with a login of its own.
  ZSmartPtr<RDGServerSettings> gatewayWithLogin() {
    ZSmartPtr<RDGServerSettings> record =
        gateway({{"rdp.tsgHost", "rdg.example.com"}, {"rdp.tsgUsername", "ann"}, {"rdp.tsgPassword", "pässwörd"}});
    record->setBoolForKey(false, str("rdp.tsgUseSameCredentials").get());
    return record;
  }

  std::string serviceOf(RDGServerSettings* record) { return "Calyra RD Gateway: " + textOf(record->uid()); }

  static std::vector<std::string> rowIds(const ZArray* items) {
    std::vector<std::string> ids;
    for (uint64_t i = 0; i < items->count(); ++i) {
      Entries item = itemAt(items, i);
      ids.push_back(item["type"] + (item.count("id") ? " " + item["id"] : ""));
    }
    return ids;
  }
};

TEST_F(RDGServerSettingsTest, ANewRecordHoldsItsUidAndBothSwitchesOn) {
  ZSmartPtr<RDGServerSettings> record = RDGServerSettings::create(m_keychain.get());
  Entries values = entriesOf(record->exportDictionary().get());
  const std::string uid = values["uid"];
  EXPECT_TRUE(std::regex_match(uid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << uid;
  EXPECT_EQ(values, (Entries{{"uid", uid}, {"use_same_credentials", "b:true"}, {"bypass_local", "b:true"}}));
  EXPECT_EQ(textOf(record->keychainService()), "Calyra RD Gateway: " + uid);
  EXPECT_NE(uid, textOf(RDGServerSettings::create(m_keychain.get())->uid()));
  for (ZClassName name : {RDGServerSettings::kClassName, CYGatewaySettings::kClassName, CYSettingsModel::kClassName,
                          CYSettingsModelBuilder::kClassName}) {
    EXPECT_NE(record->castTo(name), nullptr) << name;
  }
}

TEST_F(RDGServerSettingsTest, TheLoginRowsShowOnlyWhileTheSwitchIsOff) {
  ZSmartPtr<RDGServerSettings> record = RDGServerSettings::create(m_keychain.get());
  ZSmartPtr<ZMutableArray> items = record->buildItems(nullptr, nullptr);
  EXPECT_EQ(rowIds(items.get()),
            (std::vector<std::string>{"sectionHeader", "string rdp.tsgHost", "int rdp.tsgPort",
                                      "bool rdp.tsgUseSameCredentials", "bool rdp.tsgBypassLocal"}));
  EXPECT_EQ(itemAt(items.get(), 0),
            (Entries{{"type", "sectionHeader"}, {"value", "RD Gateway"}, {"sectionLevel", "n:0"}}));
  EXPECT_EQ(itemAt(items.get(), 1), (Entries{{"type", "string"}, {"id", "rdp.tsgHost"}, {"promptValue", "address"}}));
  EXPECT_EQ(itemAt(items.get(), 2),
            (Entries{{"type", "int"}, {"id", "rdp.tsgPort"}, {"promptValue", "promptTSGPort"}}));
  EXPECT_EQ(itemAt(items.get(), 3), (Entries{{"type", "bool"}, {"id", "rdp.tsgUseSameCredentials"}}));

  record->setBoolForKey(false, str("rdp.tsgUseSameCredentials").get());
  items = record->buildItems(nullptr, nullptr);
  EXPECT_EQ(rowIds(items.get()),
            (std::vector<std::string>{"sectionHeader", "string rdp.tsgHost", "int rdp.tsgPort",
                                      "bool rdp.tsgUseSameCredentials", "string rdp.tsgUsername",
                                      "password rdp.tsgPassword", "string rdp.tsgDomain", "bool rdp.tsgBypassLocal"}));
  EXPECT_EQ(
      itemAt(items.get(), 4),
      (Entries{
          {"type", "string"}, {"id", "rdp.tsgUsername"}, {"promptValue", "username"}, {"isFirstResponder", "b:true"}}));
  EXPECT_EQ(itemAt(items.get(), 5),
            (Entries{{"type", "password"}, {"id", "rdp.tsgPassword"}, {"promptValue", "password"}}));
  EXPECT_EQ(itemAt(items.get(), 6),
            (Entries{{"type", "string"}, {"id", "rdp.tsgDomain"}, {"promptValue", "optional"}}));
  EXPECT_FALSE(record->descriptionForKey(str("rdp.tsgHost").get()));
}

TEST_F(RDGServerSettingsTest, ValidationWantsAHostAndAPortInRange) {
  struct Case {
    const char* what;
    const char* host;  // null: none
    std::function<ZSmartPtr<ZObject>()> port;
    std::vector<std::pair<std::string, std::string>> errors;
  };
  auto number = [](int64_t value) {
    return [value] { return ZSmartPtr<ZObject>(ZNumber::numberWithLongLong(value)); };
  };
  auto none = [] { return ZSmartPtr<ZObject>(); };
  const std::pair<std::string, std::string> hostError = {"rdp.tsgHost", "Please enter RD gateway host"};
  const std::pair<std::string, std::string> portError = {"rdp.tsgPort", "Invalid port specified"};
  const std::vector<Case> cases = {
      {"no host, no port", nullptr, none, {hostError}},
      {"empty host", "", none, {hostError}},
      {"host, no port", "gw", none, {}},
      {"port 0", "gw", number(0), {portError}},
      {"port 65536", "gw", number(65536), {portError}},
      {"port -1", "gw", number(-1), {portError}},
      {"port 2^32 + 443", "gw", number((int64_t{1} << 32) + 443), {portError}},
      {"port 1", "gw", number(1), {}},
      {"port 65535", "gw", number(65535), {}},
      {"both wrong, host first", "", number(0), {hostError, portError}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<RDGServerSettings> record = RDGServerSettings::create(m_keychain.get());
    if (c.host) record->setObjectForKey(str(c.host).get(), str("rdp.tsgHost").get());
    record->setObjectForKey(c.port().get(), str("rdp.tsgPort").get());
    ZSmartPtr<ZMutableArray> errors = record->validate();
    ASSERT_EQ(errors->count(), c.errors.size());
    for (uint64_t i = 0; i < errors->count(); ++i) {
      ZSmartPtr<CYSettingsModelValidateError> error = errors->objectAtIndexAs<CYSettingsModelValidateError>(i);
      EXPECT_EQ(error->model(), record.get());
      EXPECT_EQ(textOf(error->key()), c.errors[i].first);
      EXPECT_EQ(textOf(error->message()), c.errors[i].second);
    }
  }
}

TEST_F(RDGServerSettingsTest, TheStoredDictionaryHoldsNoLogin) {
  ZSmartPtr<RDGServerSettings> record = gatewayWithLogin();
  record->setIntForKey(8443, str("rdp.tsgPort").get());
  record->setObjectForKey(str("CORP").get(), str("rdp.tsgDomain").get());
  EXPECT_EQ(entriesOf(record->storableDictionary().get()), (Entries{{"rdpTsg.UID", textOf(record->uid())},
                                                                    {"rdp.tsgHost", "rdg.example.com"},
                                                                    {"rdp.tsgPort", "n:8443"},
                                                                    {"rdp.tsgDomain", "CORP"},
                                                                    {"rdp.tsgBypassLocal", "b:true"},
                                                                    {"rdp.tsgUseSameCredentials", "b:false"}}));
}

TEST_F(RDGServerSettingsTest, AnOwnLoginGoesToTheItemOfTheGatewayAndComesBack) {
  ZSmartPtr<RDGServerSettings> record = gatewayWithLogin();
  ASSERT_EQ(record->saveSecretsToKeychain(), 0);
  EXPECT_EQ(keychainItem(serviceOf(record.get())), (Entries{{"class", "genericPassword"},
                                                            {"service", serviceOf(record.get())},
                                                            {"account", "ann"},
                                                            {"(secret)", "pässwörd"}}));

  ZSmartPtr<RDGServerSettings> loaded =
      RDGServerSettings::createWithDictionary(record->storableDictionary().get(), m_keychain.get());
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->isEqual(record.get()));
  EXPECT_TRUE(zCopyAs<RDGServerSettings>(record.get())->isEqual(record.get()));

  record->removeSecretsFromKeychain();
  EXPECT_FALSE(m_keychain->itemForService(str(serviceOf(record.get())).get()));
  EXPECT_FALSE(RDGServerSettings::createWithDictionary(nullptr, m_keychain.get()));
}

TEST_F(RDGServerSettingsTest, AClearedUserOrPasswordStaysClearedAfterTheNextSave) {
  for (const char* cleared : {"rdp.tsgUsername", "rdp.tsgPassword"}) {
    SCOPED_TRACE(cleared);
    ZSmartPtr<RDGServerSettings> record = gatewayWithLogin();
    ASSERT_EQ(record->saveSecretsToKeychain(), 0);
    record->setObjectForKey(nullptr, str(cleared).get());
    ASSERT_EQ(record->saveSecretsToKeychain(), 0);

    ZSmartPtr<RDGServerSettings> loaded =
        RDGServerSettings::createWithDictionary(record->storableDictionary().get(), m_keychain.get());
    loaded->setBoolForKey(false, str("rdp.tsgUseSameCredentials").get());
    loaded->loadSecretsFromKeychain();
    // The old value never comes back (an item without a secret reads as an
    // empty one).
    EXPECT_EQ(zUTF8(loaded->stringForKey(str(cleared).get()).get()), "");
  }
}

TEST_F(RDGServerSettingsTest, WithTheSameCredentialsTheEarlierLoginStaysForLater) {
  ZSmartPtr<RDGServerSettings> record = gatewayWithLogin();
  ASSERT_EQ(record->saveSecretsToKeychain(), 0);

  // The switch goes on and the fields are cleared: saving keeps the item.
  record->setBoolForKey(true, str("rdp.tsgUseSameCredentials").get());
  record->setObjectForKey(nullptr, str("rdp.tsgUsername").get());
  record->setObjectForKey(nullptr, str("rdp.tsgPassword").get());
  ASSERT_EQ(record->saveSecretsToKeychain(), 0);
  EXPECT_EQ(keychainItem(serviceOf(record.get()))["account"], "ann");

  // Loaded with the switch on, the record does not read the item.
  ZSmartPtr<RDGServerSettings> loaded =
      RDGServerSettings::createWithDictionary(record->storableDictionary().get(), m_keychain.get());
  EXPECT_FALSE(loaded->stringForKey(str("rdp.tsgUsername").get()));

  // Off again and reloaded: the earlier login is back.
  loaded->setBoolForKey(false, str("rdp.tsgUseSameCredentials").get());
  loaded->loadSecretsFromKeychain();
  EXPECT_EQ(textOf(loaded->stringForKey(str("rdp.tsgUsername").get())), "ann");
  EXPECT_EQ(textOf(loaded->stringForKey(str("rdp.tsgPassword").get())), "pässwörd");
}

TEST_F(RDGServerSettingsTest, AFailedKeychainWriteIsReported) {
  ZSmartPtr<RDGServerSettings> record = gatewayWithLogin();
  ASSERT_EQ(record->saveSecretsToKeychain(), 0);
  file_test::writeFile(filePath(), "damaged");
  EXPECT_EQ(record->saveSecretsToKeychain(), -1);
  EXPECT_EQ(file_test::readFile(filePath()), "damaged");

  // Without a uid there is no item to write to, rather than one shared by
  // every such record.
  ZSmartPtr<RDGServerSettings> noUid = gatewayWithLogin();
  noUid->setUid(nullptr);
  EXPECT_FALSE(noUid->keychainService());
  EXPECT_EQ(noUid->saveSecretsToKeychain(), -1);
}

TEST_F(RDGServerSettingsTest, ExportAndImportUseTheNeutralKeys) {
  ZSmartPtr<RDGServerSettings> record = gatewayWithLogin();
  record->setIntForKey(443, str("rdp.tsgPort").get());
  record->setObjectForKey(str("CORP").get(), str("rdp.tsgDomain").get());
  ZSmartPtr<ZMutableDictionary> exported = record->exportDictionary();
  EXPECT_EQ(entriesOf(exported.get()), (Entries{{"uid", textOf(record->uid())},
                                                {"host", "rdg.example.com"},
                                                {"port", "n:443"},
                                                {"domain", "CORP"},
                                                {"bypass_local", "b:true"},
                                                {"use_same_credentials", "b:false"},
                                                {"username", "ann"},
                                                {"password", "pässwörd"}}));

  ZSmartPtr<RDGServerSettings> other = RDGServerSettings::create(m_keychain.get());
  EXPECT_EQ(other->importDictionary(exported.get()), 0);
  EXPECT_TRUE(other->isEqual(record.get()));

  // Every key the dictionary lacks goes, the uid too.
  EXPECT_EQ(other->importDictionary(ZDictionary::create().get()), 0);
  EXPECT_EQ(entriesOf(other->exportDictionary().get()), Entries{});
  EXPECT_FALSE(other->uid());

  // A null dictionary changes nothing.
  EXPECT_EQ(record->importDictionary(nullptr), -1);
  EXPECT_EQ(entriesOf(record->exportDictionary().get()), entriesOf(exported.get()));
}

// Golden values from Python, independent of this code:
//   digest = hashlib.sha256(host + port.to_bytes(8, "little") + user + domain
//                           + bytes([bypass]) + bytes([same])).digest()
//   str(uuid.UUID(bytes_le=digest[:16])).upper()
// with every text UTF-8 and each absent part left out (the switches never).
// The password is never hashed.
TEST_F(RDGServerSettingsTest, TheContentHashMatchesAnIndependentDigest) {
  struct Case {
    const char* what;
    std::function<void(RDGServerSettings*)> fill;
    const char* hash;
  };
  const std::vector<Case> cases = {
      {"new record", [](RDGServerSettings*) {}, "A197CF9D-F384-2326-D11A-73124CEB99A5"},
      {"every field",
       [](RDGServerSettings* record) {
         record->setObjectForKey(str("rdg.example.com").get(), str("rdp.tsgHost").get());
         record->setIntForKey(443, str("rdp.tsgPort").get());
         record->setObjectForKey(str("ann").get(), str("rdp.tsgUsername").get());
         record->setObjectForKey(str("pässwörd").get(), str("rdp.tsgPassword").get());
         record->setObjectForKey(str("CORP").get(), str("rdp.tsgDomain").get());
         record->setBoolForKey(false, str("rdp.tsgBypassLocal").get());
         record->setBoolForKey(false, str("rdp.tsgUseSameCredentials").get());
       },
       "3E0BA7AD-8424-FA7D-6647-9AFC0BDD2FF9"},
      {"host only",
       [](RDGServerSettings* record) { record->setObjectForKey(str("gw").get(), str("rdp.tsgHost").get()); },
       "8D2F33F4-8979-3C98-4F1B-4D319E9052DA"},
      {"port -1 as unsigned, bypass absent",
       [](RDGServerSettings* record) {
         record->setObjectForKey(str("gw").get(), str("rdp.tsgHost").get());
         record->setIntForKey(-1, str("rdp.tsgPort").get());
         record->setObjectForKey(nullptr, str("rdp.tsgBypassLocal").get());
       },
       "494227A0-A209-011A-8DE4-94E6476A80AD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<RDGServerSettings> record = RDGServerSettings::create(m_keychain.get());
    c.fill(record.get());
    EXPECT_EQ(textOf(record->contentHash()), c.hash);
    // Neither the uid nor the password is hashed.
    record->setUid(str("another").get());
    EXPECT_EQ(textOf(record->contentHash()), c.hash);
    record->setObjectForKey(str("another password").get(), str("rdp.tsgPassword").get());
    EXPECT_EQ(textOf(record->contentHash()), c.hash);
  }

  // A string where a number belongs is left out, like an absent port.
  ZSmartPtr<RDGServerSettings> record = gateway({{"rdp.tsgHost", "gw"}, {"rdp.tsgPort", "443"}});
  EXPECT_EQ(textOf(record->contentHash()), "8D2F33F4-8979-3C98-4F1B-4D319E9052DA");
}

TEST_F(RDGServerSettingsTest, TheDisplayTextShowsUserHostAndPortWhenPresent) {
  struct Case {
    Entries strings;
    int32_t port;  // 0: none
    const char* text;
  };
  const std::vector<Case> cases = {
      {{{"rdp.tsgHost", "gw.example.com"}, {"rdp.tsgUsername", "ann"}}, 443, "ann@gw.example.com:443"},
      {{{"rdp.tsgHost", "gw.example.com"}}, 0, "gw.example.com"},
      {{{"rdp.tsgHost", "gw"}, {"rdp.tsgUsername", ""}}, 8443, "gw:8443"},
      {{{"rdp.tsgUsername", "ann"}}, 0, "ann@"},
      {{}, 0, ""},
  };
  for (const Case& c : cases) {
    ZSmartPtr<RDGServerSettings> record = gateway(c.strings);
    if (c.port) record->setIntForKey(c.port, str("rdp.tsgPort").get());
    EXPECT_EQ(textOf(record->displayText()), c.text);
  }
}

TEST_F(RDGServerSettingsTest, TheDescriptionNeverShowsThePassword) {
  ZSmartPtr<RDGServerSettings> record = gatewayWithLogin();
  record->setObjectForKey(str("hunter2-secret").get(), str("rdp.tsgPassword").get());
  EXPECT_EQ(textOf(record->description()).find("hunter2-secret"), std::string::npos);
  EXPECT_EQ(textOf(record->displayText()).find("hunter2-secret"), std::string::npos);
  EXPECT_EQ(textOf(record->storableDictionary()->description()).find("hunter2-secret"), std::string::npos);
}

TEST_F(RDGServerSettingsTest, EqualityCoversEveryValue) {
  ZSmartPtr<RDGServerSettings> first = RDGServerSettings::create(m_keychain.get());
  ZSmartPtr<RDGServerSettings> second = RDGServerSettings::create(m_keychain.get());
  EXPECT_FALSE(first->isEqual(second.get()));
  second->setUid(first->uid().get());
  EXPECT_TRUE(first->isEqual(second.get()));
  second->setBoolForKey(false, str("rdp.tsgBypassLocal").get());
  EXPECT_FALSE(first->isEqual(second.get()));
  EXPECT_FALSE(first->isEqual(nullptr));
  EXPECT_FALSE(first->isEqual(dictionaryOf({}).get()));
}

}  // namespace
