#pragma once
// A test over a keychain of its own, reading a record's keychain item
// straight from the keychain.

#include <string>

#include "app/settings/CYSettingsModel.h"
#include "tests/security/KeychainTestSupport.h"
#include "tests/settings/SettingsTestSupport.h"

namespace settings_test {

// Stores the string values in the record and hands it back.
template <class Record>
ZSmartPtr<Record> withValues(ZSmartPtr<Record> record, const Entries& values) {
  for (const auto& [key, value] : values) record->setObjectForKey(str(value).get(), str(key).get());
  return record;
}

class RecordKeychainTest : public keychain_test::KeychainTest {
 protected:
  // The attributes of the service's item with its secret under "(secret)",
  // without the store's dates; empty when there is no item.
  Entries keychainItem(const std::string& service) {
    Entries entries = entriesOf(m_keychain->itemForService(str(service).get()).get());
    ZSmartPtr<ZData> secret = m_keychain->passwordForService(str(service).get());
    if (secret) entries["(secret)"] = keychain_test::textOf(secret);
    entries.erase("cdate");
    entries.erase("mdate");
    return entries;
  }
};

}  // namespace settings_test
