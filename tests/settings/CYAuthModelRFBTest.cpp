// The VNC login form: which security type it starts at, the rows of each
// type, the labels of the offered types, what Done requires, and what the
// read-back leaves in the record and its keychain item.

#include "app/settings/CYAuthModelRFB.h"

#include <gtest/gtest.h>

#include "app/settings/RFBSettings.h"
#include "tests/settings/AuthFormTestSupport.h"

namespace {

using namespace settings_test;

class CYAuthModelRFBTest : public AuthFormTest {
 protected:
  ZSmartPtr<RFBServerSettings> vnc(const Values& values) { return record("connectionTypeVNC", values); }
  ZSmartPtr<CYAuthModelRFB> vncForm(RFBServerSettings* settings) { return zCast<CYAuthModelRFB>(form(settings)); }
};

TEST_F(CYAuthModelRFBTest, AskingWhenNeededStartsAtTheFirstOfferedType) {
  ZSmartPtr<RFBServerSettings> settings =
      vnc({{"supportedSecurityTypes", numbers({2, 30})}, {"securityType", num(-1)}});
  ZSmartPtr<CYAuthModelRFB> form = vncForm(settings.get());
  ASSERT_TRUE(form);
  EXPECT_EQ(form->securityType(), 2);
  EXPECT_EQ(itemFor(form.get(), "securityType"), (Entries{{"id", "securityType"},
                                                          {"type", "select"},
                                                          {"values", "[i32:2, i32:30]"},
                                                          {"friendlyValues", "[VNC password, macOS login]"}}));
  EXPECT_EQ(dumpOf(form.get()),
            "section \"Authentication\"\n"
            "  select securityType title=\"Type\" value=\"VNC password\" tap=choices\n"
            "  password vncPassword title=\"VNC Password\" value=\"\" placeholder=\"enter password\" "
            "first-responder\n"
            "  bool needStoreAuth title=\"Store Credentials\" on\n");
}

TEST_F(CYAuthModelRFBTest, AStoredTypeOfferedAgainStaysWithItsStoredUser) {
  ZSmartPtr<RFBServerSettings> stored = vnc({{"supportedSecurityTypes", numbers({2, 30})}, {"securityType", num(30)}});
  zCast<RFBSettings>(stored)->setAppleCredentials(str("mac-user").get(), str("mac-pass").get());
  // As the server list reads it: the user is in the keychain item.
  ZSmartPtr<RFBServerSettings> settings = savedAndRead(stored.get());
  ASSERT_TRUE(settings);
  zCast<RFBSettings>(settings)->setSupportedSecurityTypes(zCast<ZArray>(numbers({2, 30})).get());
  ZSmartPtr<CYAuthModelRFB> form = vncForm(settings.get());
  ASSERT_TRUE(form);
  EXPECT_EQ(form->securityType(), 30);
  EXPECT_EQ(valueOf(form.get(), "apple.username"), "mac-user");
  EXPECT_EQ(valueOf(form.get(), "apple.password"), "(null)");
  EXPECT_EQ(dumpOf(form.get()),
            "section \"Authentication\"\n"
            "  select securityType title=\"Type\" value=\"macOS login\" tap=choices\n"
            "  string apple.username title=\"Username\" value=\"mac-user\" placeholder=\"enter username\" "
            "first-responder\n"
            "  password apple.password title=\"Password\" value=\"\" placeholder=\"enter password\"\n"
            "  bool needStoreAuth title=\"Store Credentials\" on\n");
}

TEST_F(CYAuthModelRFBTest, AStoredTypeNoLongerOfferedGivesWayWithoutItsUser) {
  ZSmartPtr<RFBServerSettings> settings = vnc({{"supportedSecurityTypes", numbers({2, 30})},
                                               {"securityType", num(113)},
                                               {"ultra.username", text("ultra-user")},
                                               {"apple.username", text("mac-user")}});
  ZSmartPtr<CYAuthModelRFB> form = vncForm(settings.get());
  ASSERT_TRUE(form);
  EXPECT_EQ(form->securityType(), 2);
  EXPECT_EQ(valueOf(form.get(), "ultra.username"), "(null)");
  EXPECT_EQ(valueOf(form.get(), "apple.username"), "(null)");
}

TEST_F(CYAuthModelRFBTest, EachTypeShowsItsOwnRows) {
  const struct {
    int64_t type;
    const char* rows;
  } cases[] = {
      {1,
       "  select securityType title=\"Type\" value=\"No security\"\n"
       "  bool needStoreAuth title=\"Store Credentials\" on\n"},
      {31, "  select securityType title=\"Type\" value=\"Ask for observe\"\n"},
      {32, "  select securityType title=\"Type\" value=\"Ask for control\"\n"},
      {113,
       "  select securityType title=\"Type\" value=\"Ultra MS Logon\"\n"
       "  string ultra.username title=\"Username\" value=\"\" placeholder=\"enter username\" first-responder\n"
       "  password ultra.password title=\"Password\" value=\"\" placeholder=\"enter password\"\n"
       "  bool needStoreAuth title=\"Store Credentials\" on\n"},
      // A type without credential rows of its own still keeps the switch.
      {259,
       "  select securityType title=\"Type\" value=\"Security type 259\"\n"
       "  bool needStoreAuth title=\"Store Credentials\" on\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ZSmartPtr<RFBServerSettings> settings = vnc({{"supportedSecurityTypes", numbers({c.type})}});
    ZSmartPtr<CYAuthModelRFB> form = vncForm(settings.get());
    ASSERT_TRUE(form);
    EXPECT_EQ(dumpOf(form.get()), std::string("section \"Authentication\"\n") + c.rows);
  }
}

TEST_F(CYAuthModelRFBTest, EveryOfferedTypeHasItsLabelAtItsOwnPosition) {
  ZSmartPtr<RFBServerSettings> settings = vnc({{"supportedSecurityTypes", numbers({19, 2, 34, 113, 1, 31, 32, 30})}});
  ZSmartPtr<CYAuthModelRFB> form = vncForm(settings.get());
  ASSERT_TRUE(form);
  Entries choice = itemFor(form.get(), "securityType");
  EXPECT_EQ(choice["values"], "[i32:19, i32:2, i32:34, i32:113, i32:1, i32:31, i32:32, i32:30]");
  EXPECT_EQ(choice["friendlyValues"],
            "[Security type 19, VNC password, Security type 34, Ultra MS Logon, No security, Ask for observe, "
            "Ask for control, macOS login]");
  // The editor shows the label of whatever is picked.
  ZSmartPtr<CYSettingsTable> table = tableOf(form.get());
  auto [section, row] = rowOf(table.get(), "securityType");
  const char* shown[] = {"Security type 19", "VNC password",    "Security type 34", "Ultra MS Logon",
                         "No security",      "Ask for observe", "Ask for control",  "macOS login"};
  for (uint64_t index = 0; index < 8; ++index) {
    ASSERT_EQ(table->choose(section, row, index), CYSettingsEdit::kStored);
    EXPECT_EQ(textOf(table->rowAt(section, row)->detail), shown[index]);
  }
}

TEST_F(CYAuthModelRFBTest, NothingOfferedChoosesNothing) {
  const struct {
    const char* name;
    Values values;
  } cases[] = {
      {"no list", {{"securityType", num(2)}}},
      {"empty list", {{"supportedSecurityTypes", numbers({})}, {"securityType", num(2)}}},
      {"no number in it",
       {{"supportedSecurityTypes",
         [] {
           ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
           list->addObject(str("2"));
           return ZSmartPtr<ZObject>(list);
         }()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<RFBServerSettings> settings = vnc(c.values);
    EXPECT_FALSE(CYAuthModel::hasOfferedTypes(settings.get()));
    ZSmartPtr<CYAuthModelRFB> form = vncForm(settings.get());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->securityType(), -1);
    EXPECT_EQ(itemFor(form.get(), "securityType"),
              (Entries{{"id", "securityType"}, {"type", "select"}, {"values", "[]"}, {"friendlyValues", "[]"}}));
    EXPECT_EQ(dumpOf(form.get()),
              "section \"Authentication\"\n"
              "  select securityType title=\"Type\" value=\"\"\n"
              "  bool needStoreAuth title=\"Store Credentials\" on\n");
  }
}

TEST_F(CYAuthModelRFBTest, OnlyNumbersOfTheOfferedListAreChoices) {
  ZSmartPtr<ZMutableArray> offered = ZMutableArray::create();
  offered->addObject(str("30"));
  offered->addObject(ZNumber::numberWithInt(2));
  ZSmartPtr<RFBServerSettings> settings = vnc({{"supportedSecurityTypes", offered}});
  EXPECT_TRUE(CYAuthModel::hasOfferedTypes(settings.get()));
  ZSmartPtr<CYAuthModelRFB> form = vncForm(settings.get());
  ASSERT_TRUE(form);
  EXPECT_EQ(form->securityType(), 2);
  Entries choice = itemFor(form.get(), "securityType");
  EXPECT_EQ(choice["values"], "[i32:2]");
  EXPECT_EQ(choice["friendlyValues"], "[VNC password]");
}

TEST_F(CYAuthModelRFBTest, PickingAnotherTypeShowsItsRows) {
  ZSmartPtr<RFBServerSettings> settings = vnc({{"supportedSecurityTypes", numbers({2, 30, 32})}});
  ZSmartPtr<CYAuthModelRFB> form = vncForm(settings.get());
  ASSERT_TRUE(form);
  ZSmartPtr<CYSettingsTable> table = tableOf(form.get());
  auto [section, row] = rowOf(table.get(), "securityType");
  ASSERT_EQ(table->choose(section, row, 2), CYSettingsEdit::kStored);
  EXPECT_EQ(table->dump(),
            "section \"Authentication\"\n"
            "  select securityType title=\"Type\" value=\"Ask for control\" tap=choices\n");
  ASSERT_EQ(table->choose(section, row, 1), CYSettingsEdit::kStored);
  EXPECT_EQ(rowOf(table.get(), "apple.username"), std::make_pair(size_t(0), size_t(1)));
  EXPECT_EQ(rowOf(table.get(), "needStoreAuth"), std::make_pair(size_t(0), size_t(3)));
}

TEST_F(CYAuthModelRFBTest, OnlyTheLoginsWithAUserNameRequireOne) {
  const struct {
    int64_t type;
    Values values;
    Errors errors;
  } cases[] = {
      {30, {}, {{"apple.username", "Please enter username"}}},
      {30, {{"apple.username", text("")}}, {{"apple.username", "Please enter username"}}},
      {30, {{"apple.username", num(7)}}, {{"apple.username", "Please enter username"}}},
      {30, {{"apple.username", text("mac-user")}}, {}},
      {113,
       {{"ultra.username", text("")}, {"apple.username", text("mac-user")}},
       {{"ultra.username", "Please enter username"}}},
      {113, {{"ultra.username", text("ultra-user")}}, {}},
      // Passwords may be empty.
      {2, {{"vncPassword", text("")}}, {}},
      {2, {}, {}},
      {1, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ZSmartPtr<RFBServerSettings> settings = vnc({{"supportedSecurityTypes", numbers({c.type})}});
    ZSmartPtr<CYAuthModelRFB> form = vncForm(settings.get());
    ASSERT_TRUE(form);
    for (const auto& [key, value] : c.values) form->setObjectForKey(value.get(), str(key).get());
    EXPECT_EQ(errorsOf(form.get()), c.errors);
    // Validation leaves the values as they were.
    EXPECT_EQ(form->securityType(), c.type);
  }
}

// --- Read-back

const ReadBackCase kReadBackCases[] = {
    {"VNCPasswordKept", 2, {{"vncPassword", "v-pass"}}, true, {{"vncPassword", "v-pass"}}},
    {"VNCPasswordNotKept", 2, {{"vncPassword", "v-pass"}}, false, {}},
    {"MacOSLoginKept",
     30,
     {{"apple.username", "mac-user"}, {"apple.password", "mac-pass"}},
     true,
     {{"appleUsername", "mac-user"}, {"applePassword", "mac-pass"}}},
    {"MacOSLoginNotKept", 30, {{"apple.username", "mac-user"}, {"apple.password", "mac-pass"}}, false, {}},
    {"UltraLogonKept",
     113,
     {{"ultra.username", "ultra-user"}, {"ultra.password", "ultra-pass"}},
     true,
     {{"ultraUsername", "ultra-user"}, {"ultraPassword", "ultra-pass"}}},
    {"NoSecurity", 1, {}, true, {}},
};

class CYAuthModelRFBReadBackTest : public CYAuthModelRFBTest, public testing::WithParamInterface<ReadBackCase> {};

TEST_P(CYAuthModelRFBReadBackTest, DoneWritesTheTypeAndItsLoginIntoTheRecordAndItsKeychainItem) {
  const ReadBackCase& c = GetParam();
  // A computer that had another login stored.
  ZSmartPtr<RFBServerSettings> stored = vnc({{"securityType", num(2)}});
  zCast<RFBSettings>(stored)->setVncPassword(str("old-pass").get());
  ZSmartPtr<RFBServerSettings> settings = savedAndRead(stored.get());
  ASSERT_TRUE(settings);
  ASSERT_EQ(keychainSecrets(), (Entries{{"vncPassword", "old-pass"}}));
  zCast<RFBSettings>(settings)->setSupportedSecurityTypes(zCast<ZArray>(numbers({c.type})).get());

  ZSmartPtr<CYAuthModelRFB> form = vncForm(settings.get());
  ASSERT_TRUE(form);
  ZSmartPtr<CYSettingsTable> table = tableOf(form.get());
  for (const auto& [key, typed] : c.typed) EXPECT_EQ(typeInto(table.get(), key, typed), CYSettingsEdit::kStored);
  EXPECT_EQ(flip(table.get(), "needStoreAuth", c.store), CYSettingsEdit::kStored);
  ASSERT_FALSE(table->finish());
  ASSERT_EQ(form->applyToRecord(settings.get()), 0);

  RFBSettings* record = zCastBorrowed<RFBSettings>(settings.get());
  EXPECT_EQ(record->securityType(), c.type);
  for (const auto& [key, typed] : c.typed) EXPECT_EQ(valueOf(record, key), typed) << key;
  StoredComputer files = saveComputer(record);
  EXPECT_EQ(keychainSecrets(), c.item);
  ZSmartPtr<ZDictionary> synced = decodedDictionary(files.synced.get());
  EXPECT_EQ(showWithKinds(synced->objectForKey(str("securityType").get()).get()),
            c.store ? "i32:" + std::to_string(c.type) : "(null)");
}

INSTANTIATE_TEST_SUITE_P(Logins, CYAuthModelRFBReadBackTest, testing::ValuesIn(kReadBackCases), readBackName);

TEST_F(CYAuthModelRFBTest, ATypedPasswordIsNotReplacedByTheStoredOne) {
  ZSmartPtr<RFBServerSettings> stored = vnc({{"securityType", num(2)}});
  zCast<RFBSettings>(stored)->setVncPassword(str("old-pass").get());
  // Read from its files: the item has not been read yet, and a form for the
  // VNC password reads nothing from it.
  ZSmartPtr<RFBServerSettings> settings = savedAndRead(stored.get());
  ASSERT_TRUE(settings);
  zCast<RFBSettings>(settings)->setSupportedSecurityTypes(zCast<ZArray>(numbers({2})).get());
  ZSmartPtr<CYAuthModelRFB> form = vncForm(settings.get());
  ASSERT_TRUE(form);
  form->setObjectForKey(str("new-pass").get(), str("vncPassword").get());
  ASSERT_EQ(form->applyToRecord(settings.get()), 0);
  // The connection reads the password it is to send.
  EXPECT_EQ(textOf(zCast<RFBSettings>(settings)->vncPassword()), "new-pass");
  saveComputer(settings.get());
  EXPECT_EQ(keychainSecrets(), (Entries{{"vncPassword", "new-pass"}}));
}

TEST_F(CYAuthModelRFBTest, AnEmptyPasswordReplacesTheStoredOne) {
  ZSmartPtr<RFBServerSettings> settings = vnc({{"supportedSecurityTypes", numbers({30})}, {"securityType", num(30)}});
  zCast<RFBSettings>(settings)->setAppleCredentials(str("mac-user").get(), str("old-pass").get());
  ZSmartPtr<CYAuthModelRFB> form = vncForm(settings.get());
  ASSERT_TRUE(form);
  ASSERT_EQ(form->applyToRecord(settings.get()), 0);
  EXPECT_EQ(valueOf(settings.get(), "apple.username"), "mac-user");
  EXPECT_EQ(valueOf(settings.get(), "apple.password"), "(null)");
}

TEST_F(CYAuthModelRFBTest, ARecordOfAnotherProtocolGetsNothing) {
  ZSmartPtr<RFBServerSettings> settings = vnc({{"supportedSecurityTypes", numbers({2})}});
  ZSmartPtr<CYAuthModelRFB> form = vncForm(settings.get());
  ASSERT_TRUE(form);
  form->setObjectForKey(str("v-pass").get(), str("vncPassword").get());
  ZSmartPtr<RFBServerSettings> rdp = record("connectionTypeRDP", {});
  RecordSnapshot before(rdp.get());
  EXPECT_EQ(form->applyToRecord(rdp.get()), -1);
  EXPECT_EQ(form->applyToRecord(nullptr), -1);
  expectUnchanged(before, rdp.get());
}

}  // namespace
