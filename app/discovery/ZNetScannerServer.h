#pragma once
// One computer as a network scanner sees it: its names, addresses and
// services, and the facts each method learns (ping, NetBIOS). A scanner's
// worker thread fills a record while the main thread reads it, so every
// operation holds the record's lock for its whole duration, and services and
// addresses are handed out as copies taken under it: a caller may walk them
// while a scanner keeps adding.

#include <cstdint>

#include "app/discovery/ZNetScannerService.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"
#include "network/ZSocketAddress.h"
#include "network/ZSocketAddressResolver.h"

class ZNetScannerServer : public ZObject {
 public:
  static constexpr char kClassName[] = "ZNetScannerServer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetScannerServer, ZObject>(this, name); }

  // A numeric IPv4 or IPv6 text becomes the one address (no name); any
  // other text, null included, is the name.
  static ZSmartPtr<ZNetScannerServer> createWithString(const ZString* text);
  static ZSmartPtr<ZNetScannerServer> createWithAddress(ZSocketAddress* address);
  // A copy of the array (of ZSocketAddress).
  static ZSmartPtr<ZNetScannerServer> createWithAddresses(const ZArray* addresses);

  ZSmartPtr<ZString> name() const;
  void setName(const ZString* name);
  // A copy, or null when there are none.
  ZSmartPtr<ZArray> addresses() const;
  ZSmartPtr<ZSocketAddress> firstAddress() const;
  void setAddress(ZSocketAddress* address);
  void setAddresses(const ZArray* addresses);
  // The array's first element as an address, or null.
  static ZSmartPtr<ZSocketAddress> firstAddressIn(const ZArray* addresses);

  // A copy, in the order added.
  ZSmartPtr<ZArray> services() const;
  void addService(ZNetScannerService* service);
  void addServices(const ZArray* services);
  // The first service of exactly that type and port, or null.
  ZSmartPtr<ZNetScannerService> findService(uint32_t type, int64_t port) const;
  // Adds a service, or replaces the one of the same type and port when
  // prefer is set or the one held is a VNC service whose version no probe
  // read; otherwise keeps what it has. Whether the service went in.
  bool mergeService(ZNetScannerService* service, bool prefer);
  // The Bonjour instance name of the first service that has one.
  ZSmartPtr<ZString> bonjourName() const;
  // The name, else the text of the first address, else null.
  ZSmartPtr<ZString> displayName() const;

  // Facts of the methods. Nothing clears a reply once noted.
  bool pingReplied() const;
  void setPingReplied();
  uint32_t pingCount() const;
  // Counts one more echo request, sent now.
  void notePing();
  // Seconds since the reference date (ZDate); 0 before the first request.
  double lastPingTime() const;
  bool netbiosReplied() const;
  void setNetbiosReplied();
  ZSmartPtr<ZString> netbiosName() const;
  void setNetbiosName(const ZString* name);
  ZSmartPtr<ZString> netbiosUserName() const;
  void setNetbiosUserName(const ZString* name);
  // Six bytes, or null.
  ZSmartPtr<ZData> macAddress() const;
  void setMacAddress(const ZData* address);
  bool foundByPing() const;
  void setFoundByPing(bool found);
  // Whether the computer may still get an address: cleared when a name
  // lookup gave none.
  bool isResolvable() const;
  void setResolvable(bool resolvable);
  // The pending lookups the subnet scanner keeps with the record.
  ZSmartPtr<ZSocketAddressResolver> nameLookup() const;
  void setNameLookup(ZSocketAddressResolver* lookup);
  ZSmartPtr<ZSocketHostResolver> addressLookup() const;
  void setAddressLookup(ZSocketHostResolver* lookup);

  // "ZNetScannerServer <name>[a <addresses>] SVC <service>;...".
  ZSmartPtr<ZString> description() const override;

 private:
  ZNetScannerServer() = default;
  ~ZNetScannerServer() override;

  mutable ZMutexInline m_mutex;
  ZSmartPtr<ZString> m_name;
  const ZSmartPtr<ZMutableArray> m_services = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> m_addresses;
  bool m_pingReplied = false;
  uint32_t m_pingCount = 0;
  double m_lastPingTime = 0;
  bool m_netbiosReplied = false;
  ZSmartPtr<ZString> m_netbiosName;
  ZSmartPtr<ZData> m_macAddress;
  ZSmartPtr<ZString> m_netbiosUserName;
  bool m_foundByPing = false;
  bool m_resolvable = true;
  ZSmartPtr<ZSocketAddressResolver> m_nameLookup;
  ZSmartPtr<ZSocketHostResolver> m_addressLookup;
};
