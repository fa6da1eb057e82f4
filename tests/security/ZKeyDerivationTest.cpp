#include <gtest/gtest.h>

#include <string>

#include "CryptoTestSupport.h"
#include "foundation/ZData.h"
#include "security/ZKeyDerivation.h"

namespace {

using crypto_test::dataOf;
using crypto_test::toHex;

// RFC 7914, section 11.
TEST(ZKeyDerivationTest, Rfc7914Vectors) {
  struct Vector {
    const char* password;
    const char* salt;
    int32_t iterations;
    const char* key;
  };
  const Vector vectors[] = {
      {"passwd", "salt", 1,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      {"Password", "NaCl", 80000,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
       "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
  };
  for (const Vector& v : vectors) {
    ZSmartPtr<ZMutableData> key =
        pbkdf2HmacSha256(dataOf(std::string(v.password)).get(), dataOf(std::string(v.salt)).get(), v.iterations, 64);
    EXPECT_EQ(toHex(key.get()), v.key) << v.password;
    // A shorter key is the start of the longer one.
    ZSmartPtr<ZMutableData> shorter =
        pbkdf2HmacSha256(dataOf(std::string(v.password)).get(), dataOf(std::string(v.salt)).get(), v.iterations, 20);
    EXPECT_EQ(toHex(shorter.get()), std::string(v.key).substr(0, 40));
  }
}

TEST(ZKeyDerivationTest, EmptyAndNullInputsAreEmptyBytes) {
  ZSmartPtr<ZData> empty = ZData::createWithBytes(nullptr, 0);
  ZSmartPtr<ZMutableData> fromEmpty = pbkdf2HmacSha256(empty.get(), empty.get(), 2, 32);
  ZSmartPtr<ZMutableData> fromNull = pbkdf2HmacSha256(nullptr, nullptr, 2, 32);
  ASSERT_TRUE(fromEmpty && fromNull);
  EXPECT_EQ(fromEmpty->length(), 32u);
  EXPECT_TRUE(fromEmpty->isEqual(fromNull.get()));
}

TEST(ZKeyDerivationTest, RefusedParametersGiveNull) {
  ZSmartPtr<ZData> password = dataOf(std::string("passwd"));
  ZSmartPtr<ZData> salt = dataOf(std::string("salt"));
  EXPECT_EQ(pbkdf2HmacSha256(password.get(), salt.get(), 0, 32), nullptr);
  EXPECT_EQ(pbkdf2HmacSha256(password.get(), salt.get(), -5, 32), nullptr);
  EXPECT_EQ(pbkdf2HmacSha256(password.get(), salt.get(), 1, uint64_t{1} << 40), nullptr);
}

}  // namespace
