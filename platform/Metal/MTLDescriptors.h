#pragma once
// What the device's creation calls take: plain copyable records. A state object
// keeps its own copy, so changing a descriptor afterwards changes nothing made
// from it.

#include <array>
#include <cstdint>
#include <string>

#include "foundation/ZSmartPtr.h"
#include "platform/Metal/MTLLibrary.h"
#include "platform/Metal/MTLTypes.h"


struct MTLTextureDescriptor {
  MTLPixelFormat pixelFormat = MTLPixelFormat::BGRA8Unorm;
  int64_t width = 1, height = 1;
  uint32_t usage = MTLTextureUsageShaderRead;
  MTLStorageMode storageMode = MTLStorageMode::Shared;
};

struct MTLSamplerDescriptor {
  MTLSamplerMinMagFilter minFilter = MTLSamplerMinMagFilter::Nearest;
  MTLSamplerMinMagFilter magFilter = MTLSamplerMinMagFilter::Nearest;
  MTLSamplerAddressMode sAddressMode = MTLSamplerAddressMode::ClampToEdge;
  MTLSamplerAddressMode tAddressMode = MTLSamplerAddressMode::ClampToEdge;
};

// Vertex inputs: attribute n reads `format` at `offset` within each vertex of
// the buffer bound at `bufferIndex`, whose vertices are `stride` bytes apart.
inline constexpr int kMTLMaxVertexAttributes = 31;
inline constexpr int kMTLMaxBufferArguments = 31;

struct MTLVertexAttributeDescriptor {
  MTLVertexFormat format = MTLVertexFormat::Invalid;
  uint64_t offset = 0;
  uint64_t bufferIndex = 0;
};
struct MTLVertexBufferLayoutDescriptor {
  uint64_t stride = 0;
  uint64_t stepRate = 1;
};
struct MTLVertexDescriptor {
  std::array<MTLVertexAttributeDescriptor, kMTLMaxVertexAttributes> attributes{};
  std::array<MTLVertexBufferLayoutDescriptor, kMTLMaxBufferArguments> layouts{};
};

struct MTLRenderPipelineColorAttachmentDescriptor {
  MTLPixelFormat pixelFormat = MTLPixelFormat::Invalid;
  bool blendingEnabled = false;
  MTLBlendFactor sourceRGBBlendFactor = MTLBlendFactor::One;
  MTLBlendFactor destinationRGBBlendFactor = MTLBlendFactor::Zero;
  MTLBlendFactor sourceAlphaBlendFactor = MTLBlendFactor::One;
  MTLBlendFactor destinationAlphaBlendFactor = MTLBlendFactor::Zero;
};

struct MTLRenderPipelineDescriptor {
  std::string label;
  uint64_t sampleCount = 1;
  ZSmartPtr<MTLFunction> vertexFunction;
  // Null: the pipeline writes no colour (depth and stencil only).
  ZSmartPtr<MTLFunction> fragmentFunction;
  // Unset: the vertex function must read no attribute.
  bool hasVertexDescriptor = false;
  MTLVertexDescriptor vertexDescriptor;
  MTLRenderPipelineColorAttachmentDescriptor colorAttachment0;
  MTLPixelFormat depthAttachmentPixelFormat = MTLPixelFormat::Invalid;
  MTLPixelFormat stencilAttachmentPixelFormat = MTLPixelFormat::Invalid;
};

struct MTLDepthStencilDescriptor {
  MTLCompareFunction depthCompareFunction = MTLCompareFunction::Always;
  bool depthWriteEnabled = false;
};
