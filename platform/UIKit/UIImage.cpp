#include "platform/UIKit/UIImage.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include <cairo.h>

#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZResourceLoader.h"
#include "foundation/ZString.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIDrawContext.h"
#include "platform/UIKit/UIScreen.h"

namespace {

// Larger pictures are refused, as the image decoders refuse them.
constexpr double kMaxPixelsASide = 16384;

std::mutex s_resourcesMutex;
ZSmartPtr<ZResourceLoader> s_resources;

ZSmartPtr<ZResourceLoader> resources() {
  std::lock_guard lock(s_resourcesMutex);
  if (!s_resources) s_resources = ZClassFactory::shared()->createInstanceOf<ZResourceLoader>();
  return s_resources;
}

struct PNGReader {
  const uint8_t* bytes;
  uint64_t left;
};

cairo_status_t readPNG(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PNGReader*>(closure);
  if (length > reader->left) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(reader->bytes, length, data);
  reader->bytes += length;
  reader->left -= length;
  return CAIRO_STATUS_SUCCESS;
}

ZSmartPtr<UIImage> loadResource(const std::string& name, double scale) {
  const ZSmartPtr<ZResourceLoader> loader = resources();
  if (!loader) return nullptr;
  const ZSmartPtr<ZData> data = loader->dataForResource(ZString::createWithUTF8String(name.c_str()).get());
  if (!data) return nullptr;
  PNGReader reader{static_cast<const uint8_t*>(data->bytes()), data->length()};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPNG, &reader);
  ZSmartPtr<UIImage> image = UIImage::imageWithSurface(surface, scale);
  cairo_surface_destroy(surface);
  return image;
}

}  // namespace

UIImage::UIImage(cairo_surface_t* surface, double scale, const UIEdgeInsets& capInsets, UIImageRenderingMode mode)
    : m_surface(cairo_surface_reference(surface)),
      m_scale(scale),
      m_size{cairo_image_surface_get_width(surface) / scale, cairo_image_surface_get_height(surface) / scale},
      m_capInsets(capInsets),
      m_renderingMode(mode) {}

UIImage::~UIImage() { cairo_surface_destroy(m_surface); }

ZSmartPtr<UIImage> UIImage::imageWithSurface(cairo_surface_t* surface, double scale) {
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE || !std::isfinite(scale) || scale <= 0)
    return nullptr;
  cairo_surface_flush(surface);
  return ZSmartPtr<UIImage>(new UIImage(surface, scale));
}

ZSmartPtr<UIImage> UIImage::resizableImageWithCapInsets(const UIEdgeInsets& insets) const {
  const UIEdgeInsets caps{std::max(0.0, insets.top), std::max(0.0, insets.left), std::max(0.0, insets.bottom),
                          std::max(0.0, insets.right)};
  return ZSmartPtr<UIImage>(new UIImage(m_surface, m_scale, caps, m_renderingMode));
}

ZSmartPtr<UIImage> UIImage::imageWithRenderingMode(UIImageRenderingMode mode) const {
  return ZSmartPtr<UIImage>(new UIImage(m_surface, m_scale, m_capInsets, mode));
}

void UIImage::setResources(ZResourceLoader* loader) {
  std::lock_guard lock(s_resourcesMutex);
  s_resources = ZSmartPtr<ZResourceLoader>(loader);
}

bool UIImage::resourceExists(const char* name) {
  const ZSmartPtr<ZResourceLoader> loader = resources();
  return name && *name && loader && loader->pathForResource(ZString::createWithUTF8String(name).get());
}

ZSmartPtr<UIImage> UIImage::imageNamed(const char* name) {
  if (!name || !*name) return nullptr;
  std::string given(name);
  // A name without an extension names a PNG file.
  if (given.find('.') == std::string::npos) given += ".png";
  if (UIScreen::mainScreen()->scale() > 1.5 && given.find('@') == std::string::npos) {
    const size_t dot = given.rfind('.');
    const std::string doubled =
        dot == std::string::npos || dot == 0 ? given + "@2x" : given.substr(0, dot) + "@2x" + given.substr(dot);
    if (ZSmartPtr<UIImage> image = loadResource(doubled, 2)) return image;
  }
  return loadResource(given, 1);
}

uint32_t UIImage::pixelRGBA(int64_t x, int64_t y) const {
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(m_surface) || y >= cairo_image_surface_get_height(m_surface))
    return 0;
  const cairo_format_t format = cairo_image_surface_get_format(m_surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return 0;
  const uint8_t* row = cairo_image_surface_get_data(m_surface) + y * cairo_image_surface_get_stride(m_surface);
  uint32_t pixel = 0;
  std::copy_n(row + x * 4, 4, reinterpret_cast<uint8_t*>(&pixel));
  const uint32_t alpha = format == CAIRO_FORMAT_RGB24 ? 255 : pixel >> 24;
  auto straight = [alpha](uint32_t value) {
    return alpha ? std::min<uint32_t>(255, (value * 255 + alpha / 2) / alpha) : 0;
  };
  return straight((pixel >> 16) & 0xFF) << 24 | straight((pixel >> 8) & 0xFF) << 16 | straight(pixel & 0xFF) << 8 |
         alpha;
}

ZSmartPtr<UIImage> UIGraphicsImageRenderer::image(const std::function<void(UIDrawContext&)>& draw) const {
  if (!std::isfinite(m_scale) || m_scale <= 0) return nullptr;
  const double wide = std::ceil(m_size.width * m_scale);
  const double high = std::ceil(m_size.height * m_scale);
  if (!(wide >= 1 && high >= 1 && wide <= kMaxPixelsASide && high <= kMaxPixelsASide)) return nullptr;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(wide), static_cast<int>(high));
  cairo_t* cairo = cairo_create(surface);
  cairo_scale(cairo, m_scale, m_scale);
  UIDrawContext context(cairo);
  if (draw) draw(context);
  cairo_destroy(cairo);
  ZSmartPtr<UIImage> result = UIImage::imageWithSurface(surface, m_scale);
  cairo_surface_destroy(surface);
  return result;
}

ZSmartPtr<UIImage> UIGraphicsImageRenderer::filledImage(UIColor* color) const {
  const ZSize size = m_size;
  return image([&](UIDrawContext& context) {
    // Every pixel takes the colour as it is, a clear one included.
    cairo_set_operator(context.cairo(), CAIRO_OPERATOR_SOURCE);
    context.fillRect({0, 0, size.width, size.height}, color);
  });
}
