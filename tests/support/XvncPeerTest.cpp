// The Xvnc launcher: the server it starts speaks RFB on its loopback port,
// with the security type asked for, and is gone when the launcher goes.

#include "tests/support/XvncPeer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// A plain connection to 127.0.0.1:port, apart from the client code; -1 on
// failure. Reads give up after ten seconds.
int connectToLoopback(int64_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string readExactly(int fd, size_t length) {
  std::string bytes;
  char buffer[256];
  while (bytes.size() < length) {
    const ssize_t got = read(fd, buffer, std::min(sizeof buffer, length - bytes.size()));
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

struct SecurityCase {
  const char* name;
  XvncOptions::Security security;
  uint8_t offered;  // the one type the server offers
};

class XvncPeerTest : public ::testing::TestWithParam<SecurityCase> {};

TEST_P(XvncPeerTest, GreetsWithItsVersionAndOffersTheSecurityTypeAskedFor) {
  if (XvncPeer::program().empty()) GTEST_SKIP() << "Xvnc (tigervnc-standalone-server) is not installed";
  XvncPeer server;
  XvncOptions options;
  options.security = GetParam().security;
  options.width = 640;
  options.height = 480;
  ASSERT_TRUE(server.start(options)) << server.output();
  EXPECT_GT(server.pid(), 0);
  EXPECT_GE(server.display(), 0);
  struct stat status;
  ASSERT_EQ(stat("/tmp/.X11-unix", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 01777u);

  const int fd = connectToLoopback(server.port());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(readExactly(fd, 12), "RFB 003.008\n");
  ASSERT_EQ(write(fd, "RFB 003.008\n", 12), 12);
  // RFB 3.8: a count of security types, then the types.
  EXPECT_EQ(readExactly(fd, 2), std::string({'\x01', static_cast<char>(GetParam().offered)}));
  if (GetParam().security == XvncOptions::Security::kNone) {
    const char none = 1;
    ASSERT_EQ(write(fd, &none, 1), 1);
    EXPECT_EQ(readExactly(fd, 4), std::string(4, '\0')) << "SecurityResult OK";
    const char shared = 1;
    ASSERT_EQ(write(fd, &shared, 1), 1);
    // ServerInit starts with the frame buffer's width and height.
    EXPECT_EQ(readExactly(fd, 4), std::string({'\x02', '\x80', '\x01', '\xe0'}));
  }
  close(fd);

  const pid_t pid = server.pid();
  server.stop();
  EXPECT_EQ(server.pid(), -1);
  EXPECT_NE(kill(pid, 0), 0) << "the server outlived its stop";
}

INSTANTIATE_TEST_SUITE_P(Security, XvncPeerTest,
                         ::testing::Values(SecurityCase{"None", XvncOptions::Security::kNone, 1},
                                           SecurityCase{"VncAuth", XvncOptions::Security::kVncAuth, 2}),
                         [](const ::testing::TestParamInfo<SecurityCase>& info) { return std::string(info.param.name); });

// Two servers side by side get displays and ports of their own.
TEST(XvncPeerSideBySide, TakeDifferentDisplaysAndPorts) {
  if (XvncPeer::program().empty()) GTEST_SKIP() << "Xvnc (tigervnc-standalone-server) is not installed";
  XvncPeer first;
  XvncPeer second;
  ASSERT_TRUE(first.start()) << first.output();
  ASSERT_TRUE(second.start()) << second.output();
  EXPECT_NE(first.display(), second.display());
  EXPECT_NE(first.port(), second.port());
}

}  // namespace
