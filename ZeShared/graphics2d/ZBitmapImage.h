#pragma once
// An exported picture of a bitmap: 8 bits a channel, 32 bits a pixel, top line
// first, which encoders and texture uploads consume. A 32-bit bitmap that is
// not flipped is shared, not copied: the image keeps its bitmap alive and reads
// its memory, so the bitmap must not be resized or written while the image is
// in use. Every other image owns a converted copy.

#include <cstdint>

#include "foundation/ZObject.h"

class ZBitmap;

// How the four bytes of a pixel are ordered, in the terms image encoders use.
// k32Big with alpha last is bytes R, G, B, A; k32Little with alpha first is
// bytes B, G, R, A; the default order with alpha last is bytes R, G, B, A.
enum class ZImageByteOrder : int32_t { kDefault = 0, k32Big = 1, k32Little = 2 };
// Alpha is straight (not premultiplied) in every exported image.
enum class ZImageAlphaInfo : int32_t { kLast = 0, kFirst = 1 };

class ZBitmapImage final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZBitmapImage";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZBitmapImage, ZObject>(this, name); }

  // An image over `bitmap`'s own rows, retaining it.
  static ZSmartPtr<ZBitmapImage> createShared(ZBitmap* bitmap, ZImageByteOrder order, ZImageAlphaInfo alpha);
  // An image that takes ownership of `bytes` (zMalloc'd), freed with the image.
  static ZSmartPtr<ZBitmapImage> createOwning(void* bytes, int64_t width, int64_t height, int64_t bytesPerRow,
                                              ZImageByteOrder order, ZImageAlphaInfo alpha);

  int64_t width() const { return m_width; }
  int64_t height() const { return m_height; }
  int64_t bytesPerRow() const { return m_bytesPerRow; }
  static constexpr int32_t bitsPerComponent() { return 8; }
  static constexpr int32_t bitsPerPixel() { return 32; }
  ZImageByteOrder byteOrder() const { return m_byteOrder; }
  ZImageAlphaInfo alphaInfo() const { return m_alphaInfo; }
  // Bytes B, G, R, A rather than R, G, B, A.
  bool isBGRA() const { return m_byteOrder == ZImageByteOrder::k32Little && m_alphaInfo == ZImageAlphaInfo::kFirst; }
  const uint8_t* bytes() const { return m_bytes; }
  const uint8_t* row(int64_t y) const { return m_bytes + y * m_bytesPerRow; }

 private:
  ZBitmapImage(const uint8_t* bytes, int64_t width, int64_t height, int64_t bytesPerRow, ZImageByteOrder order,
               ZImageAlphaInfo alpha)
      : m_bytes(bytes),
        m_width(width),
        m_height(height),
        m_bytesPerRow(bytesPerRow),
        m_byteOrder(order),
        m_alphaInfo(alpha) {}
  ~ZBitmapImage() override;

  const uint8_t* m_bytes;
  int64_t m_width;
  int64_t m_height;
  int64_t m_bytesPerRow;
  ZImageByteOrder m_byteOrder;
  ZImageAlphaInfo m_alphaInfo;
  // Exactly one of the two keeps the bytes alive.
  ZSmartPtr<ZBitmap> m_source;
  void* m_ownedBytes = nullptr;
};
