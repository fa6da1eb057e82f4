#include <gtest/gtest.h>

#include <poll.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZStringUTF8.h"
#include "ssh/ZSSHSocketTunnel.h"
#include "tests/ssh/SSHTestSupport.h"

using namespace ssh_test;

namespace {

// The codes the tunnel's listeners heard.
class Heard {
 public:
  void add(int32_t code) {
    std::lock_guard lock(m_mutex);
    m_codes.push_back(code);
    m_changed.notify_all();
  }
  // Waits until at least that many codes came; all of them.
  std::vector<int32_t> waitFor(size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_codes.size() >= count; });
    return m_codes;
  }
  std::vector<int32_t> codes() {
    std::lock_guard lock(m_mutex);
    return m_codes;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<int32_t> m_codes;
};

// Sends everything; false on failure.
bool sendAll(int client, const void* bytes, size_t length) {
  const char* cursor = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t sent = send(client, cursor, length, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    cursor += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

// Whether anything arrives within the time.
bool silentFor(int client, int milliseconds) {
  pollfd entry{client, POLLIN, 0};
  return poll(&entry, 1, milliseconds) == 0;
}

class SSHSocketTunnelTest : public SSHServerTest {
 protected:
  void SetUp() override { startServer(SSHServer::Options()); }

  void startServer(SSHServer::Options options) {
    SSHServerTest::startServer(options);
    if (IsSkipped()) return;
    m_session = loggedInSession(*m_server, m_stores.path("known"));
    ASSERT_TRUE(m_session);
  }

  void TearDown() override {
    if (m_tunnel) m_tunnel->stop();
  }

  // A started tunnel on a system-chosen loopback port to the target port.
  ZSmartPtr<ZSSHSocketTunnel> startTunnel(int64_t targetPort) {
    ZSmartPtr<ZHostEndpoint> target = ZHostEndpoint::create(zString("127.0.0.1").get(), targetPort);
    ZSmartPtr<ZSocketEndpoint> local = ZSocketEndpoint::createWithString(zString("127.0.0.1").get(), 0);
    m_tunnel = ZSSHSocketTunnel::create(m_session.get(), target.get(), local.get());
    if (!m_tunnel) return nullptr;
    m_tunnel->listeners().addSelector(&m_heard, [this](int32_t code) { m_heard.add(code); });
    m_tunnel->start();
    return m_tunnel;
  }

  int64_t tunnelPort() { return m_tunnel->localEndpoint()->port(); }

  ZSmartPtr<ZSSHSession> m_session;
  ZSmartPtr<ZSSHSocketTunnel> m_tunnel;
  Heard m_heard;
};

TEST_F(SSHSocketTunnelTest, APortChosenByTheSystemForwardsEveryByteBothWays) {
  EchoServer echo;
  ASSERT_TRUE(startTunnel(echo.port()));
  ASSERT_NE(tunnelPort(), 0);
  const int client = connectClient(tunnelPort());
  ASSERT_GE(client, 0);
  constexpr size_t kTotal = 8 << 20;
  std::string sent(kTotal, '\0');
  for (size_t i = 0; i < kTotal; ++i) sent[i] = static_cast<char>(patternByte(i));
  bool sentAll = false;
  std::thread writer([&] { sentAll = sendAll(client, sent.data(), sent.size()); });
  const std::string received = receive(client, kTotal);
  writer.join();
  EXPECT_TRUE(sentAll);
  EXPECT_EQ(received.size(), kTotal);
  EXPECT_TRUE(received == sent);
  close(client);
  EXPECT_EQ(m_heard.waitFor(1), std::vector<int32_t>{-103});
}

TEST_F(SSHSocketTunnelTest, ASecondClientWaitsUntilTheFirstCloses) {
  EchoServer echo;
  ASSERT_TRUE(startTunnel(echo.port()));
  const int first = connectClient(tunnelPort());
  ASSERT_TRUE(sendAll(first, "first", 5));
  EXPECT_EQ(receive(first, 5), "first");
  const int second = connectClient(tunnelPort());
  ASSERT_GE(second, 0);
  ASSERT_TRUE(sendAll(second, "second", 6));
  EXPECT_TRUE(silentFor(second, 300));
  EXPECT_EQ(echo.accepted(), 1);

  close(first);
  EXPECT_EQ(m_heard.waitFor(1), std::vector<int32_t>{-103});
  EXPECT_EQ(receive(second, 6), "second");
  EXPECT_EQ(echo.accepted(), 2);
  close(second);
  EXPECT_EQ(m_heard.waitFor(2), (std::vector<int32_t>{-103, -103}));
}

TEST_F(SSHSocketTunnelTest, WhatTheTargetSentBeforeClosingArrivesInFull) {
  RawListener target;
  constexpr size_t kTotal = 1 << 20;
  std::string blob(kTotal, '\0');
  for (size_t i = 0; i < kTotal; ++i) blob[i] = static_cast<char>(patternByte(i));
  std::thread talker([&] {
    const int connection = accept(target.descriptor(), nullptr, nullptr);
    if (connection < 0) return;
    sendAll(connection, blob.data(), blob.size());
    close(connection);
  });
  ASSERT_TRUE(startTunnel(target.port()));
  const int client = connectClient(tunnelPort());
  ASSERT_GE(client, 0);
  // Read slowly at first, so the tunnel holds bytes when the end comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string received = receive(client, kTotal + 1);
  talker.join();
  EXPECT_EQ(received.size(), kTotal);
  EXPECT_TRUE(received == blob);
  EXPECT_EQ(m_heard.waitFor(1), std::vector<int32_t>{-103});
  close(client);
}

TEST_F(SSHSocketTunnelTest, WhatTheClientSentBeforeClosingReachesTheTarget) {
  RawListener target;
  constexpr size_t kTotal = 3 << 20;
  std::string blob(kTotal, '\0');
  for (size_t i = 0; i < kTotal; ++i) blob[i] = static_cast<char>(patternByte(i));
  std::string arrived;
  std::thread listener([&] {
    const int connection = accept(target.descriptor(), nullptr, nullptr);
    if (connection < 0) return;
    arrived = receive(connection, kTotal + 1);
    close(connection);
  });
  ASSERT_TRUE(startTunnel(target.port()));
  // Sizes that are not multiples of the tunnel's buffer or of a packet, and
  // the end right behind the last of them.
  const int client = connectClient(tunnelPort());
  ASSERT_GE(client, 0);
  size_t offset = 0;
  for (size_t piece : {size_t{1}, size_t{70001}, size_t{262145}}) {
    ASSERT_TRUE(sendAll(client, blob.data() + offset, piece));
    offset += piece;
  }
  ASSERT_TRUE(sendAll(client, blob.data() + offset, kTotal - offset));
  close(client);
  listener.join();
  EXPECT_EQ(arrived.size(), kTotal);
  EXPECT_TRUE(arrived == blob);
  EXPECT_EQ(m_heard.waitFor(1), std::vector<int32_t>{-103});
}

TEST_F(SSHSocketTunnelTest, AClientOfAnotherUserIsTurnedAway) {
  EchoServer echo;
  ASSERT_TRUE(startTunnel(echo.port()));
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const uid_t foreign = nobody->pw_uid;
  ASSERT_NE(foreign, geteuid());
  const int64_t port = tunnelPort();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Plain system calls only, in the forked copy of a threaded program.
    if (syscall(SYS_setgid, nobody->pw_gid) != 0 || syscall(SYS_setuid, foreign) != 0) _exit(10);
    const int client = connectClient(port, 30);
    if (client < 0) _exit(11);
    send(client, "x", 1, MSG_NOSIGNAL);
    _exit(closedByPeer(client) ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(echo.accepted(), 0);
  EXPECT_TRUE(m_heard.codes().empty());

  // Our own user still gets through.
  const int client = connectClient(port);
  ASSERT_TRUE(sendAll(client, "mine", 4));
  EXPECT_EQ(receive(client, 4), "mine");
  close(client);
}

TEST_F(SSHSocketTunnelTest, StoppingIsSilentInEveryPhase) {
  enum class Phase { kIdle, kOpening, kRelaying };
  for (Phase phase : {Phase::kIdle, Phase::kOpening, Phase::kRelaying}) {
    SCOPED_TRACE(static_cast<int>(phase));
    EchoServer echo;
    UnansweredTarget unanswered;
    // A stop can leave a channel open pending on the session, so each phase
    // has a session of its own.
    m_session = loggedInSession(*m_server, m_stores.path("known"));
    ASSERT_TRUE(m_session);
    ASSERT_TRUE(startTunnel(phase == Phase::kOpening ? unanswered.port() : echo.port()));
    int client = -1;
    if (phase != Phase::kIdle) {
      client = connectClient(tunnelPort());
      ASSERT_GE(client, 0);
      if (phase == Phase::kRelaying) {
        ASSERT_TRUE(sendAll(client, "hello", 5));
        EXPECT_EQ(receive(client, 5), "hello");
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_tunnel->stop();
    EXPECT_TRUE(m_heard.codes().empty());
    if (client >= 0) {
      EXPECT_TRUE(closedByPeer(client));
      close(client);
    }
    m_tunnel = nullptr;
  }
}

class SSHSocketTunnelNoForwardingTest : public SSHSocketTunnelTest {
 protected:
  void SetUp() override {
    SSHServer::Options options;
    options.forwarding = false;
    startServer(options);
  }
};

TEST_F(SSHSocketTunnelNoForwardingTest, ARefusedChannelIsReportedAndEndsTheTunnel) {
  EchoServer echo;
  ASSERT_TRUE(startTunnel(echo.port()));
  const int first = connectClient(tunnelPort());
  ASSERT_GE(first, 0);
  EXPECT_EQ(m_heard.waitFor(1), std::vector<int32_t>{-2113});
  EXPECT_TRUE(closedByPeer(first));
  close(first);
  // Nobody serves the port any more.
  const int second = connectClient(tunnelPort());
  if (second >= 0) {
    sendAll(second, "x", 1);
    EXPECT_TRUE(silentFor(second, 300));
    close(second);
  }
  EXPECT_EQ(m_heard.codes().size(), 1u);
  EXPECT_EQ(echo.accepted(), 0);
}

}  // namespace
