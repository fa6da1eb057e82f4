#include "network/ZSocketAddressResolverPosix.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

namespace {

// The system's own ordering decides which address the connector tries first;
// nothing is sorted, grouped or removed here. Without firstOnly every IPv4 and
// IPv6 entry is appended; with it, the lookup stops at the first.
ZSmartPtr<ZMutableArray> lookUp(const ZString* host, bool removeBrackets, bool firstOnly) {
  if (!host || host->length() == 0) return nullptr;
  const char* form = host->utf8String();
  if (!form) return nullptr;
  std::string name(form);
  if (removeBrackets && name.size() >= 3 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  addrinfo hints{};
  hints.ai_flags = AI_V4MAPPED | AI_ADDRCONFIG;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return nullptr;
  ZSmartPtr<ZMutableArray> addresses = ZMutableArray::create();
  for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
    const ZSmartPtr<ZSocketAddress> address =
        ZSocketAddress::createWithSockaddr(entry->ai_addr, entry->ai_addrlen, nullptr);
    if (!address) continue;
    addresses->addObject(address.get());
    if (firstOnly) break;
  }
  freeaddrinfo(list);
  return addresses->count() > 0 ? addresses : nullptr;
}

}  // namespace

ZSmartPtr<ZSocketAddressResolverPosix> ZSocketAddressResolverPosix::create() {
  return ZSmartPtr<ZSocketAddressResolverPosix>(new ZSocketAddressResolverPosix());
}

ZSmartPtr<ZArray> ZSocketAddressResolverPosix::resolveNow(const ZString* host) { return lookUp(host, true, false); }

ZSmartPtr<ZSocketAddress> ZSocketAddressResolver::resolveFirst(const ZString* host) {
  const ZSmartPtr<ZMutableArray> found = lookUp(host, false, true);
  return found ? found->objectAtIndexAs<ZSocketAddress>(0) : nullptr;
}

ZSmartPtr<ZSocketHostResolverPosix> ZSocketHostResolverPosix::create(ZSocketAddress* address) {
  if (!address) return nullptr;
  return ZSmartPtr<ZSocketHostResolverPosix>(new ZSocketHostResolverPosix(address));
}

ZSmartPtr<ZString> ZSocketHostResolverPosix::resolveNow(const ZSocketAddress* address) {
  if (!address) return nullptr;
  const ZSmartPtr<ZData> record = address->sockaddrData(0);
  if (!record) return nullptr;
  char name[1025];
  if (getnameinfo(reinterpret_cast<const sockaddr*>(record->bytes()), static_cast<socklen_t>(record->length()), name,
                  sizeof name, nullptr, 0, NI_NAMEREQD) != 0)
    return nullptr;
  ZSmartPtr<ZString> text = ZString::createWithUTF8String(name);
  return text ? text : ZString::createWithCString(name, kZStringEncodingASCII);
}
