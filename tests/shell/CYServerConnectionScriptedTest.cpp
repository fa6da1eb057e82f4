// The server connection over the scripted connection: what establish builds,
// every state with its fields, the answers bound to their questions, the
// delivery of events from another thread, and unbinding on drop and on
// destruction.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/app-settings/CYAppSettings.h"
#include "app/settings/RFBSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "platform/UIKit/UIHostSettings.h"
#include "tests/shell/ShellTestSupport.h"

namespace shell_test {
namespace {

class ServerConnectionTest : public testing::Test {
 protected:
  void SetUp() override {
    m_delegate = ZSmartPtr<RecordingDelegate>(new RecordingDelegate());
    m_app = CYAppSettings::appSettings();
    m_app->setIsLockScreenByDefault(false);
    m_app->setIsAutoreconnect(false);
    m_app->setUploadConnInfo(true);
    m_app->setEnableHEVC(true);
    UIHostSettings::setCurrent(UIHostSettings::pad());
  }
  void TearDown() override {
    if (m_server) m_server->drop();
    m_server = nullptr;
    pumpQueued();
    UIHostSettings::setCurrent(UIHostSettings::pad());
  }

  // A server connection for the record, established, with its scripted
  // connection.
  void connect(RFBServerSettings* record, uint32_t options = 0) {
    m_server = CYServerConnection::create(record, options, m_list.list());
    m_server->setDelegate(m_delegate.get());
    m_server->establish();
    m_scripted = zCast<ScriptedConnection>(m_server->connection());
    ASSERT_TRUE(m_scripted);
    CYServerConnection* server = m_server.get();
    m_scripted->log.stateProbe = [server] { return server->connectionState(); };
    if (ZSmartPtr<TestSSHConnector> ssh = sshConnector()) ssh->log.stateProbe = m_scripted->log.stateProbe;
  }
  ZSmartPtr<TestSSHConnector> sshConnector() {
    const ZSmartPtr<CYRemoteConnector> connector = m_scripted->connector();
    return connector ? zCast<TestSSHConnector>(connector->sshConnector()) : nullptr;
  }
  // Fires the state's event on a thread of its own and waits for its
  // announcement.
  void fire(int32_t state, int64_t index = 1) {
    const size_t before = m_delegate->announcements.size();
    std::thread([&] { m_scripted->fireFor(state, index); }).join();
    ASSERT_TRUE(pumpUntil([&] { return m_delegate->announcements.size() > before; })) << "state " << state;
  }
  // Brings the server connection into the state, through events and the
  // answers that lead there.
  void reach(int32_t state) {
    if (state == 0) return;
    if (state == 16 || state == 17) {
      fire(15);
      m_server->continueAfterFBValidated();
      if (state == 17) m_server->pause();
    } else {
      fire(state);
    }
    ASSERT_EQ(m_server->connectionState(), state);
  }
  // Every answer either peer got.
  std::vector<Answer> answers() {
    std::vector<Answer> all = m_scripted->log.answers();
    if (ZSmartPtr<TestSSHConnector> ssh = sshConnector()) {
      for (const Answer& answer : ssh->log.answers()) all.push_back(answer);
    }
    return all;
  }
  void clearAnswers() {
    m_scripted->log.clear();
    if (ZSmartPtr<TestSSHConnector> ssh = sshConnector()) ssh->log.clear();
  }

  TestServerList m_list;
  ZSmartPtr<CYAppSettings> m_app;
  ZSmartPtr<RecordingDelegate> m_delegate;
  ZSmartPtr<CYServerConnection> m_server;
  ZSmartPtr<ScriptedConnection> m_scripted;
};

// --- Establish

TEST_F(ServerConnectionTest, EstablishBindsBeforeStartingAndHandsTheRendererOver) {
  connect(testRecord().get());
  EXPECT_EQ(m_scripted->starts, 1);
  EXPECT_EQ(m_server->connectionState(), 0);
  EXPECT_TRUE(m_server->info());
  EXPECT_TRUE(m_scripted->renderer()) << "the registry's renderer";
  EXPECT_GT(m_scripted->listenerCount(), 0u);
  EXPECT_TRUE(m_server->viewResize());
  m_server->establish();
  EXPECT_EQ(m_scripted->starts, 1) << "a second establish starts nothing";
}

TEST_F(ServerConnectionTest, FlagsWordFollowsTheOptionsAndTheApplicationSettings) {
  for (const uint32_t options : {0u, 4u, 0x20000u}) {
    for (int combination = 0; combination < 8; ++combination) {
      const bool autoreconnect = combination & 1, hevc = combination & 2, upload = combination & 4;
      m_app->setIsAutoreconnect(autoreconnect);
      m_app->setEnableHEVC(hevc);
      m_app->setUploadConnInfo(upload);
      const uint32_t expected =
          options | 1u | (autoreconnect ? 8u : 0u) | (hevc ? 0u : 0x40000u) | (upload ? 0u : 0x80000u);
      EXPECT_EQ(CYServerConnection::connectionFlags(options, m_app.get()), expected) << options << " " << combination;
    }
  }
  m_app->setIsAutoreconnect(true);
  m_app->setEnableHEVC(false);
  m_app->setUploadConnInfo(true);
  EXPECT_EQ(CYServerConnection::connectionFlags(0, m_app.get()), 0x40009u);
  connect(testRecord().get(), 4);
  EXPECT_EQ(m_scripted->flags(), 0x4000Du) << "the connection is set up with the same word";
}

TEST_F(ServerConnectionTest, TunnelUIDOfADeletedServerMeansNoTunnelEvenWithOwnTunnelKeys) {
  ZSmartPtr<RFBServerSettings> record = scriptedVNCRecord();
  record->setObjectForKey(zString("no-such-server").get(), zString("ssh.tunnelUID").get());
  connect(record.get());
  EXPECT_FALSE(m_server->sshServer());
  EXPECT_FALSE(sshConnector());
}

TEST_F(ServerConnectionTest, TunnelUIDOfAStoredServerUsesIt) {
  ZSmartPtr<SSHServerSettings> server = SSHServerSettings::create(m_list.keychain());
  server->setObjectForKey(zString("ssh.example").get(), zString("ssh.tunnelHost").get());
  server->setObjectForKey(zString("admin").get(), zString("ssh.tunnelUsername").get());
  m_list.list()->storeSSHServer(server.get(), false);
  ZSmartPtr<RFBServerSettings> record = testRecord();
  record->setObjectForKey(server->stringForKey(zString("ssh.tunnelUID").get()).get(), zString("ssh.tunnelUID").get());
  connect(record.get());
  ASSERT_TRUE(m_server->sshServer());
  EXPECT_EQ(text(m_server->sshServer()->stringForKey(zString("ssh.tunnelHost").get()).get()), "ssh.example");
  EXPECT_TRUE(sshConnector());
}

TEST_F(ServerConnectionTest, OwnTunnelKeysMakeATunnelWithoutUID) {
  connect(scriptedVNCRecord().get());
  ASSERT_TRUE(m_server->sshServer());
  EXPECT_TRUE(sshConnector());
}

TEST_F(ServerConnectionTest, GatewayComesOnlyFromAnRDPRecordOrAStoredGateway) {
  ZSmartPtr<RFBServerSettings> test = testRecord();
  test->setBoolForKey(true, zString("rdp.tsgEnabled").get());
  test->setObjectForKey(zString("gw.example").get(), zString("rdp.tsgHost").get());
  connect(test.get());
  EXPECT_FALSE(m_server->rdGateway()) << "not an RDP record";
  m_server->drop();

  ZSmartPtr<RFBServerSettings> rdp = testRecord(RFBServerSettings::kConnectionTypeRDP);
  rdp->setBoolForKey(true, zString("rdp.tsgEnabled").get());
  rdp->setObjectForKey(zString("gw.example").get(), zString("rdp.tsgHost").get());
  connect(rdp.get());
  EXPECT_TRUE(m_server->rdGateway());
  m_server->drop();

  rdp->setObjectForKey(zString("no-such-gateway").get(), zString("rdpTsg.UID").get());
  connect(rdp.get());
  EXPECT_FALSE(m_server->rdGateway()) << "a uid naming no stored gateway";
}

TEST_F(ServerConnectionTest, SharedCredentialIsLookedUpByUID) {
  ZSmartPtr<CYCommonCredential> credential = CYCommonCredential::create(m_list.keychain());
  credential->setObjectForKey(zString("office").get(), zString("name").get());
  credential->setObjectForKey(zString("pw").get(), zString("password").get());
  m_list.list()->storeCommonCredential(credential.get());
  ZSmartPtr<RFBServerSettings> record = testRecord();
  record->setObjectForKey(credential->uid().get(), zString("commonCredentialUID").get());
  connect(record.get());
  ASSERT_TRUE(m_server->commonCredential());
  EXPECT_EQ(text(m_server->commonCredential()->uid().get()), text(credential->uid().get()));
  m_server->drop();

  record->setObjectForKey(zString("gone").get(), zString("commonCredentialUID").get());
  connect(record.get());
  EXPECT_FALSE(m_server->commonCredential());
}

TEST_F(ServerConnectionTest, LockScreenByDefaultLocksConnectionsThatCan) {
  m_app->setIsLockScreenByDefault(true);
  connect(testRecord().get());
  EXPECT_EQ(m_scripted->log.names(), std::vector<std::string>{"setScreenLocked"});
  EXPECT_EQ(m_scripted->log.answers()[0].detail, "1 Screen is locked by Calyra");
  m_server->drop();
  m_app->setIsLockScreenByDefault(false);
  connect(testRecord().get());
  EXPECT_TRUE(m_scripted->log.names().empty());
}

TEST_F(ServerConnectionTest, NoConnectionClassForTheRecordFailsWithItsOwnCode) {
  m_server = CYServerConnection::create(testRecord("connectionTypeNobody").get(), 0, m_list.list());
  m_server->setDelegate(m_delegate.get());
  m_server->establish();
  EXPECT_FALSE(m_server->connection());
  ASSERT_TRUE(pumpUntil([&] { return !m_delegate->announcements.empty(); }));
  EXPECT_EQ(m_delegate->states(), std::vector<int32_t>{19});
  EXPECT_EQ(m_server->error(), CYServerConnection::kResultUnknownConnectionType);
}

TEST_F(ServerConnectionTest, DescriptionNamesTheComputerAndState) {
  connect(testRecord().get());
  EXPECT_NE(text(m_server->description().get()).find("name = \"computer\", address = \"127.0.0.1\", state = 0."),
            std::string::npos);
}

// --- States and their fields

TEST_F(ServerConnectionTest, EveryStateIsAnnouncedWithItsFieldsSet) {
  connect(scriptedVNCRecord().get());
  for (const int32_t state : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 18, 19, 20}) {
    fire(state, 7);
    const Announcement& last = m_delegate->announcements.back();
    EXPECT_EQ(last.state, state);
    EXPECT_TRUE(last.onMainThread);
    EXPECT_EQ(last.fields, ScriptedConnection::expectedFields(state, 7)) << "state " << state;
  }
  const ZSmartPtr<ZArray> types = zCast<RFBSettings>(m_server->settings())->supportedSecurityTypes();
  ASSERT_TRUE(types);
  EXPECT_EQ(types->count(), 1u);
}

TEST_F(ServerConnectionTest, FailedAuthenticationStopsTheConnectionBeforeItIsAnnounced) {
  connect(testRecord().get());
  bool stoppedWhenAnnounced = false;
  m_delegate->onState = [&](CYServerConnection* server, int32_t) {
    stoppedWhenAnnounced = server->connection()->isStopped();
  };
  fire(13);
  EXPECT_TRUE(stoppedWhenAnnounced);
  EXPECT_EQ(m_server->authResult(), -2050);
  EXPECT_EQ(text(m_server->extendedError().get()), "scripted failure");
}

TEST_F(ServerConnectionTest, FramebufferValidMarksTheSessionStart) {
  connect(testRecord().get());
  fire(15);
  EXPECT_NE(text(m_server->info()->infoText().get()), "");
}

TEST_F(ServerConnectionTest, AppleUserGoesToTheConnectionInformation) {
  connect(scriptedVNCRecord().get());
  std::thread([&] { m_scripted->userNameAndIcon().fire(m_scripted.get(), zString("Ada").get(), nullptr); }).join();
  ASSERT_TRUE(pumpUntil([&] { return text(m_server->info()->subtitle().get()) == "Ada"; }));
  EXPECT_TRUE(m_delegate->announcements.empty()) << "no state of its own";
}

// --- Answers bound to their questions

struct AnswerCase {
  const char* answer;
  int32_t askingState;
  void (*call)(CYServerConnection*);
};

const AnswerCase kAnswers[] = {
    {"continueWithSecurityType", 2, [](CYServerConnection* s) { s->continueWithSecurityTypeSet(); }},
    {"continueWithPassword", 3, [](CYServerConnection* s) { s->continueWithSSHPassword(zString("pw").get()); }},
    {"continueWithPrivateKeyPassphrase", 4,
     [](CYServerConnection* s) { s->continueWithSSHPrivateKeyPassphrase(zString("phrase").get()); }},
    {"continueWithSessionSelect", 5, [](CYServerConnection* s) { s->continueWithAppleSessionSelect(true); }},
    {"continueWithRDPAuth", 8, [](CYServerConnection* s) { s->continueWithRDPAuth(); }},
    {"continueWithGatewayAuth", 9, [](CYServerConnection* s) { s->continueWithRDPGatewayAuth(); }},
    {"acceptCertificate", 10, [](CYServerConnection* s) { s->continueWithRDPCertAcceptance(); }},
    {"continueWithCYPAuth", 11, [](CYServerConnection* s) { s->continueWithCYPAuth(); }},
    {"continueWithSession", 12, [](CYServerConnection* s) { s->continueWithCYPSessionSelect(zString("s1").get()); }},
    {"continueSession", 15, [](CYServerConnection* s) { s->continueAfterFBValidated(); }},
    {"continueWithHostKeyTrust", 20, [](CYServerConnection* s) { s->continueWithTrustDecision(true); }},
};

TEST_F(ServerConnectionTest, EveryAnswerReachesTheConnectionOnlyInTheStateThatAskedAndOnce) {
  for (int32_t state = 0; state <= 20; ++state) {
    for (const AnswerCase& answer : kAnswers) {
      ZSmartPtr<RFBServerSettings> record = scriptedVNCRecord();
      record->setObjectForKey(ZNumber::numberWithInt(2).get(), zString("securityType").get());
      connect(record.get());
      reach(state);
      clearAnswers();
      answer.call(m_server.get());
      answer.call(m_server.get());
      const std::vector<Answer> got = answers();
      if (state == answer.askingState) {
        ASSERT_EQ(got.size(), 1u) << answer.answer << " in " << state;
        EXPECT_EQ(got[0].name, answer.answer);
        EXPECT_TRUE(got[0].onMainThread);
        EXPECT_EQ(got[0].serverState, state);
      } else {
        EXPECT_TRUE(got.empty()) << answer.answer << " reached the connection in state " << state;
      }
      m_server->drop();
      m_server = nullptr;
    }
  }
}

TEST_F(ServerConnectionTest, SecurityTypeAnswerOutsideItsStateOnlyLogs) {
  connect(scriptedVNCRecord().get());
  for (const int32_t state : {0, 14}) {
    if (state) fire(state);
    LogCapture log;
    m_server->continueWithSecurityTypeSet();
    EXPECT_NE(log.text().find("Bad state for continueWithSecurityType"), std::string::npos);
    EXPECT_TRUE(m_scripted->log.answers().empty());
  }
}

TEST_F(ServerConnectionTest, SecurityTypeAnswerSendsTheTypesCredentials) {
  struct Case {
    int32_t type;
    bool remember;
    const char* sent;
  };
  const Case cases[] = {
      {1, false, "1 (null) (null) 0"},  {2, true, "2 (null) vncpw 1"},    {30, false, "30 auser apw 0"},
      {31, true, "31 (null) (null) 0"}, {32, true, "32 (null) (null) 0"}, {113, false, "113 uuser upw 0"},
  };
  for (const Case& c : cases) {
    ZSmartPtr<RFBServerSettings> record = scriptedVNCRecord();
    RFBSettings* vnc = zCastBorrowed<RFBSettings>(record.get());
    vnc->setSecurityType(c.type);
    vnc->setVncPassword(zString("vncpw").get());
    vnc->setAppleCredentials(zString("auser").get(), zString("apw").get());
    vnc->setUltraCredentials(zString("uuser").get(), zString("upw").get());
    vnc->setNeedStoreAuth(c.remember);
    connect(record.get());
    fire(2);
    m_server->continueWithSecurityTypeSet();
    const std::vector<Answer> got = m_scripted->log.answers();
    ASSERT_EQ(got.size(), 1u) << c.type;
    EXPECT_EQ(got[0].detail, c.sent);
    m_server->drop();
  }
}

TEST_F(ServerConnectionTest, UnknownSecurityTypeSendsNothingAndLeavesTheQuestionOpen) {
  ZSmartPtr<RFBServerSettings> record = scriptedVNCRecord();
  zCastBorrowed<RFBSettings>(record.get())->setSecurityType(7);
  connect(record.get());
  fire(2);
  LogCapture log;
  m_server->continueWithSecurityTypeSet();
  EXPECT_NE(log.text().find("Bad auth type"), std::string::npos);
  EXPECT_TRUE(m_scripted->log.answers().empty());
  zCastBorrowed<RFBSettings>(m_server->settings().get())->setSecurityType(1);
  m_server->continueWithSecurityTypeSet();
  EXPECT_EQ(m_scripted->log.names(), std::vector<std::string>{"continueWithSecurityType"});
}

TEST_F(ServerConnectionTest, CertificateAcceptanceNamesTheCertificateOfTheLatestQuestion) {
  connect(scriptedVNCRecord().get());
  fire(10, 1);
  fire(10, 2);
  m_server->continueWithRDPCertAcceptance();
  ASSERT_EQ(m_scripted->log.answers().size(), 1u);
  EXPECT_EQ(m_scripted->log.answers()[0].detail, "c2");
}

TEST_F(ServerConnectionTest, RDPAnswersReadTheRecordsKeys) {
  ZSmartPtr<RFBServerSettings> record = testRecord(RFBServerSettings::kConnectionTypeRDP);
  connect(record.get());
  RFBServerSettings* settings = m_server->settings().get();
  settings->setObjectForKey(zString("alice").get(), zString("rdp.username").get());
  settings->setObjectForKey(zString("pw").get(), zString("rdp.password").get());
  settings->setObjectForKey(zString("CORP").get(), zString("rdp.domain").get());
  settings->setBoolForKey(true, zString("rdp.needStoreAuth").get());
  settings->setObjectForKey(zString("gwuser").get(), zString("rdp.tsgUsername").get());
  settings->setObjectForKey(zString("gwpw").get(), zString("rdp.tsgPassword").get());
  settings->setObjectForKey(zString("GW").get(), zString("rdp.tsgDomain").get());
  settings->setBoolForKey(false, zString("rdp.tsgNeedStoreAuth").get());
  fire(8);
  m_server->continueWithRDPAuth();
  fire(9);
  m_server->continueWithRDPGatewayAuth();
  const std::vector<Answer> got = m_scripted->log.answers();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].detail, "alice pw CORP 1");
  EXPECT_EQ(got[1].detail, "gwuser gwpw GW 0");
}

TEST_F(ServerConnectionTest, VELALoginSendsAUserNameOnlyForSystemLogon) {
  struct Case {
    int32_t type;
    bool remember;
    const char* sent;
  };
  const Case cases[] = {{0, false, "0 (null) secret 0"}, {2, false, "2 (null) secret 0"},
                        {3, false, "3 (null) secret 0"}, {5, true, "5 (null) secret 1"},
                        {6, true, "6 bob secret 1"},     {6, false, "6 bob secret 0"},
                        {8, false, "8 (null) secret 0"}};
  for (const Case& c : cases) {
    connect(testRecord(RFBServerSettings::kConnectionTypeCYP).get());
    RFBServerSettings* settings = m_server->settings().get();
    settings->setIntForKey(c.type, zString("cyp.authType").get());
    settings->setObjectForKey(zString("bob").get(), zString("cyp.username").get());
    settings->setObjectForKey(zString("secret").get(), zString("cyp.password").get());
    settings->setNeedStoreAuth(c.remember);
    fire(11);
    m_server->continueWithCYPAuth();
    const std::vector<Answer> got = m_scripted->log.answers();
    ASSERT_EQ(got.size(), 1u) << c.type;
    EXPECT_EQ(got[0].detail, c.sent);
    m_server->drop();
  }
}

TEST_F(ServerConnectionTest, VELACredentialsCopyNeverAsksToBeStored) {
  ZSmartPtr<CYPClientAuthCredentials> credentials = CYPClientAuthCredentials::create(5);
  credentials->setPassword(zString("code").get());
  credentials->setStoreCredentials(true);
  ZSmartPtr<CYPClientAuthCredentials> copy = zCast<CYPClientAuthCredentials>(credentials->copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->authType(), 5);
  EXPECT_EQ(text(copy->password()), "code");
  EXPECT_FALSE(copy->storeCredentials());
  EXPECT_EQ(text(copy->description().get()).find("code"), std::string::npos);
}

// --- Pause and resume

TEST_F(ServerConnectionTest, PauseAndResumeActOnlyBetweenRunningAndPaused) {
  connect(testRecord(RFBServerSettings::kConnectionTypeCYP).get());
  for (const int32_t state : {0, 14, 15, 18, 19}) {
    if (state) fire(state);
    clearAnswers();
    m_server->pause();
    m_server->resume();
    EXPECT_EQ(m_server->connectionState(), state);
    EXPECT_TRUE(m_scripted->log.answers().empty()) << state;
  }
  fire(15);
  m_server->continueAfterFBValidated();
  const size_t announced = m_delegate->announcements.size();
  clearAnswers();
  m_server->pause();
  EXPECT_EQ(m_server->connectionState(), 17);
  m_server->pause();
  m_server->resume();
  EXPECT_EQ(m_server->connectionState(), 16);
  m_server->resume();
  EXPECT_EQ(m_scripted->log.names(), (std::vector<std::string>{"pause", "resume"}));
  EXPECT_EQ(m_delegate->announcements.size(), announced) << "neither is announced";
}

// --- Desktop sizes and the performance profile

TEST_F(ServerConnectionTest, DesktopSizeAnswersCarryTheDesktopScaleOfTheDevice) {
  struct Case {
    bool isTablet;
    double screenScale;
    const char* scales;
  };
  const Case cases[] = {{true, 1, "1.000000 1.000000"},  {true, 2, "1.000000 2.000000"},
                        {true, 3, "1.000000 3.000000"},  {false, 1, "1.000000 1.000000"},
                        {false, 2, "2.000000 2.000000"}, {false, 3, "2.000000 3.000000"}};
  connect(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
  for (const Case& c : cases) {
    UIHostSettings host = c.isTablet ? UIHostSettings::pad() : UIHostSettings::phone();
    host.screenScale = c.screenScale;
    UIHostSettings::setCurrent(host);
    clearAnswers();
    std::thread([&] { m_scripted->requestCurrentDesktopSize().fire(m_scripted.get()); }).join();
    std::thread([&] { m_scripted->requestFullscreenDesktopSize().fire(m_scripted.get(), true); }).join();
    ASSERT_TRUE(pumpUntil([&] { return m_scripted->log.answers().size() == 2; }));
    const std::vector<Answer> got = m_scripted->log.answers();
    EXPECT_EQ(got[0].detail, std::string("1024x768 ") + c.scales);
    EXPECT_EQ(got[1].detail, std::string("1536x2048 ") + c.scales) << "landscape";
  }
}

TEST_F(ServerConnectionTest, DesktopSizeWithoutDelegateIsZero) {
  connect(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
  m_server->setDelegate(nullptr);
  std::thread([&] { m_scripted->requestCurrentDesktopSize().fire(m_scripted.get()); }).join();
  std::thread([&] { m_scripted->requestDesktopSize().fire(m_scripted.get(), false); }).join();
  ASSERT_TRUE(pumpUntil([&] { return m_scripted->log.answers().size() == 2; }));
  EXPECT_EQ(m_scripted->log.answers()[0].detail, "0x0 1.000000 1.000000");
  EXPECT_EQ(m_scripted->log.answers()[1].detail, "0x0");
}

TEST_F(ServerConnectionTest, POSDesktopSizeComesFromTheDelegate) {
  connect(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
  std::thread([&] { m_scripted->requestDesktopSize().fire(m_scripted.get(), true); }).join();
  ASSERT_TRUE(pumpUntil([&] { return !m_scripted->log.answers().empty(); }));
  EXPECT_EQ(m_scripted->log.answers()[0].detail, "640x480");
}

// The first interface of this machine that is Ethernet or wireless, or "".
std::string localAreaInterface() {
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net")) {
    std::ifstream typeFile(entry.path() / "type");
    int type = 0;
    if (typeFile >> type && type == 1) return entry.path().filename().string();
  }
  return "";
}

TEST_F(ServerConnectionTest, PerformanceProfileIsLANOnAWiFiOrLocalLink) {
  struct Case {
    std::vector<std::string> interfaces;
    const char* profile;
  };
  std::vector<Case> cases = {{{"en0"}, "rdp.performanceProfileLAN"},
                             {{}, "rdp.performanceProfile3G"},
                             {{"pdp_ip0", "no-such-link"}, "rdp.performanceProfile3G"}};
  if (const std::string lan = localAreaInterface(); !lan.empty()) cases.push_back({{lan}, "rdp.performanceProfileLAN"});
  connect(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
  for (const Case& c : cases) {
    TestIfaceList::setNames(c.interfaces);
    clearAnswers();
    std::thread([&] { m_scripted->requestPerformanceProfile().fire(m_scripted.get()); }).join();
    ASSERT_TRUE(pumpUntil([&] { return !m_scripted->log.answers().empty(); }));
    EXPECT_EQ(m_scripted->log.answers()[0].detail, c.profile);
  }
  TestIfaceList::setNames({});
  EXPECT_TRUE(m_delegate->announcements.empty());
}

TEST_F(ServerConnectionTest, ActiveSettingsCopyComesFromTheConnectionUntilDropped) {
  connect(testRecord().get());
  ASSERT_TRUE(m_server->activeSettingsCopy());
  EXPECT_EQ(text(m_server->activeSettingsCopy()->stringForKey(zString("name").get()).get()), "computer");
  m_server->drop();
  EXPECT_FALSE(m_server->activeSettingsCopy());
  EXPECT_FALSE(m_server->connection());
}

// --- Delivery from the connection's thread

constexpr int32_t kStressStates[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 18, 19, 20};
constexpr int64_t kStressEvents = 10000;

int32_t stressState(int64_t index) { return kStressStates[index % std::size(kStressStates)]; }

TEST_F(ServerConnectionTest, TenThousandEventsArriveOnTheMainThreadInOrderWithTheirFields) {
  connect(scriptedVNCRecord().get());
  std::thread firing([&] {
    for (int64_t index = 0; index < kStressEvents; ++index) m_scripted->fireFor(stressState(index), index);
  });
  const bool all = pumpUntil([&] { return m_delegate->announcements.size() >= kStressEvents; }, 120);
  firing.join();
  ASSERT_TRUE(all) << m_delegate->announcements.size();
  ASSERT_EQ(m_delegate->announcements.size(), static_cast<size_t>(kStressEvents));
  for (int64_t index = 0; index < kStressEvents; ++index) {
    const Announcement& got = m_delegate->announcements[index];
    ASSERT_EQ(got.state, stressState(index)) << index;
    ASSERT_TRUE(got.onMainThread) << index;
    ASSERT_EQ(got.fields, ScriptedConnection::expectedFields(got.state, index)) << index;
  }
}

// Fires events on a thread of its own until it goes.
class Firehose {
 public:
  explicit Firehose(ScriptedConnection* connection)
      : m_connection(connection), m_thread([this] {
          for (int64_t index = 0; !m_stop; ++index) m_connection->fireFor(stressState(index), index);
        }) {}
  ~Firehose() {
    m_stop = true;
    m_thread.join();
  }

 private:
  ZSmartPtr<ScriptedConnection> m_connection;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

TEST_F(ServerConnectionTest, AfterDropNoEventReachesTheServerConnection) {
  connect(scriptedVNCRecord().get());
  m_scripted->emptiesListsOnStop = false;
  Firehose firehose(m_scripted.get());
  ASSERT_TRUE(pumpUntil([&] { return m_delegate->announcements.size() > 100; }));
  m_server->drop();
  EXPECT_EQ(m_scripted->listenerCount(), 0u) << "every entry of the server connection is out of the lists";
  const size_t afterDrop = m_delegate->announcements.size();
  ZMainLoop::main()->runFor(0.2);
  EXPECT_EQ(m_delegate->announcements.size(), afterDrop);
  EXPECT_EQ(m_scripted->stops, 1);
}

TEST_F(ServerConnectionTest, AfterDestructionNoEventReachesTheFreedObject) {
  connect(scriptedVNCRecord().get());
  m_scripted->emptiesListsOnStop = false;
  Firehose firehose(m_scripted.get());
  ASSERT_TRUE(pumpUntil([&] { return m_delegate->announcements.size() > 100; }));
  // The viewer keeps the connection; the server connection goes without a
  // drop, with events of the connection still queued for it.
  m_server = nullptr;
  EXPECT_EQ(m_scripted->listenerCount(), 0u);
  EXPECT_EQ(m_scripted->stops, 1) << "destruction stops the connection";
  const size_t afterRelease = m_delegate->announcements.size();
  ZMainLoop::main()->runFor(0.2);
  EXPECT_EQ(m_delegate->announcements.size(), afterRelease);
}

TEST_F(ServerConnectionTest, ADelegateThatWentHearsNothing) {
  connect(testRecord().get());
  m_delegate = nullptr;
  std::thread([&] { m_scripted->fireFor(19, 3); }).join();
  ASSERT_TRUE(pumpUntil([&] { return m_server->connectionState() == 19; }));
  EXPECT_EQ(m_server->error(), -3);
}

}  // namespace
}  // namespace shell_test
