#pragma once
// A keychain of the test's own in a temporary folder, and short ways to build
// item dictionaries and secrets.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Security/ZKeychainLinux.h"
#include "security/ZKeychain.h"
#include "tests/foundation/TemporaryFolder.h"

namespace keychain_test {

// Keys and string values of a dictionary, in order.
using Entries = std::vector<std::pair<const char*, std::string>>;

inline ZSmartPtr<ZData> secret(const std::string& text) { return ZData::createWithBytes(text.data(), text.size()); }

inline std::string textOf(const ZData* data) {
  return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string("(null)");
}
inline std::string textOf(const ZSmartPtr<ZData>& data) { return textOf(data.get()); }

// {key: text, ...} with string values; "class" is not added.
inline ZSmartPtr<ZMutableDictionary> dictionary(const Entries& entries) {
  ZSmartPtr<ZMutableDictionary> result = ZMutableDictionary::create();
  for (const auto& [key, value] : entries) result->setObjectForKey(zString(value), zString(key));
  return result;
}

// The same with "class" = "genericPassword".
inline ZSmartPtr<ZMutableDictionary> query(const Entries& entries) {
  ZSmartPtr<ZMutableDictionary> result = dictionary(entries);
  result->setObjectForKey(kZKeychainClassGenericPassword, kZKeychainClass);
  return result;
}

// A generic-password item with a secret.
inline ZSmartPtr<ZMutableDictionary> item(const Entries& entries, const std::string& data) {
  ZSmartPtr<ZMutableDictionary> result = query(entries);
  result->setObjectForKey(secret(data), kZKeychainData);
  return result;
}

inline std::string stringOf(const ZDictionary* dictionary, ZString* key) {
  ZSmartPtr<ZString> value = dictionary ? dictionary->objectForKeyAs<ZString>(key) : nullptr;
  return value ? zUTF8(value.get()) : std::string("(none)");
}

// How the tests open a keychain over their folder: the sealed file's, unless
// a program puts the desktop keyring's in its place.
using KeychainOpener = ZSmartPtr<ZKeychainLinux> (*)(const ZString* folder, const ZString* keyFile, uid_t user);
inline KeychainOpener& keychainOpener() {
  static KeychainOpener opener = &ZKeychainLinux::createWithLocations;
  return opener;
}

class KeychainTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.valid());
    m_keychain = open();
    ASSERT_TRUE(m_keychain);
  }

  std::string folderPath() const { return m_folder.path("Keychain"); }
  std::string filePath() const { return folderPath() + "/" + ZKeychainLinux::kFileName; }
  std::string keyPath() const { return m_folder.path("Keychain.key"); }
  std::string keyCopyPath() const { return keyPath() + ZKeychainLinux::kKeyCopySuffix; }

  // Another keychain object over the same files.
  ZSmartPtr<ZKeychainLinux> open() const {
    return keychainOpener()(zString(folderPath()).get(), zString(keyPath()).get(), geteuid());
  }

  // Adds an item through the primitive operation.
  void add(const Entries& entries, const std::string& data) {
    ASSERT_EQ(m_keychain->setItem(query({{"service", "(none matches this)"}}).get(), item(entries, data).get()), 0);
  }

  file_test::TemporaryFolder m_folder;
  ZSmartPtr<ZKeychainLinux> m_keychain;
};

}  // namespace keychain_test
