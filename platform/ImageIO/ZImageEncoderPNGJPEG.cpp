#include "platform/ImageIO/ZImageEncoderPNGJPEG.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <png.h>

#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "graphics2d/ZBitmap.h"
#include "graphics2d/ZBitmapImage.h"
#include "platform/ImageIO/ZJPEGErrorManager.h"

namespace {

ZClassRegistration<ZImageEncoderPNGJPEG> s_registration(ZImageEncoder::kClassName);

int32_t writePNG(const ZBitmapImage* image, ZMutableData* output) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image->width());
  png.height = png_uint_32(image->height());
  png.format = image->isBGRA() ? PNG_FORMAT_BGRA : PNG_FORMAT_RGBA;
  // The first call sizes the file, the second writes it.
  png_alloc_size_t size = 0;
  const auto stride = png_int_32(image->bytesPerRow());
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image->bytes(), stride, nullptr)) return -1;
  ZSmartPtr<ZMutableData> buffer = ZMutableData::createWithLength(size);
  if (!buffer || !png_image_write_to_memory(&png, buffer->mutableBytes(), &size, 0, image->bytes(), stride, nullptr)) {
    return -1;
  }
  return output->appendBytes(buffer->bytes(), size) == 0 ? 0 : -1;
}


// The file libjpeg writes into memory it allocates with malloc.
struct JPEGFile {
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
};

// Only plain data lives across the jump, and both paths free the file.
int32_t writeJPEG(const ZBitmapImage* image, float quality, ZMutableData* output) {
  jpeg_compress_struct info;
  ZJPEGErrorManager errors;
  JPEGFile file;
  errors.attach(info);
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    std::free(file.bytes);
    return -1;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &file.bytes, &file.size);
  info.image_width = JDIMENSION(image->width());
  info.image_height = JDIMENSION(image->height());
  info.input_components = 4;
  info.in_color_space = image->isBGRA() ? JCS_EXT_BGRX : JCS_EXT_RGBX;
  jpeg_set_defaults(&info);
  // The quality scale of 0 to 1 onto libjpeg's 1 to 100.
  jpeg_set_quality(&info, std::clamp(int(std::lround(double(quality) * 100)), 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto row = const_cast<JSAMPROW>(image->row(info.next_scanline));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  const int32_t appended = output->appendBytes(file.bytes, file.size);
  std::free(file.bytes);
  return appended == 0 ? 0 : -1;
}

}  // namespace

int32_t ZImageEncoderPNGJPEG::setType(int32_t type) {
  if (!supportsType(type)) return -1;
  m_type = type;
  return 0;
}

int32_t ZImageEncoderPNGJPEG::encodeBitmap(ZBitmap* bitmap, ZMutableData* output) {
  if (!bitmap) return -1;
  const ZSmartPtr<ZBitmapImage> image = bitmap->createImage();
  if (!image) return -1;
  return encodeImage(image.get(), output);
}

int32_t ZImageEncoderPNGJPEG::encodeImage(ZBitmapImage* image, ZMutableData* output) {
  if (!image || !output || image->width() <= 0 || image->height() <= 0) return -1;
  switch (m_type) {
    case kZImageTypePNG: return writePNG(image, output);
    case kZImageTypeJPEG: return writeJPEG(image, m_quality, output);
    default: return -1;
  }
}
