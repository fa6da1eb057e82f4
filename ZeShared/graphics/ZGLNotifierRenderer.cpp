#include "graphics/ZGLNotifierRenderer.h"

#include "foundation/ZNumber.h"
#include "graphics/ZGLControl.h"
#include "graphics/ZGLEasingCurve.h"
#include "graphics/ZGLRectValue.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLZPointValue.h"

namespace {

// Seconds after a hidden hint during which the next shows at once.
constexpr float kHintGracePeriod = 0.5f;

}  // namespace

ZSmartPtr<ZGLNotifierRenderer> ZGLNotifierRenderer::create(ZGLRenderManager* manager) {
  ZSmartPtr<ZGLNotifierRenderer> notifier(new ZGLNotifierRenderer());
  notifier->attach(manager);
  return notifier;
}

bool ZGLNotifierRenderer::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyHintedControl: applyHintedControl(value); return true;
    // Only the grace period's animation entry carries it.
    case kKeyHintGrace: return true;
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
    case kKeyHintedControl: return m_hintedControl;
    case kKeyHintGrace: return ZNumber::numberWithBool(false);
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

void ZGLNotifierRenderer::showHint(ZGLNotifierRenderer* notifier, ZGLControl* control) {
  ZGLRenderManager* manager = notifier ? notifier->renderManager() : nullptr;
  if (!manager || !control) return;
  const ZSmartPtr<ZNumber> grace = manager->getProperty<ZNumber>(notifier, kKeyHintGrace);
  const float delay = grace && grace->boolValue() ? 0.0f : notifier->m_hintDelay;
  manager->setPropertyAnimated(notifier, nullptr, control, kKeyHintedControl, false, true, 0, delay);
}

void ZGLNotifierRenderer::hideHint(ZGLNotifierRenderer* notifier, ZGLControl* control) {
  ZGLRenderManager* manager = notifier ? notifier->renderManager() : nullptr;
  if (!manager || !control) return;
  if (manager->getProperty<ZGLControl>(notifier, kKeyHintedControl).get() != control) return;
  manager->setPropertyAnimated(notifier, nullptr, ZNumber::numberWithBool(true).get(), kKeyHintedControl, false, true,
                               0, 0);
}

void ZGLNotifierRenderer::applyHintedControl(ZObject* value) {
  if (auto* control = zCastBorrowed<ZGLControl>(value)) {
    m_hintedControl.reset(control);
    return;
  }
  m_hintedControl = nullptr;
  // A hint hidden by its control lets the next one show without the delay
  // for a moment, so moving along a row of controls keeps hints coming.
  const auto* hidden = zCastBorrowed<ZNumber>(value);
  if (hidden && hidden->boolValue() && renderManager()) {
    renderManager()->animateProperty(this, nullptr, ZNumber::numberWithBool(true).get(), kKeyHintGrace, false,
                                     ZGLEasingCurve{}, 0, kHintGracePeriod);
  }
}

namespace {

// The newest value of the key through the notifier's manager; the committed
// one without a manager.
template <class Value, class Record>
Record readKey(ZGLNotifierRenderer* notifier, int32_t key, const Record& committed) {
  ZGLRenderManager* manager = notifier->renderManager();
  if (!manager) return committed;
  const ZSmartPtr<Value> value = manager->getProperty<Value>(notifier, key);
  return value ? value->value() : Record{};
}

template <class Value, class Record>
void writeKey(ZGLNotifierRenderer* notifier, int32_t key, const Record& record) {
  if (!notifier || !notifier->renderManager()) return;
  notifier->renderManager()->setProperty(notifier, Value::create(record).get(), key);
}

}  // namespace

ZRect ZGLNotifierRenderer::screenRect(ZGLNotifierRenderer* notifier) {
  return notifier ? readKey<ZGLRectValue>(notifier, kKeyScreenRect, notifier->m_screenRect) : ZRect{};
}

void ZGLNotifierRenderer::setScreenRect(ZGLNotifierRenderer* notifier, const ZRect& rect) {
  writeKey<ZGLRectValue>(notifier, kKeyScreenRect, rect);
}

void ZGLNotifierRenderer::setDrawableViewport(ZGLNotifierRenderer* notifier, const ZRect& rect) {
  writeKey<ZGLRectValue>(notifier, kKeyDrawableViewport, rect);
}

ZPoint ZGLNotifierRenderer::pointerPosition(ZGLNotifierRenderer* notifier) {
  return notifier ? readKey<ZGLZPointValue>(notifier, kKeyPointerPosition, notifier->m_pointerPosition) : ZPoint{};
}

void ZGLNotifierRenderer::setPointerPosition(ZGLNotifierRenderer* notifier, const ZPoint& point) {
  writeKey<ZGLZPointValue>(notifier, kKeyPointerPosition, point);
}

void ZGLNotifierRenderer::showFPS(ZGLNotifierRenderer* notifier, float framesPerSecond) {
  if (!notifier || !notifier->m_fpsLabel) return;
  notifier->m_fpsText = ZString::createWithCFormat("FPS: %.1f", double(framesPerSecond));
}
