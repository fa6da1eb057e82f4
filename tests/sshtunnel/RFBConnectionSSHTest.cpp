// Whole VNC sessions through the SSH tunnel: Debian's sshd on loopback with
// Xvnc behind it, the prompts answered through the session's SSH connector
// as the connection bridge answers them, and the picture compared with the
// X server's own pixels.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/connection/CYConnectorSSHImpl.h"
#include "foundation/ZClock.h"
#include "foundation/ZData.h"
#include "foundation/ZResultCodes.h"
#include "security/ZSecurityResults.h"
#include "tests/connection/SSHConnectorTestSupport.h"
#include "tests/support/XvncPeer.h"
#include "tests/vnc/RFBConnectionTestSupport.h"
#include "tests/vnc/XScreenPixels.h"

namespace {

using ssh_connector_test::answerPassphrase;
using ssh_connector_test::answerPassword;
using ssh_connector_test::Event;
using ssh_connector_test::Prompter;
using ssh_test::KeyKind;
using ssh_test::SSHServer;
using vnc_test::Session;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

class RFBConnectionSSHTest : public ssh_test::SSHServerTest {
 protected:
  void SetUp() override {
    // The known-hosts store lives in the application-support folder.
    setenv("XDG_DATA_HOME", m_stores.path("data").c_str(), 1);
    std::filesystem::create_directories(m_stores.path("data"));
    if (XvncPeer::program().empty()) GTEST_SKIP() << "no Xvnc";
    m_xvncOptions = vnc_test::xvncScreen(kWidth, kHeight);
    ASSERT_TRUE(m_xvnc.start(m_xvncOptions)) << m_xvnc.output();
  }

  void start(SSHServer::Options options = {}) {
    options.sha1RSASignatures = true;
    startServer(options);
  }

  // A computer record that names its tunnel, as the bridge's records do.
  static ZSmartPtr<RFBSettings> tunnelledComputer() {
    ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings();
    settings->setObjectForKey(zString("ssh-test-tunnel").get(), zString("ssh.tunnelUID").get());
    return settings;
  }
  ZSmartPtr<SSHServerSettings> record(const char* type, const std::string& password = "") {
    return ssh_connector_test::record(*m_server, type, password);
  }
  static void giveKey(SSHServerSettings* server, const ssh_test::KeyPair& key) {
    server->setPrivateKeyContent(ZData::createWithBytes(key.privateKey.data(), key.privateKey.size()).get());
  }

  // A session to Xvnc through the SSH server of the record, its prompter
  // bound to the session's SSH connector before the session starts.
  std::unique_ptr<Session> session(SSHServerSettings* server, Prompter* prompter, uint32_t flags = 0x1) {
    auto made = std::make_unique<Session>(m_xvnc.port(), tunnelledComputer().get(), flags, nullptr, server);
    ZSmartPtr<CYConnectorSSH> ssh = made->connection->connector()->sshConnector();
    EXPECT_TRUE(zCast<CYConnectorSSHImpl>(ssh));
    if (ssh) prompter->bind(ssh.get());
    return made;
  }

  // The session's first complete picture against the X server's pixels, and
  // what the session reports of its link.
  void expectFullSession(Session& running) {
    ASSERT_TRUE(running.recorder->waitFor("didValidateFramebuffer", 60))
        << ::testing::PrintToString(running.recorder->events());
    ZSmartPtr<ZDictionary> info = running.connection->connectionInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(zUTF8(info->objectForKeyAs<ZString>(zString("kRemoteConnectionEncryption").get()).get()), "SSH");
    ZSmartPtr<RFBFramebuffer> frameBuffer = running.connection->frameBuffer();
    ASSERT_TRUE(frameBuffer);
    running.connection->stop();
    ASSERT_TRUE(running.waitUntilThreadEnded());
    EXPECT_TRUE(vnc_test::frameBufferPixels(frameBuffer.get()) == m_expected);
  }

  // Paints the screen and keeps the X server's own picture of it.
  void paint() {
    m_expected = vnc_test::paintAndReadRoot(m_xvnc.displayName(), kWidth, kHeight);
    ASSERT_EQ(m_expected.size(), size_t{kWidth} * kHeight);
  }

  // The session's one error, or 1 when none came within the time.
  static int32_t sessionError(Session& running) {
    if (!running.recorder->waitFor("error", 60)) return 1;
    for (const std::string& event : running.recorder->events())
      if (event.rfind("error(", 0) == 0) return std::stoi(event.substr(6));
    return 1;
  }

  XvncPeer m_xvnc;
  XvncOptions m_xvncOptions;
  std::vector<uint32_t> m_expected;
};

TEST_F(RFBConnectionSSHTest, EachLoginRunsAWholeSession) {
  struct Case {
    const char* name;
    bool passwordMethod;
    const char* type;
    // 0: no key; else the key's passphrase ("-" for a key without one).
    const char* key;
    bool storedPassword;
    int passwordPrompts;
    int passphrasePrompts;
  };
  for (const Case& c : {
           Case{"password, asked", true, SSHServerSettings::kAuthTypePassword, nullptr, false, 1, 0},
           Case{"keyboard-interactive, asked", false, SSHServerSettings::kAuthTypePassword, nullptr, false, 1, 0},
           Case{"keyboard-interactive, stored", false, SSHServerSettings::kAuthTypePassword, nullptr, true, 0, 0},
           Case{"public key", true, SSHServerSettings::kAuthTypePublicKey, "-", false, 0, 0},
           Case{"encrypted key, asked", true, SSHServerSettings::kAuthTypePublicKey, "open sesame", false, 0, 1},
       }) {
    SCOPED_TRACE(c.name);
    SSHServer::Options options;
    options.password = c.passwordMethod;
    start(options);
    if (HasFatalFailure() || IsSkipped()) return;
    ZSmartPtr<SSHServerSettings> server = record(c.type, c.storedPassword ? m_server->user().password : std::string());
    if (c.key) {
      const bool locked = std::string(c.key) != "-";
      ssh_test::KeyPair key =
          ssh_test::makeKey(m_stores, locked ? KeyKind::kEncryptedEd25519 : KeyKind::kEd25519, locked ? c.key : "");
      ASSERT_FALSE(key.privateKey.empty());
      m_server->authorize(key);
      giveKey(server.get(), key);
    }
    paint();
    ZSmartPtr<Prompter> prompter(new Prompter());
    prompter->password = answerPassword(m_server->user().password);
    prompter->passphrase = answerPassphrase(c.key ? c.key : "");
    std::unique_ptr<Session> running = session(server.get(), prompter.get());
    running->start();
    expectFullSession(*running);
    EXPECT_EQ(prompter->count(Event::kEstablishing), 1);
    // Each server is new: its key is trusted through the prompt.
    EXPECT_EQ(prompter->count(Event::kHostKey), 1);
    EXPECT_EQ(prompter->count(Event::kPassword), c.passwordPrompts);
    EXPECT_EQ(prompter->count(Event::kPassphrase), c.passphrasePrompts);
    EXPECT_EQ(running->recorder->count("error"), 0u);
  }
  EXPECT_NE(m_server->log().find("Accepted publickey"), std::string::npos);
}

// Each refusal ends the session with its own code, reported once, without
// a picture and without a reconnect.
TEST_F(RFBConnectionSSHTest, RefusalsEndTheSessionWithTheirOwnCode) {
  enum class HostKey { kTrusted, kDeclined, kChanged };
  struct Case {
    const char* name;
    bool publicKeyMethod;
    bool forwarding;
    const char* type;
    HostKey hostKey;
    int32_t expected;
  };
  for (const Case& c : {
           Case{"server refuses public keys", false, true, SSHServerSettings::kAuthTypePublicKey, HostKey::kTrusted,
                kZResultSSHMethodNotSupported},
           Case{"public key without a key", true, true, SSHServerSettings::kAuthTypePublicKey, HostKey::kTrusted,
                kZResultSSHPrivateKeyNotSet},
           Case{"host key declined", true, true, SSHServerSettings::kAuthTypePassword, HostKey::kDeclined,
                kZSSHResultHostKeyNotAccepted},
           Case{"host key changed", true, true, SSHServerSettings::kAuthTypePassword, HostKey::kChanged,
                kZSSHResultHostKeyChanged},
           Case{"tunnel refused", true, false, SSHServerSettings::kAuthTypePassword, HostKey::kTrusted,
                kZResultSSHChannelRequestDenied},
       }) {
    SCOPED_TRACE(c.name);
    SSHServer::Options options;
    options.publicKey = c.publicKeyMethod;
    options.forwarding = c.forwarding;
    start(options);
    if (HasFatalFailure() || IsSkipped()) return;
    if (c.hostKey == HostKey::kChanged) {
      ASSERT_EQ(ssh_connector_test::storeChangedHostKey(m_server->port()), 0);
    }
    ZSmartPtr<SSHServerSettings> server = record(c.type, m_server->user().password);
    ZSmartPtr<Prompter> prompter(new Prompter());
    if (c.hostKey == HostKey::kDeclined)
      prompter->hostKey = [](CYConnectorSSH* connector) { connector->continueWithHostKeyTrust(false); };
    std::unique_ptr<Session> running = session(server.get(), prompter.get(), 0x1 | RFBConnection::kFlagAutoReconnect);
    running->start();
    EXPECT_EQ(sessionError(*running), c.expected) << ::testing::PrintToString(running->recorder->events());
    EXPECT_TRUE(running->waitUntilThreadEnded());
    EXPECT_EQ(running->recorder->events(), std::vector<std::string>{"error(" + std::to_string(c.expected) + ")"});
    EXPECT_EQ(prompter->count(Event::kPassword), 0);
    // A key the user did not trust gets no credential.
    if (c.hostKey != HostKey::kTrusted) {
      EXPECT_EQ(m_server->log().find("Accepted"), std::string::npos);
      EXPECT_EQ(m_server->log().find("Failed password"), std::string::npos);
    }
  }
}

// The user closes the session while the password prompt is up: the session
// thread ends at once, and no login is attempted.
TEST_F(RFBConnectionSSHTest, StopDuringThePasswordPromptEndsTheSession) {
  start();
  ZSmartPtr<Prompter> prompter(new Prompter());
  std::unique_ptr<Session> running = session(record(SSHServerSettings::kAuthTypePassword).get(), prompter.get());
  running->start();
  ASSERT_TRUE(prompter->waitFor(Event::kPassword));
  running->connection->stop();
  EXPECT_TRUE(running->waitUntilThreadEnded(10));
  EXPECT_EQ(running->recorder->count("authResult"), 0u);
  EXPECT_EQ(m_server->log().find("Accepted"), std::string::npos);
}

// A link lost after the first picture comes back through a new tunnel,
// announced to nobody and asking nothing: the password given once is kept
// in the session's record.
TEST_F(RFBConnectionSSHTest, AReconnectTunnelsAgainQuietlyWithTheKeptAnswer) {
  start();
  ZSmartPtr<Prompter> prompter(new Prompter());
  prompter->password = answerPassword(m_server->user().password);
  std::unique_ptr<Session> running = session(record(SSHServerSettings::kAuthTypePassword).get(), prompter.get(),
                                             0x1 | RFBConnection::kFlagAutoReconnect);
  ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  running->connection->setClock(clock.get());
  running->start();
  ASSERT_TRUE(running->recorder->waitFor("didValidateFramebuffer", 60));
  ZSmartPtr<CYConnectorSSH> first = running->connection->connector()->sshConnector();

  m_xvnc.stop();
  ASSERT_TRUE(running->recorder->waitFor("willReconnect", 30));
  m_xvncOptions.port = m_xvnc.port();
  ASSERT_TRUE(m_xvnc.start(m_xvncOptions)) << m_xvnc.output();
  paint();
  for (int step = 0; step < 600 && running->recorder->count("didReconnect") == 0; ++step) {
    clock->advance(0.5);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(running->recorder->count("didReconnect"), 1u) << ::testing::PrintToString(running->recorder->events());
  ZSmartPtr<CYConnectorSSH> second = running->connection->connector()->sshConnector();
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(prompter->count(Event::kEstablishing), 1);
  EXPECT_EQ(prompter->count(Event::kPassword), 1);
  EXPECT_EQ(prompter->count(Event::kHostKey), 1);
  EXPECT_EQ(running->recorder->count("error"), 0u);
  // Two logins with the same password.
  const std::string log = m_server->log();
  const size_t firstLogin = log.find("Accepted password");
  ASSERT_NE(firstLogin, std::string::npos);
  EXPECT_NE(log.find("Accepted password", firstLogin + 1), std::string::npos);
  // The new link draws the new picture.
  ASSERT_TRUE(vnc_test::waitUntil([&] { return running->connection->frameBuffer()->isFullFrameReceived(); }, 30));
  ZSmartPtr<RFBFramebuffer> frameBuffer = running->connection->frameBuffer();
  running->connection->stop();
  ASSERT_TRUE(running->waitUntilThreadEnded());
  EXPECT_TRUE(vnc_test::frameBufferPixels(frameBuffer.get()) == m_expected);
}

}  // namespace
