#pragma once
// Name lookups through the system resolver (getaddrinfo, getnameinfo).

#include "network/ZSocketAddressResolver.h"

class ZSocketAddressResolverPosix final : public ZSocketAddressResolver {
 public:
  static constexpr char kClassName[] = "ZSocketAddressResolverPosix";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZSocketAddressResolverPosix, ZSocketAddressResolver>(this, name);
  }

  static ZSmartPtr<ZSocketAddressResolverPosix> create();

  ZSmartPtr<ZArray> resolveNow(const ZString* host) override;

 private:
  ZSocketAddressResolverPosix() = default;
};

class ZSocketHostResolverPosix final : public ZSocketHostResolver {
 public:
  static constexpr char kClassName[] = "ZSocketHostResolverPosix";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZSocketHostResolverPosix, ZSocketHostResolver>(this, name);
  }

  // Null for a null address.
  static ZSmartPtr<ZSocketHostResolverPosix> create(ZSocketAddress* address);

  ZSmartPtr<ZString> resolveNow(const ZSocketAddress* address) override;

 private:
  explicit ZSocketHostResolverPosix(ZSocketAddress* address) : ZSocketHostResolver(address) {}
};
