// VeNCrypt with plain credentials (TLSPlain, X509Plain) against a scripted
// server with its own TLS layer over OpenSSL. Xvnc checks these credentials
// through PAM against a system account, which a test cannot create without
// changing the machine.

#include <gtest/gtest.h>

#include <mutex>

#include "tests/fakerfb/FakeRFBSession.h"
#include "tests/fakerfb/FakeTLS.h"
#include "tests/tls/TestCertificates.h"
#include "tests/tls/TrustedTestCA.h"
#include "tests/vnc/RFBConnectionTestSupport.h"

namespace {

using fakerfb::Peer;
using fakerfb::Writer;

struct Credentials {
  std::mutex mutex;
  bool received = false;
  std::string user;
  std::string password;
};

// VeNCrypt 0.2 offering the one subtype, then inside TLS: the plain
// credentials, the security result, ClientInit and ServerInit.
void servePlain(Peer& peer, uint32_t subtype, const tls_test::CertificateFiles* certificate, Credentials* got) {
  peer.write(Writer().text("RFB 003.008\n").bytes);
  fakerfb::readVersion(peer);
  peer.write(Writer().u8(1).u8(19).bytes);
  if (peer.u8() != 19) return peer.fail("type");
  peer.write(Writer().u8(0).u8(2).bytes);
  peer.read(2);
  peer.write(Writer().u8(0).u8(1).u32(subtype).bytes);
  if (peer.u32() != subtype) return peer.fail("subtype");
  peer.write(Writer().u8(1).bytes);
  fakerfb::ServerTLS tls(peer, certificate ? certificate->certificate : "", certificate ? certificate->key : "");
  if (!tls.accept()) return;
  uint8_t lengths[8];
  if (!tls.read(lengths, 8)) return;
  const uint32_t userLength =
      uint32_t{lengths[0]} << 24 | uint32_t{lengths[1]} << 16 | uint32_t{lengths[2]} << 8 | lengths[3];
  const uint32_t passwordLength =
      uint32_t{lengths[4]} << 24 | uint32_t{lengths[5]} << 16 | uint32_t{lengths[6]} << 8 | lengths[7];
  if (userLength > 256 || passwordLength > 256) return peer.fail("lengths");
  std::string user(userLength, '\0');
  std::string password(passwordLength, '\0');
  if (!tls.read(user.data(), userLength) || !tls.read(password.data(), passwordLength)) return;
  {
    std::lock_guard lock(got->mutex);
    got->received = true;
    got->user = user;
    got->password = password;
  }
  tls.write(Writer().u32(0).bytes);
  uint8_t shared = 0;
  tls.read(&shared, 1);
  tls.write(fakerfb::serverInit(64, 48, Writer().text("plain").bytes));
  uint8_t byte;
  while (tls.read(&byte, 1)) {
  }
}

struct PlainCase {
  const char* name;
  uint32_t subtype;
  // The server's certificate: none (anonymous), the right one, one for
  // another name.
  enum { kAnonymous, kLocalhost, kWrongName } certificate;
  const char* firstEvent;
  const char* encryption;
};

class RFBConnectionPlain : public ::testing::TestWithParam<PlainCase> {};

TEST_P(RFBConnectionPlain, SendsTheCredentialsOnlyOverTheRightTLS) {
  const PlainCase& c = GetParam();
  const tls_test::TestCertificates& certificates = tls_test::TestCertificates::shared();
  ASSERT_TRUE(certificates.valid());
  tls_test::TrustTestCA trust;
  const tls_test::CertificateFiles* certificate = c.certificate == PlainCase::kAnonymous   ? nullptr
                                                  : c.certificate == PlainCase::kLocalhost ? &certificates.localhost
                                                                                           : &certificates.wrongName;
  Credentials got;
  fakerfb::FakeRFBServer server([&](Peer& peer) { servePlain(peer, c.subtype, certificate, &got); });
  ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings();
  settings->setSecurityType(259);
  settings->setPlainCredentials(zString("alice").get(), zString("wonderland").get());
  vnc_test::Session session(server.port(), settings.get());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor(c.firstEvent)) << ::testing::PrintToString(session.recorder->events());
  EXPECT_EQ(session.recorder->events().front(), c.firstEvent);
  if (*c.encryption) {
    ASSERT_TRUE(session.waitUntilRunning());
    EXPECT_EQ(vnc_test::intsOf(session.sessionSettings()->supportedSecurityTypes().get()), std::vector<int32_t>{259});
    ZSmartPtr<ZString> encryption = zCast<ZString>(
        session.connection->connectionInfo()->objectForKey(zString("kRemoteConnectionEncryption").get()));
    EXPECT_EQ(std::string(encryption->utf8String()), c.encryption);
  }
  session.connection->stop();
  EXPECT_TRUE(session.waitUntilThreadEnded());
  server.join();
  std::lock_guard lock(got.mutex);
  if (*c.encryption) {
    EXPECT_EQ(got.user, "alice");
    EXPECT_EQ(got.password, "wonderland");
  } else {
    EXPECT_FALSE(got.received) << "credentials sent to an unverified server";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Subtypes, RFBConnectionPlain,
    ::testing::Values(PlainCase{"TLSPlain", 259, PlainCase::kAnonymous, "authResult(0)", "TLS (unverified)"},
                      PlainCase{"X509Plain", 262, PlainCase::kLocalhost, "authResult(0)", "TLS"},
                      PlainCase{"X509PlainForAnotherName", 262, PlainCase::kWrongName, "error(-12004)", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
