#include "platform/UIKit/UIImageData.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace {

struct Reader {
  const uint8_t* bytes;
  uint64_t length;
  uint64_t offset;
};

cairo_status_t readPNG(void* closure, unsigned char* out, unsigned int length) {
  auto* reader = static_cast<Reader*>(closure);
  if (reader->length - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, reader->bytes + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

ZSmartPtr<UIImage> uiImageWithPNGData(const ZData* data, double scale) {
  if (!data || data->length() == 0) return nullptr;
  Reader reader{data->bytes(), data->length(), 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPNG, &reader);
  ZSmartPtr<UIImage> image = UIImage::imageWithSurface(surface, scale);
  cairo_surface_destroy(surface);
  return image;
}
