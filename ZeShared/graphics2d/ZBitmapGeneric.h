#pragma once
// A bitmap over plain memory, owned or borrowed. Resizing pads rows to a
// multiple of 8 pixels and adds 8 spare rows below a height rounded up to 8, so
// 8×8 block copies and scaled reads at the right and bottom edges stay inside
// the allocation.

#include "graphics2d/ZBitmap.h"

class ZBitmapGeneric : public ZBitmap {
 public:
  static constexpr char kClassName[] = "ZBitmapGeneric";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZBitmapGeneric, ZBitmap>(this, name); }

  // Empty: 0×0, no pixel memory, data size -1 until the first allocation.
  static ZSmartPtr<ZBitmapGeneric> create(ZBitmapFormat format);
  // Over existing pixels. With `copy` the bitmap owns a padded copy of
  // bytesPerRow × height bytes; without it the bitmap borrows `pixels`, which
  // must outlive it. Null when the size is refused (negative, too large, a
  // stride shorter than a row), pixels are null, or memory cannot be had.
  static ZSmartPtr<ZBitmapGeneric> createWithData(ZBitmapFormat format, int64_t width, int64_t height,
                                                  int64_t bytesPerRow, bool flipped, const void* pixels, bool copy);

  int32_t resize(int64_t width, int64_t height) override;
  // Stride max(bytesPerRow, width × bytesPerPixel), no padding rows.
  int32_t resizeWithStride(int64_t width, int64_t height, int64_t bytesPerRow) override;
  int64_t bytesPerPixel() const override { return zBitmapBytesPerPixel(pixelFormat()); }
  int64_t bytesPerRow() const override { return m_bytesPerRow; }
  uint8_t* rowPointer(int64_t y) const override { return m_pixels + y * m_bytesPerRow; }
  uint8_t* data() const override { return m_pixels; }
  ZIntSize size() const override { return {m_width, m_height}; }
  int64_t dataSize() const override { return m_dataSize; }

  // Same format, size, stride and flipped flag over a private copy; null when
  // the copy cannot be allocated.
  ZSmartPtr<ZObject> copy() const override;

 protected:
  explicit ZBitmapGeneric(ZBitmapFormat format) : ZBitmap(format) {}
  ~ZBitmapGeneric() override;

 private:
  void releaseMemory();
  // Allocates `bytes` of owned memory for the size and stride, or leaves the
  // bitmap empty and answers -1.
  int32_t allocate(int64_t width, int64_t height, int64_t bytesPerRow, int64_t bytes);

  int64_t m_width = 0;
  int64_t m_height = 0;
  int64_t m_dataSize = -1;
  uint8_t* m_pixels = nullptr;
  int64_t m_bytesPerRow = 0;
  bool m_ownsMemory = true;
};
