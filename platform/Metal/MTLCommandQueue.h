#pragma once
// Hands out command buffers. Buffers run in the order they are committed.

#include "foundation/ZObject.h"

class MTLCommandBuffer;

class MTLCommandQueue : public ZObject {
 public:
  static constexpr char kClassName[] = "MTLCommandQueue";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MTLCommandQueue, ZObject>(this, name); }

  ZSmartPtr<MTLCommandBuffer> commandBuffer();
};
