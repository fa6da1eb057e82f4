// The RDP login form: the stored user name and domain, the check of the user
// name, and what the read-back leaves in the record and its keychain item.

#include "app/settings/CYAuthModelRDP.h"

#include <gtest/gtest.h>

#include "app/settings/RDPSettings.h"
#include "tests/settings/AuthFormTestSupport.h"

namespace {

using namespace settings_test;

class CYAuthModelRDPTest : public AuthFormTest {
 protected:
  ZSmartPtr<RFBServerSettings> rdp(const Values& values) { return record("connectionTypeRDP", values); }
  ZSmartPtr<CYAuthModelRDP> rdpForm(RFBServerSettings* settings) { return zCast<CYAuthModelRDP>(form(settings)); }

  // A computer whose login is in its keychain item, as the server list
  // reads it.
  ZSmartPtr<RFBServerSettings> storedComputer() {
    ZSmartPtr<RFBServerSettings> stored = rdp({});
    for (const auto& [key, value] :
         {std::pair{"rdp.username", "ann"}, {"rdp.password", "old-pass"}, {"rdp.domain", "CORP"}}) {
      stored->setObjectForKey(str(value).get(), str(key).get());
    }
    return savedAndRead(stored.get());
  }
};

TEST_F(CYAuthModelRDPTest, TheStoredUserAndDomainAreShownAndThePasswordIsNot) {
  ZSmartPtr<RFBServerSettings> settings = storedComputer();
  ASSERT_TRUE(settings);
  ZSmartPtr<CYAuthModelRDP> form = rdpForm(settings.get());
  ASSERT_TRUE(form);
  EXPECT_EQ(valueOf(form.get(), "rdp.password"), "(null)");
  EXPECT_EQ(dumpOf(form.get()),
            "section \"Authentication\"\n"
            "  string rdp.username title=\"Username\" value=\"ann\" placeholder=\"Username\" first-responder\n"
            "  password rdp.password title=\"Password\" value=\"\" placeholder=\"Password\"\n"
            "  string rdp.domain title=\"Domain\" value=\"CORP\" placeholder=\"optional\"\n"
            "  bool rdp.needStoreAuth title=\"Store Credentials\" on\n");
}

TEST_F(CYAuthModelRDPTest, AComputerWithoutALoginStartsEmpty) {
  ZSmartPtr<CYAuthModelRDP> form = rdpForm(rdp({}).get());
  ASSERT_TRUE(form);
  for (const char* key : {"rdp.username", "rdp.password", "rdp.domain"}) {
    EXPECT_EQ(valueOf(form.get(), key), "(null)") << key;
  }
}

TEST_F(CYAuthModelRDPTest, OnlyTheUserNameIsRequired) {
  const struct {
    const char* name;
    Values values;
    Errors errors;
  } cases[] = {
      {"nothing", {}, {{"rdp.username", "Please enter username"}}},
      {"empty user",
       {{"rdp.username", text("")}, {"rdp.password", text("pw")}},
       {{"rdp.username", "Please enter username"}}},
      {"not text", {{"rdp.username", num(1)}}, {{"rdp.username", "Please enter username"}}},
      {"user alone", {{"rdp.username", text("ann")}, {"rdp.password", text("")}, {"rdp.domain", text("")}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<CYAuthModelRDP> form = rdpForm(rdp({}).get());
    ASSERT_TRUE(form);
    for (const auto& [key, value] : c.values) form->setObjectForKey(value.get(), str(key).get());
    EXPECT_EQ(errorsOf(form.get()), c.errors);
  }
}

TEST_F(CYAuthModelRDPTest, TheEditorKeepsTheFormOpenOnAMissingUser) {
  ZSmartPtr<CYAuthModelRDP> form = rdpForm(rdp({}).get());
  ASSERT_TRUE(form);
  ZSmartPtr<CYSettingsTable> table = tableOf(form.get());
  EXPECT_EQ(textOf(table->finish()), "Please enter username");
  typeInto(table.get(), "rdp.username", "ann");
  EXPECT_FALSE(table->finish());
}

TEST_F(CYAuthModelRDPTest, DoneWritesTheLoginAndTheKeychainItemFollowsTheSwitch) {
  for (bool store : {true, false}) {
    SCOPED_TRACE(store);
    ZSmartPtr<RFBServerSettings> settings = storedComputer();
    ASSERT_TRUE(settings);
    ZSmartPtr<CYAuthModelRDP> form = rdpForm(settings.get());
    ASSERT_TRUE(form);
    ZSmartPtr<CYSettingsTable> table = tableOf(form.get());
    typeInto(table.get(), "rdp.username", "bob");
    typeInto(table.get(), "rdp.password", "new-pass");
    typeInto(table.get(), "rdp.domain", "LAB");
    flip(table.get(), "rdp.needStoreAuth", store);
    ASSERT_FALSE(table->finish());
    ASSERT_EQ(form->applyToRecord(settings.get()), 0);
    EXPECT_EQ(valueOf(settings.get(), "rdp.username"), "bob");
    EXPECT_EQ(valueOf(settings.get(), "rdp.password"), "new-pass");
    EXPECT_EQ(valueOf(settings.get(), "rdp.domain"), "LAB");
    EXPECT_EQ(textOf(settings->loginUser()), "LAB\\bob");
    saveComputer(settings.get());
    if (store) {
      EXPECT_EQ(keychainSecrets(),
                (Entries{{"rdpUsername", "bob"}, {"rdpPassword", "new-pass"}, {"rdpDomain", "LAB"}}));
    } else {
      EXPECT_EQ(keychainSecrets(), Entries());
    }
  }
}

TEST_F(CYAuthModelRDPTest, ACredentialLeftOutOfTheFormIsRemovedFromTheRecord) {
  ZSmartPtr<RFBServerSettings> settings = storedComputer();
  ASSERT_TRUE(settings);
  ZSmartPtr<CYAuthModelRDP> form = rdpForm(settings.get());
  ASSERT_TRUE(form);
  form->setObjectForKey(nullptr, str("rdp.domain").get());
  ASSERT_EQ(form->applyToRecord(settings.get()), 0);
  EXPECT_EQ(valueOf(settings.get(), "rdp.username"), "ann");
  EXPECT_EQ(valueOf(settings.get(), "rdp.password"), "(null)");
  EXPECT_EQ(valueOf(settings.get(), "rdp.domain"), "(null)");
  saveComputer(settings.get());
  EXPECT_EQ(keychainSecrets(), (Entries{{"rdpUsername", "ann"}}));
}

TEST_F(CYAuthModelRDPTest, TheConnectionsCopyKeepsWhatWasTyped) {
  ZSmartPtr<RFBServerSettings> shown = storedComputer();
  ASSERT_TRUE(shown);
  ZSmartPtr<RFBServerSettings> connection = readComputer(saveComputer(shown.get()), m_keychain.get());
  ASSERT_TRUE(connection);
  ZSmartPtr<CYAuthModelRDP> form = rdpForm(shown.get());
  ASSERT_TRUE(form);
  form->setObjectForKey(str("new-pass").get(), str("rdp.password").get());
  ASSERT_EQ(form->applyToRecord(connection.get()), 0);
  EXPECT_EQ(valueOf(connection.get(), "rdp.password"), "new-pass");
}

TEST_F(CYAuthModelRDPTest, ARecordOfAnotherProtocolGetsNothing) {
  ZSmartPtr<CYAuthModelRDP> form = rdpForm(rdp({}).get());
  ASSERT_TRUE(form);
  form->setObjectForKey(str("ann").get(), str("rdp.username").get());
  ZSmartPtr<RFBServerSettings> vela = record("connectionTypeCYP", {});
  RecordSnapshot before(vela.get());
  EXPECT_EQ(form->applyToRecord(vela.get()), -1);
  expectUnchanged(before, vela.get());
}

}  // namespace
