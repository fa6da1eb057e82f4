#pragma once
// Metal textures over the planes of pixel buffers. A texture is a view of a
// plane's bytes (no copy) and keeps the buffer's surface alive. The cache
// keeps every texture it made until a flush finds no one else holding it.

#include <cstdint>
#include <vector>

#include "foundation/ZObject.h"
#include "platform/CoreVideo/CVPixelBuffer.h"
#include "platform/Metal/MTLTypes.h"

class MTLDevice;
class MTLTexture;

class CVMetalTexture final : public ZObject {
 public:
  static constexpr char kClassName[] = "CVMetalTexture";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CVMetalTexture, ZObject>(this, name); }

  explicit CVMetalTexture(ZSmartPtr<MTLTexture> texture);
  MTLTexture* texture() const { return m_texture.get(); }

 private:
  ~CVMetalTexture() override;

  ZSmartPtr<MTLTexture> m_texture;
};

class CVMetalTextureCache final : public ZObject {
 public:
  static constexpr char kClassName[] = "CVMetalTextureCache";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CVMetalTextureCache, ZObject>(this, name); }

  explicit CVMetalTextureCache(MTLDevice* device);
  MTLDevice* device() const { return m_device.get(); }
  // The textures made and not yet let go by a flush.
  int64_t textureCount() const { return int64_t(m_textures.size()); }

 private:
  friend CVReturn CVMetalTextureCacheCreateTextureFromImage(CVMetalTextureCache*, CVPixelBuffer*, MTLPixelFormat,
                                                            int64_t, int64_t, int64_t, ZSmartPtr<CVMetalTexture>*);
  friend void CVMetalTextureCacheFlush(CVMetalTextureCache*, uint64_t);
  ~CVMetalTextureCache() override;

  ZSmartPtr<MTLDevice> m_device;
  std::vector<ZSmartPtr<CVMetalTexture>> m_textures;
};

// kCVReturnInvalidArgument without a device or an out pointer.
CVReturn CVMetalTextureCacheCreate(MTLDevice* device, ZSmartPtr<CVMetalTextureCache>* cacheOut);
// Lets go of the textures nobody but the cache holds; options are unused.
void CVMetalTextureCacheFlush(CVMetalTextureCache* cache, uint64_t options);
// A texture of the format and size on the plane of the buffer's surface;
// kCVReturnInvalidArgument for a missing argument, kCVReturnError when the
// device makes no texture on the plane (wrong element size, larger than the
// plane, an odd 4:2:2 width).
CVReturn CVMetalTextureCacheCreateTextureFromImage(CVMetalTextureCache* cache, CVPixelBuffer* pixelBuffer,
                                                   MTLPixelFormat pixelFormat, int64_t width, int64_t height,
                                                   int64_t plane, ZSmartPtr<CVMetalTexture>* textureOut);
// Borrowed; null for a null texture.
MTLTexture* CVMetalTextureGetTexture(const CVMetalTexture* texture);
