#include "graphics2d/ZBitmap.h"

#include <cstring>

#include "foundation/ZAllocation.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZString.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZBitmapImage.h"
#include "graphics2d/ZBitmapPlatform.h"
#include "graphics2d/ZPixelRows.h"

ZSmartPtr<ZBitmap> ZBitmap::createPlatform(ZBitmapFormat format, ZObject* context) {
  ZSmartPtr<ZBitmapPlatform> platform = ZClassFactory::shared()->createInstanceOf<ZBitmapPlatform>(0);
  if (!platform) return ZBitmapGeneric::create(format);
  platform->setGraphicsContext(context);
  platform->setPixelFormat(format);
  return platform;
}

const char* ZBitmap::formatName(ZBitmapFormat format) {
  switch (format) {
    case kZBitmapFormatRGBA32: return "RGBA32";
    case kZBitmapFormatRGB555: return "RGB555";
    case kZBitmapFormatBGRA32: return "BGRA32";
    case kZBitmapFormatRGB565: return "RGB565";
    default: return nullptr;
  }
}

ZSmartPtr<ZString> ZBitmap::description() const {
  const ZIntSize extent = size();
  return ZString::createWithCFormat("<ZBitmap %s %dx%d %d>", formatName(pixelFormat()),
                                    static_cast<int32_t>(extent.width), static_cast<int32_t>(extent.height),
                                    static_cast<int32_t>(bytesPerRow()));
}

ZSmartPtr<ZBitmapImage> ZBitmap::createImage() {
  const ZBitmapFormat format = pixelFormat();
  const ZIntSize extent = size();
  const uint8_t* pixels = data();
  const int64_t stride = bytesPerRow();
  if (!formatName(format) || !pixels || extent.width < 0 || extent.height < 0) return nullptr;
  // Memory row i is image line i, or line height - 1 - i when flipped.
  const auto sourceRow = [&](int64_t line) {
    return pixels + (isFlipped() ? extent.height - 1 - line : line) * stride;
  };

  if (format == kZBitmapFormatRGBA32 || format == kZBitmapFormatBGRA32) {
    const bool bgra = format == kZBitmapFormatBGRA32;
    const ZImageByteOrder order = bgra ? ZImageByteOrder::k32Little : ZImageByteOrder::k32Big;
    const ZImageAlphaInfo alpha = bgra ? ZImageAlphaInfo::kFirst : ZImageAlphaInfo::kLast;
    if (!isFlipped()) return ZBitmapImage::createShared(this, order, alpha);
    const int64_t bytes = dataSize();
    if (bytes < stride * extent.height) return nullptr;
    auto* copy = static_cast<uint8_t*>(zMalloc(static_cast<size_t>(bytes > 0 ? bytes : 1)));
    if (!copy) return nullptr;
    for (int64_t line = 0; line < extent.height; ++line)
      std::memcpy(copy + line * stride, sourceRow(line), static_cast<size_t>(stride));
    return ZBitmapImage::createOwning(copy, extent.width, extent.height, stride, order, alpha);
  }

  // 16-bit pixels are widened into bytes R, G, B, 0xFF, top line first like
  // the 32-bit export: a flipped bitmap's rows are reversed here too.
  const int64_t outStride = extent.width * 4;
  auto* out = static_cast<uint8_t*>(
      zMalloc(static_cast<size_t>(outStride * extent.height > 0 ? outStride * extent.height : 1)));
  if (!out) return nullptr;
  const bool is565 = format == kZBitmapFormatRGB565;
  for (int64_t line = 0; line < extent.height; ++line) {
    const uint8_t* in = sourceRow(line);
    uint8_t* row = out + line * outStride;
    if (is565) {
      zWidenRGB565Rows(in, 0, row, 0, extent.width, 1);
    } else {
      zWidenRGB555Rows(in, 0, row, 0, extent.width, 1);
    }
  }
  return ZBitmapImage::createOwning(out, extent.width, extent.height, outStride, ZImageByteOrder::kDefault,
                                    ZImageAlphaInfo::kLast);
}
