#include <gtest/gtest.h>

#include "CollectionTestObjects.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZError.h"
#include "foundation/ZString.h"

namespace {

using namespace collection_test;

TEST(ZErrorTest, HumanReadableTagIsAStringOfItsOwnName) {
  ASSERT_NE(kZErrorHumanReadableTag, nullptr);
  EXPECT_EQ(textOf(kZErrorHumanReadableTag), "kZErrorHumanReadableTag");
}

TEST(ZErrorTest, ClassAndCode) {
  ZSmartPtr<ZError> error = ZError::create(-9, nullptr);
  EXPECT_STREQ(error->className(), "ZError");
  EXPECT_EQ(zCast<ZError>(static_cast<ZObject*>(error.get())).get(), error.get());
  EXPECT_EQ(error->code(), -9);
}

TEST(ZErrorTest, DescriptionWithoutInfo) {
  EXPECT_EQ(describe(ZError::create(-5, nullptr).get()), "<ZError: -5>");
  EXPECT_EQ(describe(ZError::create(0, nullptr).get()), "<ZError: 0>");
  EXPECT_EQ(describe(ZError::create(INT32_MIN, nullptr).get()), "<ZError: -2147483648>");
}

TEST(ZErrorTest, DescriptionWithInfoAppendsTheInfosDescription) {
  ZSmartPtr<ZDictionary> info = ZDictionary::createWithObjectForKey(str("b").get(), str("a").get());
  ZSmartPtr<ZError> error = ZError::create(-1, info.get());
  EXPECT_EQ(describe(error.get()), "<ZError: -1" + describe(info.get()) + ">");
  EXPECT_EQ(describe(error.get()), "<ZError: -1{\n  a: b}\n>");
}

TEST(ZErrorTest, HumanReadableText) {
  // Without info: the description.
  ZSmartPtr<ZError> bare = ZError::create(-103, nullptr);
  EXPECT_EQ(textOf(bare->humanReadableText().get()), "<ZError: -103>");

  // From text: code -1 and the text as the only info entry.
  ZSmartPtr<ZError> fromText = ZError::createWithText(str("The host closed the connection.").get());
  EXPECT_EQ(fromText->code(), -1);
  EXPECT_EQ(textOf(fromText->humanReadableText().get()), "The host closed the connection.");
  EXPECT_EQ(describe(fromText.get()), "<ZError: -1{\n  kZErrorHumanReadableTag: The host closed the connection.}\n>");

  // Info without the tag, or with something else than a string under it: the description.
  ZSmartPtr<ZError> otherKey =
      ZError::create(-2, ZDictionary::createWithObjectForKey(str("x").get(), str("y").get()).get());
  EXPECT_EQ(textOf(otherKey->humanReadableText().get()), describe(otherKey.get()));
  ZSmartPtr<ZError> notAString =
      ZError::create(-2, ZDictionary::createWithObjectForKey(ZArray::create().get(), kZErrorHumanReadableTag).get());
  EXPECT_EQ(textOf(notAString->humanReadableText().get()), describe(notAString.get()));

  // A tag equal by text, not the same object, finds the text too.
  ZSmartPtr<ZError> equalTag = ZError::create(
      -8, ZDictionary::createWithObjectForKey(str("denied").get(), str("kZErrorHumanReadableTag").get()).get());
  EXPECT_EQ(textOf(equalTag->humanReadableText().get()), "denied");

  // A null text leaves an empty info.
  ZSmartPtr<ZError> noText = ZError::createWithText(nullptr);
  EXPECT_EQ(textOf(noText->humanReadableText().get()), "<ZError: -1{\n}\n>");
}

TEST(ZErrorTest, InfoIsRetainedForTheErrorsLifetime) {
  ZSmartPtr<ZDictionary> info = ZDictionary::create();
  {
    ZSmartPtr<ZError> error = ZError::create(-1, info.get());
    EXPECT_EQ(info->retainCount(), 2);
  }
  EXPECT_EQ(info->retainCount(), 1);
}

}  // namespace
