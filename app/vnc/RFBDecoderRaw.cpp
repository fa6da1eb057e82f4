#include "app/vnc/RFBDecoderRaw.h"

#include "app/vnc/RFBNetworkSource.h"

int32_t RFBDecoderRaw::decodePixels(uint32_t bytesPerPixel, const ZIntRect& rect) {
  if (rect.width < 0 || rect.height < 0 || static_cast<uint64_t>(rect.width) > kMaxPayloadBytes ||
      static_cast<uint64_t>(rect.height) > kMaxPayloadBytes) {
    return kMalformed;
  }
  const int32_t result =
      readBlock(static_cast<uint64_t>(rect.width) * static_cast<uint64_t>(rect.height), bytesPerPixel);
  if (result != 0) return result;
  putPixels(bytesPerPixel, m_source->inputBuffer(), rect);
  countPainted(0, rect);
  return 0;
}
