// The SSH tunnel connector against Debian's sshd on loopback, with an echo
// server behind the tunnel: each authentication method and its prompts, the
// host-key store, refused tunnels, and stop at every wait.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "app/connection/CYConnectorSSHImpl.h"
#include "app/settings/RFBServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "security/ZSecurityResults.h"
#include "tests/connection/SSHConnectorTestSupport.h"
#include "tests/ssh/SSHTestSupport.h"

namespace {

using ssh_test::KeyKind;
using ssh_test::SSHServer;

using ssh_connector_test::answerPassphrase;
using ssh_connector_test::answerPassword;
using ssh_connector_test::Event;
using ssh_connector_test::Prompter;

ZSmartPtr<CYConnectorSSHImpl> newConnector() {
  return zCast<CYConnectorSSHImpl>(
      ZClassFactory::shared()->createInstance(kZClassFactoryByPointer, CYConnectorSSHImpl::kClassName, 0));
}

// A connector and the prompter bound to its events.
struct Attempt {
  ZSmartPtr<CYConnectorSSHImpl> connector = newConnector();
  ZSmartPtr<Prompter> prompter{new Prompter()};
  Attempt() { prompter->bind(connector.get()); }
};

class ConnectorSSHTest : public ssh_test::SSHServerTest {
 protected:
  void SetUp() override {
    // The known-hosts store lives in the application-support folder.
    setenv("XDG_DATA_HOME", m_stores.path("data").c_str(), 1);
    std::filesystem::create_directories(m_stores.path("data"));
  }

  void start(SSHServer::Options options = {}) {
    options.sha1RSASignatures = true;
    startServer(options);
  }

  ZSmartPtr<RFBServerSettings> computer(int64_t port) { return ssh_connector_test::computer(port); }
  ZSmartPtr<SSHServerSettings> record(const char* type, const std::string& password = "") {
    return ssh_connector_test::record(*m_server, type, password);
  }
  void giveKey(SSHServerSettings* server, const ssh_test::KeyPair& key, const std::string& passphrase = "") {
    server->setPrivateKeyContent(ZData::createWithBytes(key.privateKey.data(), key.privateKey.size()).get());
    if (!passphrase.empty()) server->setPublicKeyPassphrase(zString(passphrase).get());
  }

  // openSession on its own thread, as the session thread runs it.
  struct Opening {
    std::thread thread;
    std::atomic<int32_t> result{1};
    ~Opening() {
      if (thread.joinable()) thread.join();
    }
    int32_t wait() {
      if (thread.joinable()) thread.join();
      return result;
    }
  };
  void open(Opening* opening, CYConnectorSSH* connector, RFBServerSettings* settings, SSHServerSettings* server,
            bool quiet = false, int64_t sshPort = 0) {
    ZSmartPtr<ZSocket> socket = ssh_test::connectTo(sshPort ? sshPort : m_server->port());
    ASSERT_TRUE(socket);
    ZSmartPtr<CYConnectorSSH> held(connector);
    ZSmartPtr<RFBServerSettings> heldSettings(settings);
    ZSmartPtr<SSHServerSettings> heldServer(server);
    opening->thread = std::thread(
        [=] { opening->result = held->openSession(heldSettings.get(), heldServer.get(), socket.get(), true, quiet); });
  }
  int32_t openNow(CYConnectorSSH* connector, RFBServerSettings* settings, SSHServerSettings* server,
                  bool quiet = false) {
    Opening opening;
    open(&opening, connector, settings, server, quiet);
    return opening.wait();
  }

  // Opens the session with the test user's password stored in the record.
  int32_t openWithPassword(CYConnectorSSH* connector, int64_t targetPort, bool quiet = false) {
    return openNow(connector, computer(targetPort).get(),
                   record(SSHServerSettings::kAuthTypePassword, m_server->user().password).get(), quiet);
  }

  // Sends a text through the channel and reads the echo.
  static std::string echoThroughChannel(CYConnectorSSH* connector, const std::string& text) {
    ZSmartPtr<ZInputStream> input;
    ZSmartPtr<ZOutputStream> output;
    if (connector->openChannelStreams(&input, &output) != 0) return "no channel";
    if (output->write(text.data(), text.size()) != 0) return "write failed";
    std::string back(text.size(), '\0');
    uint64_t total = 0;
    if (input->readFully(back.data(), back.size(), &total) != 0) return "read failed";
    return back;
  }

  std::string log() const { return m_server->log(); }
  ssh_test::EchoServer m_echo;
};

TEST_F(ConnectorSSHTest, PasswordStoredOrAskedFor) {
  start();
  struct Case {
    const char* name;
    bool stored;
    bool answerInline;
  };
  for (const Case& c :
       {Case{"stored", true, false}, Case{"asked", false, false}, Case{"answered inline", false, true}}) {
    SCOPED_TRACE(c.name);
    auto [connector, prompter] = Attempt();
    prompter->password = answerPassword(m_server->user().password);
    prompter->answerInline = c.answerInline;
    ZSmartPtr<SSHServerSettings> server =
        record(SSHServerSettings::kAuthTypePassword, c.stored ? m_server->user().password : "");
    EXPECT_EQ(openNow(connector.get(), computer(m_echo.port()).get(), server.get()), 0);
    EXPECT_EQ(prompter->count(Event::kPassword), c.stored ? 0 : 1);
    EXPECT_EQ(prompter->count(Event::kEstablishing), 1);
    // The answer is written into the record, for the bridge to save.
    EXPECT_EQ(zUTF8(server->password().get()), m_server->user().password);
    EXPECT_EQ(echoThroughChannel(connector.get(), "through the tunnel"), "through the tunnel");
    prompter->join();
  }
  // Offered both, the connector used password authentication.
  EXPECT_NE(log().find("Accepted password"), std::string::npos);
  EXPECT_EQ(log().find("Accepted keyboard-interactive"), std::string::npos);
}

TEST_F(ConnectorSSHTest, AWrongPasswordFailsWithoutAskingAgain) {
  start();
  auto [connector, prompter] = Attempt();
  prompter->password = answerPassword("not the password");
  EXPECT_EQ(openNow(connector.get(), computer(m_echo.port()).get(), record(SSHServerSettings::kAuthTypePassword).get()),
            kZResultSSHAuthenticationFailed);
  EXPECT_EQ(prompter->count(Event::kPassword), 1);
}

TEST_F(ConnectorSSHTest, AMissingPasswordWithNobodyToAskFailsAtOnce) {
  start();
  ZSmartPtr<CYConnectorSSHImpl> connector = newConnector();
  EXPECT_EQ(openNow(connector.get(), computer(m_echo.port()).get(), record(SSHServerSettings::kAuthTypePassword).get()),
            kZSSHResultHostKeyNotAccepted);
  // Someone trusts the host key, nobody hears the password request.
  auto [trusting, prompter] = Attempt();
  trusting->requestPassword().removeAllListeners();
  EXPECT_EQ(openNow(trusting.get(), computer(m_echo.port()).get(), record(SSHServerSettings::kAuthTypePassword).get()),
            kZResultSSHAuthenticationFailed);
  EXPECT_EQ(prompter->count(Event::kHostKey), 1);
}

TEST_F(ConnectorSSHTest, KeyboardInteractivePasswordPrompt) {
  SSHServer::Options options;
  options.password = false;
  start(options);
  for (const bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "stored" : "asked");
    auto [connector, prompter] = Attempt();
    prompter->password = answerPassword(m_server->user().password);
    ZSmartPtr<SSHServerSettings> server =
        record(SSHServerSettings::kAuthTypePassword, stored ? m_server->user().password : "");
    EXPECT_EQ(openNow(connector.get(), computer(m_echo.port()).get(), server.get()), 0);
    EXPECT_EQ(prompter->count(Event::kPassword), stored ? 0 : 1);
    EXPECT_EQ(echoThroughChannel(connector.get(), "kbd"), "kbd");
  }
  EXPECT_NE(log().find("Accepted keyboard-interactive/pam"), std::string::npos);
}

TEST_F(ConnectorSSHTest, PublicKeys) {
  start();
  ssh_test::KeyPair plain = ssh_test::makeKey(m_stores, KeyKind::kEd25519, "");
  ssh_test::KeyPair locked = ssh_test::makeKey(m_stores, KeyKind::kEncryptedEd25519, "open sesame");
  ssh_test::KeyPair stranger = ssh_test::makeKey(m_stores, KeyKind::kEd25519, "");
  ASSERT_FALSE(plain.privateKey.empty());
  ASSERT_FALSE(locked.privateKey.empty());
  m_server->authorize(plain);
  m_server->authorize(locked);
  struct Case {
    const char* name;
    const ssh_test::KeyPair* key;
    std::string stored;
    std::string answer;
    int32_t expected;
    int asked;
  };
  for (const Case& c : {
           Case{"unencrypted", &plain, "", "", 0, 0},
           Case{"encrypted, asked", &locked, "", "open sesame", 0, 1},
           Case{"encrypted, stored", &locked, "open sesame", "", 0, 0},
           // One attempt with the stored passphrase; no asking for another.
           Case{"encrypted, stored wrong", &locked, "wrong", "open sesame", kZResultSSHPrivateKeyUnreadable, 0},
           Case{"encrypted, wrong answer", &locked, "", "wrong", kZResultSSHPrivateKeyUnreadable, 1},
           // A passphrase cannot help a key the server refuses.
           Case{"not authorized", &stranger, "", "open sesame", kZResultSSHAuthenticationFailed, 0},
       }) {
    SCOPED_TRACE(c.name);
    auto [connector, prompter] = Attempt();
    prompter->passphrase = answerPassphrase(c.answer);
    ZSmartPtr<SSHServerSettings> server = record(SSHServerSettings::kAuthTypePublicKey);
    giveKey(server.get(), *c.key, c.stored);
    EXPECT_EQ(openNow(connector.get(), computer(m_echo.port()).get(), server.get()), c.expected);
    EXPECT_EQ(prompter->count(Event::kPassphrase), c.asked);
    EXPECT_EQ(prompter->count(Event::kPassword), 0);
    if (c.expected == 0) {
      EXPECT_EQ(echoThroughChannel(connector.get(), "key"), "key");
    }
    if (c.asked) {
      EXPECT_EQ(zUTF8(server->publicKeyPassphrase().get()), c.answer);
    }
  }
}

TEST_F(ConnectorSSHTest, MethodsTheRecordDoesNotAllow) {
  SSHServer::Options noPublicKey;
  noPublicKey.publicKey = false;
  start(noPublicKey);
  ssh_test::KeyPair key = ssh_test::makeKey(m_stores, KeyKind::kEd25519, "");
  ZSmartPtr<SSHServerSettings> server = record(SSHServerSettings::kAuthTypePublicKey, m_server->user().password);
  giveKey(server.get(), key);
  auto [connector, prompter] = Attempt();
  // The server offers password, but the record asks for a key.
  EXPECT_EQ(openNow(connector.get(), computer(m_echo.port()).get(), server.get()), kZResultSSHMethodNotSupported);

  SSHServer::Options keyOnly;
  keyOnly.password = false;
  keyOnly.keyboardInteractive = false;
  start(keyOnly);
  auto [second, secondPrompter] = Attempt();
  EXPECT_EQ(openWithPassword(second.get(), m_echo.port()), kZResultSSHMethodNotSupported);
  // A key record without its key.
  auto [third, thirdPrompter] = Attempt();
  EXPECT_EQ(openNow(third.get(), computer(m_echo.port()).get(), record(SSHServerSettings::kAuthTypePublicKey).get()),
            kZResultSSHPrivateKeyNotSet);
}

TEST_F(ConnectorSSHTest, QuietOpeningAnnouncesNothing) {
  start();
  for (const bool quiet : {false, true}) {
    auto [connector, prompter] = Attempt();
    EXPECT_EQ(openWithPassword(connector.get(), m_echo.port(), quiet), 0);
    EXPECT_EQ(prompter->count(Event::kEstablishing), quiet ? 0 : 1);
  }
}

TEST_F(ConnectorSSHTest, HostKeyTrustedOnFirstContactThenPinned) {
  start();
  const auto attempt = [&](bool trust, int32_t expected, int asked) {
    auto [connector, prompter] = Attempt();
    prompter->hostKey = [trust](CYConnectorSSH* c) { c->continueWithHostKeyTrust(trust); };
    EXPECT_EQ(openWithPassword(connector.get(), m_echo.port()), expected);
    EXPECT_EQ(prompter->count(Event::kHostKey), asked);
    if (asked) {
      EXPECT_EQ(prompter->fingerprint(), m_server->hostKeyFingerprint());
    }
  };
  {
    SCOPED_TRACE("declined");
    attempt(false, kZSSHResultHostKeyNotAccepted, 1);
  }
  {
    SCOPED_TRACE("trusted");
    attempt(true, 0, 1);
  }
  {
    SCOPED_TRACE("known");
    attempt(false, 0, 0);
  }
  // The server's key changes: the connection fails before any credential.
  ASSERT_EQ(ssh_connector_test::storeChangedHostKey(m_server->port()), 0);
  const size_t before = log().size();
  {
    SCOPED_TRACE("changed");
    attempt(true, kZSSHResultHostKeyChanged, 0);
  }
  EXPECT_EQ(log().find("Accepted", before), std::string::npos);
  EXPECT_EQ(log().find("Failed password", before), std::string::npos);
}

// A server that hangs up while the user looks at its host key: asking for
// the methods fails, which is no login.
TEST_F(ConnectorSSHTest, AServerGoneBeforeTheLoginIsNoSuccess) {
  SSHServer::Options options;
  options.loginGraceSeconds = 1;
  start(options);
  auto [connector, prompter] = Attempt();
  prompter->hostKey = [](CYConnectorSSH* c) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    c->continueWithHostKeyTrust(true);
  };
  const int32_t result = openWithPassword(connector.get(), m_echo.port());
  EXPECT_LT(result, 0);
  EXPECT_NE(result, kZResultCancelled);
  EXPECT_NE(result, kZSSHResultHostKeyNotAccepted);
  EXPECT_EQ(prompter->count(Event::kPassword), 0) << result;
}

TEST_F(ConnectorSSHTest, RefusedTunnel) {
  SSHServer::Options options;
  options.forwarding = false;
  start(options);
  auto [connector, prompter] = Attempt();
  ASSERT_EQ(openWithPassword(connector.get(), m_echo.port()), 0);
  ZSmartPtr<ZInputStream> input;
  ZSmartPtr<ZOutputStream> output;
  EXPECT_EQ(connector->openChannelStreams(&input, &output), kZResultSSHChannelRequestDenied);
  EXPECT_FALSE(input);
}

TEST_F(ConnectorSSHTest, LocalListenerForwardsToTheComputer) {
  start();
  auto [connector, prompter] = Attempt();
  ASSERT_EQ(openWithPassword(connector.get(), m_echo.port()), 0);
  ZSmartPtr<ZSSHSession> session = connector->session();
  ASSERT_TRUE(session);
  session->setBlocking(false);
  ZSmartPtr<ZSocketEndpoint> local;
  ASSERT_EQ(connector->openLocalListener(&local), 0);
  ASSERT_TRUE(local);
  const int client = ssh_test::connectClient(local->port());
  ASSERT_GE(client, 0);
  const std::string text = "local port";
  ASSERT_EQ(send(client, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  std::string back(text.size(), '\0');
  size_t got = 0;
  while (got < back.size()) {
    const ssize_t more = recv(client, back.data() + got, back.size() - got, 0);
    if (more <= 0) break;
    got += static_cast<size_t>(more);
  }
  close(client);
  EXPECT_EQ(back, text);
  // The end of the forwarded connection is reported.
  for (int wait = 0; wait < 1000 && connector->tunnelResultCode() == 0; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(connector->tunnelResultCode(), kZResultEndOfStream);
  connector->stop();
}

// stop while the session thread waits: for an answer, for the server, for a
// channel. Each ends the wait at once with -3.
TEST_F(ConnectorSSHTest, StopEndsEveryWait) {
  SSHServer::Options options;
  start(options);
  ssh_test::KeyPair locked = ssh_test::makeKey(m_stores, KeyKind::kEncryptedEd25519, "open sesame");
  m_server->authorize(locked);
  struct Case {
    const char* name;
    Event waitedFor;
    const char* type;
    bool key;
    bool trustFirst;
  };
  for (const Case& c : {Case{"host key", Event::kHostKey, SSHServerSettings::kAuthTypePassword, false, false},
                        Case{"password", Event::kPassword, SSHServerSettings::kAuthTypePassword, false, true},
                        Case{"passphrase", Event::kPassphrase, SSHServerSettings::kAuthTypePublicKey, true, true}}) {
    SCOPED_TRACE(c.name);
    auto [connector, prompter] = Attempt();
    // Nobody answers: the test stops the connector instead.
    if (!c.trustFirst) prompter->hostKey = nullptr;
    ZSmartPtr<SSHServerSettings> server = record(c.type);
    if (c.key) giveKey(server.get(), locked);
    Opening opening;
    open(&opening, connector.get(), computer(m_echo.port()).get(), server.get());
    ASSERT_TRUE(prompter->waitFor(c.waitedFor));
    const auto stopped = std::chrono::steady_clock::now();
    connector->stop();
    EXPECT_EQ(opening.wait(), kZResultCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(10));
  }
}

TEST_F(ConnectorSSHTest, StopDuringKeyboardInteractivePrompt) {
  SSHServer::Options options;
  options.password = false;
  start(options);
  auto [connector, prompter] = Attempt();
  Opening opening;
  open(&opening, connector.get(), computer(m_echo.port()).get(), record(SSHServerSettings::kAuthTypePassword).get());
  ASSERT_TRUE(prompter->waitFor(Event::kPassword));
  connector->stop();
  EXPECT_EQ(opening.wait(), kZResultCancelled);
}

TEST_F(ConnectorSSHTest, StopDuringTheHandshakeWithASilentServer) {
  start();
  // Accepts (through its backlog) and never speaks.
  ssh_test::RawListener silent;
  ZSmartPtr<CYConnectorSSHImpl> connector = newConnector();
  Opening opening;
  open(&opening, connector.get(), computer(m_echo.port()).get(), record(SSHServerSettings::kAuthTypePassword).get(),
       false, silent.port());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto stopped = std::chrono::steady_clock::now();
  connector->stop();
  EXPECT_EQ(opening.wait(), kZResultCancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(10));
}

TEST_F(ConnectorSSHTest, StopWhileTheChannelIsSlowToOpen) {
  start();
  // sshd's connection to this target hangs, so the channel is not confirmed.
  ssh_test::UnansweredTarget slow;
  Attempt attempt;
  CYConnectorSSHImpl* connector = attempt.connector.get();
  ASSERT_EQ(openWithPassword(connector, slow.port()), 0);
  std::atomic<int32_t> result{1};
  std::thread channel([&] {
    ZSmartPtr<ZInputStream> input;
    ZSmartPtr<ZOutputStream> output;
    result = connector->openChannelStreams(&input, &output);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(result.load(), 1) << "the channel opened or failed before the stop";
  connector->stop();
  channel.join();
  EXPECT_EQ(result.load(), kZResultCancelled);
}

TEST(ConnectorSSHRegistration, RegisteredUnderTheInterfaceName) {
  bool found = false;
  const uint64_t count =
      ZClassFactory::shared()->implementationCount(kZClassFactoryByPointer, CYConnectorSSH::kClassName);
  for (uint64_t index = 0; index < count; ++index) {
    ZSmartPtr<ZObject> made =
        ZClassFactory::shared()->createInstance(kZClassFactoryByPointer, CYConnectorSSH::kClassName, index);
    if (made && zCast<CYConnectorSSHImpl>(made)) found = true;
  }
  EXPECT_TRUE(found);
  ZSmartPtr<CYConnectorSSHImpl> connector = newConnector();
  ASSERT_TRUE(connector);
  EXPECT_TRUE(zCast<CYConnectorSSH>(connector));
  // A stopped connector opens nothing.
  connector->stop();
  ZSmartPtr<ZInputStream> input;
  ZSmartPtr<ZOutputStream> output;
  EXPECT_EQ(connector->openChannelStreams(&input, &output), kZResultCancelled);
}

}  // namespace
