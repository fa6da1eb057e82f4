// Reachability from the routing table: which tables hold a way out, and the
// monitor watching the kernel's route changes from the main loop.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/Foundation/ZMainLoop.h"
#include "platform/SystemConfiguration/ZNetworkReachabilityNetlink.h"

namespace {

constexpr char kIPv4Heading[] = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

std::string ipv4Route(const std::string& name, const std::string& destination, const std::string& flags) {
  return name + "\t" + destination + "\t0100A8C0\t" + flags + "\t0\t0\t100\t00000000\t0\t0\t0\n";
}

std::string ipv6Route(const std::string& destination, const std::string& prefix, const std::string& flags,
                      const std::string& name) {
  return destination + " " + prefix + " 00000000000000000000000000000000 00 fe800000000000000000000000000001 " +
         "00000400 00000001 00000000 " + flags + " " + name + "\n";
}

const std::string kZeroes(32, '0');

struct RouteCase {
  const char* label;
  std::string ipv4;
  std::string ipv6;
  bool reachable;
};

class RouteTables : public testing::TestWithParam<RouteCase> {};

TEST_P(RouteTables, HoldAWayOutOnlyThroughADefaultRouteOffLoopback) {
  EXPECT_EQ(ZNetworkReachabilityNetlink::hasDefaultRoute(GetParam().ipv4, GetParam().ipv6), GetParam().reachable);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, RouteTables,
    testing::Values(
        RouteCase{"empty", "", "", false}, RouteCase{"headingOnly", kIPv4Heading, "", false},
        RouteCase{"ipv4Default", std::string(kIPv4Heading) + ipv4Route("eth0", "00000000", "0003"), "", true},
        RouteCase{"ipv4DefaultDown", std::string(kIPv4Heading) + ipv4Route("eth0", "00000000", "0002"), "", false},
        RouteCase{"ipv4OnLoopback", std::string(kIPv4Heading) + ipv4Route("lo", "00000000", "0003"), "", false},
        RouteCase{"ipv4SubnetOnly", std::string(kIPv4Heading) + ipv4Route("eth0", "0000A8C0", "0001"), "", false},
        RouteCase{"ipv6Default", "", ipv6Route(kZeroes, "00", "00450003", "wlan0"), true},
        RouteCase{"ipv6Unreachable", "", ipv6Route(kZeroes, "00", "00200201", "lo"), false},
        RouteCase{"ipv6RejectOffLoopback", "", ipv6Route(kZeroes, "00", "00200201", "eth0"), false},
        RouteCase{"ipv6Prefix", "", ipv6Route("fe800000000000000000000000000000", "40", "00000001", "eth0"), false},
        RouteCase{"truncatedLine", std::string(kIPv4Heading) + "eth0\t00000000\n", "0000 00\n", false}),
    [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.label); });

std::string fileText(const char* path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(NetworkReachability, TheMonitorIsRegisteredAndAnswersWhatTheTablesSay) {
  ZSmartPtr<ZNetworkReachability> monitor = ZNetworkReachability::create();
  ASSERT_TRUE(monitor);
  EXPECT_STREQ(monitor->className(), ZNetworkReachabilityNetlink::kClassName);
  ZMainLoop::main();
  ASSERT_TRUE(monitor->start());
  EXPECT_EQ(monitor->isReachable(), ZNetworkReachabilityNetlink::hasDefaultRoute(fileText("/proc/net/route"),
                                                                                 fileText("/proc/net/ipv6_route")));
  // Started twice, stopped twice: one watch, no harm.
  EXPECT_TRUE(monitor->start());
  monitor->stop();
  monitor->stop();
  ZMainLoop::main()->runFor(0);
}

}  // namespace
