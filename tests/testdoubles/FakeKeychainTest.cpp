// The fake keychain answers as the real one does: the same calls, run on
// the fake and on the sealed-file keychain of this platform, give the same
// results, the same matches and the same secrets. Its injected failures
// change nothing.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Security/ZKeychainLinux.h"
#include "security/ZKeychain.h"
#include "tests/support/FakeKeychain.h"
#include "tests/testdoubles/TempFolder.h"

namespace {

using test_doubles::FakeKeychain;
using testdoubles_test::TempFolder;

using Entry = std::pair<ZString*, ZSmartPtr<ZObject>>;

ZSmartPtr<ZDictionary> dictionary(std::vector<Entry> entries, bool generic = true) {
  ZSmartPtr<ZMutableDictionary> made = ZMutableDictionary::create();
  if (generic) made->setObjectForKey(kZKeychainClassGenericPassword, kZKeychainClass);
  for (const auto& [key, value] : entries) made->setObjectForKey(value.get(), key);
  return made;
}

ZSmartPtr<ZObject> text(const char* value) { return zString(value); }
ZSmartPtr<ZObject> bytes(const char* value) { return ZData::createWithBytes(value, strlen(value)); }

std::string textOf(const ZData* data) {
  return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : "(none)";
}

// The attributes a caller reads back, without the store's dates.
std::string attributesOf(const ZDictionary* item) {
  std::string line;
  for (ZString* key : {kZKeychainService, kZKeychainAccount, kZKeychainLabel, kZKeychainDescription}) {
    ZSmartPtr<ZString> value = item ? item->objectForKeyAs<ZString>(key) : nullptr;
    if (value) line += zUTF8(key) + "=" + zUTF8(value.get()) + " ";
  }
  return line;
}

// What a keychain answered to each call of one script, one line a call.
std::vector<std::string> transcript(ZKeychain* keychain) {
  std::vector<std::string> lines;
  const auto find = [&](const char* name, ZSmartPtr<ZDictionary> query) {
    ZSmartPtr<ZDictionary> item;
    ZSmartPtr<ZData> secret;
    ZSmartPtr<ZMutableArray> items;
    const int32_t found = keychain->copyItem(query.get(), &item);
    const int32_t read = keychain->copyItemData(query.get(), &secret);
    const int32_t all = keychain->copyItems(query.get(), &items);
    lines.push_back(std::string(name) + ": " + std::to_string(found) + " " + attributesOf(item.get()) + "| " +
                    std::to_string(read) + " " + textOf(secret.get()) + " | " + std::to_string(all) + " " +
                    std::to_string(items ? items->count() : 0));
  };
  const auto set = [&](const char* name, ZSmartPtr<ZDictionary> query, ZSmartPtr<ZDictionary> attributes) {
    lines.push_back(std::string(name) + ": " + std::to_string(keychain->setItem(query.get(), attributes.get())));
  };
  const auto remove = [&](const char* name, ZSmartPtr<ZDictionary> query) {
    lines.push_back(std::string(name) + ": " + std::to_string(keychain->deleteItems(query.get())));
  };

  set("add A1", dictionary({{kZKeychainService, text("A1")}}),
      dictionary({{kZKeychainService, text("A1")},
                  {kZKeychainAccount, text("alice")},
                  {kZKeychainLabel, text("Calyra Computer: 10.0.0.1")},
                  {kZKeychainData, bytes("secret-one")}}));
  set("add B2", dictionary({{kZKeychainService, text("B2")}}),
      dictionary({{kZKeychainService, text("B2")},
                  {kZKeychainAccount, text("alice")},
                  {kZKeychainData, bytes("secret-two")}}));
  set("add without class", dictionary({{kZKeychainService, text("C3")}}),
      dictionary({{kZKeychainService, text("C3")}, {kZKeychainData, bytes("x")}}, false));
  find("by service", dictionary({{kZKeychainService, text("A1")}}));
  find("by account alone", dictionary({{kZKeychainAccount, text("alice")}}));
  find("by service and account", dictionary({{kZKeychainService, text("B2")}, {kZKeychainAccount, text("alice")}}));
  find("outside the vocabulary", dictionary({{kZKeychainService, text("A1")}, {zString("color").get(), text("red")}}));
  find("wrong kind", dictionary({{kZKeychainService, ZNumber::numberWithInt(7)}}));
  find("by secret", dictionary({{kZKeychainData, bytes("secret-two")}}));
  find("wrong secret", dictionary({{kZKeychainService, text("A1")}, {kZKeychainData, bytes("secret-two")}}));
  find("without class", dictionary({{kZKeychainService, text("A1")}}, false));
  find("missing", dictionary({{kZKeychainService, text("Z9")}}));
  set("update A1", dictionary({{kZKeychainService, text("A1")}}),
      dictionary({{kZKeychainAccount, text("bob")}, {kZKeychainData, bytes("secret-new")}}));
  find("updated keeps its label", dictionary({{kZKeychainService, text("A1")}}));
  remove("delete by account", dictionary({{kZKeychainAccount, text("alice")}}));
  find("left", dictionary({}));
  remove("delete missing", dictionary({{kZKeychainService, text("B2")}}));
  remove("delete without class", dictionary({}, false));
  return lines;
}

TEST(FakeKeychain, AnswersAsThePlatformKeychain) {
  TempFolder folder;
  ZSmartPtr<ZKeychainLinux> real =
      ZKeychainLinux::createWithLocations(zString(folder / "Keychain").get(), zString(folder / "Keychain.key").get());
  ASSERT_TRUE(real);
  const std::vector<std::string> expected = transcript(real.get());
  EXPECT_EQ(transcript(FakeKeychain::create().get()), expected);
  // The script reaches every kind of answer.
  EXPECT_EQ(expected.front(), "add A1: 0");
  EXPECT_NE(std::find(expected.begin(), expected.end(), "delete missing: -1"), expected.end());
}

TEST(FakeKeychain, InjectedFailuresChangeNothing) {
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  ZSmartPtr<ZDictionary> query = dictionary({{kZKeychainService, text("A1")}});
  ZSmartPtr<ZDictionary> item = dictionary({{kZKeychainService, text("A1")}, {kZKeychainData, bytes("first")}});
  keychain->failNextWrites(1);
  EXPECT_EQ(keychain->setItem(query.get(), item.get()), -1);
  EXPECT_TRUE(keychain->items().empty());
  EXPECT_EQ(keychain->setItem(query.get(), item.get()), 0);
  keychain->failNextDeletes(1);
  EXPECT_EQ(keychain->deleteItems(query.get()), -1);
  ASSERT_EQ(keychain->items().size(), 1u);
  EXPECT_EQ(textOf(keychain->items()[0].secret.get()), "first");
  EXPECT_EQ(keychain->deleteItems(query.get()), 0);
  EXPECT_EQ(keychain->writes(), 1);
}

}  // namespace
