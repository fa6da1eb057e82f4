#include "platform/ImageIO/ZImageDecoderPNGJPEG.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

#include "foundation/ZAllocation.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "graphics2d/ZBitmap.h"
#include "platform/ImageIO/ZDecodedImage.h"
#include "platform/ImageIO/ZJPEGErrorManager.h"

namespace {

ZClassRegistration<ZImageDecoderPNGJPEG> s_registration(ZImageDecoder::kClassName);

enum class ImageKind { kUnknown, kPNG, kJPEG };

ImageKind recognise(const uint8_t* bytes, uint64_t length) {
  if (length < 4) return ImageKind::kUnknown;
  static constexpr uint8_t kPNG[4] = {0x89, 0x50, 0x4E, 0x47};
  static constexpr uint8_t kJFIF[4] = {0xFF, 0xD8, 0xFF, 0xE0};
  if (std::memcmp(bytes, kPNG, 4) == 0) return ImageKind::kPNG;
  if (std::memcmp(bytes, kJFIF, 4) == 0) return ImageKind::kJPEG;
  return ImageKind::kUnknown;
}

bool readPNG(const uint8_t* bytes, uint64_t length, ZDecodedImage& out) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes, size_t(length))) return false;
  if (!zDecodedImageWithinLimits(png.width, png.height)) {
    png_image_free(&png);
    return false;
  }
  // 8-bit straight alpha: the premultiplication is ours, so it rounds the way
  // the rest of the system does.
  png.format = PNG_FORMAT_RGBA;
  out.pixels = static_cast<uint8_t*>(zMalloc(PNG_IMAGE_SIZE(png)));
  if (!out.pixels) {
    png_image_free(&png);
    return false;
  }
  out.width = png.width;
  out.height = png.height;
  // finish_read frees its own state, also when it fails.
  return png_image_finish_read(&png, nullptr, out.pixels, 0, nullptr) != 0;
}

// Only plain data lives across the jump: the decompressor and the pixel block
// are released on both paths by hand.
bool readJPEG(const uint8_t* bytes, uint64_t length, ZDecodedImage& out) {
  jpeg_decompress_struct info;
  ZJPEGErrorManager errors;
  uint8_t* volatile pixels = nullptr;
  errors.attach(info);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    zFree(pixels);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(length));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !zDecodedImageWithinLimits(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  const size_t rowBytes = size_t(info.output_width) * 4;
  pixels = static_cast<uint8_t*>(zMalloc(rowBytes * info.output_height));
  if (!pixels) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + size_t(info.output_scanline) * rowBytes;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  out.width = info.output_width;
  out.height = info.output_height;
  jpeg_destroy_decompress(&info);
  out.pixels = pixels;
  return true;
}

}  // namespace

int32_t ZImageDecoderPNGJPEG::decodeData(const ZData* data, ZBitmap* bitmap) {
  if (!data || !bitmap || !zDecodedImageAcceptsTarget(bitmap)) return -1;
  ZDecodedImage image;
  switch (recognise(data->bytes(), data->length())) {
    case ImageKind::kPNG:
      if (!readPNG(data->bytes(), data->length(), image)) return -1;
      break;
    case ImageKind::kJPEG:
      if (!readJPEG(data->bytes(), data->length(), image)) return -1;
      break;
    case ImageKind::kUnknown: return -1;
  }
  return zStoreDecodedImage(image, bitmap);
}
