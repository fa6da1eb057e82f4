#pragma once
// The software device: makes queues, libraries, textures, buffers and state
// objects. There is one, the system default device; it draws on the CPU.

#include <cstdint>

#include "foundation/ZError.h"
#include "foundation/ZObject.h"
#include "platform/Metal/MTLDescriptors.h"

class IOSurface;
class MTLBuffer;
class MTLCommandQueue;
class MTLDepthStencilState;
class MTLLibrary;
class MTLRenderPipelineState;
class MTLSamplerState;
class MTLTexture;
class ZData;

class MTLDevice : public ZObject {
 public:
  static constexpr char kClassName[] = "MTLDevice";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MTLDevice, ZObject>(this, name); }

  ZSmartPtr<MTLCommandQueue> newCommandQueue();
  // The library of the registered C++ shader functions.
  ZSmartPtr<MTLLibrary> newDefaultLibrary();
  // Compiled libraries cannot be loaded: always null, with an error.
  ZSmartPtr<MTLLibrary> newLibraryWithData(const ZData* data, ZSmartPtr<ZError>* error);

  ZSmartPtr<MTLTexture> newTextureWithDescriptor(const MTLTextureDescriptor& descriptor);
  // A texture whose texels are the plane's bytes (MTLTexture::createOnPlane).
  ZSmartPtr<MTLTexture> newTextureWithDescriptor(const MTLTextureDescriptor& descriptor, IOSurface* surface,
                                                 int64_t plane);
  ZSmartPtr<MTLBuffer> newBufferWithLength(int64_t length);
  ZSmartPtr<MTLBuffer> newBufferWithBytes(const void* bytes, int64_t length);
  ZSmartPtr<MTLSamplerState> newSamplerStateWithDescriptor(const MTLSamplerDescriptor& descriptor);
  // Null, with an error naming the fault, when there is no vertex function, a
  // function of the wrong type, an attribute the vertex function reads that
  // the descriptor lacks (or any attribute when there is no descriptor), a
  // colour format that is not a colour format, or a sample count other than
  // 1. Counts in smCounters().pipelineStatesCreated.
  ZSmartPtr<MTLRenderPipelineState> newRenderPipelineStateWithDescriptor(const MTLRenderPipelineDescriptor& descriptor,
                                                                         ZSmartPtr<ZError>* error);
  ZSmartPtr<MTLDepthStencilState> newDepthStencilStateWithDescriptor(const MTLDepthStencilDescriptor& descriptor);

  // The device answers yes to every feature set up to 15, so its largest
  // texture side is kMTLMaxTextureSide.
  bool supportsFeatureSet(uint32_t featureSet) const;
};

// The one device of the process.
ZSmartPtr<MTLDevice> MTLCreateSystemDefaultDevice();
