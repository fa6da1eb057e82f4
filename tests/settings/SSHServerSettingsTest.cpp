#include "app/settings/SSHServerSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "foundation/ZPropertyList.h"
#include "tests/foundation/LogTestSupport.h"
#include "tests/security/CryptoTestSupport.h"
#include "tests/settings/RecordKeychainTestSupport.h"

namespace {

using namespace settings_test;
using keychain_test::secret;
using log_test::LogCapture;

constexpr char kPasswordType[] = "ssh.tunnelAuthType.passwordOrInteractive";
constexpr char kPublicKeyType[] = "ssh.tunnelAuthType.publickey";

// Binary bytes on purpose: a NUL and a byte that is no UTF-8.
const std::string kKeyContent("PRIVATE KEY\n\0\xff", 14);
// base64.b64encode(b"PRIVATE KEY\n\x00\xff")
constexpr char kKeyContentBase64[] = "UFJJVkFURSBLRVkKAP8=";

std::string hexOf(const std::string& bytes) {
  return crypto_test::toHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string bytesOfHex(const std::string& hex) {
  const std::vector<uint8_t> bytes = crypto_test::fromHex(hex);
  return std::string(bytes.begin(), bytes.end());
}

std::string bytesOf(const ZData* data) { return keychain_test::textOf(data); }

class SSHServerSettingsTest : public RecordKeychainTest {
 protected:
  // A new record with the given string values.
  ZSmartPtr<SSHServerSettings> server(const Entries& values) {
    return withValues(SSHServerSettings::create(m_keychain.get()), values);
  }

  ZSmartPtr<SSHServerSettings> passwordServer() {
    return server(
        {{"ssh.tunnelHost", "ssh.example.com"}, {"ssh.tunnelUsername", "ann"}, {"ssh.tunnelPassword", "pässwörd"}});
  }

  ZSmartPtr<SSHServerSettings> keyServer() {
    ZSmartPtr<SSHServerSettings> record = server({{"ssh.tunnelHost", "bastion"},
                                                  {"ssh.tunnelUsername", "git"},
                                                  {"ssh.tunnelAuthType", kPublicKeyType},
                                                  {"ssh.tunnelPublicKeyPassphrase", "open sesame"}});
    record->setPrivateKeyContent(secret(kKeyContent).get());
    return record;
  }

  std::string serviceOf(SSHServerSettings* record) { return "Calyra SSH Tunnel: " + textOf(record->uid()); }

  // The item's secret as raw bytes; "(none)" without one.
  std::string itemData(SSHServerSettings* record) {
    ZSmartPtr<ZData> data = m_keychain->passwordForService(str(serviceOf(record)).get());
    return data ? bytesOf(data.get()) : "(none)";
  }

  // An item written the way older versions wrote it, or with any bytes.
  void putItem(const std::string& service, const char* account, const std::string* data) {
    ZSmartPtr<ZMutableDictionary> attributes = ZMutableDictionary::create();
    if (account) attributes->setObjectForKey(str(account), kZKeychainAccount);
    ASSERT_EQ(m_keychain->setItemForService(str(service).get(), attributes.get(), data ? secret(*data).get() : nullptr),
              0);
  }

  // A record made from the stored file of the given one.
  ZSmartPtr<SSHServerSettings> reload(SSHServerSettings* record) {
    return SSHServerSettings::createWithDictionary(record->storableDictionary().get(), m_keychain.get());
  }

  // A record holding exactly these values (uid and type included).
  ZSmartPtr<SSHServerSettings> exactly(const Entries& values) {
    return SSHServerSettings::createWithDictionary(dictionaryOf(values).get(), nullptr);
  }
};

TEST_F(SSHServerSettingsTest, ANewRecordHoldsOnlyItsUidAndThePasswordType) {
  ZSmartPtr<SSHServerSettings> record = SSHServerSettings::create(m_keychain.get());
  const std::string uid = textOf(record->uid());
  EXPECT_TRUE(std::regex_match(uid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << uid;
  EXPECT_TRUE(record->isEqual(exactly({{"ssh.tunnelUID", uid}, {"ssh.tunnelAuthType", kPasswordType}}).get()));
  EXPECT_NE(uid, textOf(SSHServerSettings::create(m_keychain.get())->uid()));
  EXPECT_EQ(textOf(record->keychainService()), "Calyra SSH Tunnel: " + uid);

  EXPECT_EQ(record->port(), 22);
  EXPECT_FALSE(record->objectForKey(str("ssh.tunnelPort").get()));
  EXPECT_FALSE(record->portNumber());
  EXPECT_EQ(record->intForKey(str("ssh.tunnelPort").get()), 0);

  EXPECT_STREQ(record->className(), "SSHServerSettings");
  for (ZClassName name : {SSHServerSettings::kClassName, CYGatewaySettings::kClassName, CYSettingsModel::kClassName,
                          CYSettingsModelBuilder::kClassName}) {
    EXPECT_NE(record->castTo(name), nullptr) << name;
  }
}

TEST_F(SSHServerSettingsTest, AccessorsReadTheDictionaryWithTheirDefaults) {
  ZSmartPtr<SSHServerSettings> record = exactly({{"ssh.tunnelUID", "U"}});
  // No type stored reads as the password type; no port as 22.
  EXPECT_EQ(textOf(record->authType()), kPasswordType);
  EXPECT_FALSE(record->objectForKey(str("ssh.tunnelAuthType").get()));
  EXPECT_EQ(record->port(), 22);
  EXPECT_FALSE(record->host());

  // A port of another kind is no port.
  record->setObjectForKey(str("2200").get(), str("ssh.tunnelPort").get());
  EXPECT_FALSE(record->portNumber());
  EXPECT_EQ(record->port(), 22);
  record->setPort(ZNumber::numberWithInt(70000).get());
  EXPECT_EQ(record->port(), 70000);
  record->setPort(nullptr);
  EXPECT_FALSE(record->objectForKey(str("ssh.tunnelPort").get()));

  // The key's content counts only with the public-key type.
  record->setPrivateKeyContent(secret(kKeyContent).get());
  EXPECT_FALSE(record->privateKeyContent());
  record->setAuthType(str("ssh.tunnelAuthType.other").get());
  EXPECT_FALSE(record->privateKeyContent());
  record->setAuthType(str(kPublicKeyType).get());
  EXPECT_EQ(bytesOf(record->privateKeyContent().get()), kKeyContent);

  record->setHost(str("h").get());
  record->setUsername(str("u").get());
  record->setPassword(str("p").get());
  record->setPublicKeyPassphrase(str("q").get());
  EXPECT_EQ(textOf(record->host()), "h");
  EXPECT_EQ(textOf(record->username()), "u");
  EXPECT_EQ(textOf(record->password()), "p");
  EXPECT_EQ(textOf(record->publicKeyPassphrase()), "q");
  for (const char* key : {"ssh.tunnelHost", "ssh.tunnelUsername", "ssh.tunnelPassword", "ssh.tunnelPublicKeyPassphrase",
                          "ssh.tunnelPrivateKeyPathContent", "ssh.tunnelAuthType"}) {
    EXPECT_TRUE(record->objectForKey(str(key).get())) << key;
  }
  record->setHost(nullptr);
  record->setUsername(nullptr);
  record->setPassword(nullptr);
  record->setPublicKeyPassphrase(nullptr);
  record->setPrivateKeyContent(nullptr);
  record->setAuthType(nullptr);
  EXPECT_TRUE(record->isEqual(exactly({{"ssh.tunnelUID", "U"}}).get()));
}

TEST_F(SSHServerSettingsTest, TheStoredDictionaryHoldsNoSecret) {
  ZSmartPtr<SSHServerSettings> record = keyServer();
  record->setPassword(str("pässwörd").get());
  record->setIntForKey(2200, str("ssh.tunnelPort").get());
  EXPECT_EQ(entriesOf(record->storableDictionary().get()), (Entries{{"ssh.tunnelUID", textOf(record->uid())},
                                                                    {"ssh.tunnelHost", "bastion"},
                                                                    {"ssh.tunnelPort", "n:2200"},
                                                                    {"ssh.tunnelUsername", "git"},
                                                                    {"ssh.tunnelAuthType", kPublicKeyType}}));
  // Absent values stay absent.
  EXPECT_EQ(entriesOf(exactly({{"ssh.tunnelHost", "h"}})->storableDictionary().get()),
            (Entries{{"ssh.tunnelHost", "h"}}));
}

TEST_F(SSHServerSettingsTest, APasswordGoesToTheItemAsUTF8WithTheUserAsAccount) {
  ZSmartPtr<SSHServerSettings> record = passwordServer();
  EXPECT_EQ(record->saveSecretsToKeychain(), 0);
  EXPECT_EQ(keychainItem(serviceOf(record.get())), (Entries{{"class", "genericPassword"},
                                                            {"service", serviceOf(record.get())},
                                                            {"account", "ann"},
                                                            {"(secret)", "pässwörd"}}));
  EXPECT_EQ(hexOf(itemData(record.get())), "70c3a4737377c3b67264");  // "pässwörd".encode()

  ZSmartPtr<SSHServerSettings> loaded = reload(record.get());
  EXPECT_TRUE(loaded->isEqual(record.get()));

  // The item is written whole on every save, also without a password: the
  // old one does not stay behind to come back at the next load. (The
  // keychain reads a missing secret as an empty one.)
  record->setPassword(nullptr);
  EXPECT_EQ(record->saveSecretsToKeychain(), 0);
  EXPECT_EQ(
      keychainItem(serviceOf(record.get())),
      (Entries{
          {"class", "genericPassword"}, {"service", serviceOf(record.get())}, {"account", "ann"}, {"(secret)", ""}}));
  loaded = reload(record.get());
  EXPECT_FALSE(loaded->password());
  EXPECT_TRUE(loaded->isEqual(record.get()));

  // The same for a user name that is gone, with either type.
  for (const char* type : {kPasswordType, kPublicKeyType}) {
    SCOPED_TRACE(type);
    record->setAuthType(str(type).get());
    record->setUsername(str("ann").get());
    EXPECT_EQ(record->saveSecretsToKeychain(), 0);
    record->setUsername(nullptr);
    EXPECT_EQ(record->saveSecretsToKeychain(), 0);
    EXPECT_EQ(keychainItem(serviceOf(record.get())).count("account"), 0u);
    EXPECT_FALSE(reload(record.get())->username());
  }
}

TEST_F(SSHServerSettingsTest, AKeyRecordKeepsPassphraseAndKeyInAPropertyList) {
  ZSmartPtr<SSHServerSettings> record = keyServer();
  EXPECT_EQ(record->saveSecretsToKeychain(), 0);
  Entries item = keychainItem(serviceOf(record.get()));
  item.erase("(secret)");
  EXPECT_EQ(item, (Entries{{"class", "genericPassword"}, {"service", serviceOf(record.get())}, {"account", "git"}}));
  const std::string data = itemData(record.get());
  EXPECT_EQ(data.substr(0, 8), "bplist00");
  ZSmartPtr<ZDictionary> secrets = zCast<ZDictionary>(ZPropertyList::readBinaryData(secret(data).get()));
  ASSERT_TRUE(secrets);
  EXPECT_EQ(secrets->count(), 2u);
  EXPECT_EQ(textOf(secrets->stringForKey(str("privateKeyPassphrase").get())), "open sesame");
  EXPECT_EQ(bytesOf(secrets->objectForKeyAs<ZData>(str("privateKey").get()).get()), kKeyContent);

  ZSmartPtr<SSHServerSettings> loaded = reload(record.get());
  EXPECT_TRUE(loaded->isEqual(record.get()));
}

// Expected bytes from Python's plistlib, independent of this code:
//   plistlib.dumps(value, fmt=plistlib.FMT_BINARY).hex()
TEST_F(SSHServerSettingsTest, TheItemBytesOfEachTypeAreExact) {
  struct Case {
    const char* what;
    const char* type;
    const char* passphrase;  // null: none
    bool key;
    const char* hex;
  };
  const std::vector<Case> cases = {
      // {}
      {"public key, neither", kPublicKeyType, nullptr, false,
       "62706c6973743030d0080000000000000101000000000000000100000000000000000000000000000009"},
      // {"privateKeyPassphrase": "pass"}
      {"public key, passphrase only", kPublicKeyType, "pass", false,
       "62706c6973743030d101025f1014707269766174654b65795061737370687261736554706173730"
       "80b220000000000000101000000000000000300000000000000000000000000000027"},
      // Another type never stores the key, only the passphrase.
      {"other type with a key", "ssh.tunnelAuthType.other", "pass", true,
       "62706c6973743030d101025f1014707269766174654b65795061737370687261736554706173730"
       "80b220000000000000101000000000000000300000000000000000000000000000027"},
      {"other type, neither", "ssh.tunnelAuthType.other", nullptr, true,
       "62706c6973743030d0080000000000000101000000000000000100000000000000000000000000000009"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<SSHServerSettings> record = server({{"ssh.tunnelHost", "h"}, {"ssh.tunnelAuthType", c.type}});
    if (c.passphrase) record->setPublicKeyPassphrase(str(c.passphrase).get());
    if (c.key) record->setPrivateKeyContent(secret(kKeyContent).get());
    EXPECT_EQ(record->saveSecretsToKeychain(), 0);
    EXPECT_EQ(hexOf(itemData(record.get())), c.hex);
    // No user name: no account.
    EXPECT_EQ(keychainItem(serviceOf(record.get())).count("account"), 0u);
  }
}

TEST_F(SSHServerSettingsTest, AnOlderItemOfPlainTextLoadsByTheRecordsType) {
  struct Case {
    const char* type;  // null: none stored
    const char* password;
    const char* passphrase;
  };
  const std::vector<Case> cases = {
      {kPublicKeyType, "(null)", "old phrase"},
      {"ssh.tunnelAuthType.other", "(null)", "old phrase"},
      {kPasswordType, "old phrase", "(null)"},
      {nullptr, "old phrase", "(null)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type ? c.type : "no type");
    Entries stored = {{"ssh.tunnelUID", "OLD"}};
    if (c.type) stored["ssh.tunnelAuthType"] = c.type;
    const std::string data = "old phrase";
    putItem("Calyra SSH Tunnel: OLD", "eve", &data);
    ZSmartPtr<SSHServerSettings> record =
        SSHServerSettings::createWithDictionary(dictionaryOf(stored).get(), m_keychain.get());
    EXPECT_EQ(textOf(record->username()), "eve");
    EXPECT_EQ(textOf(record->password()), c.password);
    EXPECT_EQ(textOf(record->publicKeyPassphrase()), c.passphrase);
  }
}

TEST_F(SSHServerSettingsTest, WhatAnItemLacksOrCannotGiveLeavesTheRecordAsItWas) {
  const std::string notUTF8("\xff\xfe", 2);
  // plistlib.dumps(["x"], fmt=plistlib.FMT_BINARY)
  const std::string array =
      bytesOfHex("62706c6973743030a1015178080a000000000000010100000000000000020000000000000000000000000000000c");
  // plistlib.dumps({}, fmt=plistlib.FMT_BINARY)
  const std::string empty =
      bytesOfHex("62706c6973743030d0080000000000000101000000000000000100000000000000000000000000000009");
  struct Case {
    const char* what;
    const char* type;
    bool item;
    const std::string* data;  // null: an item without a secret
    Entries secrets;          // what the record holds afterwards
  };
  const Entries before = {{"ssh.tunnelPassword", "mine"}, {"ssh.tunnelPublicKeyPassphrase", "mine too"}};
  const std::vector<Case> cases = {
      {"no item", kPublicKeyType, false, nullptr, before},
      {"no secret", kPublicKeyType, true, nullptr, before},
      {"password type, not UTF-8", kPasswordType, true, &notUTF8, before},
      {"no dictionary", kPublicKeyType, true, &array, before},
      // Found, yet without those entries: the item says there are none.
      {"empty dictionary", kPublicKeyType, true, &empty, {{"ssh.tunnelPassword", "mine"}}},
      {"older text, not UTF-8", kPublicKeyType, true, &notUTF8, {{"ssh.tunnelPassword", "mine"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<SSHServerSettings> record = server({{"ssh.tunnelAuthType", c.type}, {"ssh.tunnelUsername", "ann"}});
    for (const auto& [key, value] : before) record->setObjectForKey(str(value).get(), str(key).get());
    record->setPrivateKeyContent(secret(kKeyContent).get());
    if (c.item) putItem(serviceOf(record.get()), nullptr, c.data);
    record->loadSecretsFromKeychain();
    Entries secrets;
    for (const char* key : {"ssh.tunnelPassword", "ssh.tunnelPublicKeyPassphrase"}) {
      if (ZSmartPtr<ZString> value = record->stringForKey(str(key).get())) secrets[key] = textOf(value);
    }
    EXPECT_EQ(secrets, c.secrets);
    // An item without an account keeps the user name.
    EXPECT_EQ(textOf(record->username()), "ann");
    const bool keyKept = record->dataForKey(str("ssh.tunnelPrivateKeyPathContent").get()) != nullptr;
    EXPECT_EQ(keyKept, std::string(c.what) != "empty dictionary");
  }
}

TEST_F(SSHServerSettingsTest, ACopyReadsTheKeychainItemAgain) {
  ZSmartPtr<SSHServerSettings> record = passwordServer();
  ASSERT_EQ(record->saveSecretsToKeychain(), 0);
  record->setPassword(str("changed, not saved").get());
  record->setIntForKey(2200, str("ssh.tunnelPort").get());

  ZSmartPtr<SSHServerSettings> copy = zCopyAs<SSHServerSettings>(record.get());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), record.get());
  EXPECT_EQ(textOf(copy->password()), "pässwörd");
  EXPECT_EQ(copy->port(), 2200);
  EXPECT_EQ(textOf(record->password()), "changed, not saved");

  // Without an item the copied values stay.
  record->removeSecretsFromKeychain();
  EXPECT_TRUE(keychainItem(serviceOf(record.get())).empty());
  copy = zCopyAs<SSHServerSettings>(record.get());
  EXPECT_TRUE(copy->isEqual(record.get()));
}

TEST_F(SSHServerSettingsTest, WithoutAKeychainOrAUidThereIsNoItem) {
  ZSmartPtr<SSHServerSettings> unowned = SSHServerSettings::create(nullptr);
  unowned->setPassword(str("pässwörd").get());
  EXPECT_EQ(unowned->saveSecretsToKeychain(), -1);
  unowned->removeSecretsFromKeychain();
  unowned->loadSecretsFromKeychain();
  EXPECT_EQ(textOf(unowned->password()), "pässwörd");
  EXPECT_TRUE(keychainItem(serviceOf(unowned.get())).empty());

  // Records without a uid would otherwise share one item.
  ZSmartPtr<SSHServerSettings> noUid = passwordServer();
  noUid->setUid(nullptr);
  EXPECT_FALSE(noUid->keychainService());
  EXPECT_EQ(noUid->saveSecretsToKeychain(), -1);
  noUid->setUid(str("").get());
  EXPECT_EQ(noUid->saveSecretsToKeychain(), -1);
  EXPECT_TRUE(keychainItem("Calyra SSH Tunnel: ").empty());
}

TEST_F(SSHServerSettingsTest, AFailedKeychainWriteIsReportedWithoutTheSecret) {
  for (bool keyType : {false, true}) {
    SCOPED_TRACE(keyType ? "public key" : "password");
    ZSmartPtr<SSHServerSettings> record = keyType ? keyServer() : passwordServer();
    record->setPassword(str("hunter2-secret").get());
    record->setPublicKeyPassphrase(str("hunter3-secret").get());
    ASSERT_EQ(record->saveSecretsToKeychain(), 0);
    file_test::writeFile(filePath(), "damaged");
    LogCapture log;
    EXPECT_EQ(record->saveSecretsToKeychain(), -1);
    EXPECT_EQ(file_test::readFile(filePath()), "damaged");
    EXPECT_NE(log.text().find(serviceOf(record.get())), std::string::npos) << log.text();
    for (const char* secret : {"hunter2-secret", "hunter3-secret", "PRIVATE KEY"}) {
      EXPECT_EQ(log.text().find(secret), std::string::npos) << log.text();
    }
    std::remove(filePath().c_str());
  }
}

// Golden values from Python, independent of this code:
//   digest = hashlib.sha256(host + port.to_bytes(8, "little") + user + type).digest()
//   str(uuid.UUID(bytes_le=digest[:16])).upper()
// with every text UTF-8, the type as stored, a negative port as its unsigned
// 64-bit value and each absent part left out. Password, passphrase and key
// are never hashed.
TEST_F(SSHServerSettingsTest, TheContentUidMatchesAnIndependentDigestOfTheNonSecretValues) {
  struct Case {
    const char* what;
    Entries strings;  // the record holds exactly these
    std::function<ZSmartPtr<ZNumber>()> port;
    const char* uid;
  };
  auto number = [](int64_t value) { return [value] { return ZNumber::numberWithLongLong(value); }; };
  auto none = [] { return ZSmartPtr<ZNumber>(); };
  const std::vector<Case> cases = {
      {"new record", {{"ssh.tunnelAuthType", kPasswordType}}, none, "6C5380EB-04A2-5097-38E0-448898E94070"},
      {"port 22 stored",
       {{"ssh.tunnelHost", "ssh.example.com"}, {"ssh.tunnelUsername", "ann"}, {"ssh.tunnelAuthType", kPasswordType}},
       number(22),
       "815A0057-895B-B28C-5632-671FA326858B"},
      {"no port stored",
       {{"ssh.tunnelHost", "ssh.example.com"}, {"ssh.tunnelUsername", "ann"}, {"ssh.tunnelAuthType", kPasswordType}},
       none,
       "6223B964-8D8B-A626-B051-667EE7D6FE2F"},
      {"public key",
       {{"ssh.tunnelHost", "bastion"}, {"ssh.tunnelUsername", "git"}, {"ssh.tunnelAuthType", kPublicKeyType}},
       number(2200),
       "D1DECDEE-C1E1-CD8B-1B24-2584D0E4476E"},
      {"no type stored", {{"ssh.tunnelHost", "h"}}, none, "2640A9AA-F164-1FA4-40EB-BC52C9993EB6"},
      {"non-ASCII",
       {{"ssh.tunnelHost", "zürich.example"}, {"ssh.tunnelUsername", "jörg"}, {"ssh.tunnelAuthType", kPasswordType}},
       none,
       "FDF16F16-0F2F-CC55-0441-D4E0C1B93271"},
      {"port -1",
       {{"ssh.tunnelHost", "h"}, {"ssh.tunnelAuthType", kPasswordType}},
       number(-1),
       "E6792E79-6586-3B44-563C-CCE07800C6CA"},
      {"another type",
       {{"ssh.tunnelHost", "h"}, {"ssh.tunnelAuthType", "ssh.tunnelAuthType.other"}},
       none,
       "D2CC4FB8-CAFF-0C37-C34C-5E70FE817538"},
      {"empty record", {}, none, "42C4B0E3-FC98-141C-9AFB-F4C8996FB924"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<SSHServerSettings> record = exactly(c.strings);
    record->setPort(c.port().get());
    EXPECT_EQ(textOf(record->contentHash()), c.uid);
    // Neither the uid nor any secret is hashed: a synced file never carries
    // a password hash, and a changed password keeps the uid.
    record->setUid(str("another").get());
    record->setPassword(str("pässwörd").get());
    record->setPublicKeyPassphrase(str("open sesame").get());
    record->setPrivateKeyContent(secret(kKeyContent).get());
    EXPECT_EQ(textOf(record->contentHash()), c.uid);
    record->setPassword(str("another password").get());
    EXPECT_EQ(textOf(record->contentHash()), c.uid);
  }

  // Equal values on two new records give equal uids.
  ZSmartPtr<SSHServerSettings> first = passwordServer();
  ZSmartPtr<SSHServerSettings> second = passwordServer();
  EXPECT_EQ(textOf(first->contentHash()), textOf(second->contentHash()));
  // A number where a text belongs, or a text for the port, is left out.
  ZSmartPtr<SSHServerSettings> odd = exactly({{"ssh.tunnelHost", "h"}, {"ssh.tunnelPort", "22"}});
  odd->setIntForKey(1, str("ssh.tunnelUsername").get());
  EXPECT_EQ(textOf(odd->contentHash()), "2640A9AA-F164-1FA4-40EB-BC52C9993EB6");
}

TEST_F(SSHServerSettingsTest, TheDisplayTextShowsUserHostAndAStoredPort) {
  struct Case {
    Entries strings;
    int32_t port;  // 0: none
    const char* text;
  };
  const std::vector<Case> cases = {
      {{{"ssh.tunnelHost", "ssh.example.com"}, {"ssh.tunnelUsername", "ann"}}, 2200, "ann@ssh.example.com:2200"},
      {{{"ssh.tunnelHost", "ssh.example.com"}}, 0, "ssh.example.com"},
      // A stored default port still shows.
      {{{"ssh.tunnelHost", "h"}}, 22, "h:22"},
      {{}, 0, "<empty host>"},
      {{{"ssh.tunnelUsername", "ann"}}, 0, "ann@<empty host>"},
      {{{"ssh.tunnelHost", "h"}, {"ssh.tunnelUsername", ""}}, 0, "@h"},
  };
  for (const Case& c : cases) {
    ZSmartPtr<SSHServerSettings> record = exactly(c.strings);
    if (c.port) record->setIntForKey(c.port, str("ssh.tunnelPort").get());
    EXPECT_EQ(textOf(record->displayText()), c.text);
  }
}

TEST_F(SSHServerSettingsTest, ExportUsesTheNeutralKeysOfTheType) {
  ZSmartPtr<SSHServerSettings> record = passwordServer();
  record->setIntForKey(2200, str("ssh.tunnelPort").get());
  record->setPublicKeyPassphrase(str("unused").get());
  EXPECT_EQ(entriesOf(record->exportDictionary().get()), (Entries{{"uid", textOf(record->uid())},
                                                                  {"host", "ssh.example.com"},
                                                                  {"port", "n:2200"},
                                                                  {"username", "ann"},
                                                                  {"auth_type", "password"},
                                                                  {"password", "pässwörd"}}));

  ZSmartPtr<SSHServerSettings> key = keyServer();
  key->setPassword(str("unused").get());
  EXPECT_EQ(entriesOf(key->exportDictionary().get()), (Entries{{"uid", textOf(key->uid())},
                                                               {"host", "bastion"},
                                                               {"username", "git"},
                                                               {"auth_type", "public_key"},
                                                               {"passphrase", "open sesame"},
                                                               {"private_key", kKeyContentBase64}}));

  // Any other type exports as a public key, without the key.
  ZSmartPtr<SSHServerSettings> other = exactly({{"ssh.tunnelAuthType", "ssh.tunnelAuthType.other"}});
  other->setPrivateKeyContent(secret(kKeyContent).get());
  EXPECT_EQ(entriesOf(other->exportDictionary().get()), (Entries{{"auth_type", "public_key"}}));
}

TEST_F(SSHServerSettingsTest, ImportWritesTheRecordFromTheNeutralKeys) {
  for (ZSmartPtr<SSHServerSettings> source : {passwordServer(), keyServer()}) {
    SCOPED_TRACE(textOf(source->authType()));
    source->setIntForKey(2200, str("ssh.tunnelPort").get());
    ZSmartPtr<SSHServerSettings> target = SSHServerSettings::create(m_keychain.get());
    EXPECT_EQ(target->importDictionary(source->exportDictionary().get()), 0);
    EXPECT_TRUE(target->isEqual(source.get()));
  }

  // Missing words remove their keys; without "auth_type" the type is the
  // public key, whose content stays when "private_key" is missing.
  ZSmartPtr<SSHServerSettings> record = keyServer();
  record->setIntForKey(2200, str("ssh.tunnelPort").get());
  EXPECT_EQ(record->importDictionary(ZDictionary::create().get()), 0);
  EXPECT_FALSE(record->uid());
  EXPECT_EQ(entriesOf(record->storableDictionary().get()), (Entries{{"ssh.tunnelAuthType", kPublicKeyType}}));
  EXPECT_FALSE(record->publicKeyPassphrase());
  EXPECT_EQ(bytesOf(record->privateKeyContent().get()), kKeyContent);

  // "password" without a password removes the stored one.
  record = passwordServer();
  EXPECT_EQ(record->importDictionary(dictionaryOf({{"auth_type", "password"}, {"host", "h"}}).get()), 0);
  EXPECT_FALSE(record->password());
  EXPECT_EQ(textOf(record->authType()), kPasswordType);
  EXPECT_EQ(textOf(record->host()), "h");

  // Values keep their class; a key that is no base64 removes the content,
  // one that is no text leaves it.
  record = keyServer();
  ZSmartPtr<ZMutableDictionary> values = dictionaryOf({{"auth_type", "public_key"}, {"private_key", "not base64!"}});
  values->setObjectForKey(ZNumber::numberWithInt(2222), str("port"));
  values->setObjectForKey(ZNumber::numberWithInt(7), str("username"));
  EXPECT_EQ(record->importDictionary(values.get()), 0);
  EXPECT_EQ(record->port(), 2222);
  EXPECT_EQ(entriesOf(record->storableDictionary().get())["ssh.tunnelUsername"], "n:7");
  EXPECT_FALSE(record->privateKeyContent());

  record = keyServer();
  values = dictionaryOf({{"auth_type", "something"}});
  values->setObjectForKey(secret("raw"), str("private_key"));
  EXPECT_EQ(record->importDictionary(values.get()), 0);
  EXPECT_EQ(textOf(record->authType()), kPublicKeyType);
  EXPECT_EQ(bytesOf(record->privateKeyContent().get()), kKeyContent);

  // A null dictionary changes nothing.
  ZSmartPtr<SSHServerSettings> unchanged = keyServer();
  ZSmartPtr<ZMutableDictionary> exported = unchanged->exportDictionary();
  EXPECT_EQ(unchanged->importDictionary(nullptr), -1);
  EXPECT_EQ(entriesOf(unchanged->exportDictionary().get()), entriesOf(exported.get()));
}

TEST_F(SSHServerSettingsTest, TheFormShowsTheSecretRowsOfTheStoredType) {
  const std::vector<Entries> common = {
      {{"type", "sectionHeader"}, {"value", "SSH Server"}, {"sectionLevel", "n:0"}},
      {{"type", "string"}, {"id", "ssh.tunnelHost"}, {"localizedTitle", "Host"}, {"promptValue", "required"}},
      {{"type", "int"}, {"id", "ssh.tunnelPort"}, {"localizedTitle", "Port"}, {"promptValue", "22"}},
      {{"type", "string"}, {"id", "ssh.tunnelUsername"}, {"localizedTitle", "Username"}, {"promptValue", "required"}},
      {{"type", "sectionHeader"}, {"value", "Authentication"}, {"sectionLevel", "n:0"}},
      {{"type", "select"}, {"id", "ssh.tunnelAuthType"}, {"values", kPasswordType + std::string(" ") + kPublicKeyType}},
  };
  const Entries password = {{"type", "password"},
                            {"id", "ssh.tunnelPassword"},
                            {"localizedTitle", "Password"},
                            {"promptValue", "password"},
                            {"isFirstResponder", "b:true"}};
  const Entries privateKey = {
      {"type", "privatekey"}, {"id", "ssh.tunnelPrivateKeyPathContent"}, {"promptValue", "Select private key file"}};
  const Entries passphrase = {{"type", "password"},
                              {"id", "ssh.tunnelPublicKeyPassphrase"},
                              {"localizedTitle", "Passphrase"},
                              {"promptValue", "passphrase"},
                              {"isFirstResponder", "b:true"}};
  struct Case {
    const char* type;  // null: none stored
    std::vector<Entries> rows;
  };
  const std::vector<Case> cases = {
      {kPasswordType, {password}},
      {nullptr, {password}},
      {kPublicKeyType, {privateKey, passphrase}},
      {"ssh.tunnelAuthType.other", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type ? c.type : "no type");
    ZSmartPtr<SSHServerSettings> record = keyServer();
    record->setAuthType(c.type ? str(c.type).get() : nullptr);
    ZSmartPtr<ZMutableArray> items = record->buildItems(str("anything").get(), dictionaryOf({{"a", "b"}}).get());
    std::vector<Entries> expected = common;
    expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    std::vector<Entries> actual;
    for (uint64_t i = 0; i < items->count(); ++i) {
      ZSmartPtr<ZDictionary> item = items->objectAtIndexAs<ZDictionary>(i);
      Entries entries = entriesOf(item.get());
      if (ZSmartPtr<ZArray> values = item->objectForKeyAs<ZArray>(str("values").get())) {
        std::string joined;
        for (uint64_t v = 0; v < values->count(); ++v) {
          joined += (v ? " " : "") + textOf(values->objectAtIndexAs<ZString>(v));
        }
        entries["values"] = joined;
      }
      actual.push_back(entries);
    }
    EXPECT_EQ(actual, expected);
  }
  EXPECT_FALSE(passwordServer()->descriptionForKey(str("ssh.tunnelHost").get()));
}

TEST_F(SSHServerSettingsTest, ValidationChecksHostUserKeyAndPortInThatOrder) {
  struct Case {
    const char* what;
    Entries strings;
    bool key;  // a key content of the given bytes
    std::string keyBytes;
    std::function<ZSmartPtr<ZObject>()> port;
    std::vector<std::string> errors;  // keys at fault, in order
  };
  auto number = [](int64_t value) {
    return [value] { return ZSmartPtr<ZObject>(ZNumber::numberWithLongLong(value)); };
  };
  auto none = [] { return ZSmartPtr<ZObject>(); };
  const Entries valid = {{"ssh.tunnelHost", "h"}, {"ssh.tunnelUsername", "u"}};
  auto with = [&](Entries extra) {
    Entries values = valid;
    for (const auto& [key, value] : extra) values[key] = value;
    return values;
  };
  const std::vector<Case> cases = {
      {"new record", {}, false, "", none, {"ssh.tunnelHost", "ssh.tunnelUsername"}},
      {"empty host and user",
       {{"ssh.tunnelHost", ""}, {"ssh.tunnelUsername", ""}},
       false,
       "",
       none,
       {"ssh.tunnelHost", "ssh.tunnelUsername"}},
      {"valid, no password", valid, false, "", none, {}},
      {"public key without a key",
       with({{"ssh.tunnelAuthType", kPublicKeyType}}),
       false,
       "",
       none,
       {"ssh.tunnelPrivateKeyPathContent"}},
      {"public key with an empty key", with({{"ssh.tunnelAuthType", kPublicKeyType}}), true, "", none, {}},
      {"other type without a key", with({{"ssh.tunnelAuthType", "x"}}), false, "", none, {}},
      {"port 0", valid, false, "", number(0), {"ssh.tunnelPort"}},
      {"port 70000", valid, false, "", number(70000), {"ssh.tunnelPort"}},
      {"port -1", valid, false, "", number(-1), {"ssh.tunnelPort"}},
      // Its 32-bit narrowing would be 22.
      {"port 2^32 + 22", valid, false, "", number((int64_t{1} << 32) + 22), {"ssh.tunnelPort"}},
      {"port 1", valid, false, "", number(1), {}},
      {"port 65535", valid, false, "", number(65535), {}},
      {"port as text reads as 22", with({{"ssh.tunnelPort", "0"}}), false, "", none, {}},
      {"everything wrong",
       {{"ssh.tunnelAuthType", kPublicKeyType}},
       false,
       "",
       number(0),
       {"ssh.tunnelHost", "ssh.tunnelUsername", "ssh.tunnelPrivateKeyPathContent", "ssh.tunnelPort"}},
  };
  const Entries messages = {{"ssh.tunnelHost", "Please enter SSH host"},
                            {"ssh.tunnelUsername", "Please enter SSH username"},
                            {"ssh.tunnelPrivateKeyPathContent", "Please import SSH private key"},
                            {"ssh.tunnelPort", "Invalid SSH port specified"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<SSHServerSettings> record = server(c.strings);
    if (c.key) record->setPrivateKeyContent(secret(c.keyBytes).get());
    if (ZSmartPtr<ZObject> port = c.port()) record->setObjectForKey(port.get(), str("ssh.tunnelPort").get());
    ZSmartPtr<ZMutableArray> errors = record->validate();
    ASSERT_EQ(errors->count(), c.errors.size());
    for (uint64_t i = 0; i < errors->count(); ++i) {
      ZSmartPtr<CYSettingsModelValidateError> error = errors->objectAtIndexAs<CYSettingsModelValidateError>(i);
      EXPECT_EQ(error->model(), record.get());
      EXPECT_EQ(textOf(error->key()), c.errors[i]);
      EXPECT_EQ(textOf(error->message()), messages.at(c.errors[i]));
    }
  }
}

TEST_F(SSHServerSettingsTest, EqualityCoversEveryValueSecretsIncluded) {
  ZSmartPtr<SSHServerSettings> first = passwordServer();
  ZSmartPtr<SSHServerSettings> second = passwordServer();
  EXPECT_FALSE(first->isEqual(second.get()));
  second->setUid(first->uid().get());
  EXPECT_TRUE(first->isEqual(second.get()));
  second->setPassword(str("other").get());
  EXPECT_FALSE(first->isEqual(second.get()));
  EXPECT_FALSE(first->isEqual(nullptr));
  EXPECT_FALSE(first->isEqual(first->storableDictionary().get()));
}

TEST_F(SSHServerSettingsTest, NoDescriptionShowsASecret) {
  ZSmartPtr<SSHServerSettings> record = keyServer();
  record->setPassword(str("hunter2-secret").get());
  record->setPublicKeyPassphrase(str("hunter3-secret").get());
  for (const std::string& text : {textOf(record->description()), textOf(record->displayText()),
                                  textOf(record->storableDictionary()->description())}) {
    for (const char* secret : {"hunter2-secret", "hunter3-secret", "PRIVATE KEY", kKeyContentBase64}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
  }
}

}  // namespace
