#pragma once
// The interface list from getifaddrs: IPv4 entries give the address, flags,
// broadcast address and netmask, link-layer (AF_PACKET) entries the hardware
// address. Holds no state.

#include "app/discovery/ZNetIfaceList.h"

struct ifaddrs;

class ZNetIfaceListPosix : public ZNetIfaceList {
 public:
  static constexpr char kClassName[] = "ZNetIfaceListPosix";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetIfaceListPosix, ZNetIfaceList>(this, name); }

  ZSmartPtr<ZMutableArray> interfaces(bool includeInactive) override;
  // The records of a getifaddrs list, in order of first appearance.
  static ZSmartPtr<ZMutableArray> recordsFromList(const ifaddrs* list, bool includeInactive);

  ZNetIfaceListPosix() = default;
};
