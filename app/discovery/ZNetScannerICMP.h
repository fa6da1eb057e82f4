#pragma once
// The ICMP echo stage of the subnet scanner's sweep: the interface under
// which the platform registers its implementation. It adds nothing to the
// stage scanner but its name.

#include "app/discovery/ZNetScannerIPRange.h"

class ZNetScannerICMP : public ZNetScannerIPRange {
 public:
  static constexpr char kClassName[] = "ZNetScannerICMP";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetScannerICMP, ZNetScannerIPRange>(this, name); }

  // The registered implementation, new; null when there is none.
  static ZSmartPtr<ZNetScannerICMP> create();

 protected:
  ZNetScannerICMP() = default;
  ~ZNetScannerICMP() override = default;
};
