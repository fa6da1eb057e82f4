#pragma once
// Every raster image of the system: a reference-counted block of pixels in one
// of four formats (ZPixelConversion.h). Rows are contiguous; multi-byte pixels
// are little-endian words. Bitmaps have no lock of their own: their owner
// serialises access (the frame buffer under its mutex, sprites and labels on
// the render thread).

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"
#include "graphics2d/ZPixelConversion.h"

class ZBitmapImage;

// Bitmaps larger than this are refused rather than allocated: sizes come from
// peers and files, and a byte count that overflows, or one no screen needs,
// must fail cleanly instead of wrapping or exhausting memory.
inline constexpr int64_t kZBitmapMaxSide = 32768;
inline constexpr int64_t kZBitmapMaxBytes = int64_t{1} << 31;

class ZBitmap : public ZObject {
 public:
  static constexpr char kClassName[] = "ZBitmap";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZBitmap, ZObject>(this, name); }

  // The registered platform bitmap ("ZBitmapPlatform") with the context and
  // format, empty until resized; a generic bitmap of the format when no
  // platform bitmap is registered. `context` is the engine's graphics context
  // or null.
  static ZSmartPtr<ZBitmap> createPlatform(ZBitmapFormat format, ZObject* context);

  // Stores the code without reallocating.
  virtual void setPixelFormat(ZBitmapFormat format) { m_pixelFormat = format; }
  // Callers bracket pixel access and resizing with these; no implementation
  // needs them to do anything.
  virtual void lockPixels() {}
  virtual void unlockPixels() {}
  // 0 when the bitmap holds pixel memory for the size (or the size is empty);
  // -1 when the size is refused or the memory cannot be had, and the bitmap is
  // then left empty (0×0, no pixel memory).
  virtual int32_t resize(int64_t width, int64_t height) = 0;
  // The stride is a request that implementations may ignore.
  virtual int32_t resizeWithStride(int64_t width, int64_t height, int64_t bytesPerRow) {
    (void)bytesPerRow;
    return resize(width, height);
  }
  virtual int64_t bytesPerPixel() const = 0;
  virtual int64_t bytesPerRow() const = 0;
  // data + y × bytesPerRow; no bounds check.
  virtual uint8_t* rowPointer(int64_t y) const = 0;
  // Null when there is no pixel memory.
  virtual uint8_t* data() const = 0;
  virtual ZIntSize size() const = 0;
  virtual ZBitmapFormat pixelFormat() const { return m_pixelFormat; }
  virtual int64_t dataSize() const = 0;
  // An 8-bit RGBA or BGRA image of the pixels, top line first; null for an
  // unknown format or a bitmap without pixels (ZBitmapImage.h).
  virtual ZSmartPtr<ZBitmapImage> createImage();

  // When set, memory row 0 is the image's bottom line. Only createImage reads
  // it; drawing addresses memory rows as they are.
  bool isFlipped() const { return m_flipped; }
  void setFlipped(bool flipped) { m_flipped = flipped; }

  // "<ZBitmap RGBA32 10x3 64>"; an unknown format prints a null name.
  ZSmartPtr<ZString> description() const override;

  // "RGBA32", "RGB555", "BGRA32", "RGB565", or null for any other code.
  static const char* formatName(ZBitmapFormat format);

 protected:
  ZBitmap() = default;
  explicit ZBitmap(ZBitmapFormat format) : m_pixelFormat(format) {}

 private:
  ZBitmapFormat m_pixelFormat = kZBitmapFormatRGBA32;
  bool m_flipped = false;
};
