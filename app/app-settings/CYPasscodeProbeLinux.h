#pragma once
// The passcode probe on Linux. The desktop has no device passcode that a
// keychain item can be bound to, so no probe item can be stored: every read
// finds none and every add fails, and the passcode lock stays off.

#include "app/app-settings/CYPasscodeProbe.h"

template <class T>
class ZClassRegistration;

class CYPasscodeProbeLinux final : public CYPasscodeProbe {
 public:
  static constexpr char kClassName[] = "CYPasscodeProbeLinux";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYPasscodeProbeLinux, CYPasscodeProbe>(this, name); }

  int32_t readItem(const ZString*, const ZString*, bool, const ZString*) override {
    return kCYKeychainStatusItemNotFound;
  }
  bool addItem(const ZString*, const ZString*, const char*, uint64_t) override { return false; }
  void removeItem(const ZString*, const ZString*) override {}

 private:
  friend class ZClassRegistration<CYPasscodeProbeLinux>;
  CYPasscodeProbeLinux() = default;
};
