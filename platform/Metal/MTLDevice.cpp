#include "platform/Metal/MTLDevice.h"

#include "foundation/ZString.h"
#include "platform/Metal/MTLBuffer.h"
#include "platform/Metal/MTLCommandQueue.h"
#include "platform/Metal/MTLLibrary.h"
#include "platform/Metal/MTLRenderPipelineState.h"
#include "platform/Metal/MTLSamplerState.h"
#include "platform/Metal/MTLTexture.h"
#include "platform/Metal/SMSettings.h"

namespace {

// The highest feature set the device claims: the one whose largest texture
// side is kMTLMaxTextureSide.
constexpr uint32_t kHighestFeatureSet = 15;

// Formats a pipeline can draw colour into.
bool isColorRenderFormat(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormat::R8Unorm:
    case MTLPixelFormat::RG8Unorm:
    case MTLPixelFormat::RGBA8Unorm:
    case MTLPixelFormat::BGRA8Unorm: return true;
    default: return false;
  }
}

// The fault of a pipeline descriptor, or null when it can be made.
ZSmartPtr<ZString> pipelineFault(const MTLRenderPipelineDescriptor& descriptor) {
  if (descriptor.sampleCount != 1)
    return ZString::createWithCFormat("Sample count %llu is not supported: only 1 is",
                                      static_cast<unsigned long long>(descriptor.sampleCount));
  const MTLFunction* vertex = descriptor.vertexFunction.get();
  if (!vertex) return ZString::createWithUTF8String("The pipeline has no vertex function");
  if (vertex->functionType() != MTLFunctionType::Vertex)
    return ZString::createWithCFormat("The function %s given as vertex function is not a vertex function",
                                      vertex->name().c_str());
  const MTLFunction* fragment = descriptor.fragmentFunction.get();
  if (fragment && fragment->functionType() != MTLFunctionType::Fragment)
    return ZString::createWithCFormat("The function %s given as fragment function is not a fragment function",
                                      fragment->name().c_str());
  const uint32_t reads = vertex->vertexInfo().attributeMask;
  for (int n = 0; n < 32; ++n) {
    if (!(reads & (1u << n))) continue;
    if (!descriptor.hasVertexDescriptor)
      return ZString::createWithCFormat(
          "The vertex function %s reads attribute %d but the pipeline has no vertex "
          "descriptor",
          vertex->name().c_str(), n);
    if (n >= kMTLMaxVertexAttributes || descriptor.vertexDescriptor.attributes[n].format == MTLVertexFormat::Invalid)
      return ZString::createWithCFormat(
          "The vertex function %s reads attribute %d, which the vertex descriptor "
          "does not supply",
          vertex->name().c_str(), n);
  }
  const MTLPixelFormat color = descriptor.colorAttachment0.pixelFormat;
  if (color != MTLPixelFormat::Invalid && !isColorRenderFormat(color))
    return ZString::createWithCFormat("Pixel format %u of colour attachment 0 is not a colour format",
                                      static_cast<unsigned>(color));
  return nullptr;
}

void setError(ZSmartPtr<ZError>* error, ZString* text) {
  if (error) *error = ZError::createWithText(text);
}

}  // namespace

ZSmartPtr<MTLCommandQueue> MTLDevice::newCommandQueue() { return zNew<MTLCommandQueue>(); }

ZSmartPtr<MTLLibrary> MTLDevice::newDefaultLibrary() { return zNew<MTLLibrary>(); }

ZSmartPtr<MTLLibrary> MTLDevice::newLibraryWithData(const ZData*, ZSmartPtr<ZError>* error) {
  setError(error, ZString::createWithUTF8String(
                      "Libraries cannot be loaded from bytes: the software device has only its default library")
                      .get());
  return nullptr;
}

ZSmartPtr<MTLTexture> MTLDevice::newTextureWithDescriptor(const MTLTextureDescriptor& descriptor) {
  return MTLTexture::create(descriptor);
}

ZSmartPtr<MTLTexture> MTLDevice::newTextureWithDescriptor(const MTLTextureDescriptor& descriptor, IOSurface* surface,
                                                          int64_t plane) {
  return MTLTexture::createOnPlane(descriptor, surface, plane);
}

ZSmartPtr<MTLBuffer> MTLDevice::newBufferWithLength(int64_t length) { return MTLBuffer::create(length); }

ZSmartPtr<MTLBuffer> MTLDevice::newBufferWithBytes(const void* bytes, int64_t length) {
  return MTLBuffer::create(bytes, length);
}

ZSmartPtr<MTLSamplerState> MTLDevice::newSamplerStateWithDescriptor(const MTLSamplerDescriptor& descriptor) {
  return zNew<MTLSamplerState>(descriptor);
}

ZSmartPtr<MTLRenderPipelineState> MTLDevice::newRenderPipelineStateWithDescriptor(
    const MTLRenderPipelineDescriptor& descriptor, ZSmartPtr<ZError>* error) {
  if (ZSmartPtr<ZString> fault = pipelineFault(descriptor)) {
    setError(error, fault.get());
    return nullptr;
  }
  smCounters().pipelineStatesCreated.fetch_add(1, std::memory_order_relaxed);
  return zNew<MTLRenderPipelineState>(descriptor);
}

ZSmartPtr<MTLDepthStencilState> MTLDevice::newDepthStencilStateWithDescriptor(
    const MTLDepthStencilDescriptor& descriptor) {
  return zNew<MTLDepthStencilState>(descriptor);
}

bool MTLDevice::supportsFeatureSet(uint32_t featureSet) const { return featureSet <= kHighestFeatureSet; }

ZSmartPtr<MTLDevice> MTLCreateSystemDefaultDevice() {
  // Never destroyed: a thread may still draw while the process exits.
  static const ZSmartPtr<MTLDevice>& device = zNeverDestroyed(zNew<MTLDevice>());
  return device;
}
