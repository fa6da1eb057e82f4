#pragma once
// The socket address's conversions to and from the system's BSD records.

#include "network/ZSocketAddress.h"

class ZSocketAddressPosix final : public ZSocketAddress {
 public:
  static constexpr char kClassName[] = "ZSocketAddressPosix";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSocketAddressPosix, ZSocketAddress>(this, name); }

  // An address of kind 0.
  static ZSmartPtr<ZSocketAddressPosix> create();
  static ZSmartPtr<ZSocketAddressPosix> createIPv4(uint32_t address);
  static ZSmartPtr<ZSocketAddressPosix> createIPv6(const uint8_t* bytes);
  static ZSmartPtr<ZSocketAddressPosix> createLocal(const ZString* path);

  int32_t setFromSockaddr(const sockaddr* record, uint64_t length, int32_t* port) override;
  ZSmartPtr<ZData> sockaddrData(int32_t port) const override;
  int32_t getSockaddr(int32_t port, void* buffer, uint64_t capacity, uint64_t* length) const override;

  // Same kind and value; null for kind 0.
  ZSmartPtr<ZObject> copy() const override;

 private:
  ZSocketAddressPosix() = default;
};
