#include "graphics/ZGLControl.h"

#include "foundation/ZNumber.h"
#include "graphics/ZGLEvent.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMultiTouchEvent.h"
#include "graphics/ZGLNotifierRenderer.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLTouch.h"

ZGLControl::~ZGLControl() = default;

bool ZGLControl::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyControlEnabled: {
      const auto* number = zCastBorrowed<ZNumber>(value);
      setControlEnabled(number && number->boolValue());
      return true;
    }
    case kKeyHint: m_hint = zCast<ZString>(value); return true;
    default: return ZGLSprite::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> ZGLControl::getPropertyValue(int32_t key) {
  switch (key) {
    case kKeyControlEnabled: return ZNumber::numberWithBool(m_controlEnabled);
    case kKeyHint: return m_hint;
    default: return ZGLSprite::getPropertyValue(key);
  }
}

ZGLTouch* ZGLControl::firstTouch(ZGLMultiTouchEvent* event) {
  ZArray* touches = event ? event->touches() : nullptr;
  if (!touches || touches->count() == 0) return nullptr;
  return zCastBorrowed<ZGLTouch>(touches->objectAtIndexNoRetain(0));
}

bool ZGLControl::isPrimaryButtonEvent(const ZGLMouseEvent* event) {
  return event && event->type() == ZGLMouseEvent::kTypeButton && event->button() == ZGLMouseEvent::kButtonPrimary;
}

void ZGLControl::endPress(bool inside) { (inside ? m_clickedListeners : m_cancelledListeners).fire(this); }

void ZGLControl::handleMultiTouchEvent(ZGLMultiTouchEvent* event) {
  ZGLTouch* touch = firstTouch(event);
  if (!touch) return;
  if (touch->phase() == ZGLTouch::kPhaseBegan && !m_tracking) {
    m_tracking = true;
    m_pressedListeners.fire(this);
  } else if (touch->phase() == ZGLTouch::kPhaseEnded && m_tracking) {
    m_tracking = false;
    endPress(hitTestTouch(touch));
  }
}

void ZGLControl::handleMouseEvent(ZGLMouseEvent* event) {
  if (!isPrimaryButtonEvent(event)) return;
  if (event->isPressed()) {
    m_pressedListeners.fire(this);
  } else {
    endPress(hitTestMouseEvent(event));
  }
}

void ZGLControl::handleTabletEvent(ZGLTabletEvent* event) {
  if (!event) return;
  if (event->isPressed() && !m_tracking) {
    m_tracking = true;
    m_pressedListeners.fire(this);
  } else if (!event->isPressed() && m_tracking) {
    m_tracking = false;
    endPress(hitTestTabletEvent(event));
  }
}

void ZGLControl::handleHiLevelEvent(ZGLHiLevelEvent* event) {
  const auto* hover = zCastBorrowed<ZGLHoverEvent>(event);
  if (!hover || !hint()) return;
  ZGLRenderManager* manager = renderManager();
  ZGLNotifierRenderer* notifier = manager ? manager->mainTree() : nullptr;
  if (hover->state() == ZGLHiLevelEvent::kStateBegan) {
    ZGLNotifierRenderer::showHint(notifier, this);
  } else if (hover->state() == ZGLHiLevelEvent::kStateEnded) {
    ZGLNotifierRenderer::hideHint(notifier, this);
  }
}

void ZGLControl::hideHint() {
  ZGLRenderManager* manager = renderManager();
  ZGLNotifierRenderer::hideHint(manager ? manager->mainTree() : nullptr, this);
}

void ZGLControl::setControlEnabled(bool enabled) { m_controlEnabled = enabled; }

bool ZGLControl::isControlEnabled() { return readFlag(kKeyControlEnabled); }

ZSmartPtr<ZString> ZGLControl::hint() {
  if (ZGLRenderManager* manager = renderManager()) return manager->getProperty<ZString>(this, kKeyHint);
  return m_hint;
}

bool ZGLControl::readFlag(int32_t key) {
  // Before attachment there are no transactions: the committed value is the
  // newest.
  ZGLRenderManager* manager = renderManager();
  const ZSmartPtr<ZNumber> value =
      manager ? manager->getProperty<ZNumber>(this, key) : zCast<ZNumber>(getPropertyValue(key));
  return value && value->boolValue();
}

void ZGLControl::writeProperty(ZObject* value, int32_t key) {
  if (ZGLRenderManager* manager = renderManager()) manager->setProperty(this, value, key);
}

void ZGLControl::writeFlag(bool flag, int32_t key) { writeProperty(ZNumber::numberWithBool(flag).get(), key); }
