#pragma once
// An off-screen render target of the Metal back end: the attached colour
// texture with depth and stencil textures of its size, made when the texture
// is attached.

#include "foundation/ZResultCodes.h"
#include "graphics/ZGLFrameBuffer.h"
#include "platform/Metal/MTLTexture.h"

class ZGLMetalTexture;

template <class T>
class ZClassRegistration;

class ZGLMetalFrameBuffer : public ZGLFrameBuffer {
 public:
  static constexpr char kClassName[] = "ZGLMetalFrameBuffer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMetalFrameBuffer, ZGLFrameBuffer>(this, name); }

  static ZSmartPtr<ZGLMetalFrameBuffer> create();

  // releaseDeviceObjects.
  int32_t releaseDeviceResources() override;
  // init with the current flags, then attachTexture with the attached
  // texture when there is one; 0.
  int32_t restoreDeviceResources() override;
  // Clears both flags and drops the depth, stencil and colour textures.
  int32_t releaseDeviceObjects() override;
  // Keeps the flags and drops the depth and stencil storage; 0.
  int32_t init(bool withDepth, bool withStencil) override;
  // −1 for a texture that is not a Metal texture holding its Metal texture,
  // or when storage cannot be made. Otherwise a Depth32Float texture (depth
  // flag) and a Stencil8 texture (stencil flag) of the texture's size, and
  // the texture becomes the colour texture; 0.
  int32_t attachTexture(ZGLTexture* texture) override;
  int32_t detachTexture(ZGLTexture*) override { return kZResultOK; }

  // Borrowed; null when not made.
  ZGLMetalTexture* colorTexture() const { return m_colorTexture.get(); }
  MTLTexture* depthTexture() const { return m_depthTexture.get(); }
  MTLTexture* stencilTexture() const { return m_stencilTexture.get(); }

 private:
  friend class ZClassRegistration<ZGLMetalFrameBuffer>;
  ZGLMetalFrameBuffer() = default;

  bool m_withDepth = false;
  bool m_withStencil = false;
  ZSmartPtr<ZGLMetalTexture> m_colorTexture;
  ZSmartPtr<MTLTexture> m_depthTexture;
  ZSmartPtr<MTLTexture> m_stencilTexture;
};
