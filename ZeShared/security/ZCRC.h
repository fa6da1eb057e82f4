#pragma once
// A registered class with no checksum operation: it exists so that lookups by
// its name succeed, and carries no state.

#include "foundation/ZObject.h"

template <class T>
class ZClassRegistration;

class ZCRC : public ZObject {
 public:
  static constexpr char kClassName[] = "ZCRC";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZCRC, ZObject>(this, name); }

 private:
  friend class ZClassRegistration<ZCRC>;
  ZCRC() = default;
};
