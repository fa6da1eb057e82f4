#include "platform/SystemConfiguration/ZNetworkReachabilityNetlink.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "foundation/ZFileHandlePosix.h"

namespace {

ZClassRegistration<ZNetworkReachabilityNetlink> s_registration(ZNetworkReachability::kClassName);

std::string fileText(const char* path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool isLoopbackInterface(const std::string& name) { return name == "lo"; }

// "Iface Destination Gateway Flags ..." with hexadecimal fields; the first
// line is the heading.
bool hasIPv4DefaultRoute(const std::string& table) {
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags;
    if (!(fields >> name >> destination >> gateway >> flags)) continue;
    const unsigned long bits = std::strtoul(flags.c_str(), nullptr, 16);
    if (destination == "00000000" && (bits & 1) != 0 && !isLoopbackInterface(name)) return true;
  }
  return false;
}

// "destination prefix source prefix next-hop metric refs use flags name",
// without a heading.
bool hasIPv6DefaultRoute(const std::string& table) {
  std::istringstream lines(table);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string destination, prefix, source, sourcePrefix, hop, metric, refs, use, flags, name;
    if (!(fields >> destination >> prefix >> source >> sourcePrefix >> hop >> metric >> refs >> use >> flags >> name))
      continue;
    const unsigned long bits = std::strtoul(flags.c_str(), nullptr, 16);
    // RTF_UP set, RTF_REJECT (0x200) clear: the kernel lists unreachable
    // defaults on loopback too.
    if (destination == std::string(32, '0') && prefix == "00" && (bits & 1) != 0 && (bits & 0x200) == 0 &&
        !isLoopbackInterface(name))
      return true;
  }
  return false;
}

}  // namespace

bool ZNetworkReachabilityNetlink::hasDefaultRoute(const std::string& ipv4Routes, const std::string& ipv6Routes) {
  return hasIPv4DefaultRoute(ipv4Routes) || hasIPv6DefaultRoute(ipv6Routes);
}

ZNetworkReachabilityNetlink::~ZNetworkReachabilityNetlink() { stop(); }

bool ZNetworkReachabilityNetlink::start() {
  if (m_handle) return true;
  ZRunLoop* loop = ZRunLoop::mainLoop();
  if (!loop) return false;
  const int descriptor = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (descriptor < 0) return false;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
  if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) < 0) {
    ::close(descriptor);
    return false;
  }
  ZSmartPtr<ZFileHandlePosix> handle = ZFileHandlePosix::createWithDescriptor(descriptor, true);
  ZSmartPtr<ZRunLoopSourceListener> listener =
      ZRunLoopSourceListener::create(this, &ZNetworkReachabilityNetlink::handleEvent);
  if (loop->addSource(handle.get(), listener.get(), kZRunLoopModeRead, "ZNetworkReachability") < 0) {
    handle->close();
    return false;
  }
  m_handle = std::move(handle);
  m_listener = std::move(listener);
  m_reachable = hasDefaultRoute(fileText("/proc/net/route"), fileText("/proc/net/ipv6_route"));
  return true;
}

void ZNetworkReachabilityNetlink::stop() {
  if (!m_handle) return;
  ZRunLoop::mainLoop()->removeSource(m_handle.get(), kZRunLoopModeRead);
  m_handle->close();
  m_handle = nullptr;
  m_listener = nullptr;
}

void ZNetworkReachabilityNetlink::handleEvent(MRunLoopSource* source, int32_t) {
  ZSmartPtr<ZNetworkReachabilityNetlink> self(this);
  if (!m_handle || source != static_cast<MRunLoopSource*>(m_handle.get())) return;
  // What changed does not matter: the table is read again after the burst.
  char buffer[8192];
  int64_t count = 0;
  while (m_handle->read(buffer, sizeof(buffer), &count) >= 0 && count > 0) {
  }
  update();
}

void ZNetworkReachabilityNetlink::update() {
  const bool reachable = hasDefaultRoute(fileText("/proc/net/route"), fileText("/proc/net/ipv6_route"));
  if (reachable == m_reachable) return;
  m_reachable = reachable;
  m_changeListeners.fire(this, reachable);
}
