// The ARP table reader on arbitrary table text: it never reads outside the
// text, and whatever it answers is a six-byte, non-zero hardware address.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/discovery/ZARPQueryLinux.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ZSmartPtr<ZSocketAddress> peer = ZSocketAddress::createWithString(zString("10.0.0.2").get());
  const std::string table(reinterpret_cast<const char*>(data), size);
  ZSmartPtr<ZData> found;
  if (ZARPQueryLinux::lookupInTable(table, peer.get(), &found) == 0) {
    if (!found || found->length() != 6) std::abort();
    bool zero = true;
    for (uint64_t index = 0; index < 6; ++index) zero = zero && found->bytes()[index] == 0;
    if (zero) std::abort();
  }
  return 0;
}
