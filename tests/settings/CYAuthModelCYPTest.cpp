// The VELA login form: the type it starts at, the in-place choice of the
// offered types and how it replaces a type that cannot be chosen, the rows
// of each type and of records that are never saved, what Done requires, and
// what the read-back leaves in the record and its keychain item.

#include "app/settings/CYAuthModelCYP.h"

#include <gtest/gtest.h>

#include "app/settings/CYPSettings.h"
#include "tests/settings/AuthFormTestSupport.h"

namespace {

using namespace settings_test;

class CYAuthModelCYPTest : public AuthFormTest {
 protected:
  ZSmartPtr<RFBServerSettings> vela(const Values& values) { return record("connectionTypeCYP", values); }
  ZSmartPtr<CYAuthModelCYP> velaForm(RFBServerSettings* settings) { return zCast<CYAuthModelCYP>(form(settings)); }
};

ZSmartPtr<ZObject> notAList() { return str("0, 3, 5"); }

TEST_F(CYAuthModelCYPTest, TheStartingTypePrefersTheStoredOneThenAskingForControlThenFileTransfer) {
  const struct {
    const char* name;
    ZSmartPtr<ZObject> stored;
    ZSmartPtr<ZObject> allowed;
    const char* type;
  } cases[] = {
      {"no stored type", nullptr, numbers({0, 3, 5}), "i32:3"},
      {"asks when needed", num(-1), numbers({0, 3, 5}), "i32:3"},
      {"control over file transfer", num(-1), numbers({8, 3}), "i32:3"},
      {"file transfer", num(-1), numbers({2, 8}), "i32:8"},
      {"the first offered", num(-1), numbers({5, 6}), "i32:5"},
      {"the first offered, even one it cannot use", num(-1), numbers({4, 5}), "i32:4"},
      {"stored, not offered", num(6), numbers({5}), "i32:6"},
      {"stored no authentication", num(0), numbers({5, 6}), "i32:0"},
      {"nothing offered", num(-1), numbers({}), "i32:-1"},
      {"no list", num(-1), nullptr, "i32:-1"},
      {"not a list", num(-1), notAList(), "i32:-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Values values;
    if (c.stored) values.emplace_back("cyp.authType", c.stored);
    if (c.allowed) values.emplace_back("cyp.allowedAuthTypes", c.allowed);
    ZSmartPtr<CYAuthModelCYP> form = velaForm(vela(values).get());
    ASSERT_TRUE(form);
    EXPECT_EQ(valueOf(form.get(), "cyp.authType"), c.type);
  }
}

TEST_F(CYAuthModelCYPTest, AskingForControlShowsNoCredentialsAndNoSwitch) {
  ZSmartPtr<CYAuthModelCYP> form = velaForm(vela({{"cyp.allowedAuthTypes", numbers({0, 3, 5})}}).get());
  ASSERT_TRUE(form);
  EXPECT_EQ(itemFor(form.get(), "cyp.authType"), (Entries{{"id", "cyp.authType"},
                                                          {"type", "selectInPlace"},
                                                          {"values", "[i32:0, i32:3, i32:5]"},
                                                          {"friendlyValues",
                                                           "[No Authentication, Ask for control, "
                                                           "Access Code]"},
                                                          {"value", "i32:3"}}));
  EXPECT_EQ(dumpOf(form.get()),
            "section \"Authentication\"\n"
            "  selectInPlaceItem cyp.authType title=\"No Authentication\" tap=store\n"
            "  selectInPlaceItem cyp.authType title=\"Ask for control\" checked tap=store\n"
            "  selectInPlaceItem cyp.authType title=\"Access Code\" tap=store\n");
}

TEST_F(CYAuthModelCYPTest, AnAccessCodeShowsItsFieldAndTheSwitch) {
  ZSmartPtr<CYAuthModelCYP> form = velaForm(vela({{"cyp.allowedAuthTypes", numbers({5, 6})}}).get());
  ASSERT_TRUE(form);
  EXPECT_EQ(dumpOf(form.get()),
            "section \"Authentication\"\n"
            "  selectInPlaceItem cyp.authType title=\"Access Code\" checked tap=store\n"
            "  selectInPlaceItem cyp.authType title=\"System Logon\" tap=store\n"
            "section\n"
            "  password cyp.password title=\"Access Code\" value=\"\" placeholder=\"access code\" first-responder\n"
            "  bool cyp.needStoreAuth title=\"Store Credentials\" on\n");
}

TEST_F(CYAuthModelCYPTest, ATypeTheChoiceLacksGivesWayToItsFirstType) {
  const struct {
    const char* name;
    Values values;
  } cases[] = {
      {"stored, no longer offered", {{"cyp.authType", num(6)}, {"cyp.allowedAuthTypes", numbers({5})}}},
      {"offered, but not usable here", {{"cyp.allowedAuthTypes", numbers({4, 5})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<CYAuthModelCYP> form = velaForm(vela(c.values).get());
    ASSERT_TRUE(form);
    EXPECT_EQ(itemFor(form.get(), "cyp.authType"), (Entries{{"id", "cyp.authType"},
                                                            {"type", "selectInPlace"},
                                                            {"values", "[i32:5]"},
                                                            {"friendlyValues", "[Access Code]"},
                                                            {"value", "i32:5"}}));
    EXPECT_EQ(valueOf(form.get(), "cyp.authType"), "i32:5");
  }
}

TEST_F(CYAuthModelCYPTest, EveryChoosableTypeInTheChoicesOrder) {
  ZSmartPtr<CYAuthModelCYP> form =
      velaForm(vela({{"cyp.allowedAuthTypes", numbers({6, 9, 5, 8, 4, 3, 2, 0})}, {"cyp.authType", num(0)}}).get());
  ASSERT_TRUE(form);
  Entries choice = itemFor(form.get(), "cyp.authType");
  EXPECT_EQ(choice["values"], "[i32:0, i32:2, i32:3, i32:8, i32:5, i32:6]");
  EXPECT_EQ(choice["friendlyValues"],
            "[No Authentication, Ask for observe, Ask for control, Ask for file transfer, Access Code, System Logon]");
  EXPECT_EQ(choice["value"], "i32:0");
}

TEST_F(CYAuthModelCYPTest, WithoutAChoosableTypeTheChoiceIsEmptyAndThePromptRefusesTheForm) {
  const struct {
    const char* name;
    ZSmartPtr<ZObject> allowed;
    const char* type;
    bool guarded;
  } cases[] = {
      {"only types it cannot use", numbers({4, 9}), "i32:4", true},
      {"a type without a label", numbers({7}), "i32:7", true},
      {"nothing offered", numbers({}), "i32:-1", true},
      {"no list", nullptr, "i32:-1", true},
      {"one usable type", numbers({4, 5}), "i32:5", false},
      {"a usable type after text",
       [] {
         ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
         list->addObject(str("3"));
         list->addObject(ZNumber::numberWithInt(6));
         return ZSmartPtr<ZObject>(list);
       }(),
       "i32:6", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Values values;
    if (c.allowed) values.emplace_back("cyp.allowedAuthTypes", c.allowed);
    ZSmartPtr<RFBServerSettings> settings = vela(values);
    EXPECT_EQ(CYAuthModel::hasOfferedTypes(settings.get()), !c.guarded);
    ZSmartPtr<CYAuthModelCYP> form = velaForm(settings.get());
    ASSERT_TRUE(form);
    Entries choice = itemFor(form.get(), "cyp.authType");
    if (c.guarded) {
      EXPECT_EQ(
          choice,
          (Entries{{"id", "cyp.authType"}, {"type", "selectInPlace"}, {"values", "[]"}, {"friendlyValues", "[]"}}));
    }
    EXPECT_EQ(valueOf(form.get(), "cyp.authType"), c.type);
  }
}

TEST_F(CYAuthModelCYPTest, ARecordThatIsNeverSavedHasNoSwitch) {
  ZSmartPtr<CYAuthModelCYP> form = velaForm(
      vela({{"cyp.allowedAuthTypes", numbers({5, 6})}, {"cyp.authType", num(6)}, {"settings.doNotSaveSettings", yes()}})
          .get());
  ASSERT_TRUE(form);
  EXPECT_EQ(dumpOf(form.get()),
            "section \"Authentication\"\n"
            "  selectInPlaceItem cyp.authType title=\"Access Code\" tap=store\n"
            "  selectInPlaceItem cyp.authType title=\"System Logon\" checked tap=store\n"
            "section\n"
            "  string cyp.username title=\"Username\" value=\"\" placeholder=\"Username\" first-responder\n"
            "  password cyp.password title=\"Password\" value=\"\" placeholder=\"Password\"\n");
}

TEST_F(CYAuthModelCYPTest, TheSwitchFollowsTheChosenType) {
  const struct {
    int64_t type;
    bool hasSwitch;
  } cases[] = {{0, true}, {2, false}, {3, false}, {8, false}, {5, true}, {6, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ZSmartPtr<CYAuthModelCYP> form =
        velaForm(vela({{"cyp.allowedAuthTypes", numbers({c.type})}, {"cyp.authType", num(c.type)}}).get());
    ASSERT_TRUE(form);
    EXPECT_EQ(itemFor(form.get(), "cyp.needStoreAuth").empty(), !c.hasSwitch);
  }
}

TEST_F(CYAuthModelCYPTest, PickingAnotherTypeInPlaceShowsItsRows) {
  ZSmartPtr<CYAuthModelCYP> form = velaForm(vela({{"cyp.allowedAuthTypes", numbers({3, 6})}}).get());
  ASSERT_TRUE(form);
  ZSmartPtr<CYSettingsTable> table = tableOf(form.get());
  EXPECT_EQ(table->sections().size(), 1u);
  // The second row of the choice: "System Logon".
  EXPECT_EQ(table->tap(0, 1), CYSettingsTap::kStored);
  EXPECT_EQ(valueOf(form.get(), "cyp.authType"), "i32:6");
  EXPECT_EQ(table->dump(),
            "section \"Authentication\"\n"
            "  selectInPlaceItem cyp.authType title=\"Ask for control\" tap=store\n"
            "  selectInPlaceItem cyp.authType title=\"System Logon\" checked tap=store\n"
            "section\n"
            "  string cyp.username title=\"Username\" value=\"\" placeholder=\"Username\" first-responder\n"
            "  password cyp.password title=\"Password\" value=\"\" placeholder=\"Password\"\n"
            "  bool cyp.needStoreAuth title=\"Store Credentials\" on\n");
}

TEST_F(CYAuthModelCYPTest, SystemLogonNeedsAUserNameAndAnAccessCodeItsCode) {
  const struct {
    int64_t type;
    Values values;
    Errors errors;
  } cases[] = {
      {6, {}, {{"cyp.username", "Please enter username"}}},
      {6, {{"cyp.username", text("")}, {"cyp.password", text("secret")}}, {{"cyp.username", "Please enter username"}}},
      // The password of a system logon may be empty.
      {6, {{"cyp.username", text("me")}}, {}},
      {5, {}, {{"cyp.password", "Please enter access code"}}},
      {5, {{"cyp.password", text("")}}, {{"cyp.password", "Please enter access code"}}},
      {5, {{"cyp.password", num(123456)}}, {{"cyp.password", "Please enter access code"}}},
      {5, {{"cyp.password", text("123456")}}, {}},
      {0, {}, {}},
      {3, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ZSmartPtr<CYAuthModelCYP> form =
        velaForm(vela({{"cyp.allowedAuthTypes", numbers({c.type})}, {"cyp.authType", num(c.type)}}).get());
    ASSERT_TRUE(form);
    for (const auto& [key, value] : c.values) form->setObjectForKey(value.get(), str(key).get());
    EXPECT_EQ(errorsOf(form.get()), c.errors);
  }
}

TEST_F(CYAuthModelCYPTest, TheStoredUserIsShownAndThePasswordIsNot) {
  ZSmartPtr<RFBServerSettings> stored = vela({{"cyp.authType", num(6)}});
  stored->setObjectForKey(str("me").get(), str("cyp.username").get());
  stored->setObjectForKey(str("old-pass").get(), str("cyp.password").get());
  ZSmartPtr<RFBServerSettings> settings = savedAndRead(stored.get());
  ASSERT_TRUE(settings);
  settings->setObjectForKey(numbers({5, 6}).get(), str("cyp.allowedAuthTypes").get());
  ZSmartPtr<CYAuthModelCYP> form = velaForm(settings.get());
  ASSERT_TRUE(form);
  EXPECT_EQ(valueOf(form.get(), "cyp.username"), "me");
  EXPECT_EQ(valueOf(form.get(), "cyp.password"), "(null)");
}

// --- Read-back

const ReadBackCase kReadBackCases[] = {
    {"SystemLogonKept",
     6,
     {{"cyp.username", "me"}, {"cyp.password", "new-pass"}},
     true,
     {{"cypUsername", "me"}, {"cypPassword", "new-pass"}}},
    {"SystemLogonNotKept", 6, {{"cyp.username", "me"}, {"cyp.password", "new-pass"}}, false, {}},
    {"AccessCodeKept", 5, {{"cyp.password", "246810"}}, true, {{"cypPassword", "246810"}}},
    {"AccessCodeNotKept", 5, {{"cyp.password", "246810"}}, false, {}},
    // Asking the remote user keeps nothing, whatever the switch said.
    {"AskingForControl", 3, {}, true, {}},
};

class CYAuthModelCYPReadBackTest : public CYAuthModelCYPTest, public testing::WithParamInterface<ReadBackCase> {};

TEST_P(CYAuthModelCYPReadBackTest, DoneWritesTheTypeAndItsLoginIntoTheRecordAndItsKeychainItem) {
  const ReadBackCase& c = GetParam();
  // A computer that had a system logon stored.
  ZSmartPtr<RFBServerSettings> stored = vela({{"cyp.authType", num(6)}});
  stored->setObjectForKey(str("old-user").get(), str("cyp.username").get());
  stored->setObjectForKey(str("old-pass").get(), str("cyp.password").get());
  ZSmartPtr<RFBServerSettings> settings = savedAndRead(stored.get());
  ASSERT_TRUE(settings);
  ASSERT_EQ(keychainSecrets(), (Entries{{"cypUsername", "old-user"}, {"cypPassword", "old-pass"}}));
  settings->setObjectForKey(numbers({c.type}).get(), str("cyp.allowedAuthTypes").get());

  ZSmartPtr<CYAuthModelCYP> form = velaForm(settings.get());
  ASSERT_TRUE(form);
  ZSmartPtr<CYSettingsTable> table = tableOf(form.get());
  for (const auto& [key, typed] : c.typed) EXPECT_EQ(typeInto(table.get(), key, typed), CYSettingsEdit::kStored);
  if (rowOf(table.get(), "cyp.needStoreAuth").first != size_t(-1)) {
    EXPECT_EQ(flip(table.get(), "cyp.needStoreAuth", c.store), CYSettingsEdit::kStored);
  }
  ASSERT_FALSE(table->finish());
  ASSERT_EQ(form->applyToRecord(settings.get()), 0);

  EXPECT_EQ(settings->intForKey(str("cyp.authType").get()), c.type);
  for (const auto& [key, typed] : c.typed) EXPECT_EQ(valueOf(settings.get(), key), typed) << key;
  StoredComputer files = saveComputer(settings.get());
  EXPECT_EQ(keychainSecrets(), c.item);
  ZSmartPtr<ZDictionary> synced = decodedDictionary(files.synced.get());
  // A type asking the remote user is never synced, and one whose login is
  // not kept goes with the login.
  ZSmartPtr<ZNumber> syncedType = synced->objectForKeyAs<ZNumber>(str("cyp.authType").get());
  const bool typeIsSynced = c.store && c.type != 3;
  EXPECT_EQ(syncedType ? showWithKinds(syncedType.get()) : "(none)",
            typeIsSynced ? "i32:" + std::to_string(c.type) : "(none)");
}

INSTANTIATE_TEST_SUITE_P(Logins, CYAuthModelCYPReadBackTest, testing::ValuesIn(kReadBackCases), readBackName);

TEST_F(CYAuthModelCYPTest, ACredentialLeftOutOfTheFormIsRemovedFromTheRecord) {
  ZSmartPtr<RFBServerSettings> settings = vela({{"cyp.allowedAuthTypes", numbers({6})},
                                                {"cyp.authType", num(6)},
                                                {"cyp.username", text("me")},
                                                {"cyp.password", text("old-pass")}});
  ZSmartPtr<CYAuthModelCYP> form = velaForm(settings.get());
  ASSERT_TRUE(form);
  ASSERT_EQ(form->applyToRecord(settings.get()), 0);
  EXPECT_EQ(valueOf(settings.get(), "cyp.username"), "me");
  EXPECT_EQ(valueOf(settings.get(), "cyp.password"), "(null)");
}

TEST_F(CYAuthModelCYPTest, TheConnectionsCopyKeepsWhatWasTyped) {
  ZSmartPtr<RFBServerSettings> stored = vela({{"cyp.authType", num(5)}});
  stored->setObjectForKey(str("old-code").get(), str("cyp.password").get());
  StoredComputer files = saveComputer(stored.get());
  ZSmartPtr<RFBServerSettings> shown = readComputer(files, m_keychain.get());
  // The connection works on a copy of its own, whose item is not read yet.
  ZSmartPtr<RFBServerSettings> connection = readComputer(files, m_keychain.get());
  ASSERT_TRUE(shown && connection);
  shown->setObjectForKey(numbers({5}).get(), str("cyp.allowedAuthTypes").get());
  ZSmartPtr<CYAuthModelCYP> form = velaForm(shown.get());
  ASSERT_TRUE(form);
  form->setObjectForKey(str("new-code").get(), str("cyp.password").get());
  ASSERT_EQ(form->applyToRecord(connection.get()), 0);
  EXPECT_EQ(valueOf(connection.get(), "cyp.password"), "new-code");
}

TEST_F(CYAuthModelCYPTest, ARecordOfAnotherProtocolGetsNothing) {
  ZSmartPtr<CYAuthModelCYP> form = velaForm(vela({{"cyp.allowedAuthTypes", numbers({5})}}).get());
  ASSERT_TRUE(form);
  form->setObjectForKey(str("246810").get(), str("cyp.password").get());
  ZSmartPtr<RFBServerSettings> vnc = record("connectionTypeVNC", {});
  RecordSnapshot before(vnc.get());
  EXPECT_EQ(form->applyToRecord(vnc.get()), -1);
  expectUnchanged(before, vnc.get());
}

}  // namespace
