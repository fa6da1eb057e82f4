#pragma once
// A 2D texture of one level: width × height texels in CPU memory, rows top
// first and tightly packed (bytesPerRow = width × bytes per pixel; a BGRG422
// row is width × 2 bytes, width even). New textures read as all zero; their
// memory is pixel memory (zAllocatePixels), which puts a drawable's on huge
// pages: the rasteriser writes a quad's rows a drawable row apart, and on
// small pages every row would be a new page to look up.
// A texture made on a plane of an IOSurface has no storage of its own: its
// texels are the plane's bytes, rows the plane's bytesPerRow apart, and it
// keeps the surface alive.

#include <cstdint>
#include <memory>

#include "foundation/ZObject.h"
#include "platform/Metal/MTLDescriptors.h"

class IOSurface;

class MTLTexture : public ZObject {
 public:
  static constexpr char kClassName[] = "MTLTexture";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MTLTexture, ZObject>(this, name); }

  // Null when the format is Invalid, a side is below 1 or above
  // kMTLMaxTextureSide, a BGRG422 width is odd, or memory is short. Counts in
  // smCounters().texturesCreated.
  static ZSmartPtr<MTLTexture> create(const MTLTextureDescriptor& descriptor);
  // A view of the plane: null, in addition, when the plane does not exist, is
  // smaller than the descriptor's size or holds elements of another size than
  // the format's. Counts in smCounters().texturesCreated.
  static ZSmartPtr<MTLTexture> createOnPlane(const MTLTextureDescriptor& descriptor, IOSurface* surface, int64_t plane);

  MTLPixelFormat pixelFormat() const { return m_descriptor.pixelFormat; }
  int64_t width() const { return m_descriptor.width; }
  int64_t height() const { return m_descriptor.height; }
  uint32_t usage() const { return m_descriptor.usage; }
  MTLStorageMode storageMode() const { return m_descriptor.storageMode; }
  int64_t bytesPerRow() const { return m_bytesPerRow; }

  // Whether a copy of the region can run: the region lies wholly inside level
  // 0 (on pixel pairs for BGRG422) and rows `bytesPerRow` apart hold a row of
  // it. The copies below and the blit encoder's copies refuse anything else.
  bool canCopyRegion(const MTLRegion& region, int64_t mipmapLevel, int64_t bytesPerRow) const;
  // Copies a region in from rows `bytesPerRow` apart; a region not wholly
  // inside the texture, or a stride shorter than the region's row, copies
  // nothing. Counts the bytes in smCounters().bytesUploaded.
  void replaceRegion(const MTLRegion& region, int64_t mipmapLevel, const void* bytes, int64_t bytesPerRow);
  // Copies a region out, with the same checks.
  void getBytes(void* bytes, int64_t bytesPerRow, const MTLRegion& region, int64_t mipmapLevel) const;

  // The texels, for the rasteriser and the blit encoder.
  uint8_t* texels() { return m_base; }
  const uint8_t* texels() const { return m_base; }

 private:
  struct FreeTexels {
    void operator()(uint8_t* texels) const;
  };
  using Texels = std::unique_ptr<uint8_t, FreeTexels>;

  MTLTexture(const MTLTextureDescriptor& descriptor, Texels texels);
  MTLTexture(const MTLTextureDescriptor& descriptor, IOSurface* surface, int64_t plane);
  static bool isValidDescriptor(const MTLTextureDescriptor& descriptor);

  MTLTextureDescriptor m_descriptor;
  int64_t m_bytesPerRow = 0;
  Texels m_texels;
  // Whose memory the texels are: the texture's own, or the plane's surface.
  ZSmartPtr<ZObject> m_surface;
  uint8_t* m_base = nullptr;
};
