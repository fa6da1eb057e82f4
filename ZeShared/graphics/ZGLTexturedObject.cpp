#include "graphics/ZGLTexturedObject.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "foundation/ZNumber.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLTexture.h"
#include "graphics2d/ZBitmap.h"

ZGLTexturedObject::~ZGLTexturedObject() { releaseDeviceObject(std::move(m_texture)); }

bool ZGLTexturedObject::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyBitmap: applyBitmap(zCastBorrowed<ZBitmap>(value)); return true;
    case kKeyTexture: replaceTexture(zCast<ZGLTexture>(value)); return true;
    case kKeyTextureFilter: {
      const ZNumber* number = zCastBorrowed<ZNumber>(value);
      applyTextureFilter(number ? number->intValue() : 0);
      return true;
    }
    default: return ZGLPolyObject::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> ZGLTexturedObject::getPropertyValue(int32_t key) {
  switch (key) {
    case kKeyBitmap: return m_bitmap;
    case kKeyTextureFilter: return ZNumber::numberWithInt(m_textureFilter);
    default: return ZGLPolyObject::getPropertyValue(key);
  }
}

void ZGLTexturedObject::applyBitmap(ZBitmap* bitmap) {
  m_bitmap.reset(bitmap);
  if (!bitmap) {
    replaceTexture(nullptr);
    return;
  }
  if (!m_texture) {
    ZGLRenderManager* manager = renderManager();
    ZGLStateManager* stateManager = manager ? manager->stateManager() : nullptr;
    if (stateManager) m_texture = stateManager->newTextureWithFilter(m_textureFilter);
  }
  // Uploaded even into an existing texture: the bitmap's pixels may have
  // changed while it stayed the same object.
  if (m_texture) m_texture->setBitmap(bitmap);
}

void ZGLTexturedObject::applyTextureFilter(int32_t filter) {
  m_textureFilter = filter;
  if (m_texture) m_texture->setFilter(filter);
}

void ZGLTexturedObject::setBitmap(ZBitmap* bitmap) {
  if (ZGLRenderManager* manager = renderManager()) manager->setProperty(this, bitmap, kKeyBitmap);
}

ZSmartPtr<ZBitmap> ZGLTexturedObject::bitmap() {
  if (ZGLRenderManager* manager = renderManager()) return manager->getProperty<ZBitmap>(this, kKeyBitmap);
  return m_bitmap;
}

namespace {

// One side in points, rounded half away from zero. A node without a content
// scale (a null write resets it to 0) has no size in points, and a result
// beyond the integer range is clamped rather than converted.
int64_t scaledSide(int64_t pixels, float imageScale, float contentScale) {
  if (!(contentScale > 0)) return 0;
  const double points = std::round(static_cast<double>(pixels) * imageScale / contentScale);
  if (std::isnan(points)) return 0;
  constexpr double kLimit = static_cast<double>(std::numeric_limits<int32_t>::max());
  if (points > kLimit) return std::numeric_limits<int32_t>::max();
  if (points < -kLimit) return -std::numeric_limits<int32_t>::max();
  return static_cast<int64_t>(points);
}

ZIntSize scaledSize(const ZBitmap* bitmap, float imageScale, float contentScale) {
  if (!bitmap) return {};
  const ZIntSize pixels = bitmap->size();
  ZIntSize size;
  size.width = scaledSide(pixels.width, imageScale, contentScale);
  size.height = scaledSide(pixels.height, imageScale, contentScale);
  return size;
}

}  // namespace

ZIntSize ZGLTexturedObject::scaledBitmapSize() const {
  return scaledSize(m_bitmap.get(), imageScale(), contentScale());
}

ZIntSize ZGLTexturedObject::currentScaledBitmapSize() {
  return scaledSize(bitmap().get(), currentImageScale(), currentContentScale());
}

void ZGLTexturedObject::storeBitmap(ZBitmap* bitmap) { m_bitmap.reset(bitmap); }

void ZGLTexturedObject::replaceTexture(ZSmartPtr<ZGLTexture> texture) {
  if (texture == m_texture) return;
  ZSmartPtr<ZGLTexture> old = std::move(m_texture);
  m_texture = std::move(texture);
  releaseDeviceObject(std::move(old));
}
