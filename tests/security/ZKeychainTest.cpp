// The keychain's operations and matching rules, over the Linux store.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZDate.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "tests/security/KeychainTestSupport.h"

namespace {

using namespace keychain_test;

// The services of the items, in the order given.
std::vector<std::string> servicesOf(const ZArray* items) {
  std::vector<std::string> services;
  for (uint64_t index = 0; items && index < items->count(); ++index)
    services.push_back(stringOf(items->objectAtIndexAs<ZDictionary>(index).get(), kZKeychainService));
  return services;
}

using ZKeychainAccountTest = KeychainTest;

TEST_F(ZKeychainAccountTest, SettingAPasswordTwiceLeavesOneItemWithTheSecondData) {
  ASSERT_EQ(m_keychain->setPasswordForAccount(secret("first").get(), zString("alice").get()), 0);
  ASSERT_EQ(m_keychain->setPasswordForAccount(secret("second").get(), zString("alice").get()), 0);

  ZSmartPtr<ZMutableArray> items;
  ASSERT_EQ(m_keychain->copyItems(query({}).get(), &items), 0);
  ASSERT_EQ(items->count(), 1u);
  ZSmartPtr<ZDictionary> stored = items->objectAtIndexAs<ZDictionary>(0);
  EXPECT_EQ(stringOf(stored.get(), kZKeychainAccount), "alice");
  EXPECT_EQ(stringOf(stored.get(), kZKeychainService), "alice");
  EXPECT_EQ(textOf(m_keychain->passwordForAccount(zString("alice").get())), "second");
}

TEST_F(ZKeychainAccountTest, PasswordForAccountFindsAnItemOfThatAccountWhateverItsService) {
  add({{"service", "Calyra Computer"}, {"account", "bob"}}, "hunter2");
  EXPECT_EQ(textOf(m_keychain->passwordForAccount(zString("bob").get())), "hunter2");
  EXPECT_FALSE(m_keychain->passwordForAccount(zString("carol").get()));
}

TEST_F(ZKeychainAccountTest, RemovingAPasswordRemovesEveryItemOfTheAccountAndFailsWhenThereIsNone) {
  add({{"service", "one"}, {"account", "bob"}}, "1");
  add({{"service", "two"}, {"account", "bob"}}, "2");
  add({{"service", "three"}, {"account", "carol"}}, "3");

  EXPECT_EQ(m_keychain->removePasswordForAccount(zString("bob").get()), 0);
  EXPECT_FALSE(m_keychain->passwordForAccount(zString("bob").get()));
  EXPECT_EQ(textOf(m_keychain->passwordForAccount(zString("carol").get())), "3");
  EXPECT_EQ(m_keychain->removePasswordForAccount(zString("bob").get()), -1);
}

using ZKeychainServiceTest = KeychainTest;

TEST_F(ZKeychainServiceTest, ItemForServiceReturnsTheStoredAttributesButNeverTheSecret) {
  add({{"service", "Calyra Computer: 10.0.0.1"}, {"account", "admin"}, {"label", "Office"}}, "s3cret");

  ZSmartPtr<ZDictionary> stored = m_keychain->itemForService(zString("Calyra Computer: 10.0.0.1").get());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stringOf(stored.get(), kZKeychainClass), "genericPassword");
  EXPECT_EQ(stringOf(stored.get(), kZKeychainService), "Calyra Computer: 10.0.0.1");
  EXPECT_EQ(stringOf(stored.get(), kZKeychainAccount), "admin");
  EXPECT_EQ(stringOf(stored.get(), kZKeychainLabel), "Office");
  EXPECT_TRUE(stored->objectForKeyAs<ZDate>(kZKeychainCreationDate));
  EXPECT_TRUE(stored->objectForKeyAs<ZDate>(kZKeychainModificationDate));
  EXPECT_FALSE(stored->objectForKey(kZKeychainData));
  EXPECT_EQ(textOf(m_keychain->passwordForService(zString("Calyra Computer: 10.0.0.1").get())), "s3cret");
}

TEST_F(ZKeychainServiceTest, SetItemForServiceFillsInTheCallersAttributesAndStoresThem) {
  ZSmartPtr<ZMutableDictionary> attributes = dictionary({{"account", "admin"}, {"label", "Office"}});
  ASSERT_EQ(m_keychain->setItemForService(zString("gsauth").get(), attributes.get(), secret("token").get()), 0);

  EXPECT_EQ(stringOf(attributes.get(), kZKeychainClass), "genericPassword");
  EXPECT_EQ(stringOf(attributes.get(), kZKeychainService), "gsauth");
  EXPECT_EQ(textOf(attributes->objectForKeyAs<ZData>(kZKeychainData)), "token");
  EXPECT_EQ(stringOf(m_keychain->itemForService(zString("gsauth").get()).get(), kZKeychainLabel), "Office");
  EXPECT_EQ(textOf(m_keychain->passwordForService(zString("gsauth").get())), "token");
}

TEST_F(ZKeychainServiceTest, SetItemForServiceWithoutDataChangesTheAttributesAndKeepsTheSecret) {
  ZSmartPtr<ZMutableDictionary> attributes = dictionary({{"label", "old"}});
  ASSERT_EQ(m_keychain->setItemForService(zString("svc").get(), attributes.get(), secret("kept").get()), 0);
  attributes->setObjectForKey(zString("new"), kZKeychainLabel);
  ASSERT_EQ(m_keychain->setItemForService(zString("svc").get(), attributes.get(), nullptr), 0);

  EXPECT_FALSE(attributes->objectForKey(kZKeychainData));
  EXPECT_EQ(stringOf(m_keychain->itemForService(zString("svc").get()).get(), kZKeychainLabel), "new");
  EXPECT_EQ(textOf(m_keychain->passwordForService(zString("svc").get())), "kept");
}

TEST_F(ZKeychainServiceTest, RemovingItemsForAServiceWithoutItemsFails) {
  EXPECT_EQ(m_keychain->removeItemsForService(zString("nothing here").get()), -1);
  add({{"service", "svc"}, {"account", "a"}}, "1");
  add({{"service", "svc"}, {"account", "b"}}, "2");
  EXPECT_EQ(m_keychain->removeItemsForService(zString("svc").get()), 0);
  EXPECT_FALSE(m_keychain->itemForService(zString("svc").get()));
  EXPECT_EQ(m_keychain->removeItemsForService(zString("svc").get()), -1);
}

// Without a name a query would be left with the class alone, which matches
// every item.
TEST_F(ZKeychainServiceTest, ANullNameOrServiceFailsAndTouchesNothing) {
  add({{"service", "svc"}, {"account", "a"}}, "1");
  ZSmartPtr<ZMutableDictionary> attributes = dictionary({});

  EXPECT_EQ(m_keychain->removePasswordForAccount(nullptr), -1);
  EXPECT_EQ(m_keychain->removeItemsForService(nullptr), -1);
  EXPECT_EQ(m_keychain->setPasswordForAccount(secret("x").get(), nullptr), -1);
  EXPECT_EQ(m_keychain->setItemForService(nullptr, attributes.get(), secret("x").get()), -1);
  EXPECT_EQ(m_keychain->setItemForService(zString("svc").get(), nullptr, secret("x").get()), -1);
  EXPECT_FALSE(m_keychain->passwordForAccount(nullptr));
  EXPECT_FALSE(m_keychain->passwordForService(nullptr));
  EXPECT_FALSE(m_keychain->itemForService(nullptr));

  EXPECT_EQ(attributes->count(), 0u);
  EXPECT_EQ(textOf(m_keychain->passwordForService(zString("svc").get())), "1");
}

class ZKeychainMatchingTest : public KeychainTest {
 protected:
  void SetUp() override {
    KeychainTest::SetUp();
    add({{"service", "first"}, {"account", "shared"}, {"label", "L1"}}, "one");
    add({{"service", "second"}, {"account", "shared"}, {"server", "host"}}, "two");
    add({{"service", "third"}, {"account", "other"}, {"desc", "D"}}, "three");
  }
};

struct MatchCase {
  const char* name;
  Entries entries;
  std::vector<std::string> services;  // of every matching item, in order
};

TEST_F(ZKeychainMatchingTest, EveryQueryEntryMustMatchAndTheFirstItemAddedWins) {
  const MatchCase cases[] = {
      {"class alone", {}, {"first", "second", "third"}},
      {"one attribute, two items", {{"account", "shared"}}, {"first", "second"}},
      {"two attributes", {{"account", "shared"}, {"server", "host"}}, {"second"}},
      {"one of two differs", {{"account", "shared"}, {"server", "elsewhere"}}, {}},
      {"attribute the item lacks", {{"service", "first"}, {"server", "host"}}, {}},
      {"description", {{"desc", "D"}}, {"third"}},
      {"label", {{"label", "L1"}}, {"first"}},
      {"case matters", {{"service", "FIRST"}}, {}},
      {"keys outside the vocabulary are ignored", {{"service", "third"}, {"colour", "red"}}, {"third"}},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<ZMutableDictionary> wanted = query(c.entries);

    ZSmartPtr<ZMutableArray> items;
    const int32_t all = m_keychain->copyItems(wanted.get(), &items);
    ZSmartPtr<ZDictionary> first;
    const int32_t one = m_keychain->copyItem(wanted.get(), &first);
    ZSmartPtr<ZData> data;
    const int32_t secretResult = m_keychain->copyItemData(wanted.get(), &data);
    if (c.services.empty()) {
      EXPECT_EQ(all, -1);
      EXPECT_EQ(one, -1);
      EXPECT_EQ(secretResult, -1);
      EXPECT_FALSE(items);
      EXPECT_FALSE(first);
      EXPECT_FALSE(data);
      continue;
    }
    ASSERT_EQ(all, 0);
    EXPECT_EQ(servicesOf(items.get()), c.services);
    ASSERT_EQ(one, 0);
    EXPECT_EQ(stringOf(first.get(), kZKeychainService), c.services.front());
    ASSERT_EQ(secretResult, 0);
    const std::string expected = c.services.front() == "first"    ? "one"
                                 : c.services.front() == "second" ? "two"
                                                                  : "three";
    EXPECT_EQ(textOf(data), expected);
  }
}

TEST_F(ZKeychainMatchingTest, AttributeReadsNeverCarryTheSecret) {
  ZSmartPtr<ZMutableArray> items;
  ASSERT_EQ(m_keychain->copyItems(query({}).get(), &items), 0);
  for (uint64_t index = 0; index < items->count(); ++index)
    EXPECT_FALSE(items->objectAtIndexAs<ZDictionary>(index)->objectForKey(kZKeychainData));
}

TEST_F(ZKeychainMatchingTest, AQuerysDataMustEqualTheSecret) {
  ZSmartPtr<ZMutableDictionary> wanted = query({{"account", "shared"}});
  wanted->setObjectForKey(secret("two"), kZKeychainData);
  ZSmartPtr<ZDictionary> found;
  ASSERT_EQ(m_keychain->copyItem(wanted.get(), &found), 0);
  EXPECT_EQ(stringOf(found.get(), kZKeychainService), "second");

  wanted->setObjectForKey(secret("tw"), kZKeychainData);
  EXPECT_EQ(m_keychain->copyItem(wanted.get(), &found), -1);
}

// The store holds generic passwords only: a query that names no class, or
// another one, finds nothing and removes nothing rather than matching all.
TEST_F(ZKeychainMatchingTest, AQueryWithoutTheGenericPasswordClassFailsAndTouchesNothing) {
  ZSmartPtr<ZMutableDictionary> other = dictionary({{"class", "internetPassword"}, {"account", "shared"}});
  ZSmartPtr<ZMutableDictionary> none = dictionary({{"account", "shared"}});
  for (ZMutableDictionary* wanted : {other.get(), none.get(), static_cast<ZMutableDictionary*>(nullptr)}) {
    ZSmartPtr<ZDictionary> found;
    ZSmartPtr<ZMutableArray> items;
    ZSmartPtr<ZData> data;
    EXPECT_EQ(m_keychain->copyItem(wanted, &found), -1);
    EXPECT_EQ(m_keychain->copyItems(wanted, &items), -1);
    EXPECT_EQ(m_keychain->copyItemData(wanted, &data), -1);
    EXPECT_EQ(m_keychain->deleteItems(wanted), -1);
    EXPECT_EQ(m_keychain->setItem(wanted, item({{"service", "new"}}, "x").get()), -1);
  }
  ZSmartPtr<ZMutableArray> items;
  ASSERT_EQ(m_keychain->copyItems(query({}).get(), &items), 0);
  EXPECT_EQ(servicesOf(items.get()), (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(ZKeychainMatchingTest, AFailedReadLeavesTheCallersValueAsItWas) {
  ZSmartPtr<ZDictionary> found = dictionary({{"mine", "yes"}});
  ZSmartPtr<ZDictionary> before = found;
  ZSmartPtr<ZData> data = secret("mine");
  ZSmartPtr<ZData> dataBefore = data;
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> itemsBefore = items;

  EXPECT_EQ(m_keychain->copyItem(query({{"service", "missing"}}).get(), &found), -1);
  EXPECT_EQ(m_keychain->copyItemData(query({{"service", "missing"}}).get(), &data), -1);
  EXPECT_EQ(m_keychain->copyItems(query({{"service", "missing"}}).get(), &items), -1);
  EXPECT_EQ(found, before);
  EXPECT_EQ(data, dataBefore);
  EXPECT_EQ(items, itemsBefore);
}

TEST_F(ZKeychainMatchingTest, DeletingRemovesEveryMatchAndFailsWhenNothingMatches) {
  EXPECT_EQ(m_keychain->deleteItems(query({{"account", "nobody"}}).get()), -1);
  EXPECT_EQ(m_keychain->deleteItems(query({{"account", "shared"}}).get()), 0);

  ZSmartPtr<ZMutableArray> items;
  ASSERT_EQ(m_keychain->copyItems(query({}).get(), &items), 0);
  EXPECT_EQ(servicesOf(items.get()), std::vector<std::string>{"third"});
  EXPECT_EQ(m_keychain->deleteItems(query({{"account", "shared"}}).get()), -1);
}

TEST_F(ZKeychainMatchingTest, SetItemUpdatesOnlyTheFirstMatchAndKeepsItsPlace) {
  ZSmartPtr<ZMutableDictionary> changes = dictionary({{"label", "changed"}});
  changes->setObjectForKey(secret("new one"), kZKeychainData);
  ASSERT_EQ(m_keychain->setItem(query({{"account", "shared"}}).get(), changes.get()), 0);

  ZSmartPtr<ZMutableArray> items;
  ASSERT_EQ(m_keychain->copyItems(query({}).get(), &items), 0);
  EXPECT_EQ(servicesOf(items.get()), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(stringOf(items->objectAtIndexAs<ZDictionary>(0).get(), kZKeychainLabel), "changed");
  EXPECT_EQ(stringOf(items->objectAtIndexAs<ZDictionary>(1).get(), kZKeychainLabel), "(none)");
  EXPECT_EQ(textOf(m_keychain->passwordForService(zString("first").get())), "new one");
  EXPECT_EQ(textOf(m_keychain->passwordForService(zString("second").get())), "two");
}

TEST_F(ZKeychainMatchingTest, SetItemAddsAtTheEndWhenNothingMatches) {
  ASSERT_EQ(m_keychain->setItem(query({{"service", "fourth"}}).get(), item({{"service", "fourth"}}, "four").get()), 0);
  ZSmartPtr<ZMutableArray> items;
  ASSERT_EQ(m_keychain->copyItems(query({}).get(), &items), 0);
  EXPECT_EQ(servicesOf(items.get()), (std::vector<std::string>{"first", "second", "third", "fourth"}));
}

using ZKeychainItemTest = KeychainTest;

TEST_F(ZKeychainItemTest, ANewItemMustBeAGenericPassword) {
  ZSmartPtr<ZMutableDictionary> noClass = dictionary({{"service", "svc"}});
  ZSmartPtr<ZMutableDictionary> otherClass = dictionary({{"service", "svc"}, {"class", "internetPassword"}});
  EXPECT_EQ(m_keychain->setItem(query({{"service", "svc"}}).get(), noClass.get()), -1);
  EXPECT_EQ(m_keychain->setItem(query({{"service", "svc"}}).get(), otherClass.get()), -1);
  EXPECT_EQ(m_keychain->setItem(query({{"service", "svc"}}).get(), nullptr), -1);
  EXPECT_FALSE(m_keychain->itemForService(zString("svc").get()));
}

TEST_F(ZKeychainItemTest, KeysOutsideTheVocabularyAndValuesOfTheWrongKindAreLeftOut) {
  ZSmartPtr<ZMutableDictionary> attributes = item({{"service", "svc"}, {"colour", "red"}}, "x");
  attributes->setObjectForKey(ZNumber::numberWithInt(7), kZKeychainAccount);
  attributes->setObjectForKey(ZNumber::numberWithInt(8), kZKeychainLabel);
  ASSERT_EQ(m_keychain->setItem(query({{"service", "svc"}}).get(), attributes.get()), 0);

  ZSmartPtr<ZDictionary> stored = m_keychain->itemForService(zString("svc").get());
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->objectForKey(zString("colour").get()));
  EXPECT_FALSE(stored->objectForKey(kZKeychainAccount));
  EXPECT_FALSE(stored->objectForKey(kZKeychainLabel));
}

TEST_F(ZKeychainItemTest, GenericIsReadBackAsTheKindItWasStoredAs) {
  ZSmartPtr<ZMutableDictionary> asText = item({{"service", "text"}, {"generic", "note"}}, "1");
  ZSmartPtr<ZMutableDictionary> asData = item({{"service", "data"}}, "2");
  asData->setObjectForKey(secret("\x01\x02"), kZKeychainGeneric);
  ASSERT_EQ(m_keychain->setItem(query({{"service", "text"}}).get(), asText.get()), 0);
  ASSERT_EQ(m_keychain->setItem(query({{"service", "data"}}).get(), asData.get()), 0);

  EXPECT_EQ(stringOf(m_keychain->itemForService(zString("text").get()).get(), kZKeychainGeneric), "note");
  EXPECT_EQ(textOf(m_keychain->itemForService(zString("data").get())->objectForKeyAs<ZData>(kZKeychainGeneric)),
            "\x01\x02");
}

// The dates belong to the store: what a caller gives for them is ignored.
TEST_F(ZKeychainItemTest, TheStoreKeepsTheCreationAndModificationDates) {
  const double before = ZDate::timeIntervalSinceReferenceDate();
  ZSmartPtr<ZMutableDictionary> attributes = item({{"service", "svc"}}, "1");
  attributes->setObjectForKey(ZDate::createWithSecondsSinceReferenceDate(5), kZKeychainCreationDate);
  ASSERT_EQ(m_keychain->setItem(query({{"service", "svc"}}).get(), attributes.get()), 0);

  ZSmartPtr<ZDictionary> added = m_keychain->itemForService(zString("svc").get());
  ZSmartPtr<ZDate> created = added->objectForKeyAs<ZDate>(kZKeychainCreationDate);
  ASSERT_TRUE(created);
  EXPECT_GE(created->secondsSinceReferenceDate(), before - 1);
  EXPECT_TRUE(created->isEqual(added->objectForKeyAs<ZDate>(kZKeychainModificationDate).get()));

  ASSERT_EQ(m_keychain->setItem(query({{"service", "svc"}}).get(), dictionary({{"label", "later"}}).get()), 0);
  ZSmartPtr<ZDictionary> changed = m_keychain->itemForService(zString("svc").get());
  EXPECT_TRUE(created->isEqual(changed->objectForKeyAs<ZDate>(kZKeychainCreationDate).get()));
  EXPECT_GE(changed->objectForKeyAs<ZDate>(kZKeychainModificationDate)->secondsSinceDate(created.get()), 0);

  // A stored date is a query entry like any other.
  ZSmartPtr<ZMutableDictionary> byDate = query({});
  byDate->setObjectForKey(created, kZKeychainCreationDate);
  ZSmartPtr<ZDictionary> found;
  EXPECT_EQ(m_keychain->copyItem(byDate.get(), &found), 0);
}

TEST_F(ZKeychainItemTest, AnItemAddedWithoutASecretHasAnEmptyOne) {
  ASSERT_EQ(m_keychain->setItem(query({{"service", "svc"}}).get(), query({{"service", "svc"}}).get()), 0);
  ZSmartPtr<ZData> data = m_keychain->passwordForService(zString("svc").get());
  ASSERT_TRUE(data);
  EXPECT_EQ(data->length(), 0u);
}

TEST(ZKeychainSharedTest, TheSharedKeychainIsTheLinuxStore) {
  ZSmartPtr<ZKeychain> keychain = ZKeychain::shared();
  ASSERT_TRUE(keychain);
  EXPECT_TRUE(zCastBorrowed<ZKeychainLinux>(keychain.get()));
  EXPECT_EQ(ZKeychain::shared(), keychain);
}

}  // namespace
