#pragma once
// Hands out command buffers. Buffers run in the order they are committed.
// The queue's buffers share one command store, so a frame records into the
// memory the frames before it used.

#include "foundation/ZObject.h"
#include "platform/Metal/SMCommandStore.h"

class MTLCommandBuffer;

class MTLCommandQueue : public ZObject {
 public:
  static constexpr char kClassName[] = "MTLCommandQueue";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MTLCommandQueue, ZObject>(this, name); }

  ZSmartPtr<MTLCommandBuffer> commandBuffer();

 private:
  ZSmartPtr<SMCommandStore> m_store = zNew<SMCommandStore>();
};
