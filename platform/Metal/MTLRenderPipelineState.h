#pragma once
// The fixed state of a draw: the shader functions with the vertex layout and
// the colour blending (MTLRenderPipelineState), and the depth test
// (MTLDepthStencilState). Both are immutable copies of their descriptors,
// checked when made (MTLDevice.h).

#include "foundation/ZObject.h"
#include "platform/Metal/MTLDescriptors.h"

class MTLRenderPipelineState : public ZObject {
 public:
  static constexpr char kClassName[] = "MTLRenderPipelineState";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MTLRenderPipelineState, ZObject>(this, name); }

  explicit MTLRenderPipelineState(const MTLRenderPipelineDescriptor& descriptor) : m_descriptor(descriptor) {}

  const MTLRenderPipelineDescriptor& descriptor() const { return m_descriptor; }

 private:
  MTLRenderPipelineDescriptor m_descriptor;
};

class MTLDepthStencilState : public ZObject {
 public:
  static constexpr char kClassName[] = "MTLDepthStencilState";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MTLDepthStencilState, ZObject>(this, name); }

  explicit MTLDepthStencilState(const MTLDepthStencilDescriptor& descriptor) : m_descriptor(descriptor) {}

  const MTLDepthStencilDescriptor& descriptor() const { return m_descriptor; }

 private:
  MTLDepthStencilDescriptor m_descriptor;
};
