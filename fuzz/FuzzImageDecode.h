#pragma once
// What every image-decoder fuzz target checks, whichever decoder it drives:
// the bytes decoded into every target format must neither crash, nor answer
// anything but 0 or -1, nor leave a bitmap outside the decoders' limits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/ZData.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZImageDecoder.h"

template <class Decode>
void fuzzImageDecode(const uint8_t* data, size_t size, Decode decode) {
  const ZSmartPtr<ZData> bytes = ZData::createWithBytes(data, size);
  for (const ZBitmapFormat format : {kZBitmapFormatRGBA32, kZBitmapFormatBGRA32, kZBitmapFormatRGB555}) {
    const ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(format);
    const int32_t result = decode(bytes.get(), bitmap.get());
    const ZIntSize decoded = bitmap->size();
    if (result == 0 && (decoded.width <= 0 || decoded.height <= 0 || decoded.width > kZImageDecoderMaxSide ||
                        decoded.height > kZImageDecoderMaxSide ||
                        decoded.width * decoded.height > kZImageDecoderMaxPixels)) {
      std::abort();
    }
    if (result != 0 && result != -1) std::abort();
  }
}
