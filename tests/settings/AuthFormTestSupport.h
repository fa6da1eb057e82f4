#pragma once
// What the credential form tests share: application settings of the test's
// own (so the "Store Credentials" default is the test's to choose), records
// on an in-memory keychain, the phone editor's table over a form, and a
// snapshot of everything a record would store, to show a form never changed
// it.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/app-settings/CYAppSettings.h"
#include "app/app-settings/CYPasscodeProbe.h"
#include "app/settings/CYAuthModel.h"
#include "app/settings/CYSettingsTable.h"
#include "app/settings/RDGServerSettings.h"
#include "app/settings/RFBServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "foundation/ZClassFactory.h"
#include "platform/Foundation/ZAppSettingsXDG.h"
#include "platform/Foundation/ZUserDefaultsXDG.h"
#include "tests/foundation/TemporaryFolder.h"
#include "tests/support/FakeKeychain.h"
#include "tests/settings/RecordFormTestSupport.h"
#include "tests/settings/ServerListHarness.h"
#include "tests/settings/SettingsTestSupport.h"

namespace settings_test {

using test_doubles::FakeKeychain;

// A device without a passcode: the application settings need a probe, the
// forms never ask it.
class NoPasscodeProbe : public CYPasscodeProbe {
 public:
  static ZSmartPtr<NoPasscodeProbe> create() { return ZSmartPtr<NoPasscodeProbe>(new NoPasscodeProbe()); }
  int32_t readItem(const ZString*, const ZString*, bool, const ZString*) override {
    return kCYKeychainStatusItemNotFound;
  }
  bool addItem(const ZString*, const ZString*, const char*, uint64_t) override { return false; }
  void removeItem(const ZString*, const ZString*) override {}

 private:
  NoPasscodeProbe() = default;
};

using Value = std::pair<const char*, ZSmartPtr<ZObject>>;
using Values = std::vector<Value>;

inline ZSmartPtr<ZObject> text(const char* value) { return str(value); }
inline ZSmartPtr<ZObject> num(int64_t value) { return ZNumber::numberWithInt(static_cast<int32_t>(value)); }
inline ZSmartPtr<ZObject> yes() { return ZNumber::trueNumber(); }
// A list of 32-bit numbers, as the sessions store offered types.
inline ZSmartPtr<ZObject> numbers(std::initializer_list<int64_t> values) {
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  for (int64_t value : values) list->addObject(ZNumber::numberWithInt(static_cast<int32_t>(value)));
  return list;
}

// The secrets the record's keychain item gets, without writing it.
inline ZSmartPtr<ZMutableDictionary> collectedSecrets(RFBServerSettings* record) {
  ZSmartPtr<ZMutableDictionary> secrets = ZMutableDictionary::create();
  record->collectSecrets(secrets.get());
  return secrets;
}

constexpr char kTestUid[] = "0F0F0F0F-1111-2222-3333-444444444444";

class AuthFormTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.valid());
    m_defaults = ZUserDefaultsXDG::createWithFolder(str(m_folder.path("config")).get());
    ASSERT_TRUE(m_defaults);
    m_store = ZAppSettingsXDG::create(m_defaults.get(), ZClassFactory::create().get());
    m_appSettings =
        CYAppSettings::create(m_store.get(), m_defaults.get(), m_keychain.get(), NoPasscodeProbe::create().get());
    ASSERT_TRUE(m_appSettings);
  }

  // A record of the type with the values, its secrets in hand, on the
  // test's keychain.
  ZSmartPtr<RFBServerSettings> record(const char* connectionType, const Values& values) {
    ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
    settings->setObjectForKey(str(connectionType), str("connectionType"));
    settings->setObjectForKey(str(kTestUid), str("serverUid"));
    settings->setObjectForKey(str("host.example.test"), str("address"));
    for (const auto& [key, value] : values) settings->setObjectForKey(value.get(), str(key).get());
    ZSmartPtr<RFBServerSettings> made = RFBServerSettings::createWithDictionary(settings.get(), nullptr, true);
    made->setOwner(m_keychain.get());
    return made;
  }

  // The record as the server list reads it back after saving it: its
  // secrets still in the keychain item.
  ZSmartPtr<RFBServerSettings> savedAndRead(RFBServerSettings* record) {
    return readComputer(saveComputer(record), m_keychain.get());
  }

  ZSmartPtr<CYAuthModel> form(RFBServerSettings* record, SSHServerSettings* sshServer = nullptr,
                              RDGServerSettings* gateway = nullptr) {
    return CYAuthModel::create(record, sshServer, gateway, m_appSettings.get());
  }

  // The decoded secrets of the computer's keychain item; empty without one.
  Entries keychainSecrets() const {
    for (const FakeKeychain::Item& item : m_keychain->items()) {
      ZSmartPtr<ZString> service = item.attributes->objectForKeyAs<ZString>(str("service").get());
      if (textOf(service) == kTestUid) return entriesOf(decodedDictionary(item.secret.get()).get());
    }
    return {};
  }

  file_test::TemporaryFolder m_folder;
  const ZSmartPtr<FakeKeychain> m_keychain = FakeKeychain::create();
  ZSmartPtr<ZUserDefaultsXDG> m_defaults;
  ZSmartPtr<ZAppSettingsXDG> m_store;
  ZSmartPtr<CYAppSettings> m_appSettings;
};

// Every field of the form's item for the key, shown with kinds; empty when
// the form has no such item.
inline Entries itemFor(CYSettingsModel* form, const char* key) {
  Entries entries;
  ZSmartPtr<ZMutableArray> items = form->buildItems(str(CYSettingsModel::kModelKindIOS).get(), nullptr);
  for (uint64_t index = 0; index < items->count(); ++index) {
    ZSmartPtr<ZDictionary> item = items->objectAtIndexAs<ZDictionary>(index);
    if (!item || textOf(item->objectForKeyAs<ZString>(str("id").get())) != key) continue;
    ZDictionaryIterator fields(item.get(), true);
    while (ZSmartPtr<ZString> field = fields.nextAs<ZString>()) {
      entries[textOf(field)] = showWithKinds(item->objectForKey(field.get()).get());
    }
    break;
  }
  return entries;
}

// Where the table shows the key's row (the first one for an in-place
// choice); {-1, -1} when it shows none.
inline std::pair<size_t, size_t> rowOf(const CYSettingsTable* table, const char* key) {
  for (size_t section = 0; section < table->sections().size(); ++section) {
    const std::vector<CYSettingsTableRow>& rows = table->sections()[section].rows;
    for (size_t row = 0; row < rows.size(); ++row) {
      if (textOf(rows[row].key) == key) return {section, row};
    }
  }
  return {size_t(-1), size_t(-1)};
}

// Types the text into the key's field, as the editor does.
inline CYSettingsEdit typeInto(CYSettingsTable* table, const char* key, const char* typed) {
  auto [section, row] = rowOf(table, key);
  return table->setText(section, row, str(typed).get());
}

inline CYSettingsEdit flip(CYSettingsTable* table, const char* key, bool on) {
  auto [section, row] = rowOf(table, key);
  return table->setSwitch(section, row, on);
}

inline ZSmartPtr<CYSettingsTable> tableOf(CYSettingsModel* form) {
  return CYSettingsTable::create(form, str(CYSettingsModel::kModelKindIOS).get(), nullptr);
}

// The phone editor's table over the form, as text.
inline std::string dumpOf(CYSettingsModel* form) { return tableOf(form)->dump(); }

inline std::string valueOf(CYSettingsModel* model, const char* key) {
  return showWithKinds(model->objectForKey(str(key).get()).get());
}

// One login typed into a protocol form and what the record's keychain item
// holds after the read-back and a save.
struct ReadBackCase {
  const char* name;
  int64_t type;
  // Typed into the form's fields.
  std::vector<std::pair<const char*, const char*>> typed;
  bool store;
  // The decoded item; empty: none.
  Entries item;
};

inline void PrintTo(const ReadBackCase& c, std::ostream* out) { *out << c.name; }
inline std::string readBackName(const testing::TestParamInfo<ReadBackCase>& info) { return info.param.name; }

// What a computer record would store, and whether it is about to write its
// keychain item: a form must leave all of it as it was.
struct RecordSnapshot {
  ZSmartPtr<ZMutableDictionary> full;
  ZSmartPtr<ZMutableDictionary> secrets;
  bool secretsChanged = false;

  explicit RecordSnapshot(RFBServerSettings* record)
      : full(record->fullDictionary()), secrets(collectedSecrets(record)), secretsChanged(record->secretsChanged()) {}
};

inline void expectUnchanged(const RecordSnapshot& before, RFBServerSettings* record) {
  RecordSnapshot after(record);
  EXPECT_TRUE(after.full->isEqual(before.full.get()))
      << testing::PrintToString(changedEntries(entriesOf(before.full.get()), entriesOf(after.full.get())));
  EXPECT_TRUE(after.secrets->isEqual(before.secrets.get()))
      << testing::PrintToString(changedEntries(entriesOf(before.secrets.get()), entriesOf(after.secrets.get())));
  EXPECT_EQ(after.secretsChanged, before.secretsChanged);
}

}  // namespace settings_test
