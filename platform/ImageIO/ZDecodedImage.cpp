#include "platform/ImageIO/ZDecodedImage.h"

#include <cstring>

#include "graphics2d/ZBitmap.h"
#include "graphics2d/ZImageDecoder.h"

namespace {

constexpr uint8_t premultiply(uint8_t channel, uint8_t alpha) { return uint8_t((channel * alpha + 127) / 255); }

// The RGBA image into the bitmap's own format, which has the image's size
// already.
void store(const ZDecodedImage& image, ZBitmap* bitmap) {
  const ZBitmapFormat format = bitmap->pixelFormat();
  const bool straight = !image.premultiplied;
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* source = image.pixels + size_t(y) * image.width * 4;
    uint8_t* target = bitmap->rowPointer(y);
    for (uint32_t x = 0; x < image.width; ++x, source += 4) {
      const uint8_t a = source[3];
      const uint8_t r = straight ? premultiply(source[0], a) : source[0];
      const uint8_t g = straight ? premultiply(source[1], a) : source[1];
      const uint8_t b = straight ? premultiply(source[2], a) : source[2];
      if (format == kZBitmapFormatRGB555) {
        const uint16_t pixel = zNarrowRGBAToRGB555(uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16);
        std::memcpy(target + x * 2, &pixel, 2);
        continue;
      }
      uint8_t* p = target + x * 4;
      const bool bgra = format == kZBitmapFormatBGRA32;
      p[0] = bgra ? b : r;
      p[1] = g;
      p[2] = bgra ? r : b;
      p[3] = a;
    }
  }
}

}  // namespace

bool zDecodedImageWithinLimits(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= uint64_t(kZImageDecoderMaxSide) &&
         height <= uint64_t(kZImageDecoderMaxSide) && width * height <= uint64_t(kZImageDecoderMaxPixels);
}

bool zDecodedImageAcceptsTarget(const ZBitmap* bitmap) {
  const ZBitmapFormat format = bitmap->pixelFormat();
  return format == kZBitmapFormatRGBA32 || format == kZBitmapFormatBGRA32 || format == kZBitmapFormatRGB555;
}

int32_t zStoreDecodedImage(const ZDecodedImage& image, ZBitmap* bitmap) {
  bitmap->lockPixels();
  // A bitmap that cannot hold the image (its own limits, no memory) is left
  // empty, never written through.
  if (bitmap->resize(image.width, image.height) != 0 || !bitmap->data() ||
      bitmap->size() != ZIntSize{image.width, image.height}) {
    bitmap->unlockPixels();
    return -1;
  }
  std::memset(bitmap->data(), 0, size_t(bitmap->bytesPerRow()) * image.height);
  store(image, bitmap);
  bitmap->unlockPixels();
  return 0;
}
