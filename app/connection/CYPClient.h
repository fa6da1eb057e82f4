#pragma once
// The VELA client of an established session to a cloud computer, as the
// connectors use it: it opens port channels to ports of the remote
// computer. The VELA session implements it, registered under this name.

#include <cstdint>

#include "foundation/ZObject.h"
#include "foundation/ZStream.h"

class CYPClient : public ZObject {
 public:
  static constexpr char kClassName[] = "CYPClient";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYPClient, ZObject>(this, name); }

  // A channel to the port of the remote computer: 0 with both of its ends,
  // or a negative result code with neither.
  virtual int32_t openPortChannel(int64_t port, uint32_t flags, ZSmartPtr<ZInputStream>* input,
                                  ZSmartPtr<ZOutputStream>* output) = 0;

 protected:
  CYPClient() = default;
  ~CYPClient() override = default;
};
