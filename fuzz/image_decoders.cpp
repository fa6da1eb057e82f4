// The registry's image decoders on any bytes: PNG, JPEG and TIFF files that
// are truncated, corrupt or claim any size, decoded into every target
// format, as portable code decodes them.

#include "FuzzImageDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzImageDecode(data, size, [](const ZData* bytes, ZBitmap* bitmap) { return ZImageDecoder::decode(bytes, bitmap); });
  return 0;
}
