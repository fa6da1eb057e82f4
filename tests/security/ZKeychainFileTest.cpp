// The sealed keychain file on its own: round trips, and what the reader
// refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "tests/security/KeychainTestSupport.h"

namespace {

using namespace keychain_test;

ZKeychainItem makeItem(const Entries& entries, const std::string& data) {
  ZKeychainItem item;
  item.attributes = query(entries);
  item.secret.assign(data.begin(), data.end());
  return item;
}

std::string secretOf(const ZKeychainItem& item) { return std::string(item.secret.begin(), item.secret.end()); }

class ZKeychainFileTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ZKeychainFile::newKey(&m_key), 0); }

  std::vector<uint8_t> sealed(const ZKeychainItems& items) {
    std::vector<uint8_t> file;
    EXPECT_EQ(ZKeychainFile::seal(items, m_key, &file), 0);
    return file;
  }

  ZSecretBytes m_key;
};

TEST_F(ZKeychainFileTest, ItemsComeBackInOrderWithTheirAttributesAndSecrets) {
  ZKeychainItems items;
  items.push_back(makeItem({{"service", "b"}, {"account", "x"}, {"label", "L"}}, "one"));
  items.push_back(makeItem({{"service", "a"}, {"server", "host"}}, ""));
  items.push_back(makeItem({{"service", "c"}}, std::string("\0\xff\x01", 3)));
  const std::vector<uint8_t> file = sealed(items);

  ZKeychainItems read;
  ASSERT_EQ(ZKeychainFile::open(file.data(), file.size(), m_key, &read), 0);
  ASSERT_EQ(read.size(), 3u);
  for (size_t index = 0; index < items.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_TRUE(read[index].attributes->isEqual(items[index].attributes.get()));
    EXPECT_EQ(secretOf(read[index]), secretOf(items[index]));
  }
}

// The writer stores equal values once and the reader hands them out as one
// object: every item still gets its own secret.
TEST_F(ZKeychainFileTest, ItemsThatShareASecretEachKeepIt) {
  ZKeychainItems items;
  items.push_back(makeItem({{"service", "one"}}, "same secret"));
  items.push_back(makeItem({{"service", "two"}, {"generic", "same secret"}}, "same secret"));
  ZKeychainItem withData = makeItem({{"service", "three"}}, "same secret");
  withData.attributes->setObjectForKey(secret("same secret"), kZKeychainGeneric);
  items.push_back(std::move(withData));
  const std::vector<uint8_t> file = sealed(items);

  ZKeychainItems read;
  ASSERT_EQ(ZKeychainFile::open(file.data(), file.size(), m_key, &read), 0);
  ASSERT_EQ(read.size(), 3u);
  for (const ZKeychainItem& item : read) EXPECT_EQ(secretOf(item), "same secret");
  EXPECT_EQ(textOf(read[2].attributes->objectForKeyAs<ZData>(kZKeychainGeneric)), "same secret");
}

TEST_F(ZKeychainFileTest, AnEmptyKeychainIsAFileToo) {
  const std::vector<uint8_t> file = sealed({});
  ZKeychainItems read;
  read.push_back(makeItem({}, "left over"));
  ASSERT_EQ(ZKeychainFile::open(file.data(), file.size(), m_key, &read), 0);
  EXPECT_TRUE(read.empty());
}

TEST_F(ZKeychainFileTest, SealingTheSameItemsTwiceGivesDifferentBytes) {
  ZKeychainItems items;
  items.push_back(makeItem({{"service", "svc"}}, "pw"));
  EXPECT_NE(sealed(items), sealed(items));
}

TEST_F(ZKeychainFileTest, RefusedFilesLeaveTheItemsAsTheyWere) {
  ZKeychainItems items;
  items.push_back(makeItem({{"service", "svc"}}, "pw"));
  const std::vector<uint8_t> file = sealed(items);
  ZSecretBytes otherKey;
  ASSERT_EQ(ZKeychainFile::newKey(&otherKey), 0);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const ZSecretBytes* key;
    int32_t result;
  };
  const Case cases[] = {
      {"nothing", {}, &m_key, kZResultInsufficientData},
      {"shorter than header and tag", std::vector<uint8_t>(file.begin(), file.begin() + 95), &m_key,
       kZResultInsufficientData},
      {"one byte short", std::vector<uint8_t>(file.begin(), file.end() - 1), &m_key, kZResultFail},
      {"another key", file, &otherKey, kZResultFail},
      {"a key of the wrong length", file, nullptr, kZResultFail},
  };
  const ZSecretBytes shortKey(16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZKeychainItems read;
    read.push_back(makeItem({{"service", "mine"}}, "untouched"));
    EXPECT_EQ(ZKeychainFile::open(c.bytes.data(), c.bytes.size(), c.key ? *c.key : shortKey, &read), c.result);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(secretOf(read[0]), "untouched");
  }
}

TEST(ZKeychainFileItemsTest, APlaintextMustBeAListOfItemDictionaries) {
  auto decoded = [](ZObject* top, ZKeychainItems* items) {
    ZSmartPtr<ZMutableData> plist = ZPropertyListWriter::dataWithObject(top);
    return ZKeychainFile::decodeItems(plist->bytes(), plist->length(), items);
  };
  ZKeychainItems items;
  EXPECT_EQ(decoded(query({{"service", "svc"}}).get(), &items), kZResultFail);
  EXPECT_EQ(decoded(ZArray::createWithObjects(query({{"service", "svc"}}), zString("stray")).get(), &items),
            kZResultFail);
  EXPECT_TRUE(items.empty());
  const uint8_t garbage[] = {'b', 'p', 'l', 'i', 's', 't'};
  EXPECT_EQ(ZKeychainFile::decodeItems(garbage, sizeof garbage, &items), kZResultFail);

  // Entries outside the vocabulary and another class are not kept; every
  // item read is a generic password.
  ZSmartPtr<ZMutableDictionary> stored = dictionary({{"service", "svc"}, {"colour", "red"}, {"class", "other"}});
  stored->setObjectForKey(secret("pw"), kZKeychainData);
  ASSERT_EQ(decoded(ZArray::createWithObject(stored.get()).get(), &items), 0);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0].attributes->isEqual(query({{"service", "svc"}}).get()));
  EXPECT_EQ(secretOf(items[0]), "pw");
}

}  // namespace
