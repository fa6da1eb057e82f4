#include "graphics/ZGLNotifierRenderer.h"

#include "graphics/ZGLRectValue.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLZPointValue.h"

ZSmartPtr<ZGLNotifierRenderer> ZGLNotifierRenderer::create(ZGLRenderManager* manager) {
  ZSmartPtr<ZGLNotifierRenderer> notifier(new ZGLNotifierRenderer());
  notifier->attach(manager);
  return notifier;
}

bool ZGLNotifierRenderer::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyScreenRect: {
      const auto* rect = zCastBorrowed<ZGLRectValue>(value);
      m_screenRect = rect ? rect->value() : ZRect{};
      return true;
    }
    case kKeyDrawableViewport: {
      const auto* rect = zCastBorrowed<ZGLRectValue>(value);
      if (!rect) return true;
      m_drawableViewport = rect->value();
      if (ZGLStateManager* manager = stateManager()) {
        manager->setViewport(int32_t(m_drawableViewport.x), int32_t(m_drawableViewport.y),
                             int32_t(m_drawableViewport.width), int32_t(m_drawableViewport.height));
      }
      return true;
    }
    case kKeyPointerPosition: {
      const auto* point = zCastBorrowed<ZGLZPointValue>(value);
      m_pointerPosition = point ? point->value() : ZPoint{};
      return true;
    }
    default: return ZGLRenderTree::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> ZGLNotifierRenderer::getPropertyValue(int32_t key) {
  switch (key) {
    case kKeyScreenRect: return ZGLRectValue::create(m_screenRect);
    case kKeyDrawableViewport: return ZGLRectValue::create(m_drawableViewport);
    case kKeyPointerPosition: return ZGLZPointValue::create(m_pointerPosition);
    default: return ZGLRenderTree::getPropertyValue(key);
  }
}

void ZGLNotifierRenderer::setRenderManager(ZGLRenderManager* manager) {
  ZGLRenderTree::setRenderManager(manager);
  // Drawn over the other trees, which it must not wipe out.
  m_clearMask = 0;
}

void ZGLNotifierRenderer::attach(ZGLRenderManager* manager) { setRenderManager(manager); }

ZRect ZGLNotifierRenderer::screenRect(ZGLNotifierRenderer* notifier) {
  if (!notifier) return {};
  ZGLRenderManager* manager = notifier->renderManager();
  if (!manager) return notifier->m_screenRect;
  const ZSmartPtr<ZGLRectValue> value = manager->getProperty<ZGLRectValue>(notifier, kKeyScreenRect);
  return value ? value->value() : ZRect{};
}

void ZGLNotifierRenderer::setScreenRect(ZGLNotifierRenderer* notifier, const ZRect& rect) {
  if (!notifier || !notifier->renderManager()) return;
  notifier->renderManager()->setProperty(notifier, ZGLRectValue::create(rect).get(), kKeyScreenRect);
}

void ZGLNotifierRenderer::setDrawableViewport(ZGLNotifierRenderer* notifier, const ZRect& rect) {
  if (!notifier || !notifier->renderManager()) return;
  notifier->renderManager()->setProperty(notifier, ZGLRectValue::create(rect).get(), kKeyDrawableViewport);
}

ZPoint ZGLNotifierRenderer::pointerPosition(ZGLNotifierRenderer* notifier) {
  if (!notifier) return {};
  ZGLRenderManager* manager = notifier->renderManager();
  if (!manager) return notifier->m_pointerPosition;
  const ZSmartPtr<ZGLZPointValue> value = manager->getProperty<ZGLZPointValue>(notifier, kKeyPointerPosition);
  return value ? value->value() : ZPoint{};
}

void ZGLNotifierRenderer::setPointerPosition(ZGLNotifierRenderer* notifier, const ZPoint& point) {
  if (!notifier || !notifier->renderManager()) return;
  notifier->renderManager()->setProperty(notifier, ZGLZPointValue::create(point).get(), kKeyPointerPosition);
}
