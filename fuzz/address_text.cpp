// Numeric address text: whatever parses as IPv4 or IPv6 prints in a form that
// parses back to the same address, the text form of a parsed address never
// holds anything but hexadecimal digits, dots and colons, and an address's
// system record converts back to the same address and port.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/ZString.h"
#include "network/ZSocketAddress.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void checkRoundTrip(const ZSocketAddress* address) {
  const ZSmartPtr<ZString> printed = address->stringValue();
  check(printed != nullptr);
  for (int64_t index = 0; index < printed->length(); ++index) {
    const char16_t unit = printed->characterAtIndex(index);
    check((unit >= '0' && unit <= '9') || (unit >= 'a' && unit <= 'f') || unit == '.' || unit == ':');
  }
  const ZSmartPtr<ZSocketAddress> again = ZSocketAddress::createWithString(printed.get());
  check(again && again->isEqual(address) && again->hash() == address->hash() && again->compare(address) == 0);

  const ZSmartPtr<ZData> record = address->sockaddrData(0x1F90);
  check(record != nullptr);
  int32_t port = 0;
  const ZSmartPtr<ZSocketAddress> back = ZSocketAddress::createWithSockaddrData(record.get(), &port);
  check(back && back->isEqual(address) && port == 0x1F90);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const ZSmartPtr<ZString> text = ZString::createWithBytes(bytes.data(), bytes.size(), kZStringEncodingUTF8);
  if (!text) return 0;

  uint32_t ipv4 = 0;
  uint8_t ipv6[16];
  const bool isIPv4 = ZSocketAddress::parseIPv4(text.get(), &ipv4) == 0;
  const bool isIPv6 = ZSocketAddress::parseIPv6(text.get(), ipv6) == 0;
  check(!(isIPv4 && isIPv6));

  const ZSmartPtr<ZSocketAddress> address = ZSocketAddress::createWithString(text.get());
  check((address != nullptr) == (isIPv4 || isIPv6));
  if (!address) return 0;
  check(address->family() == (isIPv4 ? kZSocketFamilyIPv4 : kZSocketFamilyIPv6));
  checkRoundTrip(address.get());
  return 0;
}
