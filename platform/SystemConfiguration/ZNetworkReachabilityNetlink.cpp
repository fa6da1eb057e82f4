#include "platform/SystemConfiguration/ZNetworkReachabilityNetlink.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

#include "foundation/ZSelector.h"
#include "foundation/ZStringUTF8.h"

namespace {

ZClassRegistration<ZNetworkReachabilityNetlink> s_registration(ZNetworkReachability::kClassName);

// The monitored host, set perhaps from another unit's static initialiser.
struct MonitoredHost {
  std::mutex mutex;
  std::string host;
};

MonitoredHost& monitoredHostSetting() {
  static MonitoredHost setting;
  return setting;
}

// Closes the descriptor when it goes.
struct Descriptor {
  explicit Descriptor(int value) : fd(value) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd;
};

// Whether the interface of that index is up and not loopback.
bool linkLeadsOut(int index) {
  char name[IF_NAMESIZE] = {};
  if (index <= 0 || !if_indextoname(static_cast<unsigned>(index), name)) return false;
  const Descriptor probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (probe.fd < 0) return false;
  ifreq request{};
  std::memcpy(request.ifr_name, name, strnlen(name, IF_NAMESIZE - 1));
  if (ioctl(probe.fd, SIOCGIFFLAGS, &request) != 0) return false;
  return (request.ifr_flags & IFF_UP) != 0 && (request.ifr_flags & IFF_LOOPBACK) == 0;
}

}  // namespace

void ZNetworkReachabilityNetlink::setMonitoredHost(const std::string& host) {
  MonitoredHost& setting = monitoredHostSetting();
  std::lock_guard lock(setting.mutex);
  setting.host = host;
}

std::string ZNetworkReachabilityNetlink::monitoredHost() {
  MonitoredHost& setting = monitoredHostSetting();
  std::lock_guard lock(setting.mutex);
  return setting.host.empty() ? std::string(kDefaultMonitoredHost) : setting.host;
}

bool ZNetworkReachabilityNetlink::routesOut(const ZSocketAddress* address) {
  if (!address) return false;
  const bool ipv4 = address->family() == kZSocketFamilyIPv4;
  uint8_t bytes[16] = {};
  size_t length = 0;
  if (ipv4) {
    const uint32_t value = address->ipv4Address();
    std::memcpy(bytes, &value, 4);
    length = 4;
  } else if (address->family() == kZSocketFamilyIPv6) {
    if (ZSocketAddress::parseIPv6(address->stringValue().get(), bytes) != 0) return false;
    length = 16;
  } else {
    return false;
  }
  const Descriptor socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (socket.fd < 0) return false;
  const timeval limit{1, 0};
  setsockopt(socket.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  struct {
    nlmsghdr header;
    rtmsg route;
    char attributes[64];
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  request.route.rtm_family = ipv4 ? AF_INET : AF_INET6;
  request.route.rtm_dst_len = static_cast<unsigned char>(length * 8);
  auto* destination =
      reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) + NLMSG_ALIGN(request.header.nlmsg_len));
  destination->rta_type = RTA_DST;
  destination->rta_len = static_cast<unsigned short>(RTA_LENGTH(length));
  std::memcpy(RTA_DATA(destination), bytes, length);
  request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(destination->rta_len);
  if (::send(socket.fd, &request, request.header.nlmsg_len, 0) < 0) return false;
  alignas(nlmsghdr) char reply[8192];
  const ssize_t received = ::recv(socket.fd, reply, sizeof(reply), 0);
  if (received <= 0) return false;
  size_t left = static_cast<size_t>(received);
  for (auto* message = reinterpret_cast<nlmsghdr*>(reply); NLMSG_OK(message, left);
       message = NLMSG_NEXT(message, left)) {
    if (message->nlmsg_type != RTM_NEWROUTE) continue;
    auto* route = static_cast<rtmsg*>(NLMSG_DATA(message));
    if (route->rtm_type != RTN_UNICAST) return false;
    int attributesLeft = static_cast<int>(RTM_PAYLOAD(message));
    for (rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, attributesLeft);
         attribute = RTA_NEXT(attribute, attributesLeft)) {
      if (attribute->rta_type == RTA_OIF && RTA_PAYLOAD(attribute) >= sizeof(int)) {
        int index = 0;
        std::memcpy(&index, RTA_DATA(attribute), sizeof(index));
        return linkLeadsOut(index);
      }
    }
    return false;
  }
  // An error reply: no route at all.
  return false;
}

ZSmartPtr<ZNetworkReachabilityNetlink> ZNetworkReachabilityNetlink::Link::lock() {
  std::lock_guard lock(m_mutex);
  if (!m_monitor || !ZObject::tryRetain(m_monitor)) return nullptr;
  return ZSmartPtr<ZNetworkReachabilityNetlink>::adopt(m_monitor);
}

void ZNetworkReachabilityNetlink::Link::cut() {
  std::lock_guard lock(m_mutex);
  m_monitor = nullptr;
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
  m_link = std::make_shared<Link>(this);
  m_host = monitoredHost();
  m_reported = false;
  if (ZSmartPtr<ZSocketAddress> numeric = ZSocketAddress::createWithString(zString(m_host).get())) {
    m_addresses = ZArray::createWithObject(numeric.get());
  }
  // The first answer reaches the listeners on a later turn, once they are
  // all in place.
  const std::shared_ptr<Link> link = m_link;
  ZRunLoop::perform(
      ZSelectorMethod<void()>::createPlatform(link.get(),
                                              [link] {
                                                if (ZSmartPtr<ZNetworkReachabilityNetlink> monitor = link->lock())
                                                  monitor->update();
                                              })
          .get(),
      nullptr);
  return true;
}

void ZNetworkReachabilityNetlink::stop() {
  if (!m_handle) return;
  m_link->cut();
  m_link = nullptr;
  if (const ZSmartPtr<ZSocketAddressResolverPosix> lookup = std::move(m_lookup)) lookup->cancel();
  ZRunLoop::mainLoop()->removeSource(m_handle.get(), kZRunLoopModeRead);
  m_handle->close();
  m_handle = nullptr;
  m_listener = nullptr;
}

void ZNetworkReachabilityNetlink::handleEvent(MRunLoopSource* source, int32_t) {
  ZSmartPtr<ZNetworkReachabilityNetlink> self(this);
  if (!m_handle || source != static_cast<MRunLoopSource*>(m_handle.get())) return;
  // What changed does not matter: the route is looked up again after the
  // burst.
  char buffer[8192];
  int64_t count = 0;
  while (m_handle->read(buffer, sizeof(buffer), &count) >= 0 && count > 0) {
  }
  update();
}

void ZNetworkReachabilityNetlink::lookUp() {
  if (m_lookup) return;
  m_lookup = ZSocketAddressResolverPosix::create();
  const std::shared_ptr<Link> link = m_link;
  m_lookup->listeners().addSelector(link.get(), [link](ZSocketAddressResolver*, ZString*, ZArray* addresses) {
    const ZSmartPtr<ZArray> found(addresses);
    ZRunLoop::perform(
        ZSelectorMethod<void()>::createPlatform(link.get(),
                                                [link, found] {
                                                  if (ZSmartPtr<ZNetworkReachabilityNetlink> monitor = link->lock())
                                                    monitor->lookedUp(found.get());
                                                })
            .get(),
        nullptr);
  });
  m_lookup->resolveAsync(zString(m_host).get());
}

void ZNetworkReachabilityNetlink::lookedUp(ZArray* addresses) {
  if (!m_handle) return;
  m_lookup = nullptr;
  if (addresses && addresses->count() > 0) m_addresses.reset(addresses);
  update();
}

void ZNetworkReachabilityNetlink::update() {
  if (!m_handle) return;
  // A host not known yet (or whose lookup failed while the network was
  // down) is looked up again; until then it is not reachable.
  if (!m_addresses) lookUp();
  bool reachable = false;
  for (uint64_t index = 0; m_addresses && index < m_addresses->count() && !reachable; ++index) {
    reachable = routesOut(m_addresses->objectAtIndexAs<ZSocketAddress>(index).get());
  }
  if (reachable == m_reachable && m_reported) return;
  m_reachable = reachable;
  m_reported = true;
  const ZSmartPtr<ZNetworkReachabilityNetlink> self(this);
  m_changeListeners.fire(this, reachable);
}
