// The files opened with the openssl command-line tool alone, from the
// password: other devices read them with their own code, so the derivation,
// the cipher and the layout of the sealed blocks must be exactly these.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cloudkeychain/ZKeychainCloudConfiguration.h"
#include "foundation/ZStringUTF8.h"
#include "tests/cloudkeychain/CloudKeychainTestSupport.h"
#include "tests/foundation/TemporaryFolder.h"

namespace cloudkeychain_test {
namespace {

// The standard output of a shell command; the exit status must be 0.
std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[256];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}

// "AB:CD:..." as openssl kdf prints it, to plain hexadecimal.
std::string plainHex(const std::string& text) {
  std::string hex;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::tolower(c));
  }
  return hex;
}

class CloudKeychainFormatTest : public TwoDevices {
 protected:
  // The sealed bytes decrypted by openssl enc, without padding removal.
  std::string opensslDecrypt(const std::string& keyHex, const ZData* sealed) {
    const std::string in = m_folder.path("sealed.bin");
    const std::string out = m_folder.path("plain.bin");
    file_test::writeFile(in, bytesOf(sealed));
    run("openssl enc -d -aes-256-ecb -nopad -K " + keyHex + " -in " + in + " -out " + out);
    return file_test::readFile(out);
  }
};

TEST_F(CloudKeychainFormatTest, OpenSSLOpensTheInfoFileAndAnItem) {
  attachBoth();
  ASSERT_EQ(m_a.cloud->setPassword(zString("correct horse").get(), 1), 0);
  const Entries tunnel = {{"service", "Calyra SSH Tunnel: 1"}, {"account", "erin"}};
  ASSERT_EQ(m_a.cloud->setItem(keychain_test::query(tunnel).get(), keychain_test::item(tunnel, "tunnel secret").get()),
            0);

  ZSmartPtr<ZDictionary> info = zCast<ZDictionary>(readRemotePlist("info.keychain"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->intForKey(zString("version").get()), 1);
  EXPECT_EQ(zUTF8(info->stringForKey(zString("keytype").get()).get()), "aes256");
  ZSmartPtr<ZData> secret = info->objectForKeyAs<ZData>(zString("secret").get());
  ASSERT_TRUE(secret);
  ASSERT_EQ(secret->length(), 48u);

  const std::string masterHex =
      plainHex(run("openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt 'pass:correct horse' -kdfopt salt:qorvm "
                   "-kdfopt iter:5000 PBKDF2"));
  ASSERT_EQ(masterHex.size(), 64u);
  const std::string plain = opensslDecrypt(masterHex, secret.get());
  ASSERT_EQ(plain.size(), 48u);
  EXPECT_EQ(static_cast<uint8_t>(plain[0]), 0x1A);
  EXPECT_EQ(plain.substr(1, 13), kZKeychainCloudPasswordCheck);
  EXPECT_EQ(static_cast<uint8_t>(plain[14]), 0x40);
  const std::string dataKey = plain.substr(15, 32);

  ASSERT_EQ(itemFileNames().size(), 1u);
  ZSmartPtr<ZDictionary> file = zCast<ZDictionary>(readRemotePlist(itemFileNames()[0]));
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->boolForKey(zString("isEncrypted").get()));
  ZSmartPtr<ZData> sealed = file->objectForKeyAs<ZData>(zString("data").get());
  ASSERT_TRUE(sealed);
  ASSERT_EQ(sealed->length(), 16u);
  const std::string opened = opensslDecrypt(zUTF8(ZData::hexString(dataOf(dataKey).get()).get()), sealed.get());
  ASSERT_EQ(opened.size(), 16u);
  EXPECT_EQ(static_cast<uint8_t>(opened[0]), 2 * 13);
  EXPECT_EQ(opened.substr(1, 13), "tunnel secret");
}

// The padding comes from the random source: two sealings of one secret
// differ, and both open to it.
TEST_F(CloudKeychainFormatTest, PaddingIsRandom) {
  attachBoth();
  ASSERT_EQ(m_a.cloud->setPassword(zString("pw").get(), 1), 0);
  ZSmartPtr<ZData> first;
  ZSmartPtr<ZData> second;
  ASSERT_EQ(m_a.cloud->encryptValue(dataOf("abc").get(), &first), 0);
  ASSERT_EQ(m_a.cloud->encryptValue(dataOf("abc").get(), &second), 0);
  EXPECT_NE(bytesOf(first.get()), bytesOf(second.get()));
  const std::string key = dataKeyOf("pw");
  ASSERT_EQ(key.size(), 32u);
  for (const ZData* sealed : {first.get(), second.get()}) {
    const std::string plain = decryptECB(key, sealed);
    EXPECT_EQ(plain.substr(0, 4), std::string("\x06"
                                              "abc"));
  }
}

// A secret opened with another password's key, or damaged, leaves no data key.
TEST_F(CloudKeychainFormatTest, ADamagedSecretIsAWrongPassword) {
  ZSmartPtr<ZMutableData> master = ZKeychainCloud::deriveMasterKey(zString("pw").get());
  ASSERT_TRUE(master);
  const std::string key = bytesOf(master.get());
  std::string good;
  good += '\x1A';
  good += kZKeychainCloudPasswordCheck;
  good += '\x40';
  good += std::string(32, 'K');
  good += 'r';
  std::string badCheck = good;
  badCheck[5] ^= 1;
  std::string shortKey = good;
  shortKey[14] = 0x3E;
  std::string noCheck(48, '\0');
  std::string pastEnd = good;
  pastEnd[0] = static_cast<char>(0x7E);
  const struct {
    const char* name;
    std::string secret;
    int32_t result;
  } cases[] = {
      {"good", bytesOf(encryptECB(key, good).get()), 0},
      {"check differs", bytesOf(encryptECB(key, badCheck).get()), kZKeychainCloudWrongPassword},
      {"key of 31 bytes", bytesOf(encryptECB(key, shortKey).get()), kZKeychainCloudWrongPassword},
      {"count 0", bytesOf(encryptECB(key, noCheck).get()), kZKeychainCloudWrongPassword},
      {"count past the end", bytesOf(encryptECB(key, pastEnd).get()), kZKeychainCloudWrongPassword},
      {"not whole blocks", bytesOf(encryptECB(key, good).get()).substr(0, 40), kZKeychainCloudWrongPassword},
      {"another password's key", bytesOf(encryptECB(std::string(32, 'w'), good).get()), kZKeychainCloudWrongPassword},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<ZMutableDictionary> info = infoDictionary(1, "aes256", false);
    info->setObjectForKey(dataOf(c.secret), zString("secret"));
    (*m_remote)["info.keychain"] = plistBytes(info.get());
    attachBoth();
    EXPECT_EQ(m_a.cloud->setPassword(zString("pw").get(), 0), c.result);
    EXPECT_EQ(m_a.cloud->state(), c.result == 0 ? kZKeychainCloudStateActive : kZKeychainCloudStateWrongPassword);
  }
}

}  // namespace
}  // namespace cloudkeychain_test
