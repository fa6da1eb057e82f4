#include <gtest/gtest.h>

#include "foundation/ZAttributedString.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"

namespace {

ZSmartPtr<ZDictionary> attributes(const char* key, const char* value) {
  return ZDictionary::createWithObjectForKey(zString(value).get(), zString(key).get());
}

TEST(ZAttributedStringTest, EnumeratesRunsWithTheirRanges) {
  auto bold = attributes("font", "bold");
  auto red = attributes("color", "red");
  const ZRange runs[] = {{0, 5}, {5, 6}};
  auto attributed =
      ZAttributedString::create(zString("Hello world").get(), runs, 2, ZArray::createWithObjects(bold, red).get());
  ASSERT_NE(attributed, nullptr);
  EXPECT_EQ(attributed->string()->compare(zString("Hello world").get()), 0);

  ZSmartPtr<ZAttributedStringEnumerator> runsOf = attributed->attributeEnumerator();
  EXPECT_STREQ(runsOf->className(), "ZAttributedStringEnumerator");
  EXPECT_EQ(zCastBorrowed<ZEnumerator>(static_cast<ZObject*>(runsOf.get())), runsOf.get());

  ZRange range;
  EXPECT_EQ(runsOf->nextObject(&range), bold);
  EXPECT_EQ(range, (ZRange{0, 5}));
  EXPECT_EQ(runsOf->nextObject(&range), red);
  EXPECT_EQ(range, (ZRange{5, 6}));
  EXPECT_EQ(runsOf->nextObject(&range), nullptr);
  EXPECT_EQ(range, (ZRange{5, 6}));
  EXPECT_EQ(runsOf->nextObject(), nullptr);
}

TEST(ZAttributedStringTest, TheVirtualFormServesGenericLoops) {
  const ZRange runs[] = {{0, 1}, {1, 1}, {2, 1}};
  auto attributed = ZAttributedString::create(
      zString("abc").get(), runs, 3,
      ZArray::createWithObjects(attributes("k", "1"), attributes("k", "2"), attributes("k", "3")).get());
  ZSmartPtr<ZEnumerator> enumerator = attributed->attributeEnumerator();
  int seen = 0;
  while (ZSmartPtr<ZObject> entry = enumerator->nextObject()) {
    EXPECT_NE(zCastBorrowed<ZDictionary>(entry.get()), nullptr);
    ++seen;
  }
  EXPECT_EQ(seen, 3);
}

TEST(ZAttributedStringTest, AnEnumeratorOutlivesItsText) {
  const ZRange runs[] = {{0, 3}};
  auto attributed =
      ZAttributedString::create(zString("abc").get(), runs, 1, ZArray::createWithObjects(attributes("k", "v")).get());
  ZSmartPtr<ZAttributedStringEnumerator> enumerator = attributed->attributeEnumerator();
  attributed = nullptr;
  ZRange range;
  EXPECT_NE(enumerator->nextObject(&range), nullptr);
  EXPECT_EQ(range, (ZRange{0, 3}));
}

TEST(ZAttributedStringTest, CreationNeedsOneDictionaryPerRun) {
  const ZRange runs[] = {{0, 1}, {1, 1}};
  auto one = ZArray::createWithObjects(attributes("k", "v"));
  auto notDictionaries = ZArray::createWithObjects(attributes("k", "v"), zString("plain"));
  EXPECT_EQ(ZAttributedString::create(nullptr, runs, 1, one.get()), nullptr);
  EXPECT_EQ(ZAttributedString::create(zString("ab").get(), runs, 2, one.get()), nullptr);
  EXPECT_EQ(ZAttributedString::create(zString("ab").get(), runs, 2, notDictionaries.get()), nullptr);
  EXPECT_EQ(ZAttributedString::create(zString("ab").get(), nullptr, 1, one.get()), nullptr);

  auto plain = ZAttributedString::create(zString("ab").get(), nullptr, 0, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->attributeEnumerator()->nextObject(), nullptr);
}

}  // namespace
