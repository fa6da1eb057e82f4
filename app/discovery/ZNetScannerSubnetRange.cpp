#include "app/discovery/ZNetScannerSubnetRange.h"

#include <arpa/inet.h>

#include <algorithm>

#include "app/discovery/ZNetScannerServer.h"
#include "network/ZSocketAddress.h"

ZNetScannerSubnetRange ZNetScannerSubnetRange::forNetmask(uint32_t address, int32_t prefixLength) {
  // (32 - b) modulo 32, kept non-negative for any prefix a setting holds.
  const int32_t shift = ((32 - prefixLength) % 32 + 32) % 32;
  const uint64_t mask = (uint64_t{0xFFFFFFFF} << shift) & 0xFFFFFFFF;
  ZNetScannerSubnetRange range;
  range.first = (address & mask) + 1;
  const uint64_t top = (address | (~mask & 0xFFFFFFFF));
  range.last = top == 0 ? 0 : top - 1;
  return range;
}

ZNetScannerSubnetRange ZNetScannerSubnetRange::between(uint32_t first, uint32_t last, uint32_t maxAddresses) {
  ZNetScannerSubnetRange range;
  range.first = first;
  range.last = last;
  return range.limitedTo(maxAddresses);
}

ZNetScannerSubnetRange ZNetScannerSubnetRange::limitedTo(uint32_t maxAddresses) const {
  ZNetScannerSubnetRange range = *this;
  if (!range.isEmpty()) range.last = std::min(range.last, range.first + maxAddresses);
  return range;
}

ZSmartPtr<ZArray> zBuildSubnetCandidates(const ZNetScannerSubnetRange& range,
                                         const ZNetScannerSubnetServices& services) {
  ZSmartPtr<ZMutableArray> candidates = ZMutableArray::create();
  for (uint64_t address = range.first; !range.isEmpty() && address <= range.last; ++address) {
    ZSmartPtr<ZNetScannerServer> candidate =
        ZNetScannerServer::createWithAddress(ZSocketAddress::createIPv4(htonl(static_cast<uint32_t>(address))).get());
    if (services.rfb)
      candidate->addService(
          ZNetScannerService::create(ZNetScannerService::kTypeVNC, services.rfbPort, false, 0, 0).get());
    if (services.ssh)
      candidate->addService(
          ZNetScannerService::create(ZNetScannerService::kTypeSSH, services.sshPort, false, 0, 0).get());
    if (services.rdp)
      candidate->addService(
          ZNetScannerService::create(ZNetScannerService::kTypeRDP, services.rdpPort, false, 0, 0).get());
    candidates->addObject(candidate.get());
  }
  return candidates;
}
