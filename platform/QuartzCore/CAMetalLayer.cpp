#include "platform/QuartzCore/CAMetalLayer.h"

#include "foundation/ZLogger.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/Metal/MTLTexture.h"

namespace {

constexpr char kLogTag[] = "CAMetalLayer";

// The texture side for a drawable side in pixels (fractions dropped); 0 when
// no texture can have it, NaN included.
int64_t textureSide(double side) {
  if (!(side >= 1) || !(side < static_cast<double>(kMTLMaxTextureSide + 1))) return 0;
  return static_cast<int64_t>(side);
}

}  // namespace

CAMetalDrawable::CAMetalDrawable(CAMetalLayer* layer, MTLTexture* texture) : m_layer(layer), m_texture(texture) {
  if (m_layer) m_layer->countDrawable(texture, 1);
}

CAMetalDrawable::~CAMetalDrawable() {
  if (m_layer) m_layer->countDrawable(m_texture.get(), -1);
}

void CAMetalDrawable::present() {
  if (!m_layer || !m_texture) return;
  if (MCAPresentationSink* sink = m_layer->presentationSink()) sink->presentTexture(m_texture.get());
}

CAMetalLayer::CAMetalLayer() : m_sink(zNew<CAHeadlessPresentationSink>()) {}

void CAMetalLayer::setDevice(MTLDevice* device) { m_device.reset(device); }

void CAMetalLayer::setPixelFormat(MTLPixelFormat format) {
  if (format != MTLPixelFormat::BGRA8Unorm && format != MTLPixelFormat::RGBA8Unorm) {
    zLog(kLogTag, this, kZLogLevelError, "Pixel format %u refused: drawables are BGRA8Unorm or RGBA8Unorm",
         static_cast<unsigned>(format));
    return;
  }
  if (format == m_pixelFormat) return;
  m_pixelFormat = format;
  dropTextures();
}

void CAMetalLayer::setDrawableSize(double width, double height) {
  m_drawableWidth = width;
  m_drawableHeight = height;
  const MTLTexture* current = m_textures[0].get();
  if (current && (current->width() != textureSide(width) || current->height() != textureSide(height))) dropTextures();
}

ZSmartPtr<CAMetalDrawable> CAMetalLayer::nextDrawable() {
  const int64_t width = textureSide(m_drawableWidth);
  const int64_t height = textureSide(m_drawableHeight);
  if (!m_device || width < 1 || height < 1) return nullptr;
  if (!m_textures[0]) {
    MTLTextureDescriptor descriptor;
    descriptor.pixelFormat = m_pixelFormat;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.usage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget;
    for (ZSmartPtr<MTLTexture>& texture : m_textures) {
      texture = m_device->newTextureWithDescriptor(descriptor);
      if (!texture) {
        dropTextures();
        return nullptr;
      }
    }
  }
  for (int step = 0; step < kCAMetalLayerDrawableCount; ++step) {
    const int slot = (m_next + step) % kCAMetalLayerDrawableCount;
    if (m_drawableCounts[slot] > 0) continue;
    m_next = (slot + 1) % kCAMetalLayerDrawableCount;
    return zNew<CAMetalDrawable>(this, m_textures[slot].get());
  }
  return nullptr;
}

void CAMetalLayer::setPresentationSink(MCAPresentationSink* sink) { m_sink.reset(sink); }

// A drawable of a texture the layer has since replaced is not counted: its
// texture stays alive with it, so no new texture can share its address.
void CAMetalLayer::countDrawable(const MTLTexture* texture, int change) {
  for (int slot = 0; slot < kCAMetalLayerDrawableCount; ++slot) {
    if (texture && m_textures[slot].get() == texture) m_drawableCounts[slot] += change;
  }
}

void CAMetalLayer::dropTextures() {
  for (int slot = 0; slot < kCAMetalLayerDrawableCount; ++slot) {
    m_textures[slot] = nullptr;
    m_drawableCounts[slot] = 0;
  }
  m_next = 0;
}
