#include "metal/ZGLMetalFrameBuffer.h"

#include "foundation/ZClassFactory.h"
#include "foundation/ZResultCodes.h"
#include "metal/ZGLMetalStateManager.h"
#include "metal/ZGLMetalTexture.h"
#include "platform/Metal/MTLDevice.h"

namespace {

// The engine makes its frame buffers through the state manager; the registry
// hands out the same unbound object under the contract's name.
ZClassRegistration<ZGLMetalFrameBuffer> s_registration(ZGLFrameBuffer::kClassName, 1);

}  // namespace

ZSmartPtr<ZGLMetalFrameBuffer> ZGLMetalFrameBuffer::create() {
  return ZSmartPtr<ZGLMetalFrameBuffer>(new ZGLMetalFrameBuffer());
}

int32_t ZGLMetalFrameBuffer::releaseDeviceResources() { return releaseDeviceObjects(); }

int32_t ZGLMetalFrameBuffer::restoreDeviceResources() {
  init(m_withDepth, m_withStencil);
  if (ZGLTexture* attached = texture()) attachTexture(attached);
  return kZResultOK;
}

int32_t ZGLMetalFrameBuffer::releaseDeviceObjects() {
  m_withDepth = m_withStencil = false;
  m_depthTexture = nullptr;
  m_stencilTexture = nullptr;
  m_colorTexture = nullptr;
  return kZResultOK;
}

int32_t ZGLMetalFrameBuffer::init(bool withDepth, bool withStencil) {
  m_withDepth = withDepth;
  m_withStencil = withStencil;
  m_depthTexture = nullptr;
  m_stencilTexture = nullptr;
  return kZResultOK;
}

int32_t ZGLMetalFrameBuffer::attachTexture(ZGLTexture* texture) {
  ZGLMetalTexture* colorTexture = zCastBorrowed<ZGLMetalTexture>(texture);
  MTLTexture* color = colorTexture ? colorTexture->metalTexture() : nullptr;
  if (!color) return kZResultFail;
  ZSmartPtr<MTLDevice> device = ZGLMetalStateManager::contextDeviceOf(m_stateManager.get());
  if (!device) return kZResultFail;
  MTLTextureDescriptor descriptor;
  descriptor.width = color->width();
  descriptor.height = color->height();
  descriptor.usage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget;
  descriptor.storageMode = MTLStorageMode::Private;
  ZSmartPtr<MTLTexture> depth, stencil;
  if (m_withDepth) {
    descriptor.pixelFormat = MTLPixelFormat::Depth32Float;
    if (!(depth = device->newTextureWithDescriptor(descriptor))) return kZResultFail;
  }
  if (m_withStencil) {
    descriptor.pixelFormat = MTLPixelFormat::Stencil8;
    if (!(stencil = device->newTextureWithDescriptor(descriptor))) return kZResultFail;
  }
  m_depthTexture = depth;
  m_stencilTexture = stencil;
  m_colorTexture.reset(colorTexture);
  return kZResultOK;
}
