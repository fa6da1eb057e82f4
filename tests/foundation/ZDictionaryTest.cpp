#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CollectionTestObjects.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"

namespace {

using namespace collection_test;

// A mutable dictionary whose bucket count the test can see.
class InspectableDictionary : public ZMutableDictionary {
 public:
  uint64_t buckets() const { return m_table.bucketCount(); }
};

std::vector<int64_t> keyValuesInTableOrder(const ZDictionary* dictionary) {
  std::vector<int64_t> keys;
  ZDictionaryIterator cursor(dictionary, true);
  while (ZSmartPtr<ZObject> key = cursor.next()) keys.push_back(valueOf(key.get()));
  return keys;
}

void setValue(ZMutableDictionary* dictionary, int64_t key, uint64_t hash, const char* value) {
  dictionary->setObjectForKey(str(value), TestValue::createWithHash(key, hash));
}

TEST(ZDictionaryTest, ClassNamesAndCasts) {
  ZSmartPtr<ZDictionary> dictionary = ZDictionary::create();
  ZSmartPtr<ZMutableDictionary> mutableDictionary = ZMutableDictionary::create();
  EXPECT_STREQ(dictionary->className(), "ZDictionary");
  EXPECT_STREQ(mutableDictionary->className(), "ZMutableDictionary");
  EXPECT_EQ(zCast<ZMutableDictionary>(dictionary), nullptr);
  EXPECT_EQ(zCast<ZDictionary>(mutableDictionary).get(), mutableDictionary.get());
  ZSmartPtr<ZEnumerator> keys = dictionary->keyEnumerator();
  EXPECT_STREQ(keys->className(), "ZDictionaryEnumerator");
  EXPECT_NE(zCast<ZEnumerator>(keys), nullptr);
}

TEST(ZDictionaryTest, BucketsDoubleWhenTheLoadPassesThreeQuarters) {
  ZSmartPtr<InspectableDictionary> dictionary = zNew<InspectableDictionary>();
  EXPECT_EQ(dictionary->buckets(), 8u);
  const struct {
    int entries;
    uint64_t buckets;
  } steps[] = {{6, 8}, {7, 16}, {12, 16}, {13, 32}, {24, 32}, {25, 64}};
  int next = 0;
  for (const auto& step : steps) {
    while (next < step.entries) setValue(dictionary.get(), next, static_cast<uint64_t>(next) * 7919, "v"), ++next;
    EXPECT_EQ(dictionary->buckets(), step.buckets) << step.entries << " entries";
    EXPECT_EQ(dictionary->count(), static_cast<uint64_t>(step.entries));
  }

  // Removing keeps the size; only removeAllObjects brings back 8 buckets.
  for (int key = 0; key < 25; ++key)
    dictionary->removeObjectForKey(TestValue::createWithHash(key, static_cast<uint64_t>(key) * 7919).get());
  EXPECT_EQ(dictionary->count(), 0u);
  EXPECT_EQ(dictionary->buckets(), 64u);
  setValue(dictionary.get(), 1, 1, "v");
  dictionary->removeAllObjects();
  EXPECT_EQ(dictionary->count(), 0u);
  EXPECT_EQ(dictionary->buckets(), 8u);
  // And it grows again from there.
  for (int key = 0; key < 7; ++key) setValue(dictionary.get(), key, key, "v");
  EXPECT_EQ(dictionary->buckets(), 16u);
}

TEST(ZDictionaryTest, TableOrderBeforeAndAfterARehash) {
  ZSmartPtr<InspectableDictionary> dictionary = zNew<InspectableDictionary>();
  // The key's value is its hash. With 8 buckets: bucket 0 holds 0, 8; bucket 3
  // holds 3, 11, 19 in insertion order; bucket 5 holds 5.
  for (int64_t key : {3, 11, 19, 5, 0, 8}) setValue(dictionary.get(), key, static_cast<uint64_t>(key), "v");
  EXPECT_EQ(keyValuesInTableOrder(dictionary.get()), (std::vector<int64_t>{0, 8, 3, 11, 19, 5}));

  // The seventh entry rehashes to 16 buckets: each old chain is walked from
  // its head and every node pushed at the front of its new bucket.
  setValue(dictionary.get(), 16, 16, "v");
  EXPECT_EQ(dictionary->buckets(), 16u);
  EXPECT_EQ(keyValuesInTableOrder(dictionary.get()), (std::vector<int64_t>{16, 0, 19, 3, 5, 8, 11}));

  // Every walk follows the same order.
  std::vector<int64_t> fromAllKeys;
  ZSmartPtr<ZMutableArray> keys = dictionary->allKeys();
  for (uint64_t i = 0; i < keys->count(); ++i) fromAllKeys.push_back(valueOf(keys->objectAtIndexNoRetain(i)));
  EXPECT_EQ(fromAllKeys, keyValuesInTableOrder(dictionary.get()));
}

TEST(ZDictionaryTest, KeysWithTheSameHashShareABucketAndEachRehashReversesThem) {
  ZSmartPtr<InspectableDictionary> dictionary = zNew<InspectableDictionary>();
  const uint64_t shared = 0x40;
  setValue(dictionary.get(), 100, shared, "first");
  setValue(dictionary.get(), 200, shared, "second");
  auto sharedOrder = [&] {
    std::vector<int64_t> order;
    for (int64_t key : keyValuesInTableOrder(dictionary.get()))
      if (key >= 100) order.push_back(key);
    return order;
  };
  EXPECT_EQ(sharedOrder(), (std::vector<int64_t>{100, 200}));
  EXPECT_EQ(textOf(dictionary->stringForKey(TestValue::createWithHash(200, shared).get()).get()), "second");

  for (int key = 1; key <= 5; ++key) setValue(dictionary.get(), key, key, "v");
  ASSERT_EQ(dictionary->buckets(), 16u);
  EXPECT_EQ(sharedOrder(), (std::vector<int64_t>{200, 100}));

  for (int key = 6; key <= 11; ++key) setValue(dictionary.get(), key, key, "v");
  ASSERT_EQ(dictionary->buckets(), 32u);
  EXPECT_EQ(sharedOrder(), (std::vector<int64_t>{100, 200}));
  EXPECT_EQ(textOf(dictionary->stringForKey(TestValue::createWithHash(100, shared).get()).get()), "first");
}

TEST(ZDictionaryTest, SettingUnderAnEqualKeyKeepsTheStoredKeyObject) {
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  ZSmartPtr<ZString> storedKey = str("name");
  ZSmartPtr<ZString> otherKey = str("name");
  ASSERT_NE(storedKey.get(), otherKey.get());
  ZSmartPtr<ZString> oldValue = str("old");
  dictionary->setObjectForKey(oldValue, storedKey);
  dictionary->setObjectForKey(str("new"), otherKey);
  EXPECT_EQ(dictionary->count(), 1u);
  EXPECT_EQ(textOf(dictionary->stringForKey(storedKey.get()).get()), "new");
  EXPECT_EQ(dictionary->allKeys()->objectAtIndexNoRetain(0), storedKey.get());
  EXPECT_EQ(otherKey->retainCount(), 1);
  EXPECT_EQ(oldValue->retainCount(), 1);
}

TEST(ZDictionaryTest, CreatorsAndChanges) {
  ZSmartPtr<ZDictionary> one = ZDictionary::createWithObjectForKey(str("b").get(), str("a").get());
  EXPECT_EQ(one->count(), 1u);
  EXPECT_EQ(textOf(one->stringForKey(str("a").get()).get()), "b");

  ZSmartPtr<ZDictionary> pairs =
      ZDictionary::createWithObjectsAndKeys(str("1"), str("one"), str("2"), str("two"), str("3"), str("one"));
  EXPECT_EQ(pairs->count(), 2u);
  EXPECT_EQ(textOf(pairs->stringForKey(str("one").get()).get()), "3") << "later pairs replace earlier ones";
  EXPECT_EQ(textOf(pairs->stringForKey(str("two").get()).get()), "2");

  ZTRawArray<ZObject*> keys;
  ZTRawArray<ZObject*> values;
  ZSmartPtr<ZString> k1 = str("k1"), k2 = str("k2"), v1 = str("v1"), v2 = str("v2");
  keys.append(k1.get());
  keys.append(k2.get());
  values.append(v1.get());
  values.append(v2.get());
  ZSmartPtr<ZDictionary> fromLists = zNew<ZDictionary>(keys, values);
  EXPECT_EQ(fromLists->count(), 2u);
  EXPECT_EQ(textOf(fromLists->stringForKey(k2.get()).get()), "v2");

  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::createWithObjectForKey(v1.get(), k1.get());
  dictionary->setOrRemoveObjectForKey(v2.get(), k2.get());
  EXPECT_EQ(dictionary->count(), 2u);
  dictionary->setOrRemoveObjectForKey(nullptr, k1.get());
  EXPECT_EQ(dictionary->count(), 1u);
  EXPECT_EQ(dictionary->objectForKey(k1.get()), nullptr);
  // Nulls are never stored; absent keys are no error.
  dictionary->setObjectForKey(nullptr, k1.get());
  dictionary->setObjectForKey(v1.get(), nullptr);
  dictionary->removeObjectForKey(str("absent").get());
  dictionary->removeObjectForKey(nullptr);
  EXPECT_EQ(dictionary->count(), 1u);
  EXPECT_EQ(dictionary->objectForKey(nullptr), nullptr);

  dictionary->addEntriesFromDictionary(pairs.get());
  dictionary->addEntriesFromDictionary(ZDictionary::createWithObjectForKey(str("9").get(), str("two").get()).get());
  dictionary->addEntriesFromDictionary(nullptr);
  EXPECT_EQ(dictionary->count(), 3u);
  EXPECT_EQ(textOf(dictionary->stringForKey(str("two").get()).get()), "9");
  EXPECT_EQ(textOf(dictionary->stringForKey(k2.get()).get()), "v2");
}

TEST(ZDictionaryTest, NumberGetters) {
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  dictionary->setObjectForKey(ZNumber::numberWithLongLong(0x123456789), str("big"));
  dictionary->setObjectForKey(ZNumber::numberWithDouble(-2.7), str("double"));
  dictionary->setObjectForKey(str("42"), str("text"));
  dictionary->setBoolForKey(true, str("yes").get());
  dictionary->setBoolForKey(false, str("no").get());

  EXPECT_EQ(dictionary->objectForKey(str("yes").get()).get(), ZNumber::trueNumber().get());
  EXPECT_EQ(dictionary->objectForKey(str("no").get()).get(), ZNumber::falseNumber().get());
  EXPECT_TRUE(dictionary->boolForKey(str("yes").get()));
  EXPECT_FALSE(dictionary->boolForKey(str("no").get()));
  EXPECT_TRUE(dictionary->boolForKey(str("double").get()));
  EXPECT_EQ(dictionary->intForKey(str("yes").get()), 1);

  EXPECT_EQ(dictionary->longForKey(str("big").get()), 0x123456789);
  EXPECT_EQ(dictionary->longLongForKey(str("big").get()), 0x123456789);
  EXPECT_EQ(dictionary->intForKey(str("big").get()), 0x23456789);
  EXPECT_EQ(dictionary->intForKey(str("double").get()), -2);

  // A string is not a number, whatever its text; a number is not a string.
  EXPECT_EQ(dictionary->intForKey(str("text").get()), 0);
  EXPECT_EQ(dictionary->longForKey(str("text").get()), 0);
  EXPECT_FALSE(dictionary->boolForKey(str("text").get()));
  EXPECT_EQ(dictionary->stringForKey(str("big").get()), nullptr);
  EXPECT_EQ(dictionary->objectForKeyAs<ZNumber>(str("text").get()), nullptr);
  EXPECT_EQ(dictionary->objectForKeyAs<ZNumber>(str("big").get())->longLongValue(), 0x123456789);

  // Absent keys.
  EXPECT_FALSE(dictionary->boolForKey(str("absent").get()));
  EXPECT_EQ(dictionary->intForKey(str("absent").get()), 0);
  EXPECT_EQ(dictionary->longLongForKey(nullptr), 0);
}

TEST(ZDictionaryTest, NumbersAsKeysCompareByValue) {
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  dictionary->setObjectForKey(str("int"), ZNumber::numberWithInt(3000000));
  // The same value of another integer type is the same key.
  EXPECT_EQ(textOf(dictionary->stringForKey(ZNumber::numberWithLongLong(3000000).get()).get()), "int");
  EXPECT_EQ(textOf(dictionary->stringForKey(ZNumber::numberWithUnsignedLongLong(3000000).get()).get()), "int");
  // The double of the same value is not.
  EXPECT_EQ(dictionary->objectForKey(ZNumber::numberWithDouble(3000000.0).get()), nullptr);
  dictionary->setObjectForKey(str("double"), ZNumber::numberWithDouble(3000000.0));
  EXPECT_EQ(dictionary->count(), 2u);
}

TEST(ZDictionaryTest, TypedLookups) {
  ZSmartPtr<ZDictionary> dictionary = ZDictionary::createWithObjectsAndKeys(
      str("text"), str("string"), TestValue::create(5), str("value"), ZArray::create(), str("list"));
  EXPECT_EQ(textOf(dictionary->objectForKeyAs<ZString>(str("string").get()).get()), "text");
  EXPECT_EQ(dictionary->objectForKeyAs<TestValue>(str("value").get())->value(), 5);
  EXPECT_NE(dictionary->objectForKeyAs<ZArray>(str("list").get()), nullptr);
  EXPECT_EQ(dictionary->objectForKeyAs<ZString>(str("value").get()), nullptr);
  EXPECT_EQ(dictionary->objectForKeyAs<ZString>(str("absent").get()), nullptr);
  EXPECT_EQ(dictionary->stringForKey(str("list").get()), nullptr);
}

TEST(ZDictionaryTest, Description) {
  EXPECT_EQ(describe(ZDictionary::create().get()), "{\n}\n");
  EXPECT_EQ(describe(ZDictionary::createWithObjectForKey(str("b").get(), str("a").get()).get()), "{\n  a: b}\n");

  ZSmartPtr<ZMutableDictionary> two = ZMutableDictionary::create();
  setValue(two.get(), 1, 1, "one");
  setValue(two.get(), 2, 2, "two");
  EXPECT_EQ(describe(two.get()), "{\n  1: one, \n  2: two}\n");
}

TEST(ZDictionaryTest, EqualityAndHash) {
  ZSmartPtr<ZMutableDictionary> mutableDictionary = ZMutableDictionary::create();
  ZSmartPtr<ZDictionary> dictionary = ZDictionary::createWithObjectsAndKeys(str("1"), str("a"), str("2"), str("b"));
  mutableDictionary->setObjectForKey(str("2"), str("b"));
  mutableDictionary->setObjectForKey(str("1"), str("a"));
  EXPECT_TRUE(dictionary->isEqual(mutableDictionary.get()));
  EXPECT_TRUE(mutableDictionary->isEqual(dictionary.get()));
  EXPECT_EQ(dictionary->hash(), mutableDictionary->hash());

  mutableDictionary->setObjectForKey(str("3"), str("b"));
  EXPECT_FALSE(dictionary->isEqual(mutableDictionary.get()));
  mutableDictionary->removeObjectForKey(str("b").get());
  EXPECT_FALSE(dictionary->isEqual(mutableDictionary.get()));
  EXPECT_FALSE(dictionary->isEqual(nullptr));
  EXPECT_FALSE(dictionary->isEqual(ZArray::create().get()));
  EXPECT_TRUE(ZDictionary::create()->isEqual(ZMutableDictionary::create().get()));

  // The hash mixes the first five entries in table order and the count.
  EXPECT_EQ(ZDictionary::create()->hash(), 0u);
  ZSmartPtr<ZMutableDictionary> numbered = ZMutableDictionary::create();
  for (int key = 0; key < 6; ++key)
    numbered->setObjectForKey(TestValue::createWithHash(100 + key, 1ull << (20 + key)), TestValue::create(key));
  // Keys 0..5 hash to themselves and sit in buckets 0..5 of 8, so the sixth
  // entry is left out.
  EXPECT_EQ(numbered->hash(), (0u ^ 1u ^ 2u ^ 3u ^ 4u ^ (0x1Full << 20)) ^ 6u);
}

TEST(ZDictionaryTest, CopiesAreIndependentOfTheirSource) {
  ZSmartPtr<ZMutableDictionary> source = ZMutableDictionary::create();
  source->setObjectForKey(str("v"), str("k"));
  ZSmartPtr<ZDictionary> copy = zCopyAs<ZDictionary>(source.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->className(), "ZDictionary");
  ZSmartPtr<ZMutableDictionary> mutableCopy = zMutableCopyAs<ZMutableDictionary>(copy.get());
  ASSERT_NE(mutableCopy, nullptr);
  source->setObjectForKey(str("w"), str("k"));
  source->setObjectForKey(str("x"), str("other"));
  mutableCopy->removeAllObjects();
  EXPECT_EQ(copy->count(), 1u);
  EXPECT_EQ(textOf(copy->stringForKey(str("k").get()).get()), "v");
  EXPECT_NE(copy->copy().get(), copy.get());
}

TEST(ZDictionaryTest, IteratorsAndEnumerators) {
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  for (int key = 0; key < 10; ++key) dictionary->setObjectForKey(TestValue::create(key * 10), TestValue::create(key));

  std::vector<int64_t> keys, values, enumeratedKeys, enumeratedValues, allValues;
  ZDictionaryIterator keyCursor(dictionary.get(), true);
  while (ZSmartPtr<ZObject> key = keyCursor.next()) keys.push_back(valueOf(key.get()));
  EXPECT_EQ(keyCursor.next(), nullptr) << "stays at the end";
  ZDictionaryIterator valueCursor(dictionary.get(), false);
  while (ZSmartPtr<TestValue> value = valueCursor.nextAs<TestValue>()) values.push_back(value->value());
  ZSmartPtr<ZEnumerator> keyEnumerator = dictionary->keyEnumerator();
  while (ZSmartPtr<ZObject> key = keyEnumerator->nextObject()) enumeratedKeys.push_back(valueOf(key.get()));
  ZSmartPtr<ZEnumerator> valueEnumerator = dictionary->objectEnumerator();
  while (ZSmartPtr<ZObject> value = valueEnumerator->nextObject()) enumeratedValues.push_back(valueOf(value.get()));
  ZSmartPtr<ZMutableArray> all = dictionary->allValues();
  for (uint64_t i = 0; i < all->count(); ++i) allValues.push_back(valueOf(all->objectAtIndexNoRetain(i)));

  ASSERT_EQ(keys.size(), 10u);
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(values[i], keys[i] * 10);
  EXPECT_EQ(enumeratedKeys, keys);
  EXPECT_EQ(enumeratedValues, values);
  EXPECT_EQ(allValues, values);

  // A typed loop ends at the first value of another class.
  ZSmartPtr<ZMutableDictionary> mixed = ZMutableDictionary::create();
  mixed->setObjectForKey(str("text"), TestValue::create(0));
  mixed->setObjectForKey(TestValue::create(7), TestValue::create(1));
  ZDictionaryIterator typed(mixed.get(), false);
  EXPECT_EQ(textOf(typed.nextAs<ZString>().get()), "text");
  EXPECT_EQ(typed.nextAs<ZString>(), nullptr);

  // The enumerator holds its dictionary.
  ZSmartPtr<ZEnumerator> survivor =
      ZDictionary::createWithObjectForKey(str("v").get(), str("k").get())->keyEnumerator();
  EXPECT_EQ(textOf(zCast<ZString>(survivor->nextObject()).get()), "k");
  EXPECT_EQ(survivor->nextObject(), nullptr);
}

TEST(ZDictionaryTest, EveryReferenceIsReleasedOnce) {
  const int before = TestValue::destroyed;
  {
    ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
    for (int key = 0; key < 40; ++key) dictionary->setObjectForKey(TestValue::create(key), TestValue::create(key));
    for (int key = 0; key < 40; key += 3) dictionary->setObjectForKey(TestValue::create(-key), TestValue::create(key));
    for (int key = 0; key < 40; key += 5) dictionary->removeObjectForKey(TestValue::create(key).get());
    dictionary->removeAllObjects();
    for (int key = 0; key < 10; ++key) dictionary->setObjectForKey(TestValue::create(key), TestValue::create(key));
  }
  // 80 + 2 * 14 replacements + 8 lookup keys + 20 refilled: every object made is gone.
  EXPECT_EQ(TestValue::destroyed - before, 80 + 28 + 8 + 20);
}

// Keys of one kind, made from the numbers the randomized run draws and read
// back into them.
struct KeyKind {
  const char* name;
  std::function<ZSmartPtr<ZObject>(int)> make;
  std::function<int(const ZObject*)> identify;
};

void runAgainstModel(const KeyKind& kind) {
  std::mt19937 random(20240611);
  ZSmartPtr<InspectableDictionary> dictionary = zNew<InspectableDictionary>();
  // The model holds the very value objects stored, so lookups compare identity.
  std::unordered_map<int, ZSmartPtr<ZObject>> model;

  for (int step = 0; step < 10000; ++step) {
    const int key = static_cast<int>(random() % 600);
    const int operation = static_cast<int>(random() % 100);
    SCOPED_TRACE(std::string(kind.name) + " step " + std::to_string(step));
    if (operation < 40) {
      // Insert, or replace under a fresh key object equal to the stored one.
      ZSmartPtr<ZObject> value = str(("v" + std::to_string(step)).c_str());
      dictionary->setObjectForKey(value, kind.make(key));
      model[key] = value;
    } else if (operation < 55) {
      dictionary->removeObjectForKey(kind.make(key).get());
      model.erase(key);
    } else if (operation < 85) {
      ZSmartPtr<ZObject> found = dictionary->objectForKey(kind.make(key).get());
      const auto expected = model.find(key);
      ASSERT_EQ(found.get(), expected == model.end() ? nullptr : expected->second.get());
    } else if (operation < 95) {
      ASSERT_EQ(dictionary->count(), model.size());
    } else {
      std::unordered_map<int, ZObject*> walked;
      ZDictionaryIterator keys(dictionary.get(), true);
      ZDictionaryIterator values(dictionary.get(), false);
      while (ZSmartPtr<ZObject> stored = keys.next()) {
        ZSmartPtr<ZObject> value = values.next();
        ASSERT_TRUE(walked.emplace(kind.identify(stored.get()), value.get()).second) << "a key came twice";
      }
      ASSERT_EQ(values.next(), nullptr);
      ASSERT_EQ(walked.size(), model.size());
      for (const auto& [k, v] : model) ASSERT_EQ(walked[k], v.get()) << "key " << k;
    }
    // The table's own invariants.
    const uint64_t buckets = dictionary->buckets();
    ASSERT_GE(buckets, 8u);
    ASSERT_EQ(buckets & (buckets - 1), 0u);
    ASSERT_LE(dictionary->count() * 100, buckets * 75);
  }
}

TEST(ZDictionaryTest, RandomOperationsAgreeWithTheStandardMapForStringKeys) {
  runAgainstModel({"string keys",
                   [](int key) -> ZSmartPtr<ZObject> { return str(("key-" + std::to_string(key)).c_str()); },
                   [](const ZObject* key) { return std::stoi(describe(key).substr(4)); }});
}

TEST(ZDictionaryTest, RandomOperationsAgreeWithTheStandardMapForNumberKeys) {
  runAgainstModel(
      {"number keys",
       [](int key) -> ZSmartPtr<ZObject> { return ZNumber::numberWithLongLong(key * 1000003LL - 300000000); },
       [](const ZObject* key) {
         return static_cast<int>((zCastBorrowed<ZNumber>(key)->longLongValue() + 300000000) / 1000003);
       }});
}

}  // namespace
