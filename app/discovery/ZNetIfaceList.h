#pragma once
// The device's network interfaces: one record per interface name, listed
// afresh on every call, nothing cached or watched. Created through the class
// registry by its name; the platform supplies the implementation.
//
// A record is a new ZMutableDictionary:
//   "name"          ZString, as the system reports it       always
//   "friendlyName"  ZString (friendlyName of the name)      always
//   "orderIndex"    ZNumber, position by first appearance   always
//   "address"       ZSocketAddress, IPv4 (the last listed)  with an IPv4 address
//   "up"            ZNumber true                            when up
//   "loopback"      ZNumber true                            when loopback
//   "bcast"         ZSocketAddress, IPv4 broadcast          when it has one
//   "netmask"       ZSocketAddress, IPv4                    with an IPv4 address
//   "ether"         ZData, 6 bytes                          with a hardware address
// A record is active when it is up, has an address and is not loopback.

#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class ZNetIfaceList : public ZObject {
 public:
  static constexpr char kClassName[] = "ZNetIfaceList";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetIfaceList, ZObject>(this, name); }

  static constexpr char kWiFiInterfaceName[] = "en0";
  static constexpr char kCellularInterfaceName[] = "pdp_ip0";

  // The registered implementation, new; null when there is none.
  static ZSmartPtr<ZNetIfaceList> create();

  // The records in order of first appearance; only the active ones unless
  // includeInactive. Null when the system's listing fails.
  virtual ZSmartPtr<ZMutableArray> interfaces(bool includeInactive) = 0;

  // The active records by name; empty when the listing fails.
  ZSmartPtr<ZMutableDictionary> activeInterfacesByName();
  // An active interface named kWiFiInterfaceName, or, since Linux names its
  // interfaces otherwise, an active Ethernet or wireless one that is not a
  // mobile-broadband modem: the connection flow picks the LAN performance
  // profile by it.
  bool isWiFiActive();
  bool isCellularActive();
  // "Wi-Fi" for kWiFiInterfaceName, "3G" for kCellularInterfaceName, else the
  // name itself.
  static ZSmartPtr<ZString> friendlyName(const ZString* name);

 protected:
  ZNetIfaceList() = default;
  ~ZNetIfaceList() override = default;
};
