#pragma once
// A counted hold on libssh2: the first hold initialises the library, the last
// one to go shuts it down. Every SSH session holds one. Holds may be made and
// dropped on any thread.

#include <cstdint>

#include "foundation/ZObject.h"

class ZSSHHelper : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSSHHelper";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSSHHelper, ZObject>(this, name); }

  // How many holds exist now.
  static int32_t useCount();

  ZSSHHelper();
  ~ZSSHHelper() override;
};
