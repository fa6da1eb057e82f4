#pragma once
// An off-screen render target: the back end pairs the attached colour texture
// with depth and stencil storage. Binding to a state manager adds the frame
// buffer to the manager's frame-buffer registry; the destructor removes it.

#include <cstdint>

#include "graphics/ZGLPlatformObject.h"

class ZGLTexture;

class ZGLFrameBuffer : public ZGLPlatformObject {
 public:
  static constexpr char kClassName[] = "ZGLFrameBuffer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLFrameBuffer, ZGLPlatformObject>(this, name); }

  // Also registers the frame buffer with the new manager (and unregisters it
  // from an old one).
  void setStateManager(ZGLStateManager* manager) override;

  // The back end's; the base answers −7.
  virtual int32_t init(bool withDepth, bool withStencil);
  virtual int32_t attachTexture(ZGLTexture* texture);
  virtual int32_t detachTexture(ZGLTexture* texture);

  // Detaches the current texture first; a negative answer of detachTexture is
  // returned unchanged and the old texture stays. Then keeps the new texture
  // and, when it is not null, answers attachTexture's result (else 0).
  int32_t setTexture(ZGLTexture* texture);

  // Borrowed; null when none is attached.
  ZGLTexture* texture() const { return m_texture.get(); }

 protected:
  ZGLFrameBuffer();
  ~ZGLFrameBuffer() override;

 private:
  ZSmartPtr<ZGLTexture> m_texture;
};
