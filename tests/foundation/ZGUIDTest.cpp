#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "SystemCallRefusal.h"
#include "foundation/ZGUID.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"

namespace {

std::string text(const ZSmartPtr<ZString>& string) { return string ? string->utf8String() : "(null)"; }

ZSmartPtr<ZGUID> guidOfBytes(const uint8_t (&bytes)[16]) {
  uint64_t halves[2];
  std::memcpy(halves, bytes, sizeof halves);
  return ZGUID::createWithBytes(halves[0], halves[1]);
}

TEST(ZGUIDTest, TextFormReadsTheLittleEndianGroupsAsNumbers) {
  struct Case {
    uint8_t bytes[16];
    const char* text;
  };
  const Case cases[] = {
      {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F},
       "03020100-0504-0706-0809-0A0B0C0D0E0F"},
      {{}, "00000000-0000-0000-0000-000000000000"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"},
      {{0xAB, 0xCD, 0xEF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x23, 0x45, 0x67, 0x89},
       "12EFCDAB-5634-9A78-BCDE-F00123456789"},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZGUID> guid = guidOfBytes(c.bytes);
    EXPECT_EQ(text(guid->string()), c.text);
    EXPECT_EQ(text(guid->description()), std::string("{") + c.text + "}");
  }
}

TEST(ZGUIDTest, EqualBytesAreEqualAndHashAsTheXorOfTheirWords) {
  ZSmartPtr<ZGUID> a = ZGUID::createWithBytes(0x0706050403020100, 0x0F0E0D0C0B0A0908);
  ZSmartPtr<ZGUID> b = ZGUID::createWithBytes(0x0706050403020100, 0x0F0E0D0C0B0A0908);
  EXPECT_TRUE(a->isEqual(b.get()));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_EQ(a->hash(), uint64_t{0x03020100u ^ 0x07060504u ^ 0x0B0A0908u ^ 0x0F0E0D0Cu});
  // A difference in either half tells them apart.
  EXPECT_FALSE(a->isEqual(ZGUID::createWithBytes(0x0706050403020101, 0x0F0E0D0C0B0A0908).get()));
  EXPECT_FALSE(a->isEqual(ZGUID::createWithBytes(0x0706050403020100, 0x8F0E0D0C0B0A0908).get()));
  EXPECT_FALSE(a->isEqual(ZNumber::numberWithInt(1).get()));
  EXPECT_FALSE(a->isEqual(nullptr));
}

TEST(ZGUIDTest, CopyIsANewEqualGUID) {
  ZSmartPtr<ZGUID> original = ZGUID::create();
  ZSmartPtr<ZObject> copy = original->copy();
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), original.get());
  EXPECT_TRUE(zCastBorrowed<ZGUID>(copy.get()));
  EXPECT_TRUE(original->isEqual(copy.get()));
  EXPECT_EQ(text(zCastBorrowed<ZGUID>(copy.get())->string()), text(original->string()));
}

TEST(ZGUIDTest, CreatedGUIDsDiffer) {
  ZSmartPtr<ZGUID> a = ZGUID::create();
  ZSmartPtr<ZGUID> b = ZGUID::create();
  EXPECT_FALSE(a->isEqual(b.get()));
  EXPECT_EQ(text(a->string()).size(), 36u);
}

TEST(ZGUIDTest, WithoutTheSecureGeneratorGUIDsStillDiffer) {
  EXPECT_EXIT(
      {
        if (!syscall_refusal::refuseGetrandom()) _exit(10);
        ZSmartPtr<ZGUID> a = ZGUID::create();
        ZSmartPtr<ZGUID> b = ZGUID::create();
        _exit(a->isEqual(b.get()) ? 11 : 0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
