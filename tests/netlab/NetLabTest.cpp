// netlab's own tests: hosts of a lab reach each other and nothing else, a
// capture sees what arrives at a host, and the structural guard refuses a lab
// with a way out.

#include "tests/support/NetLab.h"

#include <arpa/inet.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace {

// One echo request from a ping socket; whether a reply came within a second.
bool pings(const std::string& address) {
  const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
  if (fd < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  icmphdr request{};
  request.type = ICMP_ECHO;
  const bool sent = sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0;
  timeval limit{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char reply[256];
  const bool answered = sent && recv(fd, reply, sizeof reply, 0) > 0;
  close(fd);
  return answered;
}

TEST(NetLab, HostsReachEachOtherAndACaptureSeesWhatArrives) {
  SKIP_WITHOUT_NETLAB();
  netlab::Lab lab("lab");
  ASSERT_EQ(lab.error(), "");
  ASSERT_TRUE(lab.addHost("a", 2));
  ASSERT_TRUE(lab.addHost("b", 3));
  ASSERT_TRUE(lab.addHost("quiet", 4, {.silent = true}));
  EXPECT_EQ(lab.guardError(), "");
  netlab::Capture capture = lab.capture("quiet");
  ASSERT_TRUE(capture.isRunning());
  EXPECT_EQ(lab.run("a",
                    [&] {
                      EXPECT_TRUE(pings(lab.address("b")));
                      EXPECT_FALSE(pings(lab.address("quiet")));
                    }),
            0);
  int requests = 0;
  for (const netlab::Packet& packet : capture.finish()) {
    if (packet.protocol == IPPROTO_ICMP && packet.icmpType == ICMP_ECHO) ++requests;
  }
  EXPECT_EQ(requests, 1);
}

TEST(NetLab, NothingLeadsOutAndNamesComeFromTheLab) {
  SKIP_WITHOUT_NETLAB();
  netlab::Lab lab("names");
  ASSERT_TRUE(lab.addHost("a", 2));
  lab.addHostsEntry("10.201.1.9", "nine.lab");
  EXPECT_EQ(lab.run("a",
                    [] {
                      const int fd = socket(AF_INET, SOCK_DGRAM, 0);
                      sockaddr_in out{};
                      out.sin_family = AF_INET;
                      out.sin_port = htons(53);
                      inet_pton(AF_INET, "192.0.2.1", &out.sin_addr);
                      EXPECT_NE(connect(fd, reinterpret_cast<sockaddr*>(&out), sizeof out), 0);
                      EXPECT_EQ(errno, ENETUNREACH);
                      close(fd);
                      addrinfo* found = nullptr;
                      ASSERT_EQ(getaddrinfo("nine.lab", nullptr, nullptr, &found), 0);
                      EXPECT_EQ(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr,
                                inet_addr("10.201.1.9"));
                      freeaddrinfo(found);
                      EXPECT_NE(getaddrinfo("unknown.example", nullptr, nullptr, &found), 0);
                      std::ifstream names("/sys/class/net/eth0/type");
                      EXPECT_TRUE(names.good()) << "sysfs shows the host's own interfaces";
                    }),
            0);
}

TEST(NetLab, TheGuardRefusesAWayOut) {
  SKIP_WITHOUT_NETLAB();
  struct Case {
    const char* name;
    std::vector<std::string> change;
  };
  const Case cases[] = {
      {"DefaultRoute", {"route", "add", "default", "via", "10.201.1.254"}},
      {"GatewayRoute", {"route", "add", "198.51.100.0/24", "via", "10.201.1.254"}},
      {"OtherKindOfLink", {"tuntap", "add", "dev", "tap7", "mode", "tap"}},
  };
  for (const Case& c : cases) {
    netlab::Lab lab("guard");
    ASSERT_TRUE(lab.addHost("a", 2));
    ASSERT_TRUE(lab.ip("a", c.change)) << c.name;
    EXPECT_NE(lab.guardError(), "") << c.name;
    int status = 0;
    EXPECT_NONFATAL_FAILURE(status = lab.run("a", [] {}), "netlab refuses to run");
    EXPECT_NE(status, 0) << c.name;
  }
}

TEST(NetLab, TheGuardRefusesALinkToANamespaceOutsideTheLab) {
  SKIP_WITHOUT_NETLAB();
  netlab::Lab lab("leak");
  ASSERT_TRUE(lab.addHost("a", 2));
  const std::string outside = "p9-outside-" + std::to_string(getpid());
  ASSERT_EQ(system(("ip netns add " + outside).c_str()), 0);
  EXPECT_TRUE(lab.ip("a", {"link", "add", "v9", "type", "veth", "peer", "name", "v9", "netns", outside}));
  EXPECT_NE(lab.guardError().find("outside the lab"), std::string::npos) << lab.guardError();
  EXPECT_EQ(system(("ip netns del " + outside).c_str()), 0);
}

}  // namespace
