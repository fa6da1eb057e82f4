#include "graphics/ZGLSprite.h"

#include <algorithm>
#include <cmath>

#include "foundation/ZNumber.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLEvent.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLProgram.h"
#include "graphics/ZGLRectValue.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLTouch.h"
#include "graphics/ZGLTransformValue.h"
#include "graphics/ZGLVertexBuffer.h"
#include "graphics/ZGLZPointValue.h"
#include "graphics2d/ZBitmap.h"

namespace {

constexpr int32_t kQuadModelId = 2;
constexpr int32_t kPremultipliedTexturingEffectId = 3;
constexpr int32_t kPrimitiveTriangles = 4;

// The newest value of the key; before attachment there are no transactions,
// so the committed value is the newest.
template <class T>
ZSmartPtr<T> readProperty(ZGLObject* object, int32_t key) {
  if (ZGLRenderManager* manager = object->renderManager()) return manager->getProperty<T>(object, key);
  return zCast<T>(object->getPropertyValue(key));
}

// A direct write: hit tests on the main thread see it at once, without
// waiting for a commit.
void writeDirect(ZGLObject* object, ZObject* value, int32_t key) {
  if (ZGLRenderManager* manager = object->renderManager()) {
    manager->setPropertyDirect(object, value, key);
  } else {
    object->setPropertyValue(value, key);
  }
}

bool hasFourBytePixels(const ZBitmap* bitmap) {
  return bitmap->pixelFormat() == kZBitmapFormatRGBA32 || bitmap->pixelFormat() == kZBitmapFormatBGRA32;
}

}  // namespace

ZSmartPtr<ZGLSprite> ZGLSprite::create() { return ZSmartPtr<ZGLSprite>(new ZGLSprite()); }

ZGLSprite::ZGLSprite() { m_growsWithChildren = false; }

ZGLSprite::~ZGLSprite() = default;

bool ZGLSprite::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyFrame: {
      const auto* rect = zCastBorrowed<ZGLRectValue>(value);
      applyFrame(rect ? rect->value() : ZRect{});
      return true;
    }
    case kKeyAlpha: {
      const auto* number = zCastBorrowed<ZNumber>(value);
      applyAlpha(number ? number->floatValue() : 0.0f);
      return true;
    }
    case kKeyPublishedTransform: {
      const auto* transform = zCastBorrowed<ZGLTransformValue>(value);
      m_publishedTransform = transform ? transform->value() : makeIdentityMatrix4();
      return true;
    }
    case kKeyPosition: {
      const auto* point = zCastBorrowed<ZGLZPointValue>(value);
      m_position = point ? point->value() : ZPoint{};
      return true;
    }
    case kKeyHitMask: {
      // The hit test reads whole 4-byte pixels: a 16-bit mask would be read
      // past its rows.
      ZBitmap* mask = zCastBorrowed<ZBitmap>(value);
      m_hitMask.reset(mask && hasFourBytePixels(mask) ? mask : nullptr);
      return true;
    }
    default: return ZGLTexturedObject::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> ZGLSprite::getPropertyValue(int32_t key) {
  switch (key) {
    case kKeyFrame: return ZGLRectValue::create(currentFrame());
    case kKeyAlpha: return ZNumber::numberWithFloat(m_alpha);
    case kKeyPublishedTransform: return ZGLTransformValue::create(m_publishedTransform);
    case kKeyPosition: return ZGLZPointValue::create(m_position);
    case kKeyHitMask: return m_hitMask;
    default: return ZGLTexturedObject::getPropertyValue(key);
  }
}

void ZGLSprite::attach(ZGLRenderManager* manager) {
  setRenderManager(manager);
  setModelId(kQuadModelId);
  setEffectId(kPremultipliedTexturingEffectId);
}

ZGLPreferredSize ZGLSprite::preferredSize() {
  ZGLPreferredSize size = ZGLTexturedObject::preferredSize();
  size.depth = 0;
  if (size.width == 0 || size.height == 0) {
    const ZIntSize bitmapSize = currentScaledBitmapSize();
    if (size.width == 0 && bitmapSize.width != 0) size.width = double(bitmapSize.width);
    if (size.height == 0 && bitmapSize.height != 0) size.height = double(bitmapSize.height);
  }
  return size;
}

ZGLBBox ZGLSprite::boundingBox() {
  const ZRect rect = frame();
  return {rect.x, rect.y, 0, rect.width, rect.height, 0};
}

void ZGLSprite::placeFromInfo(ZGLPrepareInfo* info) {
  m_worldTransform = multiplyMatrix4(info->parentTransform(), m_localTransform);
  m_viewMatrix = info->viewMatrix();
  m_originOffset = info->origin();
  m_viewOrigin = {info->viewport().x, info->viewport().y};
  publishPlacement();
}

// Most frames place a sprite where the frame before did: a placement equal to
// the published one is not written again, which spares every still sprite a
// value object and a trip through the manager's lock each frame. The
// published members change only on this thread, so reading them here races
// with nothing.
void ZGLSprite::publishPlacement() {
  publishWorldTransform();
  if (m_position.x != m_originOffset.x || m_position.y != m_originOffset.y) {
    writeDirect(this, ZGLZPointValue::create(m_originOffset).get(), kKeyPosition);
  }
}

void ZGLSprite::publishWorldTransform() {
  if (ZGLMatrix::differs(m_publishedTransform, m_worldTransform)) {
    writeDirect(this, ZGLTransformValue::create(m_worldTransform).get(), kKeyPublishedTransform);
  }
}

ZGLMatrix ZGLSprite::updateTransform(ZGLPrepareInfo* info) {
  placeFromInfo(info);
  return m_worldTransform;
}

void ZGLSprite::render(ZGLRenderInfo* info) {
  ZGLTexture* spriteTexture = texture();
  if (!spriteTexture || !spriteTexture->hasContent()) return;
  drawQuad(info, frameMatrix(), spriteTexture);
}

ZGLMatrix ZGLSprite::frameMatrix() const {
  const ZRect rect = currentFrame();
  // The unit quad scaled over the frame, placed where the sprites above put
  // it, relative to the view.
  const ZGLMatrix modelMatrix = makeScaleTranslateMatrix4(float(rect.width), float(rect.height), 1.0f,
                                                          float(rect.x + m_originOffset.x - m_viewOrigin.x),
                                                          float(rect.y + m_originOffset.y - m_viewOrigin.y), 0.0f);
  return multiplyMatrix4(m_worldTransform, modelMatrix);
}

void ZGLSprite::drawQuad(ZGLRenderInfo* info, const ZGLMatrix& modelMatrix, ZGLTexture* drawTexture) {
  ZGLModel* spriteModel = model();
  ZGLEffect* spriteEffect = effect();
  if (!spriteModel || !spriteModel->vertexBuffer() || !spriteEffect || !spriteEffect->program() || !drawTexture) {
    return;
  }
  ZGLProgram* program = spriteEffect->program();
  ZGLVertexBuffer* vertexBuffer = spriteModel->vertexBuffer();
  const ZRect rect = currentFrame();
  program->use();
  spriteEffect->setMvpMatrix(multiplyMatrix4(multiplyMatrix4(info->projection(), m_viewMatrix), modelMatrix));
  spriteEffect->setAlpha(m_alpha);
  spriteEffect->setPixelSize(1.0f / (float(rect.width) * contentScale()), 1.0f / (float(rect.height) * contentScale()));
  spriteEffect->bindTexture(drawTexture, 0);
  drawVertexBuffer(program, spriteEffect, vertexBuffer);
}

void ZGLSprite::drawVertexBuffer(ZGLProgram* program, ZGLEffect* effect, ZGLVertexBuffer* vertexBuffer) {
  vertexBuffer->bind();
  vertexBuffer->prepareDraw(effect, 0);
  program->beforeDraw();
  vertexBuffer->drawAll(kPrimitiveTriangles);
  program->afterDraw();
  program->unuse();
}

ZGLBBox ZGLSprite::worldBoundingBox() {
  ZGLBBox box = m_boundingBox;
  if (isEmptyBBox(box)) return box;
  box.x += m_originOffset.x - m_viewOrigin.x;
  box.y += m_originOffset.y - m_viewOrigin.y;
  return transformBBox(box, m_worldTransform);
}

void ZGLSprite::applyBitmap(ZBitmap* bitmap) {
  ZGLTexturedObject::applyBitmap(bitmap);
  clearPreferredSizeCache();
}

bool ZGLSprite::containsPoint(const ZPoint& point) {
  const ZSmartPtr<ZNumber> alphaValue = readProperty<ZNumber>(this, kKeyAlpha);
  const ZSmartPtr<ZGLRectValue> frameValue = readProperty<ZGLRectValue>(this, kKeyFrame);
  const ZSmartPtr<ZGLTransformValue> transformValue = readProperty<ZGLTransformValue>(this, kKeyPublishedTransform);
  const ZSmartPtr<ZGLZPointValue> positionValue = readProperty<ZGLZPointValue>(this, kKeyPosition);
  const ZSmartPtr<ZBitmap> mask = readProperty<ZBitmap>(this, kKeyHitMask);
  const ZRect rect = frameValue ? frameValue->value() : ZRect{};
  const bool empty = rect.width == 0 && rect.height == 0;
  const ZSmartPtr<ZArray> children = empty ? currentChildren() : nullptr;
  return hitTest(point, alphaValue ? alphaValue->floatValue() : 0.0f, rect, children && children->count() > 0,
                 transformValue ? transformValue->value() : makeIdentityMatrix4(),
                 positionValue ? positionValue->value() : ZPoint{}, mask.get(), currentContentScale(),
                 currentImageScale());
}

bool ZGLSprite::hitTestTouch(ZGLTouch* touch) { return touch && containsPoint(touch->location()); }

bool ZGLSprite::hitTestMouseEvent(ZGLMouseEvent* event) { return event && containsPoint(event->location()); }

bool ZGLSprite::hitTestTabletEvent(ZGLTabletEvent* event) { return event && containsPoint(event->location()); }

bool ZGLSprite::hitTestHiLevelEvent(ZGLHiLevelEvent* event) {
  if (!event) return false;
  return event->ignoresLocation() || containsPoint(event->location());
}

bool ZGLSprite::containsPointCommitted(const ZPoint& point) {
  return hitTest(point, m_alpha, currentFrame(), children()->count() > 0, m_publishedTransform, m_originOffset,
                 m_hitMask.get(), contentScale(), imageScale());
}

bool ZGLSprite::hitTest(const ZPoint& point, float alphaValue, const ZRect& rect, bool hasChildren,
                        const ZGLMatrix& published, const ZPoint& placement, ZBitmap* mask, float scale,
                        float bitmapScale) {
  if (alphaValue == 0) return false;
  // A container without a size of its own lets events through to its
  // children, and is itself never hit.
  if (rect.width == 0 && rect.height == 0) return hasChildren;
  ZGLVector4 local;
  makeVector4(float(point.x), float(point.y), 0.0f, 1.0f, local);
  transformVector4(invertMatrix4(published), local);
  const double lx = double(local.x) - (rect.x + placement.x);
  const double ly = double(local.y) - (rect.y + placement.y);
  // Both edges belong to the sprite. Written so that a transform that cannot
  // be inverted (a sprite scaled to nothing) gives NaN and misses.
  if (!(lx >= 0 && lx <= rect.width && ly >= 0 && ly <= rect.height)) return false;
  if (!mask) return true;
  const double pixelsPerPoint = double(scale) / double(bitmapScale);
  const double px = std::round(pixelsPerPoint * lx);
  const double row = double(mask->size().height) - std::round(pixelsPerPoint * ly);
  // Outside the mask (or a scale that gives no pixel) the frame decides.
  if (!(px >= 0 && px < double(mask->size().width) && row >= 0 && row < double(mask->size().height))) return true;
  mask->lockPixels();
  const uint8_t alphaByte = mask->rowPointer(int64_t(row))[int64_t(px) * 4 + 3];
  mask->unlockPixels();
  return alphaByte != 0;
}

void ZGLSprite::setFrame(const ZRect& newFrame) {
  const ZRect current = frame();
  if (ZGLRenderManager* manager = renderManager()) {
    manager->setProperty(this, ZGLRectValue::create(newFrame).get(), kKeyFrame);
  }
  if (newFrame.width != current.width || newFrame.height != current.height) {
    setNeedsLayout();
    clearPreferredSizeCache();
  }
}

void ZGLSprite::applyFrame(const ZRect& newFrame) {
  m_boundingBox = {newFrame.x, newFrame.y, 0, newFrame.width, newFrame.height, 0};
}

void ZGLSprite::applyAlpha(float newAlpha) { m_alpha = newAlpha; }

ZIntSize ZGLSprite::bitmapPixelSize() {
  const ZSmartPtr<ZBitmap> newest = bitmap();
  return newest ? newest->size() : ZIntSize{};
}

ZRect ZGLSprite::frame() {
  const ZSmartPtr<ZGLRectValue> value = readProperty<ZGLRectValue>(this, kKeyFrame);
  return value ? value->value() : ZRect{};
}

ZRect ZGLSprite::currentFrame() const {
  return {m_boundingBox.x, m_boundingBox.y, m_boundingBox.width, m_boundingBox.height};
}

float ZGLSprite::currentAlpha() {
  const ZSmartPtr<ZNumber> value = readProperty<ZNumber>(this, kKeyAlpha);
  return value ? value->floatValue() : 0.0f;
}

void ZGLSprite::setAlpha(float newAlpha) {
  if (ZGLRenderManager* manager = renderManager()) {
    manager->setProperty(this, ZNumber::numberWithFloat(newAlpha).get(), kKeyAlpha);
  }
}

void ZGLSprite::setAlphaAnimated(float target, float duration, float delay) {
  ZGLRenderManager* manager = renderManager();
  if (!manager) return;
  manager->setPropertyAnimated(this, ZNumber::numberWithFloat(currentAlpha()).get(),
                               ZNumber::numberWithFloat(target).get(), kKeyAlpha, false, false, duration, delay);
}

void ZGLSprite::setAlphaRecursive(float newAlpha) {
  setPropertyRecursive(ZNumber::numberWithFloat(newAlpha).get(), kKeyAlpha);
}

ZRect ZGLSprite::worldFrame() const {
  const ZRect rect = currentFrame();
  ZGLVector4 lower;
  ZGLVector4 upper;
  makeVector4(float(rect.x + m_originOffset.x), float(rect.y + m_originOffset.y), 0.0f, 1.0f, lower);
  makeVector4(float(rect.x + m_originOffset.x + rect.width), float(rect.y + m_originOffset.y + rect.height), 0.0f, 1.0f,
              upper);
  transformVector4(m_publishedTransform, lower);
  transformVector4(m_publishedTransform, upper);
  return {std::min(double(lower.x), double(upper.x)), std::min(double(lower.y), double(upper.y)),
          std::fabs(double(upper.x) - double(lower.x)), std::fabs(double(upper.y) - double(lower.y))};
}
