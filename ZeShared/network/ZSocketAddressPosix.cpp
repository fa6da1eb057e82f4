#include "network/ZSocketAddressPosix.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZNetworkResults.h"

namespace {

// Linux records carry no length byte: the family comes first.
constexpr uint64_t kPathOffset = offsetof(sockaddr_un, sun_path);
// Room for a terminating zero byte is kept.
constexpr uint64_t kLongestPath = sizeof(sockaddr_un::sun_path) - 1;

uint64_t recordLength(int32_t family) {
  switch (family) {
    case kZSocketFamilyIPv4: return sizeof(sockaddr_in);
    case kZSocketFamilyIPv6: return sizeof(sockaddr_in6);
    case kZSocketFamilyLocal: return sizeof(sockaddr_un);
    default: return 0;
  }
}

}  // namespace

// --- The abstract class's creators make Posix addresses.

ZSmartPtr<ZSocketAddress> ZSocketAddress::createIPv4(uint32_t address) {
  return ZSocketAddressPosix::createIPv4(address);
}

ZSmartPtr<ZSocketAddress> ZSocketAddress::createIPv6(const uint8_t* bytes) {
  if (!bytes) return nullptr;
  return ZSocketAddressPosix::createIPv6(bytes);
}

ZSmartPtr<ZSocketAddress> ZSocketAddress::anyIPv6() {
  static constexpr uint8_t kZero[16] = {};
  return createIPv6(kZero);
}

ZSmartPtr<ZSocketAddress> ZSocketAddress::createWithString(const ZString* text) {
  uint32_t ipv4;
  if (parseIPv4(text, &ipv4) == 0) return createIPv4(ipv4);
  uint8_t ipv6[16];
  if (parseIPv6(text, ipv6) == 0) return createIPv6(ipv6);
  return nullptr;
}

ZSmartPtr<ZSocketAddress> ZSocketAddress::createWithSockaddr(const sockaddr* record, uint64_t length, int32_t* port) {
  ZSmartPtr<ZSocketAddressPosix> address = ZSocketAddressPosix::create();
  if (address->setFromSockaddr(record, length, port) != 0) return nullptr;
  return address;
}

ZSmartPtr<ZSocketAddress> ZSocketAddress::createWithSockaddrData(const ZData* data, int32_t* port) {
  if (!data) return nullptr;
  return createWithSockaddr(reinterpret_cast<const sockaddr*>(data->bytes()), data->length(), port);
}

int32_t ZSocketAddress::parseIPv4(const ZString* text, uint32_t* address) {
  // A null text, or one without a UTF-8 form, reads as empty and parses as
  // nothing.
  const std::string bytes = zUTF8(text);
  in_addr parsed;
  if (inet_pton(AF_INET, bytes.c_str(), &parsed) != 1) return kZResultFail;
  if (address) *address = parsed.s_addr;
  return 0;
}

int32_t ZSocketAddress::parseIPv6(const ZString* text, uint8_t* bytes) {
  const std::string form = zUTF8(text);
  in6_addr parsed;
  if (inet_pton(AF_INET6, form.c_str(), &parsed) != 1) return kZResultFail;
  if (bytes) std::memcpy(bytes, parsed.s6_addr, sizeof parsed.s6_addr);
  return 0;
}

// --- Posix addresses.

ZSmartPtr<ZSocketAddressPosix> ZSocketAddressPosix::create() {
  return ZSmartPtr<ZSocketAddressPosix>(new ZSocketAddressPosix());
}

ZSmartPtr<ZSocketAddressPosix> ZSocketAddressPosix::createIPv4(uint32_t address) {
  ZSmartPtr<ZSocketAddressPosix> created = create();
  created->m_family = kZSocketFamilyIPv4;
  created->m_ipv4 = address;
  return created;
}

ZSmartPtr<ZSocketAddressPosix> ZSocketAddressPosix::createIPv6(const uint8_t* bytes) {
  ZSmartPtr<ZSocketAddressPosix> created = create();
  created->m_family = kZSocketFamilyIPv6;
  std::memcpy(created->m_ipv6, bytes, sizeof created->m_ipv6);
  return created;
}

ZSmartPtr<ZSocketAddressPosix> ZSocketAddressPosix::createLocal(const ZString* path) {
  ZSmartPtr<ZSocketAddressPosix> created = create();
  created->m_family = kZSocketFamilyLocal;
  created->m_path = path ? ZSmartPtr<ZString>(const_cast<ZString*>(path)) : zString("");
  return created;
}

int32_t ZSocketAddressPosix::setFromSockaddr(const sockaddr* record, uint64_t length, int32_t* port) {
  if (!record || length == 0) return kZResultFail;
  // A record shorter than its family's fixed part is refused rather than read
  // past its end.
  if (length < sizeof(sa_family_t)) return kZResultFail;
  switch (record->sa_family) {
    case AF_UNIX: {
      const auto* local = reinterpret_cast<const sockaddr_un*>(record);
      const uint64_t available =
          length > kPathOffset ? std::min<uint64_t>(length - kPathOffset, sizeof local->sun_path) : 0;
      std::string path;
      if (length >= kPathOffset + 1) path.assign(local->sun_path, strnlen(local->sun_path, available));
      ZSmartPtr<ZString> text = zString(path.c_str());
      m_path = text ? text : zString("");
      m_family = kZSocketFamilyLocal;
      return 0;
    }
    case AF_INET6: {
      if (length < sizeof(sockaddr_in6)) return kZResultFail;
      sockaddr_in6 internet;
      std::memcpy(&internet, record, sizeof internet);
      std::memcpy(m_ipv6, internet.sin6_addr.s6_addr, sizeof m_ipv6);
      m_family = kZSocketFamilyIPv6;
      if (port) *port = ntohs(internet.sin6_port);
      return 0;
    }
    case AF_INET: {
      if (length < sizeof(sockaddr_in)) return kZResultFail;
      sockaddr_in internet;
      std::memcpy(&internet, record, sizeof internet);
      m_ipv4 = internet.sin_addr.s_addr;
      m_family = kZSocketFamilyIPv4;
      if (port) *port = ntohs(internet.sin_port);
      return 0;
    }
    default:
      zLog("ZSocketAddressPosix", this, 1, "unknown address family");
      m_family = kZSocketFamilyNone;
      return kZResultFail;
  }
}

ZSmartPtr<ZData> ZSocketAddressPosix::sockaddrData(int32_t port) const {
  sockaddr_storage record;
  uint64_t length = 0;
  if (getSockaddr(port, &record, sizeof record, &length) != 0) return nullptr;
  return ZData::createWithBytes(&record, length);
}

int32_t ZSocketAddressPosix::getSockaddr(int32_t port, void* buffer, uint64_t capacity, uint64_t* length) const {
  const uint64_t needed = recordLength(m_family);
  if (needed == 0) return kZResultFail;
  if (!buffer || capacity < needed) return kZResultOverflow;
  const auto networkPort = htons(static_cast<uint16_t>(port));
  // Built field by field on a zeroed record: no padding byte is left unset.
  switch (m_family) {
    case kZSocketFamilyIPv4: {
      sockaddr_in record{};
      record.sin_family = AF_INET;
      record.sin_port = networkPort;
      record.sin_addr.s_addr = m_ipv4;
      std::memcpy(buffer, &record, sizeof record);
      break;
    }
    case kZSocketFamilyIPv6: {
      sockaddr_in6 record{};
      record.sin6_family = AF_INET6;
      record.sin6_port = networkPort;
      std::memcpy(record.sin6_addr.s6_addr, m_ipv6, sizeof m_ipv6);
      std::memcpy(buffer, &record, sizeof record);
      break;
    }
    default: {
      sockaddr_un record{};
      record.sun_family = AF_UNIX;
      const std::string path = zUTF8(m_path.get());
      std::memcpy(record.sun_path, path.data(), std::min<uint64_t>(path.size(), kLongestPath));
      std::memcpy(buffer, &record, sizeof record);
      break;
    }
  }
  if (length) *length = needed;
  return 0;
}

ZSmartPtr<ZObject> ZSocketAddressPosix::copy() const {
  switch (m_family) {
    case kZSocketFamilyIPv4: return createIPv4(m_ipv4);
    case kZSocketFamilyIPv6: return createIPv6(m_ipv6);
    case kZSocketFamilyLocal: return createLocal(m_path.get());
    default: return nullptr;
  }
}
