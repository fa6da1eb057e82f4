#pragma once
// The ARP lookup over Linux's /proc/net/arp (IPv4 only; an IPv6 peer is never
// found). Only complete entries count: one still being resolved has no
// address yet, and one a user pinned without a reply proves nothing.

#include <string>

#include "app/discovery/ZARPQuery.h"

template <class T>
class ZClassRegistration;

class ZARPQueryLinux final : public ZARPQuery {
 public:
  static constexpr char kClassName[] = "ZARPQueryLinux";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZARPQueryLinux, ZARPQuery>(this, name); }

  int32_t lookupMacAddress(const ZSocketAddress* peer, ZSmartPtr<ZData>* hardwareAddress) override;

  // The same over the text of such a table.
  static int32_t lookupInTable(const std::string& table, const ZSocketAddress* peer, ZSmartPtr<ZData>* hardwareAddress);

 private:
  friend class ZClassRegistration<ZARPQueryLinux>;
  ZARPQueryLinux() = default;
};
