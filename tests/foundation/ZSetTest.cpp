#include <gtest/gtest.h>

#include <vector>

#include "CollectionTestObjects.h"
#include "foundation/ZSet.h"
#include "foundation/ZString.h"

namespace {

using namespace collection_test;

// A mutable set whose bucket count the test can see.
class InspectableSet : public ZMutableSet {
 public:
  uint64_t buckets() const { return m_table.bucketCount(); }
};

std::vector<int64_t> valuesInTableOrder(const ZSet* set) {
  std::vector<int64_t> values;
  ZSetIterator cursor(set);
  while (ZSmartPtr<ZObject> element = cursor.next()) values.push_back(valueOf(element.get()));
  return values;
}

TEST(ZSetTest, ClassNamesAndCasts) {
  ZSmartPtr<ZMutableSet> set = ZMutableSet::create();
  EXPECT_STREQ(set->className(), "ZMutableSet");
  EXPECT_EQ(zCast<ZSet>(set).get(), set.get());
  ZSmartPtr<ZObject> copy = set->copy();
  EXPECT_STREQ(copy->className(), "ZSet");
  EXPECT_EQ(zCast<ZMutableSet>(copy), nullptr);
  ZSmartPtr<ZEnumerator> enumerator = set->objectEnumerator();
  EXPECT_STREQ(enumerator->className(), "ZSetEnumerator");
  EXPECT_NE(zCast<ZEnumerator>(enumerator), nullptr);
}

TEST(ZSetTest, AddingAnEqualObjectReplacesTheStoredOne) {
  ZSmartPtr<ZMutableSet> set = ZMutableSet::create();
  ZSmartPtr<ZString> first = str("same");
  ZSmartPtr<ZString> second = str("same");
  set->addObject(first.get());
  set->addObject(second.get());
  EXPECT_EQ(set->count(), 1u);
  EXPECT_EQ(set->member(first.get()).get(), second.get());
  EXPECT_EQ(first->retainCount(), 1);
  EXPECT_EQ(second->retainCount(), 2);

  // The list constructor collapses equal objects to the later one.
  ZSmartPtr<ZString> other = str("other");
  ZTRawArray<ZObject*> objects;
  objects.append(first.get());
  objects.append(nullptr);
  objects.append(other.get());
  objects.append(second.get());
  ZSmartPtr<ZSet> fromList = zNew<ZSet>(objects);
  EXPECT_EQ(fromList->count(), 2u);
  EXPECT_EQ(fromList->member(first.get()).get(), second.get());
}

TEST(ZSetTest, MembershipAndRemoval) {
  ZSmartPtr<InspectableSet> set = zNew<InspectableSet>();
  for (int value = 0; value < 20; ++value) set->addObject(TestValue::create(value).get());
  EXPECT_EQ(set->count(), 20u);
  EXPECT_EQ(set->buckets(), 32u);
  EXPECT_TRUE(set->containsObject(TestValue::create(7).get()));
  EXPECT_FALSE(set->containsObject(TestValue::create(70).get()));
  EXPECT_FALSE(set->containsObject(nullptr));
  EXPECT_EQ(set->member(TestValue::create(70).get()), nullptr);
  EXPECT_EQ(valueOf(set->member(TestValue::create(7).get()).get()), 7);

  for (int value = 0; value < 20; value += 2) set->removeObject(TestValue::create(value).get());
  set->removeObject(TestValue::create(99).get());
  set->removeObject(nullptr);
  EXPECT_EQ(set->count(), 10u);
  EXPECT_FALSE(set->containsObject(TestValue::create(4).get()));
  EXPECT_EQ(set->buckets(), 32u) << "removing never shrinks the table";
  set->removeAllObjects();
  EXPECT_EQ(set->count(), 0u);
  EXPECT_EQ(set->buckets(), 8u);
}

TEST(ZSetTest, UnionAndArrays) {
  ZSmartPtr<ZMutableSet> set = ZMutableSet::create();
  set->addObjectsFromArray(
      ZArray::createWithObjects(TestValue::create(1), TestValue::create(2), TestValue::create(1)).get());
  set->addObjectsFromArray(nullptr);
  EXPECT_EQ(valuesInTableOrder(set.get()), (std::vector<int64_t>{1, 2}));

  ZSmartPtr<ZMutableSet> other = ZMutableSet::create();
  other->addObject(TestValue::create(2).get());
  other->addObject(TestValue::create(3).get());
  set->unionSet(other.get());
  set->unionSet(nullptr);
  set->unionSet(set.get());
  EXPECT_EQ(valuesInTableOrder(set.get()), (std::vector<int64_t>{1, 2, 3}));

  ZSmartPtr<ZMutableArray> all = set->allObjects();
  ASSERT_EQ(all->count(), 3u);
  EXPECT_EQ(valueOf(all->objectAtIndexNoRetain(2)), 3);
}

TEST(ZSetTest, EqualityAndHash) {
  ZSmartPtr<ZMutableSet> a = ZMutableSet::create();
  ZSmartPtr<ZMutableSet> b = ZMutableSet::create();
  for (int value : {1, 2, 3}) a->addObject(TestValue::create(value).get());
  for (int value : {3, 1, 2}) b->addObject(TestValue::create(value).get());
  ZSmartPtr<ZObject> frozen = a->copy();
  EXPECT_TRUE(a->isEqual(b.get()));
  EXPECT_TRUE(frozen->isEqual(b.get()));
  EXPECT_EQ(a->hash(), b->hash());
  b->addObject(TestValue::create(4).get());
  EXPECT_FALSE(a->isEqual(b.get()));
  b->removeObject(TestValue::create(3).get());
  EXPECT_FALSE(a->isEqual(b.get()));
  EXPECT_FALSE(a->isEqual(nullptr));
  EXPECT_FALSE(a->isEqual(ZArray::create().get()));

  // No count mixed in; only the first ten elements in table order count.
  EXPECT_EQ(ZMutableSet::create()->hash(), 0u);
  ZSmartPtr<ZMutableSet> twelve = ZMutableSet::create();
  for (int value = 0; value < 12; ++value) twelve->addObject(TestValue::createWithHash(value, 1ull << value).get());
  ZSmartPtr<ZMutableArray> order = twelve->allObjects();
  uint64_t expected = 0;
  for (uint64_t i = 0; i < 10; ++i) expected ^= order->objectAtIndexNoRetain(i)->hash();
  EXPECT_EQ(twelve->hash(), expected);
  EXPECT_NE(twelve->hash(), 0xFFFull);
}

TEST(ZSetTest, Description) {
  EXPECT_EQ(describe(ZMutableSet::create().get()), "{s: }");
  ZSmartPtr<ZMutableSet> set = ZMutableSet::create();
  set->addObject(str("a").get());
  set->addObject(str("b").get());
  ZSmartPtr<ZMutableArray> order = set->allObjects();
  const std::string expected =
      "{s: " + describe(order->objectAtIndexNoRetain(0)) + " " + describe(order->objectAtIndexNoRetain(1)) + " }";
  EXPECT_EQ(describe(set.get()), expected);
  EXPECT_TRUE(expected == "{s: a b }" || expected == "{s: b a }") << expected;
}

TEST(ZSetTest, EnumeratorsWalkTheTableOrderAndHoldTheSet) {
  ZSmartPtr<ZMutableSet> set = ZMutableSet::create();
  for (int value : {9, 3, 12, 5}) set->addObject(TestValue::create(value).get());
  std::vector<int64_t> enumerated;
  ZSmartPtr<ZEnumerator> enumerator = set->objectEnumerator();
  set = nullptr;
  while (ZSmartPtr<ZObject> element = enumerator->nextObject()) enumerated.push_back(valueOf(element.get()));
  EXPECT_EQ(enumerated, (std::vector<int64_t>{9, 3, 12, 5}));
  EXPECT_EQ(enumerator->nextObject(), nullptr);
}

TEST(ZSetTest, EveryElementIsReleasedOnce) {
  const int before = TestValue::destroyed;
  {
    ZSmartPtr<ZMutableSet> set = ZMutableSet::create();
    for (int value = 0; value < 30; ++value) set->addObject(TestValue::create(value).get());
    for (int value = 0; value < 30; value += 2) set->addObject(TestValue::create(value).get());
    for (int value = 1; value < 30; value += 4) set->removeObject(TestValue::create(value).get());
    set->removeAllObjects();
    set->addObject(TestValue::create(0).get());
  }
  EXPECT_EQ(TestValue::destroyed - before, 30 + 15 + 8 + 1);
}

}  // namespace
