#pragma once
// A texture of the Metal back end: a Metal texture and the sampler its filter
// asks for.
//
// This is the part of the texture the state manager needs: render targets
// (initRenderTarget, the colour texture of a frame buffer), the content flag
// a bound frame buffer sets, and binding the texture and its sampler at a
// fragment texture index. Uploads from bitmaps and memory come with the
// sprites that show them (until then they answer −7, as the base does).

#include "graphics/ZGLTexture.h"
#include "platform/Metal/MTLTexture.h"

class MTLRenderCommandEncoder;
class MTLSamplerState;

class ZGLMetalTexture : public ZGLTexture {
 public:
  static constexpr char kClassName[] = "ZGLMetalTexture";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMetalTexture, ZGLTexture>(this, name); }

  static ZSmartPtr<ZGLMetalTexture> create();

  // Drops the Metal texture and the sampler; the content flag stays.
  int32_t releaseDeviceObjects() override;
  // A texture of the view's colour pixel format and the size, for drawing
  // into and sampling (private storage). On success the size is kept, the
  // content flag cleared and the format code follows the view's format
  // (R8Unorm 7, RG8Unorm 8, RGBA8Unorm 0, BGRG422 6, any other 2); −1 when
  // the view is gone or Metal makes no texture.
  int32_t initRenderTarget(const ZIntSize& size) override;
  // A changed mode on a texture with content rebuilds the sampler at once;
  // otherwise the sampler is dropped and the next binding makes one.
  void setFilter(int32_t mode) override;

  // Makes the sampler when there is none, then binds sampler and texture at
  // that fragment index; −1 when Metal makes no sampler.
  int32_t bindToUnit(int32_t unit, MTLRenderCommandEncoder* encoder);
  // A bound frame buffer's colour texture holds what was drawn into it.
  void setHasContent(bool hasContent) { m_hasContent = hasContent ? 1 : 0; }

  // Borrowed; null until made.
  MTLTexture* metalTexture() const { return m_texture.get(); }
  MTLSamplerState* samplerState() const { return m_sampler.get(); }

 private:
  ZGLMetalTexture() = default;
  int32_t makeSampler();

  ZSmartPtr<MTLTexture> m_texture;
  ZSmartPtr<MTLSamplerState> m_sampler;
};
