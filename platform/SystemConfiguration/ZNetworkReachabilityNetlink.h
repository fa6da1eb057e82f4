#pragma once
// Reachability of one fixed host from the kernel's routing table: the host
// counts as reachable while the kernel would route to one of its addresses
// through a link that is up and not loopback. Nothing is sent to find out:
// the name is looked up once (again after a failure), and every route, link
// or address change, which a route netlink socket watched by the main loop
// reports, is followed by a new route lookup. The listeners hear the answer
// once after start and then at each change, on the main thread; never after
// stop or destruction.

#include <memory>
#include <mutex>
#include <string>

#include "foundation/ZArray.h"
#include "foundation/ZFileHandlePosix.h"
#include "foundation/ZRunLoop.h"
#include "network/ZSocketAddress.h"
#include "network/ZSocketAddressResolverPosix.h"
#include "platform/SystemConfiguration/ZNetworkReachability.h"

class ZNetworkReachabilityNetlink final : public ZNetworkReachability {
 public:
  static constexpr char kClassName[] = "ZNetworkReachabilityNetlink";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZNetworkReachabilityNetlink, ZNetworkReachability>(this, name);
  }

  // The maker's host that every monitor watches unless told otherwise.
  static constexpr char kDefaultMonitoredHost[] = "calyra.app";
  // The host (a name or a numeric address) monitors started from now on
  // watch; empty: the default.
  static void setMonitoredHost(const std::string& host);
  static std::string monitoredHost();

  // Whether the kernel routes to the address through a link that is up and
  // not loopback (asked with a route netlink request).
  static bool routesOut(const ZSocketAddress* address);

  ZNetworkReachabilityNetlink() = default;

  bool start() override;
  void stop() override;
  bool isReachable() override { return m_reachable; }

 private:
  // The monitor as the lookup thread's answer reaches it: cut when the
  // monitor stops, so a late answer finds nothing.
  class Link {
   public:
    explicit Link(ZNetworkReachabilityNetlink* monitor) : m_monitor(monitor) {}
    ZSmartPtr<ZNetworkReachabilityNetlink> lock();
    void cut();

   private:
    std::mutex m_mutex;
    ZNetworkReachabilityNetlink* m_monitor;
  };

  ~ZNetworkReachabilityNetlink() override;
  void handleEvent(MRunLoopSource* source, int32_t events);
  void lookUp();
  void lookedUp(ZArray* addresses);
  // Reads the table again and reports when the answer changed (always the
  // first time).
  void update();

  bool m_reachable = false;
  bool m_reported = false;
  std::string m_host;
  ZSmartPtr<ZArray> m_addresses;
  ZSmartPtr<ZSocketAddressResolverPosix> m_lookup;
  std::shared_ptr<Link> m_link;
  ZSmartPtr<ZFileHandlePosix> m_handle;
  ZSmartPtr<ZRunLoopSourceListener> m_listener;
};
