#include "network/ZSocketAddress.h"

#include <arpa/inet.h>

#include <cstring>

ZSocketAddress::~ZSocketAddress() = default;

uint32_t ZSocketAddress::ipv4Address() const { return m_family == kZSocketFamilyIPv4 ? m_ipv4 : 0; }

uint32_t ZSocketAddress::ipv4AddressHostOrder() const { return ntohl(ipv4Address()); }

ZSmartPtr<ZString> ZSocketAddress::stringValue() const {
  switch (m_family) {
    case kZSocketFamilyIPv4: {
      const auto* bytes = reinterpret_cast<const uint8_t*>(&m_ipv4);
      return ZString::createWithCFormat("%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    }
    case kZSocketFamilyLocal: return m_path;
    case kZSocketFamilyIPv6: break;
    default: return nullptr;
  }
  // The first longest run of zero groups becomes "::"; a single zero group
  // counts as a run.
  int runStart = -1;
  int runLength = 0;
  for (int group = 0; group < 8;) {
    if (m_ipv6[2 * group] != 0 || m_ipv6[2 * group + 1] != 0) {
      ++group;
      continue;
    }
    int end = group;
    while (end < 8 && m_ipv6[2 * end] == 0 && m_ipv6[2 * end + 1] == 0) ++end;
    if (end - group > runLength) {
      runStart = group;
      runLength = end - group;
    }
    group = end;
  }
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  auto appendGroups = [&](int from, int to) {
    for (int group = from; group < to; ++group) {
      if (group > from) text->appendUTF8String(":");
      text->appendCFormat("%02x%02x", m_ipv6[2 * group], m_ipv6[2 * group + 1]);
    }
  };
  if (runStart < 0) {
    appendGroups(0, 8);
  } else {
    appendGroups(0, runStart);
    text->appendUTF8String("::");
    appendGroups(runStart + runLength, 8);
  }
  return text;
}

int32_t ZSocketAddress::compare(const ZSocketAddress* other) const {
  if (!other) return 1;
  if (m_family != other->m_family) return m_family < other->m_family ? -1 : 1;
  switch (m_family) {
    case kZSocketFamilyIPv4: {
      const uint32_t mine = ipv4AddressHostOrder();
      const uint32_t theirs = other->ipv4AddressHostOrder();
      return mine == theirs ? 0 : (mine < theirs ? -1 : 1);
    }
    case kZSocketFamilyIPv6: {
      // Byte order is big-endian order of the two halves.
      const int order = std::memcmp(m_ipv6, other->m_ipv6, sizeof m_ipv6);
      return order == 0 ? 0 : (order < 0 ? -1 : 1);
    }
    case kZSocketFamilyLocal: {
      const int order = ZString::compareObjects(m_path.get(), other->m_path.get(), 0);
      return order == 0 ? 0 : (order < 0 ? -1 : 1);
    }
    default: return 0;
  }
}

bool ZSocketAddress::isLoopback() const {
  static constexpr uint8_t kLoopbackIPv6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  if (m_family == kZSocketFamilyIPv4) return ipv4AddressHostOrder() == 0x7F000001;
  if (m_family == kZSocketFamilyIPv6) return std::memcmp(m_ipv6, kLoopbackIPv6, sizeof m_ipv6) == 0;
  return false;
}

bool ZSocketAddress::isPrivate() const {
  if (m_family == kZSocketFamilyIPv4) {
    const uint32_t address = ipv4AddressHostOrder();
    return (address >> 24) == 10 || (address >> 20) == 0xAC1 || (address >> 16) == 0xC0A8;
  }
  if (m_family == kZSocketFamilyIPv6) return m_ipv6[0] == 0xFD;
  return false;
}

bool ZSocketAddress::isAny() const { return m_family == kZSocketFamilyIPv4 && m_ipv4 == 0; }

bool ZSocketAddress::isEqual(const ZObject* other) const {
  const auto* address = zCastBorrowed<ZSocketAddress>(other);
  if (!address || address->m_family != m_family) return false;
  switch (m_family) {
    case kZSocketFamilyIPv4: return m_ipv4 == address->m_ipv4;
    case kZSocketFamilyIPv6: return std::memcmp(m_ipv6, address->m_ipv6, sizeof m_ipv6) == 0;
    case kZSocketFamilyLocal: return ZObject::isEqualObjects(m_path.get(), address->m_path.get());
    default: return false;
  }
}

uint64_t ZSocketAddress::hash() const {
  if (m_family == kZSocketFamilyIPv4) return m_ipv4;
  if (m_family == kZSocketFamilyIPv6) {
    uint64_t first;
    std::memcpy(&first, m_ipv6, sizeof first);
    return first;
  }
  return 0;
}

ZSmartPtr<ZString> ZSocketAddress::description() const {
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  text->appendUTF8String("<sa: ");
  const ZSmartPtr<ZString> value = stringValue();
  if (value) {
    text->appendString(value.get());
  } else {
    text->appendUTF8String("(null)");
  }
  text->appendUTF8String(">");
  return text;
}
