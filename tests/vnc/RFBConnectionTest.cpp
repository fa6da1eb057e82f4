// The VNC session against real servers: TigerVNC's Xvnc (None, VNC
// authentication, every VeNCrypt subtype but the PAM ones), x11vnc with
// anonymous TLS and the libvncserver fixture at RFB 3.3.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "app/screen/RFBFramebuffer.h"
#include "foundation/ZDictionary.h"
#include "tests/support/TestUser.h"
#include "tests/support/X11vncPeer.h"
#include "tests/support/XvncPeer.h"
#include "tests/tls/TestCertificates.h"
#include "tests/tls/TrustedTestCA.h"
#include "tests/vnc/LvsFixture.h"
#include "tests/vnc/RFBConnectionTestSupport.h"

namespace {

using vnc_test::Session;

int64_t numberIn(ZDictionary* info, const char* key) {
  ZSmartPtr<ZNumber> number = zCast<ZNumber>(info->objectForKey(zString(key).get()));
  return number ? number->longLongValue() : -1;
}

std::string textIn(ZDictionary* info, const char* key) {
  ZSmartPtr<ZString> text = zCast<ZString>(info->objectForKey(zString(key).get()));
  return text ? text->utf8String() : "";
}

XvncOptions screen1024() { return vnc_test::xvncScreen(1024, 768); }

TEST(RFBConnection, XvncWithoutAuthenticationRunsAndStopsQuietly) {
  XvncPeer xvnc;
  ASSERT_TRUE(xvnc.start(screen1024())) << xvnc.output();
  Session session(xvnc.port());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("authResult")) << ::testing::PrintToString(session.recorder->events());
  EXPECT_EQ(session.recorder->events().front(), "authResult(0)");
  ASSERT_TRUE(session.waitUntilRunning());
  ZSmartPtr<ZDictionary> info = session.connection->connectionInfo();
  EXPECT_GT(numberIn(info.get(), "kRemoteConnectionTotalBytesIn"), 0);
  EXPECT_GT(numberIn(info.get(), "kRemoteConnectionTotalBytesOut"), 0);
  EXPECT_EQ(numberIn(info.get(), "kRemoteConnectionPhysWidth"), 1024);
  EXPECT_EQ(numberIn(info.get(), "kRemoteConnectionPhysHeight"), 768);
  EXPECT_EQ(textIn(info.get(), "kRemoteConnectionEncryption"), "None");
  // The layer joins the renderer once the screens let the session go on,
  // which may come a moment after the statistics.
  EXPECT_TRUE(vnc_test::waitUntil([&] { return session.renderer->layers().size() == 1u; }));
  EXPECT_EQ(vnc_test::intsOf(session.sessionSettings()->supportedSecurityTypes().get()), std::vector<int32_t>{1});

  session.connection->stop();
  EXPECT_TRUE(session.waitUntilThreadEnded());
  EXPECT_TRUE(session.renderer->layers().empty());
  EXPECT_EQ(session.recorder->count("error"), 0u);
  EXPECT_TRUE(session.connection->isStopped());
  EXPECT_FALSE(session.connection->connectionInfo());
}

XvncOptions vncAuth() {
  XvncOptions options = screen1024();
  options.security = XvncOptions::Security::kVncAuth;
  return options;
}

TEST(RFBConnection, XvncStoredPasswordLogsOnWithoutPrompt) {
  XvncPeer xvnc;
  ASSERT_TRUE(xvnc.start(vncAuth())) << xvnc.output();
  ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings();
  settings->setSecurityType(2);
  settings->setVncPassword(zString("secret12").get());
  Session session(xvnc.port(), settings.get());
  session.start();
  // The session goes on past the logon at once; waiting for the frame
  // buffer's check, the next event, sees every event of the logon however
  // late this thread wakes.
  ASSERT_TRUE(session.recorder->waitFor("didValidateFramebuffer"));
  EXPECT_EQ(session.recorder->events(), (std::vector<std::string>{"authResult(0)", "didValidateFramebuffer"}));
}

TEST(RFBConnection, XvncPasswordThroughThePromptIsRemembered) {
  XvncPeer xvnc;
  ASSERT_TRUE(xvnc.start(vncAuth())) << xvnc.output();
  Session session(xvnc.port());
  session.recorder->securityAnswers = {{2, "", "secret12", true}};
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("didValidateFramebuffer"));
  EXPECT_EQ(session.recorder->events(),
            (std::vector<std::string>{"requestSecurityType(2,)", "authResult(0)", "didValidateFramebuffer"}));
  EXPECT_TRUE(session.sessionSettings()->needStoreAuth());
  EXPECT_EQ(session.sessionSettings()->securityType(), 2);
}

TEST(RFBConnection, XvncWrongPasswordGivesTheServersReasonAndNoError) {
  XvncPeer xvnc;
  ASSERT_TRUE(xvnc.start(vncAuth())) << xvnc.output();
  ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings();
  settings->setSecurityType(2);
  settings->setVncPassword(zString("secret13").get());
  Session session(xvnc.port(), settings.get());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("authResult"));
  EXPECT_TRUE(session.waitUntilThreadEnded());
  EXPECT_EQ(session.recorder->events(), std::vector<std::string>{"authResult(-2050)"});
  ZSmartPtr<ZString> reason = session.connection->errorMessage();
  ASSERT_TRUE(reason);
  EXPECT_EQ(std::string(reason->utf8String()), "Authentication failure");
}

// --- VeNCrypt

struct VeNCryptCase {
  const char* securityTypes;
  int32_t group;
  const char* encryption;
};

class RFBConnectionVeNCrypt : public ::testing::TestWithParam<VeNCryptCase> {};

TEST_P(RFBConnectionVeNCrypt, SubtypeAloneSucceeds) {
  const VeNCryptCase& c = GetParam();
  const tls_test::TestCertificates& certificates = tls_test::TestCertificates::shared();
  ASSERT_TRUE(certificates.valid());
  tls_test::TrustTestCA trust;
  XvncPeer xvnc;
  XvncOptions options = screen1024();
  options.securityTypes = c.securityTypes;
  options.extraArguments = {"-X509Cert", certificates.localhost.certificate, "-X509Key", certificates.localhost.key};
  ASSERT_TRUE(xvnc.start(options)) << xvnc.output();
  ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings();
  settings->setSecurityType(c.group);
  settings->setVncPassword(zString("secret12").get());
  Session session(xvnc.port(), settings.get());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("authResult")) << ::testing::PrintToString(session.recorder->events());
  EXPECT_EQ(session.recorder->events().front(), "authResult(0)") << xvnc.output();
  EXPECT_EQ(vnc_test::intsOf(session.sessionSettings()->supportedSecurityTypes().get()), std::vector<int32_t>{c.group});
  ASSERT_TRUE(session.waitUntilRunning());
  EXPECT_EQ(textIn(session.connection->connectionInfo().get(), "kRemoteConnectionEncryption"), c.encryption);
}

INSTANTIATE_TEST_SUITE_P(Subtypes, RFBConnectionVeNCrypt,
                         ::testing::Values(VeNCryptCase{"TLSNone", 1, "TLS (unverified)"},
                                           VeNCryptCase{"TLSVnc", 2, "TLS (unverified)"},
                                           VeNCryptCase{"X509None", 1, "TLS"}, VeNCryptCase{"X509Vnc", 2, "TLS"},
                                           // Within a group the certificate subtype is taken.
                                           VeNCryptCase{"TLSVnc,X509Vnc", 2, "TLS"}),
                         [](const auto& info) {
                           std::string name = info.param.securityTypes;
                           std::erase(name, ',');
                           return name;
                         });

// A certificate subtype checks the server against the computer's address:
// a certificate for another name, or from an authority nobody trusts, ends
// the attempt with the TLS code.
TEST(RFBConnection, X509CertificateForAnotherNameOrUnknownAuthorityFails) {
  const tls_test::TestCertificates& certificates = tls_test::TestCertificates::shared();
  ASSERT_TRUE(certificates.valid());
  struct Case {
    const tls_test::CertificateFiles* files;
    bool trusted;
    const char* expected;
  };
  for (const Case& c :
       {Case{&certificates.wrongName, true, "error(-12004)"}, Case{&certificates.localhost, false, "error(-12001)"}}) {
    std::optional<tls_test::TrustTestCA> trust;
    if (c.trusted) trust.emplace();
    XvncPeer xvnc;
    XvncOptions options = screen1024();
    options.securityTypes = "X509None";
    options.extraArguments = {"-X509Cert", c.files->certificate, "-X509Key", c.files->key};
    ASSERT_TRUE(xvnc.start(options)) << xvnc.output();
    Session session(xvnc.port());
    session.start();
    ASSERT_TRUE(session.recorder->waitFor("error"));
    EXPECT_EQ(session.recorder->events(), std::vector<std::string>{c.expected}) << "trusted " << c.trusted;
  }
}

// The plain subtypes log on as a system account, which Xvnc checks through
// PAM; the password only ever travels inside TLS.
TEST(RFBConnection, XvncPlainSubtypesLogOnThroughPAM) {
  test_user::TestUser user;
  std::string why;
  if (!test_user::ensureTestUser(&user, &why)) GTEST_SKIP() << why;
  const tls_test::TestCertificates& certificates = tls_test::TestCertificates::shared();
  ASSERT_TRUE(certificates.valid());
  tls_test::TrustTestCA trust;
  struct Case {
    const char* securityTypes;
    const char* password;
    const char* expected;
    const char* encryption;
  };
  const std::string wrong = user.password + "x";
  for (const Case& c : {Case{"TLSPlain", user.password.c_str(), "authResult(0)", "TLS (unverified)"},
                        Case{"X509Plain", user.password.c_str(), "authResult(0)", "TLS"},
                        Case{"X509Plain", wrong.c_str(), "authResult(-2050)", nullptr}}) {
    XvncPeer xvnc;
    XvncOptions options = screen1024();
    options.securityTypes = c.securityTypes;
    options.extraArguments = {"-X509Cert",   certificates.localhost.certificate,
                              "-X509Key",    certificates.localhost.key,
                              "-PlainUsers", user.name,
                              "-PAMService", "tigervnc"};
    ASSERT_TRUE(xvnc.start(options)) << xvnc.output();
    ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings();
    settings->setSecurityType(259);
    settings->setPlainCredentials(zString(user.name.c_str()).get(), zString(c.password).get());
    Session session(xvnc.port(), settings.get());
    session.start();
    ASSERT_TRUE(session.recorder->waitFor("authResult")) << ::testing::PrintToString(session.recorder->events());
    EXPECT_EQ(session.recorder->events().front(), c.expected) << c.securityTypes << "\n" << xvnc.output();
    if (c.encryption) {
      ASSERT_TRUE(session.waitUntilRunning());
      EXPECT_EQ(textIn(session.connection->connectionInfo().get(), "kRemoteConnectionEncryption"), c.encryption);
    }
  }
}

TEST(RFBConnection, VeNCryptWithoutUsableSubtypeGives2060) {
  XvncPeer xvnc;
  XvncOptions options = screen1024();
  options.securityTypes = "Plain";
  ASSERT_TRUE(xvnc.start(options)) << xvnc.output();
  Session session(xvnc.port());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("error"));
  EXPECT_EQ(session.recorder->events(), std::vector<std::string>{"error(-2060)"});
}

// --- Other servers

// Anonymous TLS (type 18): the types are offered again inside TLS and None
// then needs no security result.
TEST(RFBConnection, X11vncAnonymousTLSThenNone) {
  if (!X11vncPeer::available()) GTEST_SKIP() << "x11vnc or Xvfb missing";
  const tls_test::TestCertificates& certificates = tls_test::TestCertificates::shared();
  ASSERT_TRUE(certificates.valid());
  const std::string pem = certificates.folder() + "/x11vnc.pem";
  {
    std::ofstream out(pem, std::ios::binary);
    for (const std::string& part : {certificates.localhost.key, certificates.localhost.certificate}) {
      std::ifstream in(part, std::ios::binary);
      out << in.rdbuf();
    }
  }
  // x11vnc asks for anonymous suites without lowering OpenSSL 3's security
  // level, which refuses them; its OpenSSL is told through its own
  // configuration file (this process has read its configuration already).
  const std::string config = certificates.folder() + "/x11vnc-openssl.cnf";
  std::ofstream(config) << "openssl_conf = conf\n[conf]\nssl_conf = ssl\n[ssl]\nsystem_default = tls\n"
                           "[tls]\nCipherString = ALL:@SECLEVEL=0\nMinProtocol = TLSv1.2\nMaxProtocol = TLSv1.2\n";
  X11vncPeer x11vnc;
  X11vncOptions options;
  options.arguments = {"-ssl", pem, "-anontls", "only", "-vencrypt", "never"};
  setenv("OPENSSL_CONF", config.c_str(), 1);
  const bool started = x11vnc.start(options);
  unsetenv("OPENSSL_CONF");
  ASSERT_TRUE(started) << x11vnc.output();
  Session session(x11vnc.port());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("authResult")) << ::testing::PrintToString(session.recorder->events());
  EXPECT_EQ(session.recorder->events().front(), "authResult(0)") << x11vnc.output();
  EXPECT_EQ(vnc_test::intsOf(session.sessionSettings()->supportedSecurityTypes().get()), std::vector<int32_t>{1});
  ASSERT_TRUE(session.waitUntilRunning());
  EXPECT_EQ(textIn(session.connection->connectionInfo().get(), "kRemoteConnectionEncryption"), "TLS (unverified)");
}

TEST(RFBConnection, LibvncserverAt33TakesTheLegacyPath) {
  vnc_test::LvsFixture fixture;
  ASSERT_TRUE(fixture.start("3.3"));
  Session session(fixture.port());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("authResult"));
  EXPECT_EQ(session.recorder->events().front(), "authResult(0)");
  ASSERT_TRUE(session.waitUntilRunning());
}

}  // namespace
