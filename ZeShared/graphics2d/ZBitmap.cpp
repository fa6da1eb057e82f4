#include "graphics2d/ZBitmap.h"

#include <cstring>

#include "foundation/ZClassFactory.h"
#include "foundation/ZString.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZBitmapImage.h"
#include "graphics2d/ZBitmapPlatform.h"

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

ZSmartPtr<ZBitmapImage> ZBitmap::createImage() { return nullptr; }
