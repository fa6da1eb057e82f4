#include "graphics/ZGLVideoSprite.h"

#include "foundation/ZClassFactory.h"
#include "foundation/ZNumber.h"
#include "foundation/ZResultCodes.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLZIntRectValue.h"
#include "media/ZMediaSample.h"

ZSmartPtr<ZGLVideoSprite> ZGLVideoSprite::create(ZGLRenderManager* manager, ZGLContext* context) {
  ZSmartPtr<ZClassFactory> registry = ZClassFactory::shared();
  const uint64_t count = registry->implementationCount(kZClassFactoryByPointer, kClassName);
  for (uint64_t index = 0; index < count; ++index) {
    ZSmartPtr<ZGLVideoSprite> sprite =
        zCast<ZGLVideoSprite>(registry->createInstance(kZClassFactoryByPointer, kClassName, index));
    if (sprite && sprite->supportsContext(context)) {
      sprite->attach(manager);
      return sprite;
    }
  }
  return nullptr;
}

bool ZGLVideoSprite::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyOption: {
      const auto* number = zCastBorrowed<ZNumber>(value);
      m_option = number ? number->intValue() : 0;
      return true;
    }
    case kKeyApplyOption: {
      const auto* number = zCastBorrowed<ZNumber>(value);
      applyOption(number ? number->intValue() : 0);
      return true;
    }
    case kKeyCropRect: {
      const auto* rect = zCastBorrowed<ZGLZIntRectValue>(value);
      m_cropRect = rect ? rect->value() : ZIntRect{};
      return true;
    }
    case kKeyAlphaEnabled: {
      const auto* number = zCastBorrowed<ZNumber>(value);
      m_alphaEnabled = number && number->boolValue();
      return true;
    }
    case kKeySample: {
      if (ZMediaSample* sample = zCastBorrowed<ZMediaSample>(value)) applySample(sample);
      return true;
    }
    default: return ZGLSprite::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> ZGLVideoSprite::getPropertyValue(int32_t key) {
  switch (key) {
    case kKeyOption: return ZNumber::numberWithInt(m_option);
    case kKeyCropRect: return ZGLZIntRectValue::create(m_cropRect);
    case kKeyAlphaEnabled: return ZNumber::numberWithBool(m_alphaEnabled);
    default: return ZGLSprite::getPropertyValue(key);
  }
}

int32_t ZGLVideoSprite::createAlphaTexture(const void*, const ZIntSize*, int32_t, int64_t, bool) {
  return kZResultNotImplemented;
}

int32_t ZGLVideoSprite::updateAlphaTexture(const void*, const ZIntRect*, int32_t, int64_t, bool) {
  return kZResultNotImplemented;
}

ZIntSize ZGLVideoSprite::alphaTextureSize() { return {}; }

void ZGLVideoSprite::setSample(ZMediaSample* sample) {
  ZGLRenderManager* manager = renderManager();
  if (!manager) return;
  manager->setPropertyAnimated(this, nullptr, sample, kKeySample, false, true, 0, 0);
}

bool ZGLVideoSprite::isAlphaEnabled() {
  ZGLRenderManager* manager = renderManager();
  if (!manager) return m_alphaEnabled;
  ZSmartPtr<ZNumber> number = manager->getProperty<ZNumber>(this, kKeyAlphaEnabled);
  return number && number->boolValue();
}

ZIntRect ZGLVideoSprite::cropRect() {
  ZGLRenderManager* manager = renderManager();
  if (!manager) return m_cropRect;
  ZSmartPtr<ZGLZIntRectValue> rect = manager->getProperty<ZGLZIntRectValue>(this, kKeyCropRect);
  return rect ? rect->value() : ZIntRect{};
}
