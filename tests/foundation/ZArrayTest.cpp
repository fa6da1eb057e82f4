#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <vector>

#include "CollectionTestObjects.h"
#include "foundation/ZArray.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"

namespace {

using namespace collection_test;

ZSmartPtr<ZMutableArray> arrayOf(std::initializer_list<int64_t> values) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (int64_t value : values) array->addObject(TestValue::create(value));
  return array;
}

std::vector<int64_t> valuesOf(const ZArray* array) {
  std::vector<int64_t> values;
  for (uint64_t i = 0; i < array->count(); ++i) values.push_back(valueOf(array->objectAtIndexNoRetain(i)));
  return values;
}

using Values = std::vector<int64_t>;

// A mutable array whose storage block the test can see.
class InspectableArray : public ZMutableArray {
 public:
  uint64_t capacity() const { return m_storage.capacity(); }
};

TEST(ZArrayTest, ClassNamesAndCasts) {
  ZSmartPtr<ZArray> array = ZArray::create();
  ZSmartPtr<ZMutableArray> mutableArray = ZMutableArray::create();
  EXPECT_STREQ(array->className(), "ZArray");
  EXPECT_STREQ(mutableArray->className(), "ZMutableArray");
  EXPECT_EQ(zCast<ZMutableArray>(array), nullptr);
  EXPECT_EQ(zCast<ZArray>(mutableArray).get(), mutableArray.get());

  ZSmartPtr<ZEnumerator> enumerator = array->objectEnumerator();
  ZSmartPtr<ZEnumerator> mutableEnumerator = mutableArray->objectEnumerator();
  EXPECT_STREQ(enumerator->className(), "ZArrayEnumerator");
  EXPECT_STREQ(mutableEnumerator->className(), "ZMutableArrayEnumerator");
  EXPECT_NE(zCast<ZEnumerator>(mutableEnumerator), nullptr);
  // The two enumerators are siblings, not one kind of the other.
  EXPECT_EQ(zCast<ZArrayEnumerator>(mutableEnumerator), nullptr);
  EXPECT_EQ(zCast<ZMutableArrayEnumerator>(enumerator), nullptr);
}

TEST(ZArrayTest, CreatorsRetainTheirElementsAndSkipNulls) {
  ZSmartPtr<TestValue> a = TestValue::create(1);
  ZSmartPtr<TestValue> b = TestValue::create(2);
  ZSmartPtr<TestValue> c = TestValue::create(3);

  EXPECT_EQ(valuesOf(ZArray::createWithObject(a.get()).get()), Values{1});
  EXPECT_EQ(valuesOf(ZMutableArray::createWithObject(a.get()).get()), Values{1});
  EXPECT_EQ(ZArray::createWithObject(nullptr)->count(), 0u);

  ZSmartPtr<ZArray> three = ZArray::createWithObjects(a, b.get(), c);
  EXPECT_EQ(valuesOf(three.get()), (Values{1, 2, 3}));
  EXPECT_EQ(a->retainCount(), 2);
  EXPECT_EQ(valuesOf(ZArray::createWithObjects(a, nullptr, c).get()), (Values{1, 3}));

  ZTRawArray<ZObject*> raw;
  raw.append(c.get());
  raw.append(nullptr);
  raw.append(a.get());
  ZSmartPtr<ZArray> fromRaw = zNew<ZArray>(raw);
  EXPECT_EQ(valuesOf(fromRaw.get()), (Values{3, 1}));
  EXPECT_EQ(c->retainCount(), 3);

  ZSmartPtr<ZArray> copied = ZArray::createWithArray(three.get());
  ZSmartPtr<ZMutableArray> mutableCopied = ZMutableArray::createWithArray(three.get());
  EXPECT_EQ(valuesOf(copied.get()), (Values{1, 2, 3}));
  EXPECT_EQ(valuesOf(mutableCopied.get()), (Values{1, 2, 3}));
  EXPECT_EQ(b->retainCount(), 4);

  three = nullptr;
  copied = nullptr;
  mutableCopied = nullptr;
  fromRaw = nullptr;
  EXPECT_EQ(a->retainCount(), 1);
  EXPECT_EQ(b->retainCount(), 1);
  EXPECT_EQ(c->retainCount(), 1);
}

TEST(ZArrayTest, MutableStorageGrowsInPowersOfTwoFromEight) {
  ZSmartPtr<InspectableArray> array = zNew<InspectableArray>();
  const struct { uint64_t count, capacity; } steps[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}};
  for (const auto& step : steps) {
    while (array->count() < step.count) array->addObject(TestValue::create(0));
    EXPECT_EQ(array->capacity(), step.capacity) << "count " << step.count;
  }
  // And shrinks again when the elements go.
  array->removeObjectsInRange(0, 13);
  EXPECT_EQ(array->capacity(), 8u);
}

TEST(ZArrayTest, MutationsKeepOrderAndReleaseWhatLeaves) {
  struct Case {
    const char* name;
    void (*change)(ZMutableArray*);
    Values expected;
  };
  const Case cases[] = {
      {"insert at 0", [](ZMutableArray* a) { a->insertObjectAtIndex(TestValue::create(9).get(), 0); }, {9, 1, 2, 3, 4}},
      {"insert in the middle",
       [](ZMutableArray* a) { a->insertObjectAtIndex(TestValue::create(9).get(), 2); },
       {1, 2, 9, 3, 4}},
      {"insert at count",
       [](ZMutableArray* a) { a->insertObjectAtIndex(TestValue::create(9).get(), 4); },
       {1, 2, 3, 4, 9}},
      {"insert null", [](ZMutableArray* a) { a->insertObjectAtIndex(nullptr, 1); }, {1, 2, 3, 4}},
      {"remove at index", [](ZMutableArray* a) { a->removeObjectAtIndex(1); }, {1, 3, 4}},
      {"remove first", [](ZMutableArray* a) { a->removeFirstObject(); }, {2, 3, 4}},
      {"remove last", [](ZMutableArray* a) { a->removeLastObject(); }, {1, 2, 3}},
      {"remove range", [](ZMutableArray* a) { a->removeObjectsInRange(1, 2); }, {1, 4}},
      {"remove empty range", [](ZMutableArray* a) { a->removeObjectsInRange(2, 0); }, {1, 2, 3, 4}},
      {"remove all", [](ZMutableArray* a) { a->removeAllObjects(); }, {}},
      {"replace",
       [](ZMutableArray* a) { a->replaceObjectAtIndexWithObject(3, TestValue::create(9).get()); },
       {1, 2, 3, 9}},
      {"replace with null", [](ZMutableArray* a) { a->replaceObjectAtIndexWithObject(0, nullptr); }, {1, 2, 3, 4}},
      {"exchange", [](ZMutableArray* a) { a->exchangeObjectAtIndex(0, 3); }, {4, 2, 3, 1}},
      {"add null", [](ZMutableArray* a) { a->addObject(nullptr); }, {1, 2, 3, 4}},
      {"add array",
       [](ZMutableArray* a) {
         a->addObjectsFromArray(arrayOf({5, 6}).get());
       },
       {1, 2, 3, 4, 5, 6}},
      {"add null array", [](ZMutableArray* a) { a->addObjectsFromArray(nullptr); }, {1, 2, 3, 4}},
      // Counted once: the array appended to itself doubles and stops.
      {"add itself", [](ZMutableArray* a) { a->addObjectsFromArray(a); }, {1, 2, 3, 4, 1, 2, 3, 4}},
  };
  for (const Case& test : cases) {
    const int destroyedBefore = TestValue::destroyed;
    {
      ZSmartPtr<ZMutableArray> array = arrayOf({1, 2, 3, 4});
      test.change(array.get());
      EXPECT_EQ(valuesOf(array.get()), test.expected) << test.name;
    }
    // Whatever went in or out, every element is released exactly once in the end.
    const int made = 4 + static_cast<int>(std::count(test.expected.begin(), test.expected.end(), 9)) +
                     (std::string(test.name) == "add array" ? 2 : 0);
    EXPECT_EQ(TestValue::destroyed - destroyedBefore, made) << test.name;
  }
}

// A value whose destruction looks back into the array it was removed from.
struct Findings {
  uint64_t count = 99;
  bool sawItself = false;
};

class Watcher : public TestValue {
 public:
  Watcher(const ZArray* array, Findings* findings) : TestValue(7, 7), m_array(array), m_findings(findings) {}
  void destroy() override {
    m_findings->count = m_array->count();
    for (uint64_t i = 0; i < m_array->count(); ++i) m_findings->sawItself |= m_array->objectAtIndexNoRetain(i) == this;
    TestValue::destroy();
  }

 private:
  const ZArray* m_array;
  Findings* m_findings;
};

TEST(ZArrayTest, ElementsLeaveBeforeTheyAreReleased) {
  const struct {
    const char* name;
    void (*change)(ZMutableArray*);
    uint64_t countAfter;
  } cases[] = {
      {"remove at index", [](ZMutableArray* a) { a->removeObjectAtIndex(1); }, 2},
      {"remove first", [](ZMutableArray* a) { a->exchangeObjectAtIndex(0, 1), a->removeFirstObject(); }, 2},
      {"remove last", [](ZMutableArray* a) { a->exchangeObjectAtIndex(2, 1), a->removeLastObject(); }, 2},
      {"remove range", [](ZMutableArray* a) { a->removeObjectsInRange(1, 2); }, 1},
      {"remove all", [](ZMutableArray* a) { a->removeAllObjects(); }, 0},
      {"remove equal", [](ZMutableArray* a) { a->removeObject(TestValue::create(7).get()); }, 2},
      {"replace", [](ZMutableArray* a) { a->replaceObjectAtIndexWithObject(1, TestValue::create(0).get()); }, 3},
  };
  for (const auto& test : cases) {
    ZSmartPtr<ZMutableArray> array = arrayOf({1, 2});
    Findings findings;
    array->insertObjectAtIndex(zNew<Watcher>(array.get(), &findings).get(), 1);
    test.change(array.get());
    EXPECT_EQ(findings.count, test.countAfter) << test.name;
    EXPECT_FALSE(findings.sawItself) << test.name;
  }
}

TEST(ZArrayTest, RemoveObjectRemovesEveryEqualElement) {
  ZSmartPtr<ZMutableArray> array = arrayOf({2, 1, 2, 2, 3, 2});
  array->removeObject(TestValue::create(2).get());
  EXPECT_EQ(valuesOf(array.get()), (Values{1, 3}));
  array->removeObject(TestValue::create(5).get());
  EXPECT_EQ(valuesOf(array.get()), (Values{1, 3}));
}

TEST(ZArrayTest, RemoveObjectWithOneOfItsOwnElements) {
  // The searched object is borrowed from the array and only the array holds
  // it: the walk must not compare against it after its removal freed it.
  ZSmartPtr<ZMutableArray> array = arrayOf({4, 5, 4, 4});
  array->removeObject(array->objectAtIndexNoRetain(0));
  EXPECT_EQ(valuesOf(array.get()), Values{5});
}

TEST(ZArrayTest, Searches) {
  ZSmartPtr<ZArray> array = arrayOf({5, 6, 7, 6, 5});
  ZSmartPtr<TestValue> six = TestValue::create(6);
  ZSmartPtr<TestValue> nine = TestValue::create(9);
  const uint64_t absent = ZArray::kNotFound;
  EXPECT_EQ(absent, 0x7FFFFFFFFFFFFFFFu);
  EXPECT_EQ(array->indexOfObject(six.get()), 1u);
  EXPECT_EQ(array->indexOfObject(nine.get()), absent);
  EXPECT_EQ(array->indexOfObject(nullptr), absent);
  EXPECT_TRUE(array->containsObject(six.get()));
  EXPECT_FALSE(array->containsObject(nine.get()));

  const struct {
    uint64_t location, length, expected;
  } ranges[] = {
      {0, 5, 1},      {2, 3, 3},       {2, 1, absent},
      {1, 0, absent}, {4, 10, absent}, {3, UINT64_MAX, absent},  // location + length wraps
      {9, 2, absent},                                            // past the end
  };
  for (const auto& range : ranges)
    EXPECT_EQ(array->indexOfObjectInRange(six.get(), range.location, range.length), range.expected)
        << range.location << "+" << range.length;
}

TEST(ZArrayTest, BinarySearchOptions) {
  ZSmartPtr<ZArray> array = arrayOf({1, 2, 2, 2, 3});
  ZSmartPtr<Judge> judge = zNew<Judge>();
  ZSmartPtr<ZComparator> comparator = judge->comparator();
  const uint64_t absent = ZArray::kNotFound;
  const struct {
    int64_t value;
    uint64_t location, length;
    uint32_t options;
    uint64_t expected;
  } cases[] = {
      {2, 0, 5, kZBinarySearchFirstEqual, 1},
      {2, 0, 5, kZBinarySearchLastEqual, 3},
      {2, 0, 5, kZBinarySearchInsertionIndex, 3},  // the core search meets index 2
      {2, 0, 5, 0, absent},
      {4, 0, 5, kZBinarySearchInsertionIndex, 5},
      {0, 0, 5, kZBinarySearchInsertionIndex, 0},
      {4, 0, 5, kZBinarySearchFirstEqual, absent},
      {4, 0, 5, kZBinarySearchLastEqual, absent},
      // The first option wins over the later ones.
      {2, 0, 5, kZBinarySearchFirstEqual | kZBinarySearchLastEqual | kZBinarySearchInsertionIndex, 1},
      {2, 0, 5, kZBinarySearchLastEqual | kZBinarySearchInsertionIndex, 3},
      // Within a part of the array.
      {2, 2, 3, kZBinarySearchFirstEqual, 2},
      {2, 0, 3, kZBinarySearchLastEqual, 2},
      {3, 1, 3, kZBinarySearchInsertionIndex, 4},
      {1, 3, 0, kZBinarySearchInsertionIndex, 3},
      // A range reaching past the end is cut at the end.
      {3, 2, 100, kZBinarySearchLastEqual, 4},
      {9, 7, 2, kZBinarySearchInsertionIndex, 5},
  };
  for (const auto& test : cases) {
    ZSmartPtr<TestValue> value = TestValue::create(test.value);
    EXPECT_EQ(
        array->indexOfObjectInSortedRange(value.get(), test.location, test.length, test.options, comparator.get()),
        test.expected)
        << "value " << test.value << " range " << test.location << "+" << test.length << " options " << test.options;
  }
  judge->calls = 0;
  array->indexOfObjectInSortedRange(TestValue::create(2).get(), 0, 5, 0x800, comparator.get());
  EXPECT_EQ(judge->calls, 0) << "without an option nothing is searched";
}

TEST(ZArrayTest, SortingWithAComparatorOfDifferences) {
  ZSmartPtr<Judge> judge = zNew<Judge>();
  ZSmartPtr<ZComparator> comparator = judge->comparator();

  ZSmartPtr<ZMutableArray> array = arrayOf({3, 1, 2});
  array->sortUsingComparator(comparator.get());
  EXPECT_EQ(valuesOf(array.get()), (Values{1, 2, 3}));
  EXPECT_TRUE(array->isSorted(comparator.get()));

  judge->calls = 0;
  ZSmartPtr<ZMutableArray> empty = ZMutableArray::create();
  empty->sortUsingComparator(comparator.get());
  arrayOf({4})->sortUsingComparator(comparator.get());
  EXPECT_EQ(judge->calls, 0);
}

// What callers sort most: numbers, by value.
class NumberJudge : public ZObject {
 public:
  int64_t compare(ZObject* a, ZObject* b) {
    const int64_t x = zCastBorrowed<ZNumber>(a)->longLongValue();
    const int64_t y = zCastBorrowed<ZNumber>(b)->longLongValue();
    return x < y ? -1 : x > y ? 1 : 0;
  }
};

TEST(ZArrayTest, SortingNumbers) {
  ZSmartPtr<NumberJudge> judge = zNew<NumberJudge>();
  ZSmartPtr<ZComparator> comparator = ZComparator::create(judge.get(), &NumberJudge::compare);
  std::mt19937 random(99);
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  std::vector<int64_t> expected;
  for (int i = 0; i < 2000; ++i) {
    const int64_t value = static_cast<int64_t>(random()) - 0x80000000LL;
    array->addObject(ZNumber::numberWithLongLong(value));
    expected.push_back(value);
  }
  std::sort(expected.begin(), expected.end());
  array->sortUsingComparator(comparator.get());
  std::vector<int64_t> sorted;
  ZArrayIterator cursor(array.get());
  while (ZSmartPtr<ZNumber> number = cursor.nextAs<ZNumber>()) sorted.push_back(number->longLongValue());
  EXPECT_EQ(sorted, expected);
  const uint64_t at = array->indexOfObjectInSortedRange(ZNumber::numberWithLongLong(expected[700]).get(), 0,
                                                        array->count(), kZBinarySearchFirstEqual, comparator.get());
  EXPECT_EQ(
      at, static_cast<uint64_t>(std::lower_bound(expected.begin(), expected.end(), expected[700]) - expected.begin()));
}

TEST(ZArrayTest, SortingMatchesTheStandardSort) {
  std::mt19937 random(1234);
  ZSmartPtr<Judge> judge = zNew<Judge>();
  ZSmartPtr<ZComparator> comparator = judge->comparator();
  for (int size : {2, 3, 7, 64, 1000}) {
    for (int spread : {3, 1000000}) {
      ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
      ZSmartPtr<ZMutableArray> byFunction = ZMutableArray::create();
      Values expected;
      for (int i = 0; i < size; ++i) {
        const int64_t value = static_cast<int64_t>(random() % spread) - spread / 2;
        ZSmartPtr<TestValue> element = TestValue::create(value);
        array->addObject(element);
        byFunction->addObject(element);
        expected.push_back(value);
      }
      std::sort(expected.begin(), expected.end());
      array->sortUsingComparator(comparator.get());
      byFunction->sortUsingFunction(
          [](ZObject* a, ZObject* b, void* context) -> int64_t { return context ? 0 : valueOf(a) - valueOf(b); });
      EXPECT_EQ(valuesOf(array.get()), expected) << size << " " << spread;
      EXPECT_EQ(valuesOf(byFunction.get()), expected) << size << " " << spread;
    }
  }
  // Already sorted and reversed input.
  ZSmartPtr<ZMutableArray> ascending = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> descending = ZMutableArray::create();
  for (int i = 0; i < 500; ++i) {
    ascending->addObject(TestValue::create(i));
    descending->addObject(TestValue::create(500 - i));
  }
  ascending->sortUsingComparator(comparator.get());
  descending->sortUsingComparator(comparator.get());
  EXPECT_TRUE(ascending->isSorted(comparator.get()));
  EXPECT_TRUE(descending->isSorted(comparator.get()));
}

TEST(ZArrayTest, TheComparatorIsHeldDuringTheSort) {
  ZSmartPtr<ZMutableArray> array = arrayOf({3, 1, 2});
  ZSmartPtr<ZComparator> owner;
  int calls = 0;
  // The caller's only reference goes at the first comparison, while the sort
  // still needs the comparator.
  owner = ZComparator::createPlatform(nullptr, [&owner, &calls](ZObject* a, ZObject* b) -> int64_t {
    owner = nullptr;
    ++calls;
    return valueOf(a) - valueOf(b);
  });
  array->sortUsingComparator(owner.get());
  EXPECT_EQ(valuesOf(array.get()), (Values{1, 2, 3}));
  EXPECT_GT(calls, 1);
}

TEST(ZArrayTest, IsSortedAndPredicates) {
  ZSmartPtr<Judge> judge = zNew<Judge>();
  ZSmartPtr<ZComparator> comparator = judge->comparator();
  ZSmartPtr<ZPredicate> even = judge->evenPredicate();

  EXPECT_TRUE(ZArray::create()->isSorted(comparator.get()));
  EXPECT_TRUE(arrayOf({1, 1, 2})->isSorted(comparator.get()));
  EXPECT_FALSE(arrayOf({1, 3, 2})->isSorted(comparator.get()));

  EXPECT_TRUE(ZArray::create()->allObjectsPass(even.get()));
  EXPECT_TRUE(arrayOf({2, 4, 8})->allObjectsPass(even.get()));
  judge->calls = 0;
  EXPECT_FALSE(arrayOf({2, 3, 4, 5})->allObjectsPass(even.get()));
  EXPECT_EQ(judge->calls, 2) << "stops at the first refusal";

  ZSmartPtr<ZMutableArray> array = arrayOf({1, 2, 3, 3, 4, 6, 7});
  array->filterUsingPredicate(even.get());
  EXPECT_EQ(valuesOf(array.get()), (Values{2, 4, 6}));
}

TEST(ZArrayTest, EqualityAndHash) {
  ZSmartPtr<ZMutableArray> mutableArray = arrayOf({1, 2, 3});
  ZSmartPtr<ZArray> array = ZArray::createWithArray(mutableArray.get());
  EXPECT_TRUE(array->isEqual(mutableArray.get()));
  EXPECT_TRUE(mutableArray->isEqual(array.get()));
  EXPECT_FALSE(array->isEqual(arrayOf({1, 2}).get()));
  EXPECT_FALSE(array->isEqual(arrayOf({1, 2, 4}).get()));
  EXPECT_FALSE(array->isEqual(nullptr));
  EXPECT_FALSE(array->isEqual(TestValue::create(1).get()));
  EXPECT_TRUE(ZArray::create()->isEqual(ZMutableArray::create().get()));

  EXPECT_EQ(ZArray::create()->hash(), 0u);
  ZSmartPtr<TestValue> a = TestValue::createWithHash(1, 0xABCD0000);
  EXPECT_EQ(ZArray::createWithObject(a.get())->hash(), 0xABCD0001u);

  ZSmartPtr<ZMutableArray> seven = ZMutableArray::create();
  const uint64_t hashes[] = {0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000};
  for (int i = 0; i < 7; ++i) seven->addObject(TestValue::createWithHash(i, hashes[i]));
  EXPECT_EQ(seven->hash(), 0x1F00u ^ 5u);
}

TEST(ZArrayTest, DescriptionAndJoin) {
  ZSmartPtr<ZArray> ab = ZArray::createWithObjects(str("a"), str("b"));
  EXPECT_EQ(describe(ab.get()), "[a, b]");
  EXPECT_EQ(describe(ZArray::create().get()), "[]");
  EXPECT_EQ(describe(ZArray::createWithObjects(str("x"), ab, ZArray::create()).get()), "[x, [a, b], []]");

  ZSmartPtr<ZString> hyphen = str("-");
  EXPECT_EQ(
      textOf(ZArray::createWithObjects(str("a"), str("b"), str("c"))->componentsJoinedByString(hyphen.get()).get()),
      "a-b-c");
  EXPECT_EQ(textOf(ZArray::createWithObject(str("a").get())->componentsJoinedByString(hyphen.get()).get()), "a");
  EXPECT_EQ(textOf(ZArray::create()->componentsJoinedByString(hyphen.get()).get()), "");
  EXPECT_EQ(textOf(arrayOf({1, 2})->componentsJoinedByString(nullptr).get()), "12");

  // Through the formatter's object conversion.
  EXPECT_EQ(textOf(ZString::createWithCFormat("list %Z", ab).get()), "list [a, b]");
}

TEST(ZArrayTest, CopiesAreIndependentOfTheirSource) {
  ZSmartPtr<ZMutableArray> source = arrayOf({1, 2});
  ZSmartPtr<ZArray> copy = zCopyAs<ZArray>(source.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->className(), "ZArray");
  ZSmartPtr<ZMutableArray> mutableCopy = zMutableCopyAs<ZMutableArray>(source.get());
  ASSERT_NE(mutableCopy, nullptr);

  source->addObject(TestValue::create(3));
  source->removeFirstObject();
  EXPECT_EQ(valuesOf(copy.get()), (Values{1, 2}));
  EXPECT_EQ(valuesOf(mutableCopy.get()), (Values{1, 2}));

  // Even an immutable array copies into a new object; the elements are shared.
  ZSmartPtr<ZObject> again = copy->copy();
  EXPECT_NE(again.get(), copy.get());
  EXPECT_EQ(zCastBorrowed<ZArray>(again.get())->objectAtIndexNoRetain(0), copy->objectAtIndexNoRetain(0));
}

TEST(ZArrayTest, AccessorsHandOutReferences) {
  ZSmartPtr<ZMutableArray> array = arrayOf({1, 2, 3});
  ZObject* first = array->objectAtIndexNoRetain(0);
  EXPECT_EQ(first->retainCount(), 1);
  {
    ZSmartPtr<ZObject> held = array->firstObject();
    EXPECT_EQ(held.get(), first);
    EXPECT_EQ(first->retainCount(), 2);
  }
  EXPECT_EQ(valueOf(array->lastObject().get()), 3);
  EXPECT_EQ(valueOf(array->objectAtIndex(1).get()), 2);
  EXPECT_EQ(array->objectAtIndexAs<TestValue>(2)->value(), 3);
  EXPECT_EQ(array->objectAtIndexAs<TestValue>(3), nullptr);
  EXPECT_EQ(array->objectAtIndexAs<ZString>(0), nullptr);
  EXPECT_EQ(array->firstString(), nullptr);
  EXPECT_EQ(textOf(ZArray::createWithObjects(str("s"), array)->firstString().get()), "s");
}

TEST(ZArrayTest, TypedCursorStopsAtTheFirstElementOfAnotherClass) {
  ZSmartPtr<ZArray> array = ZArray::createWithObjects(str("one"), ZNumber::numberWithInt(2), str("three"));
  ZArrayIterator cursor(array.get());
  ZSmartPtr<ZString> first = cursor.nextAs<ZString>();
  EXPECT_EQ(textOf(first.get()), "one");
  EXPECT_EQ(cursor.nextAs<ZString>(), nullptr);
  // The element that stopped the loop was consumed; the cursor goes on after it.
  EXPECT_EQ(textOf(cursor.nextAs<ZString>().get()), "three");
  EXPECT_EQ(cursor.nextAs<ZString>(), nullptr);
  EXPECT_EQ(cursor.next(), nullptr);

  std::vector<std::string> seen;
  ZArrayIterator loop(array.get());
  while (ZSmartPtr<ZString> text = loop.nextAs<ZString>()) seen.push_back(textOf(text.get()));
  EXPECT_EQ(seen, std::vector<std::string>{"one"});
}

TEST(ZArrayTest, CursorsHoldTheArrayAndFollowItsCurrentContents) {
  ZSmartPtr<ZMutableArray> array = arrayOf({1, 2, 3});
  ZSmartPtr<ZEnumerator> enumerator = array->objectEnumerator();
  ZArrayIterator cursor(array.get());
  EXPECT_EQ(array->retainCount(), 3);

  EXPECT_EQ(valueOf(enumerator->nextObject().get()), 1);
  EXPECT_EQ(valueOf(cursor.next().get()), 1);
  // An insertion before the cursor repeats an element.
  array->insertObjectAtIndex(TestValue::create(0).get(), 0);
  EXPECT_EQ(valueOf(enumerator->nextObject().get()), 1);
  EXPECT_EQ(valueOf(cursor.next().get()), 1);
  // A removal before it skips one.
  array->removeFirstObject();
  EXPECT_EQ(valueOf(enumerator->nextObject().get()), 3);
  EXPECT_EQ(valueOf(cursor.next().get()), 3);
  EXPECT_EQ(enumerator->nextObject(), nullptr);
  EXPECT_EQ(cursor.next(), nullptr);

  // The enumerator keeps the array alive after its owner lets go.
  ZSmartPtr<ZEnumerator> survivor = arrayOf({5})->objectEnumerator();
  EXPECT_EQ(valueOf(survivor->nextObject().get()), 5);
}

}  // namespace
