#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CryptoTestSupport.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "security/ZCRC.h"
#include "security/ZMD5.h"
#include "security/ZSHA.h"

namespace {

using crypto_test::dataOf;
using crypto_test::patternBytes;
using crypto_test::toHex;

std::string md5Hex(const std::string& message) {
  uint8_t digest[kZMD5DigestLength];
  md5Digest(message.data(), message.size(), digest);
  return toHex(digest, sizeof digest);
}

// RFC 1321, appendix A.5.
TEST(ZMD5Test, ReferenceSuite) {
  const std::pair<std::string, std::string> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [message, digest] : suite) EXPECT_EQ(md5Hex(message), digest) << message;
  uint8_t digest[kZMD5DigestLength];
  md5Digest(nullptr, 0, digest);
  EXPECT_EQ(toHex(digest, sizeof digest), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(ZMD5Test, HexStringOfUtf8Text) {
  ZSmartPtr<ZString> text = zString("message digest");
  EXPECT_STREQ(md5HexString(text.get(), false)->utf8String(), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_STREQ(md5HexString(text.get(), true)->utf8String(), "F96B697D7CB7938D525A2F31AAF161D0");
  // Non-ASCII text is hashed as its UTF-8 bytes.
  ZSmartPtr<ZString> accented = zString("caf\xc3\xa9");
  EXPECT_EQ(std::string(md5HexString(accented.get(), false)->utf8String()), md5Hex("caf\xc3\xa9"));
  EXPECT_EQ(md5HexString(nullptr, false), nullptr);
}

struct ShaVector {
  uint32_t bits;
  std::string message;
  size_t repeat;
  const char* digest;
};

const std::string kTwoBlock = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// The FIPS 180 examples: one block, two blocks, a million "a".
const ShaVector kFips180[] = {
    {160, "abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {160, kTwoBlock, 1, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {160, "a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {160, "", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {224, "abc", 1, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {224, kTwoBlock, 1, "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
    {224, "a", 1000000, "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67"},
    {256, "abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {256, kTwoBlock, 1, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {256, "a", 1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {256, "", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
};

std::string repeated(const ShaVector& vector) {
  std::string message;
  for (size_t i = 0; i < vector.repeat; ++i) message += vector.message;
  return message;
}

TEST(ZSHATest, Fips180Examples) {
  for (const ShaVector& vector : kFips180) {
    const std::string message = repeated(vector);
    ZSmartPtr<ZMutableData> digest = shaDigest(vector.bits, message.data(), message.size());
    EXPECT_EQ(toHex(digest.get()), vector.digest) << vector.bits << " " << vector.message;
  }
  EXPECT_EQ(toHex(sha1DigestOfData(dataOf(std::string("abc")).get()).get()), kFips180[0].digest);
}

TEST(ZSHATest, StreamedInChunksEqualsOneShot) {
  const std::vector<uint8_t> message = patternBytes(1000);
  for (uint32_t bits : {160u, 224u, 256u}) {
    const std::string expected = toHex(shaDigest(bits, message.data(), message.size()).get());
    // Chunks that straddle, fill and overrun the 64-byte block in every way.
    for (size_t chunk : {1u, 7u, 55u, 56u, 63u, 64u, 65u, 128u, 999u}) {
      ZSmartPtr<ZSHA> hasher = ZSHA::create(bits);
      for (size_t at = 0; at < message.size(); at += chunk)
        ASSERT_EQ(hasher->update(message.data() + at, std::min(chunk, message.size() - at)), 0);
      EXPECT_EQ(toHex(hasher->finish().get()), expected) << bits << " in chunks of " << chunk;
    }
  }
}

TEST(ZSHATest, DigestSizesAndCreators) {
  EXPECT_EQ(ZSHA::createSHA1()->finish()->length(), 20u);
  EXPECT_EQ(ZSHA::create(224)->finish()->length(), 28u);
  EXPECT_EQ(ZSHA::createSHA256()->finish()->length(), 32u);
  EXPECT_EQ(ZSHA::createSHA256()->bits(), 256u);
  EXPECT_STREQ(ZSHA::createSHA1()->className(), "ZSHA");
}

TEST(ZSHATest, AnUnsupportedSizeRefusesEverything) {
  for (uint32_t bits : {0u, 128u, 384u, 512u}) {
    ZSmartPtr<ZSHA> hasher = ZSHA::create(bits);
    EXPECT_EQ(hasher->update("abc", 3), -1);
    EXPECT_EQ(hasher->updateWithData(dataOf(std::string("abc")).get()), -1);
    EXPECT_EQ(hasher->finish(), nullptr);
    hasher->reset();
    EXPECT_EQ(hasher->update("abc", 3), -1);
    EXPECT_EQ(hasher->finish(), nullptr);
    EXPECT_EQ(shaDigest(bits, "abc", 3), nullptr);
  }
}

TEST(ZSHATest, NullBytesAreEmptyOrAFailure) {
  ZSmartPtr<ZSHA> hasher = ZSHA::createSHA256();
  EXPECT_EQ(hasher->update(nullptr, 0), 0);
  EXPECT_EQ(hasher->updateWithData(nullptr), 0);
  EXPECT_EQ(hasher->update(nullptr, 5), -1);
  EXPECT_EQ(toHex(hasher->finish().get()), kFips180[10].digest);
}

TEST(ZSHATest, FinishKeepsTheMessageOpenUntilReset) {
  ZSmartPtr<ZSHA> hasher = ZSHA::createSHA256();
  hasher->update("abc", 3);
  ZSmartPtr<ZMutableData> first = hasher->finish();
  const std::string firstDigest = toHex(first.get());
  EXPECT_EQ(firstDigest, kFips180[7].digest);

  // Without reset the second message continues the first.
  hasher->update("abc", 3);
  ZSmartPtr<ZMutableData> second = hasher->finish();
  EXPECT_EQ(toHex(second.get()), toHex(shaDigest(256, "abcabc", 6).get()));
  // The result buffer is the hasher's own: the first digest was overwritten.
  EXPECT_EQ(first.get(), second.get());

  hasher->reset();
  hasher->update("abc", 3);
  EXPECT_EQ(toHex(hasher->finish().get()), firstDigest);
}

TEST(ZSHATest, ResultBufferLengthIsRestoredAtFinish) {
  ZSmartPtr<ZSHA> hasher = ZSHA::createSHA1();
  hasher->update("abc", 3);
  hasher->finish()->setLength(3);
  EXPECT_EQ(toHex(hasher->finish().get()), kFips180[0].digest);
}

TEST(ZCRCTest, IsCreatedByNameAndCastsToItsBases) {
  ZSmartPtr<ZObject> crc = ZClassFactory::shared()->createInstance(0, "ZCRC", 0);
  ASSERT_TRUE(crc);
  EXPECT_STREQ(crc->className(), "ZCRC");
  EXPECT_TRUE(zCastBorrowed<ZCRC>(crc.get()));
  EXPECT_EQ(zCastBorrowed<ZObject>(crc.get()), crc.get());
}

}  // namespace
