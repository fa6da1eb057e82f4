#pragma once
// A desktop has no cellular link to bring up: waking it does nothing and
// sends no request.

#include "network/ZWakeOnLAN.h"

template <class T>
class ZClassRegistration;

class ZWakeCellularLinux : public ZWakeCellular {
 public:
  static constexpr char kClassName[] = "ZWakeCellularLinux";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZWakeCellularLinux, ZWakeCellular>(this, name); }

  void wake() override {}

 private:
  friend class ZClassRegistration<ZWakeCellularLinux>;
  ZWakeCellularLinux() = default;
};
