#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/ZData.h"
#include "security/ZSecureWipe.h"

namespace {

bool allZero(const uint8_t* bytes, size_t length) {
  return std::all_of(bytes, bytes + length, [](uint8_t byte) { return byte == 0; });
}

TEST(ZSecureWipeTest, WipesExactlyTheBytesGiven) {
  std::vector<uint8_t> bytes(32, 0xA5);
  zWipeBytes(bytes.data() + 8, 16);
  EXPECT_TRUE(allZero(bytes.data() + 8, 16));
  EXPECT_EQ(bytes[7], 0xA5);
  EXPECT_EQ(bytes[24], 0xA5);
  // Null and empty ranges are nothing to do.
  zWipeBytes(nullptr, 16);
  zWipeBytes(bytes.data(), 0);
  EXPECT_EQ(bytes[0], 0xA5);
}

TEST(ZSecureWipeTest, WipesAValueInPlace) {
  uint64_t secret = 0x0123456789ABCDEFu;
  zWipeValue(secret);
  EXPECT_EQ(secret, 0u);
}

TEST(ZSecureWipeTest, WipesAMutableDataBeyondItsLength) {
  ZSmartPtr<ZMutableData> data = ZMutableData::createWithCapacity(64);
  ASSERT_TRUE(data);
  const std::vector<uint8_t> secret(40, 0x5A);
  ASSERT_EQ(data->appendBytes(secret.data(), secret.size()), 0);
  // What a shorter length no longer shows is still in the block.
  data->setLength(8);
  ASSERT_EQ(data->mutableBytes()[39], 0x5A);
  zWipeData(data.get());
  EXPECT_TRUE(allZero(data->mutableBytes(), data->capacity()));
}

TEST(ZSecureWipeTest, WipesAnImmutableData) {
  const char secret[] = "hunter2";
  ZSmartPtr<ZData> data = ZData::createWithBytes(secret, sizeof secret - 1);
  ASSERT_TRUE(data);
  zWipeData(data.get());
  EXPECT_TRUE(allZero(data->bytes(), data->length()));
  zWipeData(static_cast<const ZData*>(nullptr));
  zWipeData(static_cast<ZMutableData*>(nullptr));
}

TEST(ZSecureWipeTest, GuardWipesWhenTheScopeEnds) {
  ZSmartPtr<ZMutableData> kept = ZMutableData::createWithLength(24);
  ASSERT_TRUE(kept);
  std::memset(kept->mutableBytes(), 0x33, kept->length());
  {
    const ZWipedData<ZMutableData> guard(kept);
    EXPECT_EQ(guard.get()->bytes()[0], 0x33);
  }
  EXPECT_TRUE(allZero(kept->bytes(), kept->length()));
}

TEST(ZSecureWipeTest, ReleasedGuardLeavesTheBytes) {
  ZSmartPtr<ZMutableData> kept = ZMutableData::createWithLength(24);
  ASSERT_TRUE(kept);
  std::memset(kept->mutableBytes(), 0x33, kept->length());
  ZSmartPtr<ZMutableData> handedOn;
  {
    ZWipedData<ZMutableData> guard(kept);
    handedOn = guard.release();
  }
  EXPECT_EQ(handedOn.get(), kept.get());
  EXPECT_EQ(kept->bytes()[23], 0x33);
}

}  // namespace
