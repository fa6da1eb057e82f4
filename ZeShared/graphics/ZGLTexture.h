#pragma once
// A texture of the back end. The base keeps what the engine reads back (size,
// content flag, format code, filter); uploads and render targets belong to the
// back end, and the base answers −7 ("Not implemented") for them.
//
// Binding to a state manager adds the texture to the manager's texture
// registry; the destructor removes it.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "graphics/ZGLPlatformObject.h"

class ZBitmap;

// Format codes 0 to 3 are the bitmap formats; the back end adds its own codes
// for one-channel, two-channel and 4:2:2 planes.
inline constexpr int32_t kZGLTextureFormatRGBA32 = 0;
inline constexpr int32_t kZGLTextureFormatRGB555 = 1;
inline constexpr int32_t kZGLTextureFormatBGRA32 = 2;
inline constexpr int32_t kZGLTextureFormatRGB565 = 3;

// Filters: 0 takes the closest texel, 1 interpolates between texels.
inline constexpr int32_t kZGLTextureFilterPixelated = 0;
inline constexpr int32_t kZGLTextureFilterSmooth = 1;

class ZGLTexture : public ZGLPlatformObject {
 public:
  static constexpr char kClassName[] = "ZGLTexture";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLTexture, ZGLPlatformObject>(this, name); }

  // Also registers the texture with the new manager (and unregisters it from
  // an old one).
  void setStateManager(ZGLStateManager* manager) override;

  virtual int32_t initRenderTarget(const ZIntSize& size);
  // Keeps the bitmap and uploads it; null empties the texture and clears the
  // content flag.
  virtual int32_t setBitmap(ZBitmap* bitmap);
  // flipped is the source bitmap's flipped flag, false for plain memory.
  virtual int32_t createWithPixels(const void* pixels, const ZIntSize& size, int32_t formatCode, int64_t bytesPerRow,
                                   bool flipped);
  // Uploads into the existing storage when size and format are unchanged,
  // else creates it anew.
  virtual int32_t updatePixels(const void* pixels, const ZIntSize& size, int32_t formatCode, int64_t bytesPerRow,
                               bool flipped);
  virtual int32_t updateRegion(const void* pixels, const ZIntRect& region, int32_t formatCode, int64_t bytesPerRow,
                               bool flipped);
  // Stores the code.
  virtual void setPixelFormat(int32_t formatCode);
  // 0: rows are stored top row first.
  virtual int32_t isFlipped() const;
  // Stores the mode.
  virtual void setFilter(int32_t mode);
  // Rebuilds the texture after the device came back.
  virtual int32_t reloadDeviceResources();

  const ZIntSize& size() const { return m_size; }
  bool hasContent() const { return m_hasContent != 0; }
  int32_t pixelFormat() const { return m_pixelFormat; }
  int32_t filter() const { return m_filter; }

 protected:
  ZGLTexture();
  ~ZGLTexture() override;

  // Pixels.
  ZIntSize m_size;
  // Set while the texture holds uploaded or wrapped image content, clear for
  // a render target.
  uint8_t m_hasContent = 0;
  int32_t m_pixelFormat = kZGLTextureFormatRGBA32;
  int32_t m_filter = kZGLTextureFilterSmooth;
};
