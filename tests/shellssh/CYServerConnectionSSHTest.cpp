// The server connection through a real SSH tunnel: Debian's sshd in front of
// a real Xvnc, with the real SSH connector. The tunnel's states (being
// established, the first-seen host key, the password) reach the delegate on
// the main thread, and the answers given there carry the session through to
// the running VNC session. This program keeps the real SSH connector, so it
// is apart from the scripted connection tests.

#include <gtest/gtest.h>

#include <vector>

#include "app/app-settings/CYAppSettings.h"
#include "app/settings/RFBSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "app/shell/CYServerConnection.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/shellssh/XvncBehindSSH.h"
#include "tests/support/HeadlessRenderer.h"
#include "tests/support/PrivateXDGFolders.h"

namespace {

PrivateXDGFolders s_folders;
ZClassRegistration<HeadlessRenderer> s_renderer(MCYPRenderer::kClassName, 0);

// Answers every question as a user who trusts the key and knows the
// passwords would, and records the states.
class AnsweringDelegate final : public UIObject, public CYServerConnectionDelegate {
 public:
  static constexpr char kClassName[] = "AnsweringDelegate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<AnsweringDelegate, UIObject, CYServerConnectionDelegate>(this, name);
  }

  void serverConnectionDidChangeState(CYServerConnection* connection, int32_t state) override {
    states.push_back(state);
    switch (state) {
      case CYServerConnection::kStateTrustQuestion:
        fingerprint = zUTF8(connection->trustFingerprint().get());
        connection->continueWithTrustDecision(trust);
        break;
      case CYServerConnection::kStateRequestSSHPassword:
        connection->continueWithSSHPassword(zString(sshPassword).get());
        break;
      case CYServerConnection::kStateRequestSecurityType: {
        RFBSettings* vnc = zCastBorrowed<RFBSettings>(connection->settings().get());
        vnc->setSecurityType(2);
        vnc->setVncPassword(zString("secret12").get());
        connection->continueWithSecurityTypeSet();
        break;
      }
      case CYServerConnection::kStateAuthenticated: connection->connection()->continueSession(); break;
      case CYServerConnection::kStateFramebufferValid: connection->continueAfterFBValidated(); break;
      default: break;
    }
  }
  void serverConnectionRequestRDPCurrentDesktopSize(CYServerConnection*, ZIntSize*) override {}
  void serverConnectionRequestRDPFullscreenDesktopSize(CYServerConnection*, ZIntSize*, bool) override {}
  void serverConnectionRequestPOSDesktopSize(CYServerConnection*, ZIntSize*, bool) override {}

  bool saw(int32_t state) const { return std::find(states.begin(), states.end(), state) != states.end(); }

  std::vector<int32_t> states;
  std::string sshPassword;
  bool trust = true;
  std::string fingerprint;
};

class ServerConnectionSSHTest : public XvncBehindSSHTest {
 protected:
  void SetUp() override {
    XvncBehindSSHTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_delegate = ZSmartPtr<AnsweringDelegate>(new AnsweringDelegate());
    m_delegate->sshPassword = m_server->user().password;
  }
  void TearDown() override {
    if (m_connection) m_connection->drop();
    m_connection = nullptr;
    for (int turn = 0; turn < 5; ++turn) ZMainLoop::main()->runFor(0);
  }

  // A VNC computer behind the SSH server, with the tunnel of its own keys
  // and no stored password.
  void connect() {
    const ZSmartPtr<RFBServerSettings> record = tunnelledRecord(nullptr);
    m_connection = CYServerConnection::create(record.get(), 0, nullptr);
    m_connection->setDelegate(m_delegate.get());
    m_connection->establish();
  }
  bool runUntilState(int32_t state) {
    return ZMainLoop::main()->runUntil(
               [&] { return m_delegate->saw(state) || m_delegate->saw(CYServerConnection::kStateError); }, 60) &&
           m_delegate->saw(state);
  }

  ZSmartPtr<AnsweringDelegate> m_delegate;
  ZSmartPtr<CYServerConnection> m_connection;
};

TEST_F(ServerConnectionSSHTest, TunnelQuestionsAnsweredOnTheMainThreadReachTheRunningSession) {
  connect();
  ASSERT_TRUE(runUntilState(CYServerConnection::kStateRunning)) << testing::PrintToString(m_delegate->states);
  EXPECT_EQ(m_delegate->states, (std::vector<int32_t>{1, 20, 3, 2, 14, 15, 16}));
  EXPECT_EQ(m_delegate->fingerprint, m_server->hostKeyFingerprint());
  ASSERT_TRUE(m_connection->sshServer());
}

TEST_F(ServerConnectionSSHTest, AnUntrustedHostKeyEndsTheConnectionWithoutAPasswordQuestion) {
  m_delegate->trust = false;
  connect();
  ASSERT_TRUE(runUntilState(CYServerConnection::kStateError)) << testing::PrintToString(m_delegate->states);
  EXPECT_EQ(m_delegate->states, (std::vector<int32_t>{1, 20, 19}));
  EXPECT_LT(m_connection->error(), 0);
}

}  // namespace
