#include <gtest/gtest.h>

// The library's own single DES, with standard key bits, is the reference here.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <string>
#include <vector>

#include "CryptoTestSupport.h"
#include "security/ZDES.h"

namespace {

using crypto_test::fromHex;
using crypto_test::patternBytes;
using crypto_test::toHex;

uint8_t mirrored(uint8_t byte) {
  uint8_t result = 0;
  for (int i = 0; i < 8; ++i) result = static_cast<uint8_t>(result << 1 | ((byte >> i) & 1));
  return result;
}

std::vector<uint8_t> mirroredKey(std::vector<uint8_t> key) {
  for (auto& byte : key) byte = mirrored(byte);
  return key;
}

std::string crypt(const std::vector<uint8_t>& key, int mode, const std::string& blockHex) {
  ZDESKeySchedule schedule;
  desSetKey(&schedule, key.data(), mode);
  std::vector<uint8_t> block = fromHex(blockHex);
  uint8_t out[8];
  desCryptBlock(&schedule, block.data(), out);
  return toHex(out, 8);
}

struct Vector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Standard DES vectors (the worked example of FIPS 46 teaching texts and
// entries of the NIST validation tables), keys in the standard bit order.
const Vector kStandard[] = {
    {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
    {"0e329232ea6d0d73", "8787878787878787", "0000000000000000"},
    {"0101010101010101", "95f8a5e5dd31d900", "8000000000000000"},
    {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
};

TEST(ZDESTest, StandardVectorsMatchOnlyWithMirroredKeyBytes) {
  for (const Vector& v : kStandard) {
    const std::vector<uint8_t> key = fromHex(v.key);
    EXPECT_EQ(crypt(mirroredKey(key), kZDESEncrypt, v.plain), v.cipher) << v.key;
    EXPECT_EQ(crypt(mirroredKey(key), kZDESDecrypt, v.cipher), v.plain) << v.key;
  }
  // Taken as written, the key bytes give another cipher. (A key whose bytes
  // are palindromes in bits would not tell the two apart.)
  EXPECT_NE(crypt(fromHex(kStandard[0].key), kZDESEncrypt, kStandard[0].plain), kStandard[0].cipher);
}

TEST(ZDESTest, AgreesWithOpensslOnMirroredKeys) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    const std::vector<uint8_t> key = patternBytes(8, seed);
    const std::vector<uint8_t> block = patternBytes(8, seed + 1000);

    DES_cblock standardKey;
    const std::vector<uint8_t> standard = mirroredKey(key);
    std::copy(standard.begin(), standard.end(), standardKey);
    DES_key_schedule reference;
    DES_set_key_unchecked(&standardKey, &reference);
    DES_cblock in;
    DES_cblock expected;
    std::copy(block.begin(), block.end(), in);
    DES_ecb_encrypt(&in, &expected, &reference, DES_ENCRYPT);

    EXPECT_EQ(crypt(key, kZDESEncrypt, toHex(block)), toHex(expected, 8)) << seed;
    EXPECT_EQ(crypt(key, kZDESDecrypt, toHex(expected, 8)), toHex(block)) << seed;
  }
}

TEST(ZDESTest, WorksInPlace) {
  const std::vector<uint8_t> key = mirroredKey(fromHex(kStandard[0].key));
  ZDESKeySchedule schedule;
  desSetKey(&schedule, key.data(), kZDESEncrypt);
  std::vector<uint8_t> block = fromHex(kStandard[0].plain);
  desCryptBlock(&schedule, block.data(), block.data());
  EXPECT_EQ(toHex(block), kStandard[0].cipher);
}

}  // namespace
