#include <gtest/gtest.h>

#include <cstdint>

#include "CryptoTestSupport.h"
#include "security/DiffieHellman64.h"

namespace {

using crypto_test::toHex;

// The largest prime below 2^32: products of residues stay inside 64 bits.
constexpr uint64_t kModulus = 4294967291u;
constexpr uint64_t kGenerator = 5;

TEST(DiffieHellman64Test, BothSidesAgree) {
  DiffieHellman64 client(kGenerator, kModulus);
  DiffieHellman64 server(kGenerator, kModulus);
  uint64_t clientPublic = 0;
  uint64_t serverPublic = 0;
  ASSERT_EQ(client.generatePublicValue(&clientPublic), 0);
  ASSERT_EQ(server.generatePublicValue(&serverPublic), 0);
  EXPECT_EQ(clientPublic, client.m_publicValue);
  EXPECT_LT(client.m_privateValue, uint64_t{1} << 31);
  EXPECT_EQ(clientPublic, diffieHellmanPower(kGenerator, client.m_privateValue, kModulus));
  const uint64_t shared = client.computeSharedKey(serverPublic);
  EXPECT_EQ(shared, server.computeSharedKey(clientPublic));
  EXPECT_EQ(client.m_sharedKey, shared);
}

// Private values come from the secure generator, not from a clock: records
// made in the same second still draw different values.
TEST(DiffieHellman64Test, PrivateValuesDifferWithinOneSecond) {
  uint64_t privates[8];
  for (uint64_t& value : privates) {
    DiffieHellman64 record(kGenerator, kModulus);
    uint64_t publicValue;
    ASSERT_EQ(record.generatePublicValue(&publicValue), 0);
    value = record.m_privateValue;
  }
  int equalPairs = 0;
  for (int i = 0; i < 8; ++i)
    for (int j = i + 1; j < 8; ++j) equalPairs += privates[i] == privates[j];
  EXPECT_EQ(equalPairs, 0);
}

TEST(DiffieHellman64Test, PowerEdgeCases) {
  struct Case {
    uint64_t base, exponent, modulus, result;
  };
  const Case cases[] = {
      {12345, 0, 2, 1},
      {12345, 0, kModulus, 1},
      {0, 0, 97, 1},
      {2, 10, 1000, 24},
      {3, 5, 7, 5},
      {kModulus - 1, 2, kModulus, 1},
      // Fermat: a^(p-1) = 1 mod p.
      {kGenerator, kModulus - 1, kModulus, 1},
      // Without a modulus the products stay unreduced, wrapped to 64 bits.
      {3, 4, 0, 81},
      {uint64_t{1} << 32, 2, 0, 0},
      {0xFFFFFFFFFFFFFFFFu, 3, 0, 0xFFFFFFFFFFFFFFFFu},
  };
  for (const Case& c : cases)
    EXPECT_EQ(diffieHellmanPower(c.base, c.exponent, c.modulus), c.result)
        << c.base << "^" << c.exponent << " mod " << c.modulus;
}

TEST(DiffieHellman64Test, WipeZeroesTheValuesButTheLimit) {
  DiffieHellman64 record(kGenerator, kModulus);
  uint64_t publicValue;
  ASSERT_EQ(record.generatePublicValue(&publicValue), 0);
  record.computeSharedKey(publicValue);
  record.wipe();
  EXPECT_EQ(record.m_generator | record.m_modulus | record.m_privateValue | record.m_publicValue | record.m_sharedKey,
            0u);
  EXPECT_EQ(record.m_limit, uint64_t{1} << 31);
}

TEST(DiffieHellman64Test, BigEndianBytes) {
  uint8_t bytes[8];
  EXPECT_EQ(int64ToBytesBE(0x0102030405060708u, bytes), 1);
  EXPECT_EQ(toHex(bytes, 8), "0102030405060708");
  EXPECT_EQ(bytesToInt64BE(bytes), 0x0102030405060708u);
  int64ToBytesBE(0xFEDCBA9876543210u, bytes);
  EXPECT_EQ(bytesToInt64BE(bytes), 0xFEDCBA9876543210u);
}

}  // namespace
