#include "platform/Metal/MTLTexture.h"

#include <cstring>
#include <utility>

#include "foundation/ZAllocation.h"
#include "platform/IOSurface/IOSurface.h"
#include "platform/Metal/SMSettings.h"

void MTLTexture::FreeTexels::operator()(uint8_t* texels) const { zFree(texels); }

MTLTexture::MTLTexture(const MTLTextureDescriptor& descriptor, Texels texels)
    : m_descriptor(descriptor),
      m_bytesPerRow(descriptor.width * mtlBytesPerPixel(descriptor.pixelFormat)),
      m_texels(std::move(texels)),
      m_base(m_texels.get()) {}

MTLTexture::MTLTexture(const MTLTextureDescriptor& descriptor, IOSurface* surface, int64_t plane)
    : m_descriptor(descriptor),
      m_bytesPerRow(surface->bytesPerRowOfPlane(int(plane))),
      m_surface(surface),
      m_base(surface->baseAddressOfPlane(int(plane))) {}

bool MTLTexture::isValidDescriptor(const MTLTextureDescriptor& descriptor) {
  if (mtlBytesPerPixel(descriptor.pixelFormat) == 0) return false;
  if (descriptor.width < 1 || descriptor.height < 1 || descriptor.width > kMTLMaxTextureSide ||
      descriptor.height > kMTLMaxTextureSide)
    return false;
  return descriptor.pixelFormat != MTLPixelFormat::BGRG422 || descriptor.width % 2 == 0;
}

ZSmartPtr<MTLTexture> MTLTexture::createOnPlane(const MTLTextureDescriptor& descriptor, IOSurface* surface,
                                                int64_t plane) {
  if (!surface || plane < 0 || plane >= surface->planeCount() || !isValidDescriptor(descriptor)) return nullptr;
  const int p = int(plane);
  const int64_t pixel = mtlBytesPerPixel(descriptor.pixelFormat);
  // A 4:2:2 element is a pixel pair.
  const int64_t element = descriptor.pixelFormat == MTLPixelFormat::BGRG422 ? 2 * pixel : pixel;
  if (surface->bytesPerElementOfPlane(p) != element || descriptor.width > surface->widthOfPlane(p) ||
      descriptor.height > surface->heightOfPlane(p) || descriptor.width * pixel > surface->bytesPerRowOfPlane(p))
    return nullptr;
  ZSmartPtr<MTLTexture> texture(new MTLTexture(descriptor, surface, plane));
  smCounters().texturesCreated.fetch_add(1, std::memory_order_relaxed);
  return texture;
}

ZSmartPtr<MTLTexture> MTLTexture::create(const MTLTextureDescriptor& descriptor) {
  if (!isValidDescriptor(descriptor)) return nullptr;
  // Both sides are at most kMTLMaxTextureSide, so the product fits.
  const auto bytes =
      static_cast<size_t>(descriptor.width * mtlBytesPerPixel(descriptor.pixelFormat) * descriptor.height);
  Texels texels(zAllocatePixels(bytes));
  if (!texels) return nullptr;
  zPreparePixels(texels.get(), bytes);
  ZSmartPtr<MTLTexture> texture(new MTLTexture(descriptor, std::move(texels)));
  smCounters().texturesCreated.fetch_add(1, std::memory_order_relaxed);
  return texture;
}

bool MTLTexture::canCopyRegion(const MTLRegion& region, int64_t mipmapLevel, int64_t bytesPerRow) const {
  const MTLOrigin& o = region.origin;
  const MTLSize& s = region.size;
  if (mipmapLevel != 0 || o.z != 0 || s.depth != 1 || o.x < 0 || o.y < 0 || s.width < 0 || s.height < 0 ||
      s.width > width() - o.x || s.height > height() - o.y)
    return false;
  if (pixelFormat() == MTLPixelFormat::BGRG422 && (o.x % 2 != 0 || s.width % 2 != 0)) return false;
  return bytesPerRow >= s.width * mtlBytesPerPixel(pixelFormat());
}

void MTLTexture::replaceRegion(const MTLRegion& region, int64_t mipmapLevel, const void* bytes, int64_t bytesPerRow) {
  if (!bytes || !canCopyRegion(region, mipmapLevel, bytesPerRow)) return;
  const int64_t pixel = mtlBytesPerPixel(pixelFormat());
  const int64_t rowBytes = region.size.width * pixel;
  const auto* source = static_cast<const uint8_t*>(bytes);
  uint8_t* target = m_base + region.origin.y * m_bytesPerRow + region.origin.x * pixel;
  for (int64_t y = 0; y < region.size.height; ++y)
    std::memcpy(target + y * m_bytesPerRow, source + y * bytesPerRow, static_cast<size_t>(rowBytes));
  smCounters().bytesUploaded.fetch_add(rowBytes * region.size.height, std::memory_order_relaxed);
}

void MTLTexture::getBytes(void* bytes, int64_t bytesPerRow, const MTLRegion& region, int64_t mipmapLevel) const {
  if (!bytes || !canCopyRegion(region, mipmapLevel, bytesPerRow)) return;
  const int64_t pixel = mtlBytesPerPixel(pixelFormat());
  const int64_t rowBytes = region.size.width * pixel;
  auto* target = static_cast<uint8_t*>(bytes);
  const uint8_t* source = m_base + region.origin.y * m_bytesPerRow + region.origin.x * pixel;
  for (int64_t y = 0; y < region.size.height; ++y)
    std::memcpy(target + y * bytesPerRow, source + y * m_bytesPerRow, static_cast<size_t>(rowBytes));
}
