// Reachability of the monitored host from the routing table: the monitor
// is registered, answers once after start, flips as routes and links come
// and go in a netlab host whose hosts table names the host, and never calls
// a listener once it is gone.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZStringUTF8.h"
#include "network/ZSocketAddress.h"
#include "platform/Foundation/ZMainLoop.h"
#include "platform/SystemConfiguration/ZNetworkReachabilityNetlink.h"
#include "tests/support/NetLab.h"

namespace {

// The monitored host of these tests, named in the lab's hosts table.
constexpr char kHost[] = "cloud.reach.test";
constexpr char kHostAddress[] = "10.250.0.1";

ZSmartPtr<ZSocketAddress> address(const char* text) { return ZSocketAddress::createWithString(zString(text).get()); }

TEST(NetworkReachability, LoopbackAndUnroutedAddressesDoNotLeadOut) {
  EXPECT_FALSE(ZNetworkReachabilityNetlink::routesOut(address("127.0.0.1").get()));
  EXPECT_FALSE(ZNetworkReachabilityNetlink::routesOut(address("::1").get()));
  EXPECT_FALSE(ZNetworkReachabilityNetlink::routesOut(nullptr));
}

TEST(NetworkReachability, TheMonitorIsRegisteredAndAnswersOnceAfterStart) {
  ZNetworkReachabilityNetlink::setMonitoredHost("127.0.0.1");
  ZSmartPtr<ZNetworkReachability> monitor = ZNetworkReachability::create();
  ASSERT_TRUE(monitor);
  EXPECT_STREQ(monitor->className(), ZNetworkReachabilityNetlink::kClassName);
  std::vector<bool> reports;
  monitor->m_changeListeners.addSelector(
      &reports, [&reports](ZNetworkReachability*, bool reachable) { reports.push_back(reachable); });
  ASSERT_TRUE(monitor->start());
  // Started twice: one watch.
  EXPECT_TRUE(monitor->start());
  ZMainLoop::main()->runUntil([&] { return !reports.empty(); }, 5);
  EXPECT_EQ(reports, std::vector<bool>{false});
  EXPECT_FALSE(monitor->isReachable());
  monitor->stop();
  monitor->stop();
  ZMainLoop::main()->runFor(0);
  monitor->m_changeListeners.removeTarget(&reports);
  ZNetworkReachabilityNetlink::setMonitoredHost("");
  EXPECT_EQ(ZNetworkReachabilityNetlink::monitoredHost(), ZNetworkReachabilityNetlink::kDefaultMonitoredHost);
  ZNetworkReachabilityNetlink::setMonitoredHost("127.0.0.1");
}

// `ip` with the arguments, from inside the current host.
bool ip(const std::vector<std::string>& arguments) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    std::string program = "ip";
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& each : copies) argv.push_back(each.data());
    argv.push_back(nullptr);
    execvp("ip", argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(NetworkReachabilityLab, FlipsWithTheRouteAndTheLinkAndFallsSilentOnceGone) {
  SKIP_WITHOUT_NETLAB();
  netlab::Lab lab("reach");
  ASSERT_EQ(lab.error(), "");
  ASSERT_TRUE(lab.addIsolatedHost("device"));
  ASSERT_TRUE(lab.addStubLink("device", "wan0"));
  lab.addHostsEntry(kHostAddress, kHost);
  EXPECT_EQ(lab.run("device",
                    [] {
                      ZNetworkReachabilityNetlink::setMonitoredHost(kHost);
                      std::vector<bool> reports;
                      ZSmartPtr<ZNetworkReachability> monitor = ZNetworkReachability::create();
                      ASSERT_TRUE(monitor);
                      monitor->m_changeListeners.addSelector(
                          &reports,
                          [&reports](ZNetworkReachability*, bool reachable) { reports.push_back(reachable); });
                      ASSERT_TRUE(monitor->start());
                      const auto waitReports = [&](size_t count) {
                        ZMainLoop::main()->runUntil([&] { return reports.size() >= count; }, 10);
                        return reports;
                      };
                      EXPECT_EQ(waitReports(1), std::vector<bool>{false});
                      // The link comes up with an address on the host's network.
                      ASSERT_TRUE(ip({"addr", "add", "10.250.0.2/16", "dev", "wan0"}));
                      ASSERT_TRUE(ip({"link", "set", "wan0", "up"}));
                      EXPECT_EQ(waitReports(2), (std::vector<bool>{false, true}));
                      EXPECT_TRUE(monitor->isReachable());
                      // The route goes, and comes back.
                      ASSERT_TRUE(ip({"route", "del", "10.250.0.0/16", "dev", "wan0"}));
                      EXPECT_EQ(waitReports(3), (std::vector<bool>{false, true, false}));
                      ASSERT_TRUE(ip({"route", "add", "10.250.0.0/16", "dev", "wan0"}));
                      EXPECT_EQ(waitReports(4), (std::vector<bool>{false, true, false, true}));
                      // The link goes down.
                      ASSERT_TRUE(ip({"link", "set", "wan0", "down"}));
                      EXPECT_EQ(waitReports(5), (std::vector<bool>{false, true, false, true, false}));
                      // Gone: a change afterwards reaches no one.
                      monitor = nullptr;
                      ASSERT_TRUE(ip({"link", "set", "wan0", "up"}));
                      ASSERT_TRUE(ip({"route", "replace", "10.250.0.0/16", "dev", "wan0"}));
                      ZMainLoop::main()->runFor(0.5);
                      EXPECT_EQ(reports.size(), 5u);
                    }),
            0);
}

}  // namespace
