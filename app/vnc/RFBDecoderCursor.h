#pragma once
// The cursor decoders: the rich cursor (-239) and the Apple cursor (1104),
// which adds six predefined cursors and a cache of cursors by id. Both draw
// into a bitmap of their own, never into the frame buffer; the rectangle's x
// and y are the hot spot and its size the cursor's, so neither is checked
// against the frame buffer. After a decode the engine takes the bitmap and
// the hot spot. The bitmap is redrawn in place by the next cursor; whoever
// hands it to another thread copies it first.
//
// Sizes come from the server: a cursor wider or taller than kLargestSide,
// or a compressed block above kLargestCompressed, is refused with -1 before
// its payload is read. A hot spot outside the cursor is moved to its nearest
// pixel.

#include <cstdint>
#include <list>
#include <vector>

#include "app/vnc/RFBDecoder.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZGeometry.h"
#include "graphics2d/ZBitmapCanvas.h"
#include "graphics2d/ZBitmapGeneric.h"

// The bitmap, its canvas and the hot spot both decoders draw.
class RFBCursorImage {
 public:
  static constexpr int64_t kLargestSide = 1024;

  explicit RFBCursorImage(int32_t pixelFormat);
  ZSmartPtr<ZBitmap> bitmap() const { return ZSmartPtr<ZBitmap>(m_bitmap.get()); }
  ZIntPoint hotSpot() const { return m_hotSpot; }
  int32_t pixelFormat() const { return m_pixelFormat; }
  ZBitmapGeneric* target() const { return m_bitmap.get(); }
  ZBitmapCanvas* canvas() const { return m_canvas.get(); }

  static bool sizeAllowed(int64_t width, int64_t height) {
    return width >= 0 && height >= 0 && width <= kLargestSide && height <= kLargestSide;
  }
  // Resizes the bitmap and keeps the hot spot, moved inside the new size:
  // 0, or -1 when the bitmap cannot have that size.
  int32_t reshape(int64_t width, int64_t height, int64_t hotSpotX, int64_t hotSpotY);
  // Reshapes and draws rows of width 32-bit pixels, stored as they are.
  int32_t show32(const void* pixels, int64_t width, int64_t height, int64_t hotSpotX, int64_t hotSpotY);

 private:
  const int32_t m_pixelFormat;
  ZSmartPtr<ZBitmapGeneric> m_bitmap;
  ZSmartPtr<ZBitmapCanvas> m_canvas;
  ZIntPoint m_hotSpot{0, 0};
};

class RFBDecoderCursor : public RFBDecoder {
 public:
  static constexpr char kClassName[] = "RFBDecoderCursor";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBDecoderCursor, RFBDecoder>(this, name); }

  // The bitmap's pixel format code.
  explicit RFBDecoderCursor(int32_t pixelFormat) : m_image(pixelFormat) {}

  // By bits per pixel, as the base does, without the frame-buffer check.
  int32_t decode(const ZIntRect& rect, const RFBPixelFormat& format) override;
  int32_t decode8(const ZIntRect& rect, const RFBPixelFormat& format) override;
  int32_t decode16(const ZIntRect& rect, const RFBPixelFormat& format) override;
  int32_t decode32(const ZIntRect& rect, const RFBPixelFormat& format) override;

  ZSmartPtr<ZBitmap> bitmap() const { return m_image.bitmap(); }
  ZIntPoint hotSpot() const { return m_image.hotSpot(); }

 private:
  ~RFBDecoderCursor() override = default;
  // Pixels of the session's format, then the mask over them.
  int32_t decodePixels(uint32_t bytesPerPixel, const ZIntRect& rect, const RFBPixelFormat& format);
  // A set bit makes its pixel opaque, a clear bit makes it wholly transparent.
  int32_t applyMask(int64_t width, int64_t height);

  RFBCursorImage m_image;
};

class RFBDecoderAppleCursor : public RFBDecoder {
 public:
  static constexpr char kClassName[] = "RFBDecoderAppleCursor";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBDecoderAppleCursor, RFBDecoder>(this, name); }

  static constexpr uint32_t kPredefinedCount = 6;
  static constexpr uint32_t kFirstDrawnId = 1000;
  // Above any cursor of kLargestSide squared pixels deflated, flushes included.
  static constexpr uint32_t kLargestCompressed = 8 * 1024 * 1024;
  // The cache keeps the cursors used last, up to both bounds.
  static constexpr uint64_t kCacheEntries = 1024;
  static constexpr uint64_t kCacheBytes = 64 * 1024 * 1024;

  explicit RFBDecoderAppleCursor(int32_t pixelFormat);

  // Reads the cursor id and whatever follows it; -1 for a refused size or
  // zlib data that does not give the whole cursor, else the reads' code.
  int32_t decode(const ZIntRect& rect, const RFBPixelFormat& format) override;

  ZSmartPtr<ZBitmap> bitmap() const { return m_image.bitmap(); }
  ZIntPoint hotSpot() const { return m_image.hotSpot(); }
  // A new bitmap of the decoder's format holding predefined cursor `id`, its
  // hot spot in *hotSpot when given; null for an id above 5.
  ZSmartPtr<ZBitmap> predefinedCursorBitmap(uint32_t id, ZIntPoint* hotSpot) const;
  uint64_t cachedCursors() const { return m_cache->count(); }

 private:
  ~RFBDecoderAppleCursor() override = default;

  struct Predefined {
    int32_t width;
    int32_t height;
    int32_t hotSpotX;
    int32_t hotSpotY;
    std::vector<uint32_t> pixels;  // in the bitmap's byte order
  };

  // The six pictures as RGBA words.
  static const std::vector<Predefined>& predefinedCursors();
  int32_t showPredefined(uint32_t id);
  // Draws the cached cursor: 0, or -1 when its entry lacks a key.
  int32_t showCached(ZDictionary* entry);
  // The L bytes inflated into width × height pixels followed by their alpha
  // bytes, the alpha then put into each pixel's fourth byte, in the work
  // buffer: 0 or -1.
  int32_t inflateCursor(uint32_t length, int64_t width, int64_t height);
  void remember(uint32_t id, int64_t width, int64_t height);
  void touch(uint32_t id);

  RFBCursorImage m_image;
  ZSmartPtr<ZMutableDictionary> m_cache;
  // Cache ids, the one used last first, and the pixel bytes the cache holds.
  std::list<uint32_t> m_recent;
  uint64_t m_cacheBytes = 0;
  std::vector<Predefined> m_predefined;
};
