// The server connection against a real Xvnc started by the test: the states
// of a VncAuth login answered by the test, a wrong password, a shared
// credential that logs in without a prompt, and None security.

#include <gtest/gtest.h>

#include "app/app-settings/CYAppSettings.h"
#include "app/settings/RFBSettings.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/XvncPeer.h"

namespace shell_test {
namespace {

class ServerConnectionXvncTest : public testing::Test {
 protected:
  void SetUp() override {
    if (XvncPeer::program().empty()) GTEST_SKIP() << "Xvnc is not installed";
    m_delegate = ZSmartPtr<RecordingDelegate>(new RecordingDelegate());
    CYAppSettings::appSettings()->setIsAutoreconnect(false);
    CYAppSettings::appSettings()->setIsLockScreenByDefault(false);
  }
  void TearDown() override {
    if (m_server) m_server->drop();
    m_server = nullptr;
    pumpQueued();
  }

  bool startPeer(XvncOptions::Security security) {
    XvncOptions options;
    options.security = security;
    options.extraArguments = {"-BlacklistThreshold=1000000"};
    return m_peer.start(options);
  }
  ZSmartPtr<RFBServerSettings> record() {
    ZSmartPtr<RFBServerSettings> settings = testRecord(RFBServerSettings::kConnectionTypeVNC);
    settings->setPort(static_cast<int32_t>(m_peer.port()));
    return settings;
  }
  // Answers as the dispatcher would once its alerts are up: the password
  // the test chose at 2, the session goes on at 14 and 15.
  void answerWith(const char* password) {
    m_delegate->onState = [password](CYServerConnection* server, int32_t state) {
      if (state == CYServerConnection::kStateRequestSecurityType) {
        RFBSettings* vnc = zCastBorrowed<RFBSettings>(server->settings().get());
        vnc->setSecurityType(2);
        vnc->setVncPassword(zString(password).get());
        server->continueWithSecurityTypeSet();
      } else if (state == CYServerConnection::kStateAuthenticated) {
        server->connection()->continueSession();
      } else if (state == CYServerConnection::kStateFramebufferValid) {
        server->continueAfterFBValidated();
      }
    };
  }
  void connect(RFBServerSettings* settings, CYServerList* list = nullptr) {
    m_server = CYServerConnection::create(settings, 0, list);
    m_server->setDelegate(m_delegate.get());
    m_server->establish();
  }
  bool waitFor(int32_t state) {
    return pumpUntil([&] { return m_delegate->saw(state) || m_delegate->saw(19); }, 30) && m_delegate->saw(state);
  }

  XvncPeer m_peer;
  ZSmartPtr<RecordingDelegate> m_delegate;
  ZSmartPtr<CYServerConnection> m_server;
};

TEST_F(ServerConnectionXvncTest, VncAuthAnsweredWalksToTheRunningSession) {
  ASSERT_TRUE(startPeer(XvncOptions::Security::kVncAuth));
  answerWith("secret12");
  connect(record().get());
  {
    LogCapture log;
    m_server->continueWithSecurityTypeSet();
    EXPECT_NE(log.text().find("Bad state for continueWithSecurityType"), std::string::npos) << "state 0";
  }
  ASSERT_TRUE(waitFor(CYServerConnection::kStateRunning)) << testing::PrintToString(m_delegate->states());
  EXPECT_EQ(m_delegate->states(), (std::vector<int32_t>{2, 14, 15, 16}));
  const ZSmartPtr<ZArray> offered = zCastBorrowed<RFBSettings>(m_server->settings().get())->supportedSecurityTypes();
  ASSERT_TRUE(offered);
  EXPECT_GE(offered->count(), 1u);
  const ZSmartPtr<MCYPRenderer> renderer = m_server->connection()->renderer();
  ASSERT_TRUE(renderer);
  EXPECT_EQ(renderer->desktopRect().width, 800);
  EXPECT_EQ(renderer->desktopRect().height, 600);
}

TEST_F(ServerConnectionXvncTest, WrongPasswordFailsWithTheServersReasonAfterStopping) {
  ASSERT_TRUE(startPeer(XvncOptions::Security::kVncAuth));
  answerWith("wrong-pw");
  bool stoppedWhenAnnounced = false;
  auto answer = m_delegate->onState;
  m_delegate->onState = [&, answer](CYServerConnection* server, int32_t state) {
    if (state == CYServerConnection::kStateAuthFailed) stoppedWhenAnnounced = server->connection()->isStopped();
    answer(server, state);
  };
  connect(record().get());
  ASSERT_TRUE(waitFor(CYServerConnection::kStateAuthFailed)) << testing::PrintToString(m_delegate->states());
  EXPECT_EQ(m_delegate->states(), (std::vector<int32_t>{2, 13}));
  EXPECT_EQ(m_server->authResult(), -2050);
  // Xvnc's own reason, as its failure message carries it.
  EXPECT_EQ(text(m_server->extendedError().get()), "Authentication failure");
  EXPECT_TRUE(stoppedWhenAnnounced);
}

TEST_F(ServerConnectionXvncTest, NoneSecurityReachesTheSessionWithoutAPrompt) {
  ASSERT_TRUE(startPeer(XvncOptions::Security::kNone));
  answerWith("unused");
  connect(record().get());
  ASSERT_TRUE(waitFor(CYServerConnection::kStateRunning)) << testing::PrintToString(m_delegate->states());
  EXPECT_EQ(m_delegate->states(), (std::vector<int32_t>{14, 15, 16}));
}

class SharedCredentialXvncTest : public ServerConnectionXvncTest {
 protected:
  ZSmartPtr<RFBServerSettings> recordWithCredential(const char* password) {
    ZSmartPtr<CYCommonCredential> credential = CYCommonCredential::create(m_list.keychain());
    credential->setObjectForKey(zString("office").get(), zString("name").get());
    credential->setObjectForKey(zString(password).get(), zString("password").get());
    m_list.list()->storeCommonCredential(credential.get());
    ZSmartPtr<RFBServerSettings> settings = record();
    settings->setObjectForKey(credential->uid().get(), zString("commonCredentialUID").get());
    return settings;
  }

  TestServerList m_list;
};

TEST_F(SharedCredentialXvncTest, PasswordOnlyCredentialLogsInWithoutAPrompt) {
  ASSERT_TRUE(startPeer(XvncOptions::Security::kVncAuth));
  answerWith("unused");
  connect(recordWithCredential("secret12").get(), m_list.list());
  ASSERT_TRUE(waitFor(CYServerConnection::kStateRunning)) << testing::PrintToString(m_delegate->states());
  EXPECT_EQ(m_delegate->states(), (std::vector<int32_t>{14, 15, 16}));
}

TEST_F(SharedCredentialXvncTest, WrongCredentialPasswordFails) {
  ASSERT_TRUE(startPeer(XvncOptions::Security::kVncAuth));
  answerWith("unused");
  connect(recordWithCredential("wrong-pw").get(), m_list.list());
  ASSERT_TRUE(waitFor(CYServerConnection::kStateAuthFailed)) << testing::PrintToString(m_delegate->states());
  EXPECT_EQ(m_delegate->states(), (std::vector<int32_t>{13}));
  EXPECT_LT(m_server->authResult(), 0);
  EXPECT_EQ(m_server->authResult(), -2062);
}

TEST_F(SharedCredentialXvncTest, CredentialUIDNamingNothingGivesTheOrdinaryPrompt) {
  ASSERT_TRUE(startPeer(XvncOptions::Security::kVncAuth));
  answerWith("secret12");
  ZSmartPtr<RFBServerSettings> settings = record();
  settings->setObjectForKey(zString("no-such-credential").get(), zString("commonCredentialUID").get());
  connect(settings.get(), m_list.list());
  ASSERT_TRUE(waitFor(CYServerConnection::kStateRunning)) << testing::PrintToString(m_delegate->states());
  EXPECT_EQ(m_delegate->states(), (std::vector<int32_t>{2, 14, 15, 16}));
}

}  // namespace
}  // namespace shell_test
