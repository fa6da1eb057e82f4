#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../foundation/TemporaryFolder.h"
#include "CryptoTestSupport.h"
#include "foundation/ZData.h"
#include "security/ZAESCryptor.h"
#include "security/ZSecurityResults.h"

namespace {

using crypto_test::dataOf;
using crypto_test::fromHex;
using crypto_test::patternBytes;
using crypto_test::toHex;

const std::string kPlaintext =
    "6bc1bee22e409f96e93d7e117393172a"
    "ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef"
    "f69f2445df4f9b17ad2b417be66c3710";
const std::string kKey128 = "2b7e151628aed2a6abf7158809cf4f3c";
const std::string kKey256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const std::string kVector = "000102030405060708090a0b0c0d0e0f";

struct Vector {
  const char* name;
  bool chained;
  const std::string& key;
  const char* ciphertext;
};

// NIST SP 800-38A, appendix F.1 and F.2.
const Vector kSp800_38a[] = {
    {"ECB-AES128", false, kKey128,
     "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
    {"ECB-AES256", false, kKey256,
     "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
     "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
    {"CBC-AES128", true, kKey128,
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {"CBC-AES256", true, kKey256,
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
};

// Either mode behind one face, so one table covers both.
struct Cryptor {
  ZSmartPtr<ZAESCryptorECB> ecb;
  ZSmartPtr<ZAESCryptorCBC> cbc;

  static Cryptor make(bool chained, const std::vector<uint8_t>& key, const uint8_t* vector) {
    const auto bits = static_cast<uint32_t>(key.size() * 8);
    if (chained) return {nullptr, ZAESCryptorCBC::create(key.data(), bits, vector)};
    return {ZAESCryptorECB::create(key.data(), bits), nullptr};
  }
  ZSmartPtr<ZMutableData> encrypt(const ZData* data) { return cbc ? cbc->encryptData(data) : ecb->encryptData(data); }
  ZSmartPtr<ZMutableData> decrypt(const ZData* data) { return cbc ? cbc->decryptData(data) : ecb->decryptData(data); }
  int32_t encryptBytes(const void* in, uint64_t length, void* out) {
    return cbc ? cbc->encryptBytes(in, length, out) : ecb->encryptBytes(in, length, out);
  }
  int32_t decryptBytes(const void* in, uint64_t length, void* out) {
    return cbc ? cbc->decryptBytes(in, length, out) : ecb->decryptBytes(in, length, out);
  }
};

TEST(ZAESCryptorTest, Sp800_38aVectorsBothWays) {
  const std::vector<uint8_t> vector = fromHex(kVector);
  for (const Vector& v : kSp800_38a) {
    Cryptor cryptor = Cryptor::make(v.chained, fromHex(v.key), vector.data());
    EXPECT_EQ(toHex(cryptor.encrypt(dataOf(fromHex(kPlaintext)).get()).get()), v.ciphertext) << v.name;
    EXPECT_EQ(toHex(cryptor.decrypt(dataOf(fromHex(v.ciphertext)).get()).get()), kPlaintext) << v.name;
  }
}

TEST(ZAESCryptorTest, CastsAndImplementationNames) {
  const std::vector<uint8_t> key = fromHex(kKey128);
  ZSmartPtr<ZAESCryptorCBC> cbc = ZAESCryptorCBC::create(key.data(), 128, nullptr);
  ZSmartPtr<ZAESCryptorECB> ecb = ZAESCryptorECB::create(key.data(), 128);
  ASSERT_TRUE(cbc && ecb);
  EXPECT_STREQ(cbc->className(), "ZAESCryptorCBC_OpenSSL");
  EXPECT_STREQ(ecb->className(), "ZAESCryptorECB_OpenSSL");
  EXPECT_EQ(zCastBorrowed<ZAESCryptorCBC>(cbc.get()), cbc.get());
  EXPECT_EQ(zCastBorrowed<ZAESCryptorECB>(cbc.get()), nullptr);
  EXPECT_EQ(zCastBorrowed<ZAESCryptorECB>(ecb.get()), ecb.get());
}

TEST(ZAESCryptorTest, ChainingCarriesAcrossCallsInEachDirection) {
  const std::vector<uint8_t> key = fromHex(kKey128);
  const std::vector<uint8_t> vector = fromHex(kVector);
  const std::vector<uint8_t> plain = fromHex(kPlaintext);
  const std::string expected = kSp800_38a[2].ciphertext;

  ZSmartPtr<ZAESCryptorCBC> cryptor = ZAESCryptorCBC::create(key.data(), 128, vector.data());
  std::vector<uint8_t> cipher(plain.size());
  // One block, then three: the same bytes as one call of four.
  ASSERT_EQ(cryptor->encryptBytes(plain.data(), 16, cipher.data()), 0);
  ASSERT_EQ(cryptor->encryptBytes(plain.data() + 16, 48, cipher.data() + 16), 0);
  EXPECT_EQ(toHex(cipher), expected);

  // Decryption has its own chain, untouched by the encryption above.
  std::vector<uint8_t> back(cipher.size());
  for (size_t at = 0; at < cipher.size(); at += 16)
    ASSERT_EQ(cryptor->decryptBytes(cipher.data() + at, 16, back.data() + at), 0);
  EXPECT_EQ(toHex(back), kPlaintext);

  // Going on without a reset chains from the last block, not the vector.
  std::vector<uint8_t> next(16);
  ASSERT_EQ(cryptor->encryptBytes(plain.data(), 16, next.data()), 0);
  EXPECT_NE(toHex(next), expected.substr(0, 32));

  cryptor->resetIV(vector.data());
  ASSERT_EQ(cryptor->encryptBytes(plain.data(), 16, next.data()), 0);
  EXPECT_EQ(toHex(next), expected.substr(0, 32));
  ASSERT_EQ(cryptor->decryptBytes(cipher.data(), 16, next.data()), 0);
  EXPECT_EQ(toHex(next), kPlaintext.substr(0, 32));
}

TEST(ZAESCryptorTest, NullVectorIsAllZeros) {
  const std::vector<uint8_t> key = fromHex(kKey256);
  const std::vector<uint8_t> zeros(16, 0);
  const std::vector<uint8_t> plain = patternBytes(64);
  ZSmartPtr<ZAESCryptorCBC> withNull = ZAESCryptorCBC::create(key.data(), 256, nullptr);
  ZSmartPtr<ZAESCryptorCBC> withZeros = ZAESCryptorCBC::create(key.data(), 256, zeros.data());
  const std::string expected = toHex(withZeros->encryptData(dataOf(plain).get()).get());
  EXPECT_EQ(toHex(withNull->encryptData(dataOf(plain).get()).get()), expected);
  withNull->resetIV(fromHex(kVector).data());
  withNull->resetIV(nullptr);
  EXPECT_EQ(toHex(withNull->encryptData(dataOf(plain).get()).get()), expected);
}

TEST(ZAESCryptorTest, NullOutputWorksInPlace) {
  for (const Vector& v : kSp800_38a) {
    Cryptor cryptor = Cryptor::make(v.chained, fromHex(v.key), fromHex(kVector).data());
    std::vector<uint8_t> buffer = fromHex(kPlaintext);
    ASSERT_EQ(cryptor.encryptBytes(buffer.data(), buffer.size(), nullptr), 0);
    EXPECT_EQ(toHex(buffer), v.ciphertext) << v.name;
    ASSERT_EQ(cryptor.decryptBytes(buffer.data(), buffer.size(), buffer.data()), 0);
    EXPECT_EQ(toHex(buffer), kPlaintext) << v.name;
  }
}

TEST(ZAESCryptorTest, PartialBlocksAreRefusedAndChangeNothing) {
  const std::vector<uint8_t> plain = fromHex(kPlaintext);
  for (const Vector& v : kSp800_38a) {
    Cryptor cryptor = Cryptor::make(v.chained, fromHex(v.key), fromHex(kVector).data());
    std::vector<uint8_t> out(plain.size(), 0xEE);
    EXPECT_EQ(cryptor.encryptBytes(plain.data(), 20, out.data()), kZCryptorAlignmentError);
    EXPECT_EQ(cryptor.decryptBytes(plain.data(), 15, out.data()), kZCryptorAlignmentError);
    EXPECT_EQ(out, std::vector<uint8_t>(plain.size(), 0xEE));
    EXPECT_EQ(cryptor.encrypt(dataOf(std::string("seventeen bytes!!")).get()), nullptr);
    // The refused calls left the chain where it was.
    EXPECT_EQ(toHex(cryptor.encrypt(dataOf(plain).get()).get()), v.ciphertext) << v.name;
    // Nothing to do is no failure.
    EXPECT_EQ(cryptor.encryptBytes(nullptr, 0, nullptr), 0);
    ZSmartPtr<ZMutableData> empty = cryptor.encrypt(ZData::createWithBytes(nullptr, 0).get());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->length(), 0u);
    EXPECT_EQ(cryptor.encrypt(nullptr), nullptr);
  }
}

TEST(ZAESCryptorTest, UnusableKeysFailEveryOperation) {
  const std::vector<uint8_t> key = patternBytes(64);
  const std::vector<uint8_t> block(16, 1);
  struct Case {
    const uint8_t* key;
    uint32_t bits;
    int32_t status;
  };
  const Case cases[] = {{key.data(), 0, kZCryptorKeySizeError},
                        {key.data(), 64, kZCryptorKeySizeError},
                        {key.data(), 512, kZCryptorKeySizeError},
                        {nullptr, 128, kZCryptorParamError}};
  for (const Case& c : cases) {
    for (bool chained : {false, true}) {
      Cryptor cryptor = chained ? Cryptor{nullptr, ZAESCryptorCBC::create(c.key, c.bits, nullptr)}
                                : Cryptor{ZAESCryptorECB::create(c.key, c.bits), nullptr};
      std::vector<uint8_t> out(16);
      EXPECT_EQ(cryptor.encryptBytes(block.data(), 16, out.data()), c.status) << c.bits;
      EXPECT_EQ(cryptor.decryptBytes(block.data(), 16, out.data()), c.status) << c.bits;
      // A failure is never handed back as if it were ciphertext.
      EXPECT_EQ(cryptor.encrypt(dataOf(block).get()), nullptr);
      if (chained) cryptor.cbc->resetIV(nullptr);
      EXPECT_EQ(cryptor.decrypt(dataOf(block).get()), nullptr);
    }
  }
}

TEST(ZAESCryptorTest, Aes192IsAvailableToo) {
  const std::vector<uint8_t> key = patternBytes(24);
  const std::vector<uint8_t> plain = patternBytes(48, 7);
  ZSmartPtr<ZAESCryptorCBC> cryptor = ZAESCryptorCBC::create(key.data(), 192, nullptr);
  ZSmartPtr<ZMutableData> cipher = cryptor->encryptData(dataOf(plain).get());
  ASSERT_TRUE(cipher);
  EXPECT_NE(toHex(cipher.get()), toHex(plain));
  EXPECT_EQ(toHex(cryptor->decryptData(cipher.get()).get()), toHex(plain));
}

// The openssl tool, given the same key, vector and bytes, writes the same
// ciphertext.
std::vector<uint8_t> opensslEncrypt(const file_test::TemporaryFolder& folder, const std::string& cipher,
                                    const std::string& keyHex, const std::string& vectorHex,
                                    const std::vector<uint8_t>& plain) {
  const std::string in = folder.path("plain");
  const std::string out = folder.path("cipher");
  {
    std::ofstream file(in, std::ios::binary);
    file.write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
  }
  std::string command = "openssl enc -" + cipher + " -nopad -K " + keyHex;
  if (!vectorHex.empty()) command += " -iv " + vectorHex;
  command += " -in '" + in + "' -out '" + out + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream file(out, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(ZAESCryptorTest, MatchesTheOpensslTool) {
  file_test::TemporaryFolder folder;
  ASSERT_TRUE(folder.valid());
  const std::vector<uint8_t> plain = patternBytes(4096, 3);
  const std::string vectorHex = toHex(patternBytes(16, 11));
  struct Case {
    const char* cipher;
    size_t keyBytes;
    bool chained;
  };
  const Case cases[] = {
      {"aes-128-cbc", 16, true}, {"aes-256-cbc", 32, true}, {"aes-128-ecb", 16, false}, {"aes-256-ecb", 32, false}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> key = patternBytes(c.keyBytes, static_cast<uint32_t>(c.keyBytes));
    const std::vector<uint8_t> expected =
        opensslEncrypt(folder, c.cipher, toHex(key), c.chained ? vectorHex : "", plain);
    ASSERT_EQ(expected.size(), plain.size()) << c.cipher;
    Cryptor cryptor = Cryptor::make(c.chained, key, fromHex(vectorHex).data());
    // In uneven runs of whole blocks, so chaining across calls is part of it.
    std::vector<uint8_t> cipher(plain.size());
    size_t at = 0;
    for (size_t blocks = 1; at < plain.size(); ++blocks) {
      const size_t length = std::min(blocks * 16, plain.size() - at);
      ASSERT_EQ(cryptor.encryptBytes(plain.data() + at, length, cipher.data() + at), 0);
      at += length;
    }
    EXPECT_EQ(toHex(cipher), toHex(expected)) << c.cipher;
  }
}

}  // namespace
