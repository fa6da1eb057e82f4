// The image decoders on any bytes: PNG and JPEG files that are truncated,
// corrupt or claim any size, decoded into every target format. A decode must
// neither crash, nor leave a bitmap other than empty or of the image's size,
// nor fill more memory than the decoder's limits allow.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/ZData.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ZSmartPtr<ZData> bytes = ZData::createWithBytes(data, size);
  for (const ZBitmapFormat format : {kZBitmapFormatRGBA32, kZBitmapFormatBGRA32, kZBitmapFormatRGB555}) {
    const ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(format);
    const int32_t result = ZImageDecoder::decode(bytes.get(), bitmap.get());
    const ZIntSize decoded = bitmap->size();
    if (result == 0 && (decoded.width <= 0 || decoded.height <= 0 || decoded.width > kZImageDecoderMaxSide ||
                        decoded.height > kZImageDecoderMaxSide ||
                        decoded.width * decoded.height > kZImageDecoderMaxPixels)) {
      std::abort();
    }
    if (result != 0 && result != -1) std::abort();
  }
  return 0;
}
