#include "graphics2d/ZBitmapGeneric.h"

#include <cstdlib>
#include <cstring>

#include "foundation/ZAllocation.h"

namespace {

constexpr int64_t roundUp8(int64_t value) { return (value + 7) & ~int64_t{7}; }

// The byte count of `rows` rows of `bytesPerRow`, or -1 when either side is
// out of range or the product passes the cap. Both factors are at most
// 2^31 here, so the product cannot overflow 64 bits.
int64_t checkedBytes(int64_t bytesPerRow, int64_t rows) {
  if (bytesPerRow < 0 || rows < 0 || bytesPerRow > kZBitmapMaxBytes || rows > kZBitmapMaxBytes) return -1;
  const int64_t bytes = bytesPerRow * rows;
  return bytes <= kZBitmapMaxBytes ? bytes : -1;
}

bool sizeAllowed(int64_t width, int64_t height) {
  return width >= 0 && height >= 0 && width <= kZBitmapMaxSide && height <= kZBitmapMaxSide;
}

}  // namespace

ZSmartPtr<ZBitmapGeneric> ZBitmapGeneric::create(ZBitmapFormat format) {
  return ZSmartPtr<ZBitmapGeneric>(new ZBitmapGeneric(format));
}

ZSmartPtr<ZBitmapGeneric> ZBitmapGeneric::createWithData(ZBitmapFormat format, int64_t width, int64_t height,
                                                         int64_t bytesPerRow, bool flipped, const void* pixels,
                                                         bool copy) {
  const int64_t bytesPerPixel = zBitmapBytesPerPixel(format);
  if (!sizeAllowed(width, height) || bytesPerRow < width * bytesPerPixel) return nullptr;
  const int64_t used = checkedBytes(bytesPerRow, height);
  if (used < 0 || (!pixels && used > 0)) return nullptr;
  ZSmartPtr<ZBitmapGeneric> bitmap = create(format);
  bitmap->setFlipped(flipped);
  if (copy) {
    const int64_t bytes = checkedBytes(bytesPerRow, roundUp8(height) + 8);
    if (bytes < 0 || bitmap->allocate(width, height, bytesPerRow, bytes) != 0) return nullptr;
    if (used > 0) std::memcpy(bitmap->m_pixels, pixels, static_cast<size_t>(used));
  } else {
    bitmap->m_width = width;
    bitmap->m_height = height;
    bitmap->m_bytesPerRow = bytesPerRow;
    bitmap->m_dataSize = used;
    bitmap->m_pixels = static_cast<uint8_t*>(const_cast<void*>(pixels));
    bitmap->m_ownsMemory = false;
  }
  return bitmap;
}

ZBitmapGeneric::~ZBitmapGeneric() { releaseMemory(); }

void ZBitmapGeneric::releaseMemory() {
  if (m_ownsMemory) zFree(m_pixels);
  m_pixels = nullptr;
  m_ownsMemory = true;
}

int32_t ZBitmapGeneric::allocate(int64_t width, int64_t height, int64_t bytesPerRow, int64_t bytes) {
  releaseMemory();
  m_pixels = bytes > 0 ? zAllocatePixels(static_cast<size_t>(bytes)) : nullptr;
  if (bytes > 0 && !m_pixels) {
    m_width = m_height = m_bytesPerRow = m_dataSize = 0;
    return -1;
  }
  m_width = width;
  m_height = height;
  m_bytesPerRow = bytesPerRow;
  m_dataSize = bytes;
  return 0;
}

int32_t ZBitmapGeneric::resize(int64_t width, int64_t height) {
  if (width == m_width && height == m_height) return 0;
  const int64_t bytesPerRow = sizeAllowed(width, height) ? roundUp8(width) * bytesPerPixel() : -1;
  const int64_t bytes = checkedBytes(bytesPerRow, roundUp8(height) + 8);
  if (bytes < 0) {
    releaseMemory();
    m_width = m_height = m_bytesPerRow = m_dataSize = 0;
    return -1;
  }
  return allocate(width, height, bytesPerRow, bytes);
}

int32_t ZBitmapGeneric::resizeWithStride(int64_t width, int64_t height, int64_t bytesPerRow) {
  if (width == m_width && height == m_height && bytesPerRow == m_bytesPerRow) return 0;
  const int64_t rowBytes = sizeAllowed(width, height) ? width * bytesPerPixel() : -1;
  const int64_t stride = rowBytes >= 0 && bytesPerRow > rowBytes ? bytesPerRow : rowBytes;
  const int64_t bytes = checkedBytes(stride, height);
  if (bytes < 0) {
    releaseMemory();
    m_width = m_height = m_bytesPerRow = m_dataSize = 0;
    return -1;
  }
  return allocate(width, height, stride, bytes);
}

ZSmartPtr<ZObject> ZBitmapGeneric::copy() const {
  return createWithData(pixelFormat(), m_width, m_height, m_bytesPerRow, isFlipped(), m_pixels, true);
}
