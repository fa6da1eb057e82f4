#include "app/viewer-scene/CYGLCursor.h"

#include <cmath>

#include "foundation/ZNumber.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLNumberValue.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLZIntPointValue.h"
#include "graphics/ZGLZPointValue.h"

ZSmartPtr<CYGLCursor> CYGLCursor::create() { return ZSmartPtr<CYGLCursor>(new CYGLCursor()); }

bool CYGLCursor::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyHotSpot: {
      const auto* point = zCastBorrowed<ZGLZIntPointValue>(value);
      m_hotSpot = point ? point->value() : ZIntPoint{};
      return true;
    }
    case kKeyScale: m_scale = zglFloatOf(value, 1.0f); return true;
    case kKeyPointerPosition: {
      const auto* point = zCastBorrowed<ZGLZPointValue>(value);
      m_pointerPosition = point ? point->value() : ZPoint{};
      return true;
    }
    default: return ZGLSprite::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> CYGLCursor::getPropertyValue(int32_t key) {
  switch (key) {
    case kKeyHotSpot: return ZGLZIntPointValue::create(m_hotSpot);
    case kKeyPointerPosition: return ZGLZPointValue::create(m_pointerPosition);
    default: return ZGLSprite::getPropertyValue(key);
  }
}

ZGLMatrix CYGLCursor::updateTransform(ZGLPrepareInfo* info) {
  // The anchor is relative to the sprite the cursor lies in.
  const auto* parentSprite = zCastBorrowed<ZGLSprite>(parent());
  if (parentSprite) {
    const ZRect parentFrame = parentSprite->currentFrame();
    m_originOffset = {parentFrame.x, parentFrame.y};
  } else {
    m_originOffset = info->origin();
  }
  m_worldTransform = multiplyMatrix4(info->parentTransform(), m_localTransform);
  m_viewMatrix = info->viewMatrix();
  return m_worldTransform;
}

void CYGLCursor::render(ZGLRenderInfo* info) {
  ZGLTexture* image = texture();
  if (!image || !image->hasContent() || !model() || !effect()) return;
  const float s = m_scale;
  const float width = std::trunc(s * float(image->size().width));
  const float height = std::trunc(s * float(image->size().height));
  ZGLMatrix m = m_worldTransform;
  translateMatrix4(m, float(m_originOffset.x + m_anchor.x), float(m_originOffset.y + m_anchor.y), 0);
  // The unit quad becomes the scaled image, its hot spot on the anchor and
  // its top row up.
  m.m[0] = width;
  m.m[5] = height;
  m.m[12] -= s * float(m_hotSpot.x);
  m.m[13] -= height - s * float(m_hotSpot.y);
  drawQuad(info, m, image);
}

bool CYGLCursor::containsPoint(const ZPoint&) { return false; }

void CYGLCursor::setHotSpot(const ZIntPoint& hotSpot) {
  if (ZGLRenderManager* manager = renderManager()) {
    manager->setProperty(this, ZGLZIntPointValue::create(hotSpot).get(), kKeyHotSpot);
  }
}

void CYGLCursor::setScale(float scale) {
  if (ZGLRenderManager* manager = renderManager()) {
    manager->setProperty(this, ZNumber::numberWithFloat(scale).get(), kKeyScale);
  }
}

void CYGLCursor::setPosition(const ZPoint& position) {
  if (ZGLRenderManager* manager = renderManager()) {
    manager->setProperty(this, ZGLZPointValue::create(position).get(), kKeyPointerPosition);
  }
}

ZPoint CYGLCursor::position() {
  ZGLRenderManager* manager = renderManager();
  if (!manager) return m_pointerPosition;
  const ZSmartPtr<ZGLZPointValue> value = manager->getProperty<ZGLZPointValue>(this, kKeyPointerPosition);
  return value ? value->value() : ZPoint{};
}
