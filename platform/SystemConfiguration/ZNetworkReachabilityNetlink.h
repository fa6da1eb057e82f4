#pragma once
// Reachability from the kernel's routing table: the network counts as
// reachable while a default route (IPv4 or IPv6) leads out through an
// interface other than loopback. Route and address changes arrive over a
// route netlink socket watched by the main loop, and each is followed by a
// new look at the table.

#include <string>

#include "foundation/ZFileHandlePosix.h"
#include "foundation/ZRunLoop.h"
#include "platform/SystemConfiguration/ZNetworkReachability.h"

class ZNetworkReachabilityNetlink final : public ZNetworkReachability {
 public:
  static constexpr char kClassName[] = "ZNetworkReachabilityNetlink";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZNetworkReachabilityNetlink, ZNetworkReachability>(this, name);
  }

  ZNetworkReachabilityNetlink() = default;

  bool start() override;
  void stop() override;
  bool isReachable() override { return m_reachable; }

  // Whether the route tables (the text of /proc/net/route and of
  // /proc/net/ipv6_route) hold a default route through another interface
  // than loopback.
  static bool hasDefaultRoute(const std::string& ipv4Routes, const std::string& ipv6Routes);

 private:
  ~ZNetworkReachabilityNetlink() override;
  void handleEvent(MRunLoopSource* source, int32_t events);
  void update();

  bool m_reachable = false;
  ZSmartPtr<ZFileHandlePosix> m_handle;
  ZSmartPtr<ZRunLoopSourceListener> m_listener;
};
