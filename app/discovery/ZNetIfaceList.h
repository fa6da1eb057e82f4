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
//   "addresses"     ZArray of ZSocketAddress                never from getifaddrs; read
//                                                           by activeAddresses first
// A record is active when it is up, has an address and is not loopback.

#include <string>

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

  // Which interfaces are Wi-Fi and which cellular. Linux seldom has an
  // "en0" or a "pdp_ip0", so beside those a Wi-Fi interface is one sysfs
  // calls wireless, a cellular one a mobile-broadband modem or a
  // point-to-point link (wwan*, ppp*). The override, for tests, names the
  // two alone instead; empty texts end it.
  static void setInterfaceNamesOverride(const std::string& wifi, const std::string& cellular);
  static bool isWiFiInterface(const std::string& name);
  static bool isCellularInterface(const std::string& name);

  // Every record by name.
  virtual ZSmartPtr<ZMutableDictionary> allInterfacesByName();
  // The active records by name; empty when the listing fails.
  virtual ZSmartPtr<ZMutableDictionary> activeInterfacesByName();
  // The records in order of first appearance; only the active ones unless
  // includeInactive. Null when the system's listing fails.
  virtual ZSmartPtr<ZMutableArray> interfaces(bool includeInactive) = 0;
  virtual bool isCellularActive();
  // An active Wi-Fi interface, or, without the override, an active wired
  // Ethernet link that is no modem: the connection flow picks the LAN
  // performance profile by it, and a wired desktop is on a LAN too.
  virtual bool isWiFiActive();
  // The first listed interface of the kind, else the platform's usual
  // names "en0" and "pdp_ip0".
  virtual ZSmartPtr<ZString> wifiInterfaceName();
  virtual ZSmartPtr<ZString> cellularInterfaceName();
  // The interface of the default route, else the Wi-Fi interface's name.
  virtual ZSmartPtr<ZString> defaultInterfaceName();
  // "Wi-Fi" for a Wi-Fi interface, "3G" for a cellular one, else the name
  // itself.
  static ZSmartPtr<ZString> friendlyName(const ZString* name);
  // Nothing calls it; -1.
  virtual int32_t interfaceQuery() { return -1; }
  // The addresses of the active records in order: each record's "addresses"
  // when it has them, else its "address". Never null.
  virtual ZSmartPtr<ZMutableArray> activeAddresses();

 protected:
  ZNetIfaceList() = default;
  ~ZNetIfaceList() override = default;

 private:
  ZSmartPtr<ZString> firstNameOfKind(bool (*isKind)(const std::string&), const char* fallback);
};
