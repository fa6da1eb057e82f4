#pragma once
// How a fragment function's texture reads filter and clamp (smSample).

#include "foundation/ZObject.h"
#include "platform/Metal/MTLDescriptors.h"

class MTLSamplerState : public ZObject {
 public:
  static constexpr char kClassName[] = "MTLSamplerState";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MTLSamplerState, ZObject>(this, name); }

  explicit MTLSamplerState(const MTLSamplerDescriptor& descriptor) : m_descriptor(descriptor) {}

  const MTLSamplerDescriptor& descriptor() const { return m_descriptor; }

 private:
  MTLSamplerDescriptor m_descriptor;
};
