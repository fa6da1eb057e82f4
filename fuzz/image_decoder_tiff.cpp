// The TIFF decoder alone on any bytes, so that every input reaches libtiff:
// its seeds are the small valid files the codec tests write.

#include "FuzzImageDecode.h"
#include "platform/ImageIO/ZImageDecoderTIFF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ZSmartPtr<ZImageDecoderTIFF> decoder = zNew<ZImageDecoderTIFF>();
  fuzzImageDecode(data, size, [&](const ZData* bytes, ZBitmap* bitmap) { return decoder->decodeData(bytes, bitmap); });
  return 0;
}
