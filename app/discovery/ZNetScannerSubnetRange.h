#pragma once
// The candidate records of the subnet scanner's address sweeps: the block of
// an address and netmask without its network and broadcast addresses, or a
// range from a first to a last address, cut to the first address and the
// given number after it.
//
// The arithmetic is done in 64 bits: near 255.255.255.255 a 32-bit first
// address plus the cut wraps, which would empty the range or, with a last
// address of 255.255.255.255, never end the walk.

#include <cstdint>

#include "foundation/ZArray.h"

struct ZNetScannerSubnetRange {
  // Host byte order; empty when last < first.
  uint64_t first = 1;
  uint64_t last = 0;

  bool isEmpty() const { return last < first; }
  uint64_t count() const { return isEmpty() ? 0 : last - first + 1; }

  // From (address AND mask) + 1 to (address OR NOT mask) - 1, the mask being
  // all ones shifted left by (32 - prefix) modulo 32: so a prefix of 0, 31 or
  // 32 gives an empty range for an ordinary host address.
  static ZNetScannerSubnetRange forNetmask(uint32_t address, int32_t prefixLength);
  // From first to the smaller of last and first + maxAddresses.
  static ZNetScannerSubnetRange between(uint32_t first, uint32_t last, uint32_t maxAddresses);
  // The range cut to at most maxAddresses after its first address.
  ZNetScannerSubnetRange limitedTo(uint32_t maxAddresses) const;
};

// Which services each candidate gets, with their ports.
struct ZNetScannerSubnetServices {
  bool rfb = false;
  int32_t rfbPort = 5900;
  bool ssh = false;
  int32_t sshPort = 22;
  bool rdp = false;
  int32_t rdpPort = 3389;
};

// One new ZNetScannerServer per address of the range, in increasing order,
// each with the unconfirmed services asked for (VNC, SSH, RDP).
ZSmartPtr<ZArray> zBuildSubnetCandidates(const ZNetScannerSubnetRange& range,
                                         const ZNetScannerSubnetServices& services);
