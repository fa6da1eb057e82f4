#include "metal/ZGLMetalTexture.h"

#include "foundation/ZResultCodes.h"
#include "metal/ZGLMetalStateManager.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/Metal/MTLRenderCommandEncoder.h"
#include "platform/Metal/MTLSamplerState.h"

namespace {

int32_t formatCodeOfRenderTarget(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormat::R8Unorm: return 7;
    case MTLPixelFormat::RG8Unorm: return 8;
    case MTLPixelFormat::RGBA8Unorm: return kZGLTextureFormatRGBA32;
    case MTLPixelFormat::BGRG422: return 6;
    default: return kZGLTextureFormatBGRA32;
  }
}

}  // namespace

ZSmartPtr<ZGLMetalTexture> ZGLMetalTexture::create() { return ZSmartPtr<ZGLMetalTexture>(new ZGLMetalTexture()); }

int32_t ZGLMetalTexture::releaseDeviceObjects() {
  m_texture = nullptr;
  m_sampler = nullptr;
  return kZResultOK;
}

int32_t ZGLMetalTexture::initRenderTarget(const ZIntSize& size) {
  ZGLMetalContext* context = ZGLMetalStateManager::metalContextOf(m_stateManager.get());
  ZSmartPtr<MTLDevice> device = context ? context->device() : nullptr;
  if (!device) return kZResultFail;
  MTLTextureDescriptor descriptor;
  descriptor.pixelFormat = context->colorPixelFormat();
  descriptor.width = size.width;
  descriptor.height = size.height;
  descriptor.usage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget;
  descriptor.storageMode = MTLStorageMode::Private;
  ZSmartPtr<MTLTexture> texture = device->newTextureWithDescriptor(descriptor);
  if (!texture) return kZResultFail;
  m_texture = texture;
  m_size = size;
  m_hasContent = 0;
  m_pixelFormat = formatCodeOfRenderTarget(descriptor.pixelFormat);
  return kZResultOK;
}

void ZGLMetalTexture::setFilter(int32_t mode) {
  if (mode == m_filter) return;
  m_filter = mode;
  if (m_hasContent && m_texture) {
    makeSampler();
  } else {
    // A sampler made for an earlier binding would keep the old filter; the
    // next binding makes one with this filter.
    m_sampler = nullptr;
  }
}

int32_t ZGLMetalTexture::makeSampler() {
  ZSmartPtr<MTLDevice> device = ZGLMetalStateManager::contextDeviceOf(m_stateManager.get());
  MTLSamplerDescriptor descriptor;
  descriptor.sAddressMode = descriptor.tAddressMode = MTLSamplerAddressMode::ClampToEdge;
  if (m_filter == kZGLTextureFilterPixelated) {
    descriptor.minFilter = descriptor.magFilter = MTLSamplerMinMagFilter::Nearest;
  } else if (m_filter == kZGLTextureFilterSmooth) {
    descriptor.minFilter = descriptor.magFilter = MTLSamplerMinMagFilter::Linear;
  }
  m_sampler = device ? device->newSamplerStateWithDescriptor(descriptor) : nullptr;
  return m_sampler ? kZResultOK : kZResultFail;
}

int32_t ZGLMetalTexture::bindToUnit(int32_t unit, MTLRenderCommandEncoder* encoder) {
  if (!m_sampler && makeSampler() != 0) return kZResultFail;
  if (!encoder) return kZResultOK;
  encoder->setFragmentSamplerState(m_sampler.get(), unit);
  encoder->setFragmentTexture(m_texture.get(), unit);
  return kZResultOK;
}
