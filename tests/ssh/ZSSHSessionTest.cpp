#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZResult.h"
#include "foundation/ZStringUTF8.h"
#include "ssh/ZSSHHelper.h"
#include "ssh/ZSSHKnownHosts.h"
#include "ssh/ZSSHSession.h"
#include "tests/ssh/SSHTestSupport.h"

using file_test::textOf;
using namespace ssh_test;

namespace {

std::vector<std::string> texts(const ZArray* array) {
  std::vector<std::string> result;
  for (uint64_t index = 0; array && index < array->count(); ++index)
    result.push_back(textOf(array->objectAtIndexAs<ZString>(index).get()));
  return result;
}

class SSHSessionTest : public SSHServerTest {
 protected:
  void SetUp() override { startServer(SSHServer::Options()); }

  void startServer(SSHServer::Options options) {
    SSHServerTest::startServer(options);
    if (IsSkipped()) return;
    m_store = ZSSHKnownHosts::create(zString(m_stores.path("known")).get());
    m_endpoint = ZHostEndpoint::create(zString("127.0.0.1").get(), m_server->port());
  }

  // A session after the handshake, blocking with a generous time-out.
  ZSmartPtr<ZSSHSession> handshaken() {
    ZSmartPtr<ZSocket> socket = connectTo(m_server->port());
    if (!socket) return nullptr;
    ZSmartPtr<ZSSHSession> session = ZSSHSession::create(socket.get());
    session->setBlocking(true);
    session->setTimeout(60);
    EXPECT_EQ(session->handshake(), 0) << m_server->log();
    return session;
  }

  // A session whose host key the user accepted.
  ZSmartPtr<ZSSHSession> trusted() {
    ZSmartPtr<ZSSHSession> session = handshaken();
    PromptRecord record;
    EXPECT_EQ(session->checkHostKey(m_store.get(), m_endpoint.get(), makePrompt(&record, true).get()), 0);
    return session;
  }

  const std::string& userName() const { return m_server->user().name; }

  struct KeyCase {
    const char* name;
    KeyKind kind;
    const char* passphrase;
  };

  // Makes a key of the case's kind, lets it in and logs in with it.
  void logsInWith(const KeyCase& c) {
    SCOPED_TRACE(c.name);
    const KeyPair key = makeKey(m_stores, c.kind, c.passphrase);
    ASSERT_FALSE(key.privateKey.empty());
    EXPECT_EQ(ZSSHSession::isSupportedPrivateKey(zString(key.privateKey).get()), 0);
    m_server->authorize(key);
    ZSmartPtr<ZData> privateKey = ZData::createWithBytes(key.privateKey.data(), key.privateKey.size());
    ZSmartPtr<ZString> passphrase = *c.passphrase ? zString(c.passphrase) : nullptr;
    ZSmartPtr<ZSSHSession> session = trusted();
    EXPECT_EQ(session->authPublicKey(zString(userName()).get(), nullptr, privateKey.get(), passphrase.get()), 0)
        << m_server->log();
  }

  ZSmartPtr<ZSSHKnownHosts> m_store;
  ZSmartPtr<ZHostEndpoint> m_endpoint;
};

TEST_F(SSHSessionTest, TheHostKeyFingerprintIsTheOneSshKeygenPrints) {
  ZSmartPtr<ZSSHSession> session = handshaken();
  ASSERT_TRUE(session);
  const std::string expected = m_server->hostKeyFingerprint();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(textOf(session->hostKeyFingerprint().get()), expected);
}

TEST_F(SSHSessionTest, AFirstKeyIsTrustedOnlyThroughThePromptAndThenRemembered) {
  ZSmartPtr<ZSSHSession> first = handshaken();
  PromptRecord accepting;
  EXPECT_EQ(first->checkHostKey(m_store.get(), m_endpoint.get(), makePrompt(&accepting, true).get()), 0);
  EXPECT_EQ(accepting.asked, 1);
  EXPECT_EQ(accepting.fingerprint, m_server->hostKeyFingerprint());
  ZSmartPtr<ZString> stored;
  ASSERT_EQ(m_store->fingerprintFor(m_endpoint.get(), &stored), 0);
  EXPECT_EQ(textOf(stored.get()), m_server->hostKeyFingerprint());

  // Known now: nobody is asked again, even a prompt that would refuse.
  ZSmartPtr<ZSSHSession> second = handshaken();
  PromptRecord refusing;
  EXPECT_EQ(second->checkHostKey(m_store.get(), m_endpoint.get(), makePrompt(&refusing, false).get()), 0);
  EXPECT_EQ(refusing.asked, 0);
  EXPECT_EQ(second->authPassword(zString(userName()).get(), zString(m_server->user().password).get()), 0);
}

TEST_F(SSHSessionTest, ADeclinedOrUnaskedFirstKeyFailsAndNoSecretLeaves) {
  for (bool withPrompt : {true, false}) {
    SCOPED_TRACE(withPrompt ? "declined" : "no prompt");
    ZSmartPtr<ZSSHSession> session = handshaken();
    PromptRecord record;
    ZSmartPtr<ZSSHHostKeyPrompt> prompt = withPrompt ? makePrompt(&record, false) : nullptr;
    EXPECT_EQ(session->checkHostKey(m_store.get(), m_endpoint.get(), prompt.get()), kZSSHResultHostKeyNotAccepted);
    EXPECT_EQ(record.asked, withPrompt ? 1 : 0);
    ZSmartPtr<ZString> stored;
    EXPECT_EQ(m_store->fingerprintFor(m_endpoint.get(), &stored), -9);
    // The server never sees the user name or the password.
    EXPECT_FALSE(session->authMethods(zString(userName()).get()));
    EXPECT_EQ(session->authPassword(zString(userName()).get(), zString(m_server->user().password).get()),
              kZSSHResultHostKeyNotAccepted);
    EXPECT_EQ(session->authPublicKey(zString(userName()).get(), nullptr, ZData::createWithBytes("k", 1).get(), nullptr),
              kZSSHResultHostKeyNotAccepted);
  }
  EXPECT_EQ(m_server->log().find("Accepted"), std::string::npos);
  EXPECT_EQ(m_server->log().find("Failed"), std::string::npos);
}

TEST_F(SSHSessionTest, AChangedKeyFailsWithItsOwnCodeWithoutAsking) {
  ASSERT_EQ(
      m_store->setFingerprint(m_endpoint.get(), zString("SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA").get()),
      0);
  ZSmartPtr<ZSSHSession> session = handshaken();
  PromptRecord record;
  EXPECT_EQ(session->checkHostKey(m_store.get(), m_endpoint.get(), makePrompt(&record, true).get()),
            kZSSHResultHostKeyChanged);
  EXPECT_EQ(record.asked, 0);
  EXPECT_EQ(session->authPassword(zString(userName()).get(), zString(m_server->user().password).get()),
            kZSSHResultHostKeyNotAccepted);
  // The stored key stays until the user deals with it.
  ZSmartPtr<ZString> stored;
  ASSERT_EQ(m_store->fingerprintFor(m_endpoint.get(), &stored), 0);
  EXPECT_EQ(textOf(stored.get()), "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
  EXPECT_STREQ(zResultCodeMessage(kZSSHResultHostKeyChanged), "SSH: host key changed");
}

TEST_F(SSHSessionTest, TheServerListsItsMethods) {
  ZSmartPtr<ZSSHSession> session = trusted();
  const std::vector<std::string> methods = texts(session->authMethods(zString(userName()).get()).get());
  EXPECT_NE(std::find(methods.begin(), methods.end(), "password"), methods.end());
  EXPECT_NE(std::find(methods.begin(), methods.end(), "publickey"), methods.end());
  EXPECT_NE(std::find(methods.begin(), methods.end(), "keyboard-interactive"), methods.end());
}

TEST_F(SSHSessionTest, PasswordRightAndWrong) {
  ZSmartPtr<ZSSHSession> wrong = trusted();
  EXPECT_EQ(wrong->authPassword(zString(userName()).get(), zString("not-the-password").get()), -2108);
  ZSmartPtr<ZSSHSession> right = trusted();
  EXPECT_EQ(right->authPassword(zString(userName()).get(), zString(m_server->user().password).get()), 0);
}

TEST_F(SSHSessionTest, KeyboardInteractiveAnswersThePrompts) {
  struct Case {
    const char* name;
    bool answer;
    bool right;
    int32_t expected;
  };
  for (const Case& c :
       {Case{"right", true, true, 0}, Case{"wrong", true, false, -2108}, Case{"no answers", false, false, -2108}}) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<ZSSHSession> session = trusted();
    std::vector<std::string> prompts;
    const std::string password = c.right ? m_server->user().password : "wrong";
    ZSmartPtr<ZSSHKeyboardInteractiveResponder> responder = ZSSHKeyboardInteractiveResponder::createPlatform(
        &prompts, [&](ZString*, ZString*, ZArray* asked) -> ZSmartPtr<ZArray> {
          for (const std::string& text : texts(asked)) prompts.push_back(text);
          if (!c.answer) return nullptr;
          return ZArray::createWithObject(zString(password).get());
        });
    EXPECT_EQ(session->authKeyboardInteractive(zString(userName()).get(), responder.get()), c.expected);
    ASSERT_FALSE(prompts.empty());
    EXPECT_NE(prompts.front().find("assword"), std::string::npos) << prompts.front();
  }
}

class SSHSessionKeyTest : public SSHSessionTest {
 protected:
  void SetUp() override {
    SSHServer::Options options;
    options.sha1RSASignatures = true;
    startServer(options);
  }
};

// RSA keys sign with SHA-1 in libssh2 1.10, which a server must allow.
TEST_F(SSHSessionKeyTest, RSAKeysInEveryTextFormat) {
  for (const KeyCase& c : {KeyCase{"PEM RSA", KeyKind::kPEMRSA, ""}, KeyCase{"PKCS #8", KeyKind::kPKCS8, ""},
                           KeyCase{"encrypted PKCS #8", KeyKind::kEncryptedPKCS8, "pass phrase"},
                           KeyCase{"OpenSSH RSA", KeyKind::kOpenSSHRSA, ""}})
    logsInWith(c);
}

TEST_F(SSHSessionTest, ECAndEd25519KeysWithTheServersDefaults) {
  for (const KeyCase& c : {KeyCase{"PKCS #8 EC", KeyKind::kPKCS8EC, ""},
                           KeyCase{"encrypted PKCS #8 EC", KeyKind::kEncryptedPKCS8EC, "pass phrase"},
                           KeyCase{"ed25519", KeyKind::kEd25519, ""},
                           KeyCase{"encrypted ed25519", KeyKind::kEncryptedEd25519, "pass phrase"}})
    logsInWith(c);
}

TEST_F(SSHSessionTest, PublicKeyFailures) {
  const KeyPair authorized = makeKey(m_stores, KeyKind::kEncryptedPKCS8EC, "secret");
  const KeyPair stranger = makeKey(m_stores, KeyKind::kEd25519, "");
  const KeyPair sealed = makeKey(m_stores, KeyKind::kEncryptedEd25519, "secret");
  const KeyPair pemRSA = makeKey(m_stores, KeyKind::kPEMRSA, "");
  ASSERT_FALSE(authorized.privateKey.empty());
  ASSERT_FALSE(stranger.privateKey.empty());
  m_server->authorize(authorized);
  const auto data = [](const std::string& text) { return ZData::createWithBytes(text.data(), text.size()); };
  struct Case {
    const char* name;
    ZSmartPtr<ZData> key;
    ZSmartPtr<ZString> passphrase;
    int32_t expected;
  };
  const Case cases[] = {
      {"wrong passphrase", data(authorized.privateKey), zString("not it"), -2111},
      {"missing passphrase", data(authorized.privateKey), nullptr, -2111},
      {"wrong OpenSSH passphrase", data(sealed.privateKey), zString("not it"), -2111},
      {"missing OpenSSH passphrase", data(sealed.privateKey), nullptr, -2111},
      {"cut short", data(pemRSA.privateKey.substr(0, pemRSA.privateKey.size() / 2)), nullptr, -2111},
      {"not a key", data("-----BEGIN PRIVATE KEY-----\nnonsense\n-----END PRIVATE KEY-----\n"), nullptr, -2111},
      {"no key", nullptr, nullptr, -2115},
      {"key the server does not know", data(stranger.privateKey), nullptr, -2108},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<ZSSHSession> session = trusted();
    EXPECT_EQ(session->authPublicKey(zString(userName()).get(), nullptr, c.key.get(), c.passphrase.get()), c.expected);
  }
}

class SSHSessionKeysOnlyTest : public SSHSessionTest {
 protected:
  void SetUp() override {
    SSHServer::Options options;
    options.password = false;
    options.keyboardInteractive = false;
    startServer(options);
  }
};

TEST_F(SSHSessionKeysOnlyTest, MethodsTheServerDoesNotOfferFail) {
  ZSmartPtr<ZSSHSession> session = trusted();
  EXPECT_EQ(texts(session->authMethods(zString(userName()).get()).get()), std::vector<std::string>{"publickey"});
  EXPECT_EQ(session->authPassword(zString(userName()).get(), zString(m_server->user().password).get()), -2108);
  ZSmartPtr<ZSSHKeyboardInteractiveResponder> responder = ZSSHKeyboardInteractiveResponder::createPlatform(
      nullptr, [](ZString*, ZString*, ZArray*) -> ZSmartPtr<ZArray> { return nullptr; });
  EXPECT_EQ(session->authKeyboardInteractive(zString(userName()).get(), responder.get()), -2108);
}

TEST(SSHSession, PrivateKeyTextDetection) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  const Case cases[] = {
      {"-----BEGIN RSA PRIVATE KEY-----\nMIIE...\n", 0},
      {"-----BEGIN ENCRYPTED PRIVATE KEY-----\n", 0},
      {"-----BEGIN PRIVATE KEY-----\n", 0},
      {"-----BEGIN OPENSSH PRIVATE KEY-----\n", 0},
      {"junk before -----begin openssh private key----- junk after", 0},
      {"BEGIN RSA PRIVATE KEY", 0},
      {"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI user@host", -1},
      {"-----BEGIN PUBLIC KEY-----\n", -1},
      {"-----BEGIN CERTIFICATE-----\n", -1},
      {"", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZSSHSession::isSupportedPrivateKey(zString(c.text).get()), c.expected) << c.text;
  EXPECT_EQ(ZSSHSession::isSupportedPrivateKey(nullptr), -1);
}

TEST(SSHSession, LibraryCodesMapToResultCodes) {
  const std::pair<int, int32_t> cases[] = {
      {0, 0},       {-37, -101},  {-5, -2114},  {-7, -1},     {-9, -2},    {-13, -103}, {-15, -2109}, {-16, -2111},
      {-18, -2108}, {-19, -2107}, {-21, -2112}, {-22, -2113}, {-26, -103}, {-1, -2105}, {-8, -2105},  {-47, -2105},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(ZSSHSession::mapError(code), expected) << code;
}

TEST(SSHSession, TheLibraryIsInitialisedOnceForAllHolds) {
  const int32_t before = ZSSHHelper::useCount();
  {
    ZSmartPtr<ZSSHHelper> first = zNew<ZSSHHelper>();
    ZSmartPtr<ZSSHHelper> second = zNew<ZSSHHelper>();
    EXPECT_EQ(ZSSHHelper::useCount(), before + 2);
    first = nullptr;
    EXPECT_EQ(ZSSHHelper::useCount(), before + 1);
  }
  EXPECT_EQ(ZSSHHelper::useCount(), before);
}

}  // namespace
