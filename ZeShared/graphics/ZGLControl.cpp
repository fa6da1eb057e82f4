#include "graphics/ZGLControl.h"

#include "foundation/ZNumber.h"
#include "graphics/ZGLRenderManager.h"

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
  const ZSmartPtr<ZNumber> value = manager ? manager->getProperty<ZNumber>(this, key) : zCast<ZNumber>(getPropertyValue(key));
  return value && value->boolValue();
}

void ZGLControl::writeProperty(ZObject* value, int32_t key) {
  if (ZGLRenderManager* manager = renderManager()) manager->setProperty(this, value, key);
}

void ZGLControl::writeFlag(bool flag, int32_t key) { writeProperty(ZNumber::numberWithBool(flag).get(), key); }
