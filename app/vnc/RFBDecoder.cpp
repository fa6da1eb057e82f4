#include "app/vnc/RFBDecoder.h"

#include "app/screen/RFBFramebuffer.h"
#include "app/vnc/RFBNetworkSource.h"

RFBDecoder::~RFBDecoder() {
  m_frameBuffer = nullptr;
  m_source = nullptr;
}

int32_t RFBDecoder::attach(RFBNetworkSource* source, RFBFramebuffer* frameBuffer) {
  m_source = ZSmartPtr<RFBNetworkSource>(source);
  m_frameBuffer = ZSmartPtr<RFBFramebuffer>(frameBuffer);
  return 0;
}

bool RFBDecoder::isInside(RFBFramebuffer* frameBuffer, const ZIntRect& rect) {
  if (!frameBuffer || rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0) return false;
  if (rect.x > (int64_t{1} << 32) || rect.y > (int64_t{1} << 32) || rect.width > (int64_t{1} << 32) ||
      rect.height > (int64_t{1} << 32)) {
    return false;
  }
  const ZIntSize size = frameBuffer->bitmapSize();
  return rect.x + rect.width <= size.width && rect.y + rect.height <= size.height;
}

int32_t RFBDecoder::decode(const ZIntRect& rect, const RFBPixelFormat& format) {
  if (format.bitsPerPixel != 8 && format.bitsPerPixel != 16 && format.bitsPerPixel != 32) return kUnsupported;
  if (!isInside(m_frameBuffer.get(), rect)) return kMalformed;
  switch (format.bitsPerPixel) {
    case 8:
      return decode8(rect, format);
    case 16:
      return decode16(rect, format);
    default:
      return decode32(rect, format);
  }
}

int32_t RFBDecoder::readBlock(uint64_t count, uint64_t itemBytes) {
  // Both factors are below 2^32, so the product cannot wrap.
  if (count > kMaxPayloadBytes || count * itemBytes > kMaxPayloadBytes) return kMalformed;
  return m_source->readIntoInputBuffer(count * itemBytes, true);
}

void RFBDecoder::fillPixel(uint32_t bytesPerPixel, const void* pixel, const ZIntRect& rect) {
  switch (bytesPerPixel) {
    case 1:
      m_frameBuffer->fillRect8(static_cast<const uint8_t*>(pixel), rect);
      break;
    case 2:
      m_frameBuffer->fillRect16(pixel, rect);
      break;
    default:
      m_frameBuffer->fillRect(pixel, rect);
      break;
  }
}
