#include "graphics2d/ZBitmapImage.h"

#include "graphics2d/ZBitmap.h"

ZSmartPtr<ZBitmapImage> ZBitmapImage::createShared(ZBitmap* bitmap, ZImageByteOrder order, ZImageAlphaInfo alpha) {
  const ZIntSize size = bitmap->size();
  ZSmartPtr<ZBitmapImage> image(
      new ZBitmapImage(bitmap->data(), size.width, size.height, bitmap->bytesPerRow(), order, alpha));
  image->m_source.reset(bitmap);
  return image;
}

ZSmartPtr<ZBitmapImage> ZBitmapImage::createOwning(void* bytes, int64_t width, int64_t height, int64_t bytesPerRow,
                                                   ZImageByteOrder order, ZImageAlphaInfo alpha) {
  ZSmartPtr<ZBitmapImage> image(
      new ZBitmapImage(static_cast<const uint8_t*>(bytes), width, height, bytesPerRow, order, alpha));
  image->m_ownedBytes = bytes;
  return image;
}

ZBitmapImage::~ZBitmapImage() { zFree(m_ownedBytes); }
