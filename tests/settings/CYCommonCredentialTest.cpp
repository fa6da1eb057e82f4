#include "app/settings/CYCommonCredential.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/settings/RecordKeychainTestSupport.h"

namespace {

using namespace settings_test;

class CYCommonCredentialTest : public settings_test::RecordKeychainTest {
 protected:
  // A record with the given values over the test's keychain.
  ZSmartPtr<CYCommonCredential> record(const Entries& values) {
    return withValues(CYCommonCredential::create(m_keychain.get()), values);
  }

  std::string serviceOf(CYCommonCredential* credential) { return "Calyra Credentials: " + textOf(credential->uid()); }
};

TEST_F(CYCommonCredentialTest, ANewRecordHoldsOnlyAFreshUid) {
  ZSmartPtr<CYCommonCredential> first = CYCommonCredential::create(m_keychain.get());
  ZSmartPtr<CYCommonCredential> second = CYCommonCredential::create(m_keychain.get());
  const Entries values = entriesOf(first->storableDictionary().get());
  ASSERT_EQ(values.size(), 1u);
  const std::string uid = values.at("uid");
  EXPECT_TRUE(std::regex_match(uid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << uid;
  EXPECT_NE(uid, textOf(second->uid()));
  EXPECT_EQ(textOf(first->keychainService()), "Calyra Credentials: " + uid);
}

TEST_F(CYCommonCredentialTest, ValidationAsksForNameThenPasswordByLengthOnly) {
  struct Case {
    const char* what;
    Entries values;
    std::vector<std::pair<std::string, std::string>> errors;  // key, message
  };
  const std::vector<Case> cases = {
      {"new record", {}, {{"name", "Please enter name"}, {"password", "Please enter password"}}},
      {"empty strings",
       {{"name", ""}, {"password", ""}},
       {{"name", "Please enter name"}, {"password", "Please enter password"}}},
      {"no password", {{"name", "Office"}}, {{"password", "Please enter password"}}},
      {"no name", {{"password", "secret"}}, {{"name", "Please enter name"}}},
      {"one blank is a name", {{"name", " "}, {"password", "x"}}, {}},
      {"user name never required", {{"name", "Office"}, {"password", "secret"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<CYCommonCredential> credential = record(c.values);
    ZSmartPtr<ZMutableArray> errors = credential->validate();
    ASSERT_EQ(errors->count(), c.errors.size());
    for (uint64_t i = 0; i < errors->count(); ++i) {
      ZSmartPtr<CYSettingsModelValidateError> error = errors->objectAtIndexAs<CYSettingsModelValidateError>(i);
      ASSERT_TRUE(error);
      EXPECT_EQ(error->model(), credential.get());
      EXPECT_EQ(textOf(error->key()), c.errors[i].first);
      EXPECT_EQ(textOf(error->message()), c.errors[i].second);
    }
  }

  // A name that is a number is no name.
  ZSmartPtr<CYCommonCredential> credential = record({{"password", "x"}});
  credential->setIntForKey(5, str("name").get());
  EXPECT_EQ(credential->validate()->count(), 1u);
}

TEST_F(CYCommonCredentialTest, TheFormListsItsRowsInOrder) {
  ZSmartPtr<ZMutableArray> items = record({})->buildItems(str("anything").get(), nullptr);
  const std::vector<Entries> expected = {
      {{"type", "sectionHeader"}, {"value", "Credentials"}, {"sectionLevel", "n:0"}},
      {{"type", "string"}, {"id", "name"}, {"localizedTitle", "Display Name"}, {"promptValue", "name"}},
      {{"type", "string"}, {"id", "username"}, {"localizedTitle", "Username"}, {"promptValue", "optional"}},
      {{"type", "password"},
       {"id", "password"},
       {"localizedTitle", "Password"},
       {"promptValue", "please enter password"}},
      {{"type", "hint"},
       {"value",
        "For Windows domain, please enter username in the form domain\\username. For VELA access code, enter it in "
        "the password field."},
       {"id",
        "For Windows domain, please enter username in the form domain\\username. For VELA access code, enter it in "
        "the password field."}},
      {{"type", "sectionHeader"}, {"value", "Notes"}, {"sectionLevel", "n:0"}},
      {{"type", "multiline"}, {"id", "notes"}, {"localizedTitle", "Notes"}, {"promptValue", "optional"}},
  };
  ASSERT_EQ(items->count(), expected.size());
  for (uint64_t i = 0; i < expected.size(); ++i) EXPECT_EQ(itemAt(items.get(), i), expected[i]) << i;
  EXPECT_FALSE(record({})->descriptionForKey(str("name").get()));
}

TEST_F(CYCommonCredentialTest, TheStoredDictionaryNeverHoldsThePassword) {
  ZSmartPtr<CYCommonCredential> credential =
      record({{"name", "Office"}, {"username", "DOM\\ann"}, {"password", "s3cret"}, {"notes", "desk 4"}});
  EXPECT_EQ(
      entriesOf(credential->storableDictionary().get()),
      (Entries{{"uid", textOf(credential->uid())}, {"name", "Office"}, {"username", "DOM\\ann"}, {"notes", "desk 4"}}));

  // Without notes there is no "notes" key at all.
  credential->setObjectForKey(nullptr, str("notes").get());
  EXPECT_EQ(entriesOf(credential->storableDictionary().get()).count("notes"), 0u);
}

TEST_F(CYCommonCredentialTest, SecretsGoToTheItemOfTheRecordsServiceAndComeBack) {
  ZSmartPtr<CYCommonCredential> credential =
      record({{"name", "Office"}, {"username", "ann"}, {"password", "pässwörd"}});
  ASSERT_EQ(credential->saveSecretsToKeychain(), 0);
  EXPECT_EQ(keychainItem(serviceOf(credential.get())), (Entries{{"class", "genericPassword"},
                                                                {"service", serviceOf(credential.get())},
                                                                {"account", "ann"},
                                                                {"(secret)", "pässwörd"}}));

  // A record read from its stored file gets its login back from the item.
  ZSmartPtr<CYCommonCredential> loaded =
      CYCommonCredential::createWithDictionary(credential->storableDictionary().get(), m_keychain.get());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(textOf(loaded->username()), "ann");
  EXPECT_EQ(textOf(loaded->password()), "pässwörd");
  EXPECT_TRUE(loaded->isEqual(credential.get()));

  // Saving again replaces the one item.
  credential->setObjectForKey(str("new").get(), str("password").get());
  ASSERT_EQ(credential->saveSecretsToKeychain(), 0);
  ZSmartPtr<ZMutableArray> items;
  ASSERT_EQ(m_keychain->copyItems(keychain_test::query({{"service", serviceOf(credential.get())}}).get(), &items), 0);
  EXPECT_EQ(items->count(), 1u);
  EXPECT_EQ(keychainItem(serviceOf(credential.get()))["(secret)"], "new");

  credential->removeSecretsFromKeychain();
  EXPECT_FALSE(m_keychain->itemForService(str(serviceOf(credential.get())).get()));
}

TEST_F(CYCommonCredentialTest, AnEmptyPasswordIsKeptAsAnEmptySecret) {
  ZSmartPtr<CYCommonCredential> credential = record({{"name", "n"}, {"password", ""}});
  ASSERT_EQ(credential->saveSecretsToKeychain(), 0);
  ZSmartPtr<CYCommonCredential> loaded =
      CYCommonCredential::createWithDictionary(credential->storableDictionary().get(), m_keychain.get());
  EXPECT_EQ(textOf(loaded->password()), "");
}

TEST_F(CYCommonCredentialTest, WithoutAUserNameTheItemHasNoAccountAndLoadingKeepsTheStoredOne) {
  ZSmartPtr<CYCommonCredential> credential = record({{"name", "Office"}, {"password", "pw"}});
  ASSERT_EQ(credential->saveSecretsToKeychain(), 0);
  EXPECT_EQ(keychainItem(serviceOf(credential.get())).count("account"), 0u);

  ZSmartPtr<ZMutableDictionary> stored = credential->storableDictionary();
  stored->setObjectForKey(str("from-file"), str("username"));
  ZSmartPtr<CYCommonCredential> loaded = CYCommonCredential::createWithDictionary(stored.get(), m_keychain.get());
  EXPECT_EQ(textOf(loaded->username()), "from-file");
  EXPECT_EQ(textOf(loaded->password()), "pw");
}

TEST_F(CYCommonCredentialTest, AStoredPasswordStaysUnlessTheKeychainHasOne) {
  ZSmartPtr<ZMutableDictionary> stored =
      dictionaryOf({{"uid", "11111111-2222-3333-4444-555555555555"}, {"name", "n"}, {"password", "in-file"}});
  EXPECT_EQ(textOf(CYCommonCredential::createWithDictionary(stored.get(), m_keychain.get())->password()), "in-file");

  add({{"service", "Calyra Credentials: 11111111-2222-3333-4444-555555555555"}}, "in-keychain");
  EXPECT_EQ(textOf(CYCommonCredential::createWithDictionary(stored.get(), m_keychain.get())->password()),
            "in-keychain");

  // A secret that is not UTF-8 leaves the password as it was.
  ASSERT_EQ(m_keychain->setItemForService(str("Calyra Credentials: 11111111-2222-3333-4444-555555555555").get(),
                                          ZMutableDictionary::create().get(), keychain_test::secret("\xff\xfe").get()),
            0);
  EXPECT_EQ(textOf(CYCommonCredential::createWithDictionary(stored.get(), m_keychain.get())->password()), "in-file");

  EXPECT_FALSE(CYCommonCredential::createWithDictionary(nullptr, m_keychain.get()));
}

// The keychain's answer reaches the caller: a password the keychain did not
// keep is never reported as saved.
TEST_F(CYCommonCredentialTest, AFailedKeychainWriteIsReported) {
  ZSmartPtr<CYCommonCredential> credential = record({{"name", "n"}, {"username", "u"}, {"password", "pw"}});
  ASSERT_EQ(credential->saveSecretsToKeychain(), 0);
  file_test::writeFile(filePath(), "damaged");
  EXPECT_EQ(credential->saveSecretsToKeychain(), -1);
  EXPECT_EQ(file_test::readFile(filePath()), "damaged");

  EXPECT_EQ(CYCommonCredential::create(nullptr)->saveSecretsToKeychain(), -1);
}

TEST_F(CYCommonCredentialTest, APasswordWithoutUTF8FormIsRefusedAndNothingIsWritten) {
  ZSmartPtr<CYCommonCredential> credential = record({{"name", "n"}, {"username", "u"}});
  ZSmartPtr<ZMutableString> broken = ZMutableString::createWithCString("ab", kZStringEncodingUTF8);
  broken->appendCharacter(0xD800);  // a lone surrogate
  credential->setObjectForKey(broken.get(), str("password").get());
  EXPECT_EQ(credential->saveSecretsToKeychain(), -1);
  EXPECT_FALSE(m_keychain->itemForService(str(serviceOf(credential.get())).get()));
}

// Records without a uid would otherwise all share the item "Calyra
// Credentials: ", each overwriting the others' passwords.
TEST_F(CYCommonCredentialTest, ARecordWithoutUidHasNoKeychainItem) {
  for (const char* uid : {static_cast<const char*>(nullptr), ""}) {
    ZSmartPtr<ZMutableDictionary> stored = dictionaryOf({{"name", "n"}, {"password", "pw"}});
    if (uid) stored->setObjectForKey(str(uid), str("uid"));
    ZSmartPtr<CYCommonCredential> credential = CYCommonCredential::createWithDictionary(stored.get(), m_keychain.get());
    EXPECT_FALSE(credential->keychainService());
    EXPECT_EQ(credential->saveSecretsToKeychain(), -1);
    EXPECT_FALSE(m_keychain->itemForService(str("Calyra Credentials: ").get()));
  }
}

TEST_F(CYCommonCredentialTest, EqualityCoversTheUidAndACopyReloadsTheKeychain) {
  const Entries values = {{"name", "n"}, {"username", "u"}, {"password", "pw"}};
  ZSmartPtr<CYCommonCredential> first = record(values);
  ZSmartPtr<CYCommonCredential> second = record(values);
  EXPECT_FALSE(first->isEqual(second.get()));
  EXPECT_FALSE(first->isEqual(nullptr));
  EXPECT_FALSE(first->isEqual(str("n").get()));

  ZSmartPtr<CYCommonCredential> copy = zCopyAs<CYCommonCredential>(first.get());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), first.get());
  EXPECT_TRUE(copy->isEqual(first.get()));

  // Another device changed the item: the next copy has its login.
  ASSERT_EQ(first->saveSecretsToKeychain(), 0);
  ASSERT_EQ(m_keychain->setItemForService(str(serviceOf(first.get())).get(),
                                          keychain_test::dictionary({{"account", "other-user"}}).get(),
                                          keychain_test::secret("other-pw").get()),
            0);
  copy = zCopyAs<CYCommonCredential>(first.get());
  EXPECT_EQ(textOf(copy->username()), "other-user");
  EXPECT_EQ(textOf(copy->password()), "other-pw");
  EXPECT_EQ(textOf(first->password()), "pw");
}

TEST_F(CYCommonCredentialTest, TheDescriptionNeverShowsThePassword) {
  ZSmartPtr<CYCommonCredential> credential = record({{"name", "n"}, {"password", "hunter2-secret"}});
  const std::string description = textOf(credential->description());
  EXPECT_EQ(description.find("hunter2-secret"), std::string::npos) << description;
  EXPECT_EQ(textOf(credential->storableDictionary()->description()).find("hunter2-secret"), std::string::npos);
}

}  // namespace
