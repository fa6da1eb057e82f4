#pragma once
// The hardware (MAC) address of a peer on the local link, from the system's
// ARP table: how a computer reached once can be woken later. Created through
// the class registry by its name; the platform supplies the implementation.

#include <cstdint>

#include "foundation/ZData.h"
#include "foundation/ZObject.h"
#include "network/ZSocketAddress.h"

class ZARPQuery : public ZObject {
 public:
  static constexpr char kClassName[] = "ZARPQuery";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZARPQuery, ZObject>(this, name); }

  // The registered implementation, new; null when there is none.
  static ZSmartPtr<ZARPQuery> create();
  // The peer's six-byte address through the registered implementation;
  // null when there is none or the table does not know the peer.
  static ZSmartPtr<ZData> hardwareAddressOf(const ZSocketAddress* peer);

  // 0 with the six-byte address when the table holds a complete entry for
  // the peer; -1 otherwise (the out place is left alone).
  virtual int32_t lookupMacAddress(const ZSocketAddress* peer, ZSmartPtr<ZData>* hardwareAddress) = 0;

 protected:
  ZARPQuery() = default;
  ~ZARPQuery() override = default;
};
