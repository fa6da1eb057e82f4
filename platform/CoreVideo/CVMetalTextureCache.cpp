#include "platform/CoreVideo/CVMetalTextureCache.h"

#include <algorithm>

#include "platform/IOSurface/IOSurface.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/Metal/MTLTexture.h"

CVMetalTexture::CVMetalTexture(ZSmartPtr<MTLTexture> texture) : m_texture(std::move(texture)) {}

CVMetalTexture::~CVMetalTexture() = default;

CVMetalTextureCache::CVMetalTextureCache(MTLDevice* device) : m_device(device) {}

CVMetalTextureCache::~CVMetalTextureCache() = default;

CVReturn CVMetalTextureCacheCreate(MTLDevice* device, ZSmartPtr<CVMetalTextureCache>* cacheOut) {
  if (!device || !cacheOut) return kCVReturnInvalidArgument;
  *cacheOut = zNew<CVMetalTextureCache>(device);
  return kCVReturnSuccess;
}

void CVMetalTextureCacheFlush(CVMetalTextureCache* cache, uint64_t) {
  if (!cache) return;
  std::erase_if(cache->m_textures,
                [](const ZSmartPtr<CVMetalTexture>& texture) { return texture->retainCount() == 1; });
}

CVReturn CVMetalTextureCacheCreateTextureFromImage(CVMetalTextureCache* cache, CVPixelBuffer* pixelBuffer,
                                                   MTLPixelFormat pixelFormat, int64_t width, int64_t height,
                                                   int64_t plane, ZSmartPtr<CVMetalTexture>* textureOut) {
  if (!cache || !pixelBuffer || !textureOut) return kCVReturnInvalidArgument;
  MTLTextureDescriptor descriptor;
  descriptor.pixelFormat = pixelFormat;
  descriptor.width = width;
  descriptor.height = height;
  ZSmartPtr<MTLTexture> texture = cache->device()->newTextureWithDescriptor(descriptor, pixelBuffer->surface(), plane);
  if (!texture) return kCVReturnError;
  ZSmartPtr<CVMetalTexture> made = zNew<CVMetalTexture>(std::move(texture));
  cache->m_textures.push_back(made);
  *textureOut = std::move(made);
  return kCVReturnSuccess;
}

MTLTexture* CVMetalTextureGetTexture(const CVMetalTexture* texture) { return texture ? texture->texture() : nullptr; }
