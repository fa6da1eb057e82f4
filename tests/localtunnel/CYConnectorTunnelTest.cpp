// The local tunnel connector with a stand-in VELA client whose port channels
// reach a real Xvnc on loopback: the VNC session and a plain client through
// the local port, a refused channel, other users, and stop with relays
// running.

#include <pwd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/connection/CYConnectorTunnelImpl.h"
#include "foundation/ZClassFactory.h"
#include "tests/localtunnel/PortChannelClient.h"
#include "tests/ssh/SSHTestSupport.h"
#include "tests/support/XvncPeer.h"
#include "tests/vnc/RFBConnectionTestSupport.h"

namespace {

using local_tunnel_test::PortChannelClient;
using ssh_test::closedByPeer;
using ssh_test::connectClient;
using ssh_test::receive;

constexpr char kBanner[] = "RFB 003.008\n";
constexpr size_t kBannerLength = sizeof kBanner - 1;

// The codes tunnelFailed reported.
class FailureRecorder final : public ZObject {
 public:
  static constexpr char kClassName[] = "TunnelFailureRecorder";
  ZClassName className() const override { return kClassName; }

  void bind(CYConnectorTunnel* connector) { connector->tunnelFailed().addMethod(this, &FailureRecorder::failed); }
  std::vector<int32_t> waitFor(size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_codes.size() >= count; });
    return m_codes;
  }
  std::vector<int32_t> codes() {
    std::lock_guard lock(m_mutex);
    return m_codes;
  }

 private:
  void failed(CYConnectorTunnel*, int32_t code) {
    {
      std::lock_guard lock(m_mutex);
      m_codes.push_back(code);
    }
    m_changed.notify_all();
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<int32_t> m_codes;
};

class ConnectorTunnelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (XvncPeer::program().empty()) GTEST_SKIP() << "no Xvnc";
    ASSERT_TRUE(m_xvnc.start(vnc_test::xvncScreen(320, 240))) << m_xvnc.output();
    m_connector = zCast<CYConnectorTunnelImpl>(
        ZClassFactory::shared()->createInstance(kZClassFactoryByPointer, CYConnectorTunnel::kClassName, 0));
    ASSERT_TRUE(m_connector);
    m_failures->bind(m_connector.get());
    ZSmartPtr<ZSocketEndpoint> target = ZSocketEndpoint::createWithString(zString("127.0.0.1").get(), m_xvnc.port());
    ASSERT_EQ(m_connector->start(m_client.get(), target.get()), 0);
    ZSmartPtr<ZSocketEndpoint> local = m_connector->localEndpoint();
    ASSERT_TRUE(local);
    m_localPort = local->port();
  }
  void TearDown() override {
    if (m_connector) m_connector->stop();
  }

  // A plain client of the local port that has read Xvnc's banner; -1 when
  // it could not connect.
  int greetedClient() {
    const int client = connectClient(m_localPort, 20);
    if (client >= 0) {
      EXPECT_EQ(receive(client, kBannerLength), kBanner);
    }
    return client;
  }

  XvncPeer m_xvnc;
  ZSmartPtr<PortChannelClient> m_client{new PortChannelClient()};
  ZSmartPtr<CYConnectorTunnelImpl> m_connector;
  ZSmartPtr<FailureRecorder> m_failures{new FailureRecorder()};
  int64_t m_localPort = 0;
};

TEST_F(ConnectorTunnelTest, TheSessionAndASecondClientEachGetTheirOwnChannel) {
  ZSmartPtr<ZSocketEndpoint> local = m_connector->localEndpoint();
  EXPECT_NE(m_localPort, 0);
  EXPECT_EQ(zUTF8(local->description().get()), "127.0.0.1:" + std::to_string(m_localPort));

  vnc_test::Session session(m_localPort);
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("didValidateFramebuffer"))
      << ::testing::PrintToString(session.recorder->events());
  const int client = greetedClient();
  ASSERT_GE(client, 0);
  EXPECT_EQ(m_connector->relayCount(), 2u);
  const std::vector<PortChannelClient::Request> requests = m_client->requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const PortChannelClient::Request& request : requests) {
    EXPECT_EQ(request.port, m_xvnc.port());
    EXPECT_EQ(request.flags, 0u);
  }
  // The session goes on through its own channel after the other one ends.
  close(client);
  EXPECT_TRUE(vnc_test::waitUntil([&] { return m_connector->relayCount() == 1; }));
  EXPECT_EQ(session.recorder->count("error"), 0u);
  EXPECT_TRUE(m_failures->codes().empty());
}

TEST_F(ConnectorTunnelTest, ARefusedChannelEndsListening) {
  constexpr int32_t kRefused = -4321;
  m_client->refusal = kRefused;
  const int refused = connectClient(m_localPort, 20);
  ASSERT_GE(refused, 0);
  EXPECT_TRUE(closedByPeer(refused));
  close(refused);
  EXPECT_EQ(m_failures->waitFor(1), std::vector<int32_t>{kRefused});
  // No more connections, even once the client would give channels again.
  m_client->refusal = 0;
  EXPECT_EQ(connectClient(m_localPort, 5), -1);
  EXPECT_EQ(m_client->requests().size(), 1u);
  EXPECT_EQ(m_failures->codes().size(), 1u);
}

TEST_F(ConnectorTunnelTest, StopWithRelaysRunningJoinsAndClosesThem) {
  const int first = greetedClient();
  const int second = greetedClient();
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(m_connector->relayCount(), 2u);
  m_connector->stop();
  // The listener thread has ended: it held the connector while it ran.
  EXPECT_EQ(m_connector->retainCount(), 1);
  EXPECT_EQ(m_connector->relayCount(), 0u);
  EXPECT_TRUE(closedByPeer(first));
  EXPECT_TRUE(closedByPeer(second));
  close(first);
  close(second);
  EXPECT_EQ(connectClient(m_localPort, 5), -1);
  EXPECT_TRUE(m_failures->codes().empty());
  // A second stop, and a stop of a connector never started, do nothing.
  m_connector->stop();
  ZSmartPtr<ZObject> idle =
      ZClassFactory::shared()->createInstance(kZClassFactoryByPointer, CYConnectorTunnel::kClassName, 0);
  zCast<CYConnectorTunnel>(idle)->stop();
}

TEST_F(ConnectorTunnelTest, AClientOfAnotherUserIsTurnedAway) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const uid_t foreign = nobody->pw_uid;
  const gid_t foreignGroup = nobody->pw_gid;
  const int64_t port = m_localPort;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Plain system calls only, in the forked copy of a threaded program.
    if (syscall(SYS_setgid, foreignGroup) != 0 || syscall(SYS_setuid, foreign) != 0) _exit(10);
    const int client = connectClient(port, 20);
    if (client < 0) _exit(11);
    _exit(closedByPeer(client) ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(m_client->requests().empty());
  EXPECT_TRUE(m_failures->codes().empty());
  // Listening goes on for our own user.
  const int client = greetedClient();
  ASSERT_GE(client, 0);
  close(client);
}

TEST(ConnectorTunnelStart, TargetsWithoutAPortOrWithoutAClientAreRefused) {
  ZSmartPtr<PortChannelClient> client(new PortChannelClient());
  ZSmartPtr<ZSocketEndpoint> noPort = ZSocketEndpoint::createWithString(zString("127.0.0.1").get(), 0);
  ZSmartPtr<ZHostEndpoint> host = ZHostEndpoint::create(zString("computer.example").get(), 5900);
  struct Case {
    const char* name;
    CYPClient* client;
    ZObject* target;
    int32_t expected;
  };
  for (const Case& c :
       {Case{"no port", client.get(), noPort.get(), -1}, Case{"no client", nullptr, host.get(), -1},
        Case{"not an endpoint", client.get(), client.get(), -1}, Case{"host endpoint", client.get(), host.get(), 0}}) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<CYConnectorTunnel> connector = zCast<CYConnectorTunnel>(
        ZClassFactory::shared()->createInstance(kZClassFactoryByPointer, CYConnectorTunnel::kClassName, 0));
    ASSERT_TRUE(connector);
    EXPECT_EQ(connector->start(c.client, c.target), c.expected);
    EXPECT_EQ(connector->localEndpoint() != nullptr, c.expected == 0);
    connector->stop();
  }
}

}  // namespace
