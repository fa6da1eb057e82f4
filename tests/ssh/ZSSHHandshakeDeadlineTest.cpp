// The blocking SSH handshake ends by one deadline, the session's time-out
// from its start, however the server paces its bytes; lines of text before
// the server's identification line are skipped, up to a bound.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundation/ZClock.h"
#include "ssh/ZSSHSession.h"
#include "tests/network/DrippingPeerTestSupport.h"
#include "tests/ssh/SSHTestSupport.h"

namespace {

using namespace dripping_peer;
using namespace ssh_test;
using namespace std::chrono_literals;

constexpr double kSessionTimeout = 0.5;
constexpr double kEarlyCaseTimeout = 30;

struct DeadlineCase {
  const char* name;
  Drip drip;
  int32_t result;
  // Ends long before the deadline.
  bool early;
};

// Every dripped answer takes seconds beyond the deadline.

void PrintTo(const DeadlineCase& c, std::ostream* out) { *out << c.name; }

class SSHHandshakeDeadlineTest : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(SSHHandshakeDeadlineTest, EndsByTheSessionTimeOut) {
  const DeadlineCase& c = GetParam();
  DrippingPeer server(c.drip);
  ZSmartPtr<ZSocket> socket = connectTo(server.port());
  ASSERT_TRUE(socket);
  ZSmartPtr<ZSSHSession> session = ZSSHSession::create(socket.get());
  session->setBlocking(true);
  // A case that must end on its own, long before any deadline, gets a
  // generous one: on a loaded machine reading its lines can take longer than
  // the short deadline the paced cases need, and the result must not depend
  // on that.
  const double timeout = c.early ? kEarlyCaseTimeout : kSessionTimeout;
  session->setTimeout(timeout);
  const double start = ZClock::monotonic()->now();
  EXPECT_EQ(session->handshake(), c.result);
  const double elapsed = secondsSince(start);
  if (!c.early) {
    EXPECT_GE(elapsed, kSessionTimeout - 0.05);
  }
  EXPECT_LT(elapsed, timeout + kDeadlineSlack);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, SSHHandshakeDeadlineTest,
    ::testing::Values(DeadlineCase{"silent", Drip{}, -2, false},
                      DeadlineCase{"identification_a_byte_at_a_time",
                                   Drip{"SSH-2.0-ASlowServerThatSpellsOutItsLongName_1.0\r\n", 100ms}, -2, false},
                      DeadlineCase{"text_lines_slowly", Drip{"text\r\n", 50ms, 6, true}, -2, false},
                      DeadlineCase{"text_lines_without_end", Drip{"text\r\n", 0ms, 6000, true}, -2106, true}),
    [](const ::testing::TestParamInfo<DeadlineCase>& info) { return std::string(info.param.name); });

// Greets each client with lines of text, then carries its bytes to and from
// sshd.
class GreetingRelay {
 public:
  GreetingRelay(int64_t serverPort, std::string greeting) {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_listener, 1) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this, serverPort, greeting = std::move(greeting)] {
      m_client = accept(m_listener, nullptr, nullptr);
      if (m_client < 0) return;
      m_server = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in target{};
      target.sin_family = AF_INET;
      target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      target.sin_port = htons(static_cast<uint16_t>(serverPort));
      if (connect(m_server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) return;
      send(m_client, greeting.data(), greeting.size(), MSG_NOSIGNAL);
      std::thread back([this] { pump(m_server, m_client); });
      pump(m_client, m_server);
      back.join();
    });
  }
  ~GreetingRelay() {
    for (int descriptor : {m_listener, m_client.load(), m_server.load()})
      if (descriptor >= 0) shutdown(descriptor, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    for (int descriptor : {m_listener, m_client.load(), m_server.load()})
      if (descriptor >= 0) close(descriptor);
  }
  GreetingRelay(const GreetingRelay&) = delete;
  GreetingRelay& operator=(const GreetingRelay&) = delete;

  int64_t port() const { return m_port; }

 private:
  static void pump(int from, int to) {
    char buffer[4096];
    for (ssize_t count; (count = recv(from, buffer, sizeof buffer, 0)) > 0;)
      if (send(to, buffer, static_cast<size_t>(count), MSG_NOSIGNAL) != count) break;
    shutdown(to, SHUT_WR);
  }

  int m_listener = -1;
  // Shut down from the test's thread to end the relay.
  std::atomic<int> m_client{-1};
  std::atomic<int> m_server{-1};
  int64_t m_port = 0;
  std::thread m_thread;
};

TEST_F(SSHServerTest, LinesBeforeTheIdentificationAreSkipped) {
  startServer(SSHServer::Options());
  if (IsSkipped()) return;
  GreetingRelay relay(m_server->port(), "Welcome to the test server\r\nplease be kind\r\n");
  ZSmartPtr<ZSocket> socket = connectTo(relay.port());
  ASSERT_TRUE(socket);
  ZSmartPtr<ZSSHSession> session = ZSSHSession::create(socket.get());
  session->setBlocking(true);
  session->setTimeout(60);
  ASSERT_EQ(session->handshake(), 0) << m_server->log();
  EXPECT_EQ(zUTF8(session->hostKeyFingerprint().get()), m_server->hostKeyFingerprint());
}

}  // namespace
