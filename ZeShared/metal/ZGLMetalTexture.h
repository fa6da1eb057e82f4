#pragma once
// A texture of the Metal back end: a Metal texture and the sampler its filter
// asks for, filled from bitmaps or pixel memory, made as a render target, or
// wrapping a Metal texture made elsewhere (the planes of decoded video).
//
// Format codes and what they become (data handed in → Metal format):
//   0 RGBA32 → RGBA8Unorm      1 RGB555 → RGBA8Unorm, widened while uploading
//   2 BGRA32 → BGRA8Unorm      3 RGB565 → RGBA8Unorm, widened while uploading
//   4, 7 one byte → R8Unorm    6 4:2:2 pairs → BGRG422
//   8 two bytes → RG8Unorm     5 and any other code: four bytes → BGRA8Unorm
// Rows are always stored top row first; the flipped argument of the uploads
// is accepted and not used.
//
// Pixels reach a texture from the network (a remote frame buffer's tiles), so
// every upload checks its source first: a null source, a stride shorter than a
// row of the upload or a region outside the texture is refused with −5 and
// changes nothing.

#include <cstdint>

#include "graphics/ZGLTexture.h"
#include "platform/Metal/MTLTexture.h"

class IOSurface;
class MTLRenderCommandEncoder;
class MTLSamplerState;
class ZBitmap;

template <class T>
class ZClassRegistration;

class ZGLMetalTexture : public ZGLTexture {
 public:
  static constexpr char kClassName[] = "ZGLMetalTexture";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMetalTexture, ZGLTexture>(this, name); }

  static ZSmartPtr<ZGLMetalTexture> create();
  // A texture bound to the manager with the filter, holding `texture` as its
  // content at `size`; the format code stays 0. Null, with the texture made on
  // the way destroyed (so it leaves the manager's registry again), when
  // `texture` is null or a side of `size` is not positive.
  static ZSmartPtr<ZGLMetalTexture> createWithMTLTexture(MTLTexture* texture, const ZIntSize& size,
                                                         ZGLStateManager* manager, int32_t filter);

  // Drops the Metal texture and the sampler; the content flag stays.
  int32_t releaseDeviceObjects() override;
  // A texture of the view's colour pixel format and the size, for drawing
  // into and sampling (private storage). On success the size is kept, the
  // content flag cleared and the format code follows the view's format
  // (R8Unorm 7, RG8Unorm 8, RGBA8Unorm 0, BGRG422 6, any other 2); −1 when
  // the view is gone or Metal makes no texture.
  int32_t initRenderTarget(const ZIntSize& size) override;
  // Keeps the bitmap (null clears the content flag and keeps the Metal
  // texture; 0) and makes the texture anew from its pixels under its lock.
  // −5 when the bitmap's memory is shorter than its rows at the code's bytes
  // per pixel.
  int32_t setBitmap(ZBitmap* bitmap) override;
  // A new Metal texture of the code's format and the size, filled from the
  // pixels (rows bytesPerRow apart, top first). −1 for an empty size or when
  // Metal makes no texture (too large, an odd 4:2:2 width), −5 for a source
  // that does not fit; nothing is changed then.
  int32_t createWithPixels(const void* pixels, const ZIntSize& size, int32_t formatCode, int64_t bytesPerRow,
                           bool flipped) override;
  // Fills the existing Metal texture when its size and code are these (and it
  // is of the code's Metal format), else createWithPixels.
  int32_t updatePixels(const void* pixels, const ZIntSize& size, int32_t formatCode, int64_t bytesPerRow,
                       bool flipped) override;
  // Fills the region of the existing Metal texture from `pixels`, the
  // region's top-left pixel, rows bytesPerRow apart. −1 without a Metal
  // texture; −5 for a code of another Metal format than the texture's, a
  // region not wholly inside the texture (or, for 4:2:2, not on pixel pairs)
  // or a source that does not fit. An empty region uploads nothing; 0.
  int32_t updateRegion(const void* pixels, const ZIntRect& region, int32_t formatCode, int64_t bytesPerRow,
                       bool flipped) override;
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
  ZBitmap* bitmap() const { return m_bitmap.get(); }

  // The Metal format of a texture made from pixels of the code.
  static MTLPixelFormat metalFormatOfCode(int32_t formatCode);
  // Bytes a pixel of the data handed in for the code (a 4:2:2 pair is four
  // bytes, so two a pixel).
  static int64_t sourceBytesPerPixel(int32_t formatCode);

 protected:
  ~ZGLMetalTexture() override;

 private:
  friend class ZClassRegistration<ZGLMetalTexture>;
  ZGLMetalTexture();

  int32_t makeSampler();
  // Writes the region of `target` from a source already checked to fit.
  // 16-bit codes are widened straight into `widened`, the surface beneath the
  // target, so the widened bytes are written once; −1 without that surface.
  int32_t upload(MTLTexture* target, IOSurface* widened, const void* pixels, const ZIntRect& region,
                 int32_t formatCode, int64_t bytesPerRow);

  // The memory of a texture holding a 16-bit code's widened pixels.
  ZSmartPtr<IOSurface> m_widened;
  ZSmartPtr<ZBitmap> m_bitmap;
  ZSmartPtr<MTLTexture> m_texture;
  ZSmartPtr<MTLSamplerState> m_sampler;
};
