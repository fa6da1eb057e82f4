#include "graphics/ZGLShaderRepo.h"

#include "foundation/ZClassFactory.h"
#include "foundation/ZNumber.h"
#include "graphics/ZGLEffect.h"

// The request is a dictionary key: it keeps a copy of the defines, so a
// caller's later change of its dictionary cannot change the key's hash.
ZGLEffectRequest::ZGLEffectRequest(int32_t effectId, const ZDictionary* defines)
    : m_effectId(effectId), m_defines(zCopyAs<ZDictionary>(defines)) {}

ZSmartPtr<ZGLEffectRequest> ZGLEffectRequest::create(int32_t effectId, const ZDictionary* defines) {
  return ZSmartPtr<ZGLEffectRequest>(new ZGLEffectRequest(effectId, defines));
}

bool ZGLEffectRequest::isEqual(const ZObject* other) const {
  const ZGLEffectRequest* request = zCastBorrowed<ZGLEffectRequest>(other);
  return request && request->m_effectId == m_effectId &&
         ZObject::isEqualObjects(request->m_defines.get(), m_defines.get());
}

uint64_t ZGLEffectRequest::hash() const {
  const uint64_t definesHash = m_defines ? m_defines->hash() : 0;
  return static_cast<uint64_t>(static_cast<uint32_t>(m_effectId)) * 0x9E3779B97F4A7C15ull ^ definesHash;
}

ZSmartPtr<ZGLShaderRepo> ZGLShaderRepo::create() { return ZSmartPtr<ZGLShaderRepo>(new ZGLShaderRepo()); }

void ZGLShaderRepo::createEffectsFromCreators(ZGLShaderRepo* repository, int32_t backendType, ZClassFactory* registry) {
  if (!repository) return;
  ZSmartPtr<ZClassFactory> shared;
  if (!registry) {
    shared = ZClassFactory::shared();
    registry = shared.get();
  }
  const uint64_t count = registry->implementationCount(kZClassFactoryByPointer, ZGLShaderCreator::kClassName);
  for (uint64_t index = 0; index < count; ++index) {
    ZSmartPtr<ZGLShaderCreator> creator =
        zCast<ZGLShaderCreator>(registry->createInstance(kZClassFactoryByPointer, ZGLShaderCreator::kClassName, index));
    if (creator && creator->backendType() == backendType) creator->createEffects(repository);
  }
}

void ZGLShaderRepo::addEffect(ZGLEffect* effect) {
  if (!effect) return;
  m_effects->setObjectForKey(effect, ZNumber::numberWithInt(effect->effectId()));
}

ZSmartPtr<ZGLEffect> ZGLShaderRepo::effectWithId(int32_t effectId) const {
  return m_effects->objectForKeyAs<ZGLEffect>(ZNumber::numberWithInt(effectId).get());
}

ZSmartPtr<ZGLEffect> ZGLShaderRepo::effectForRequest(ZGLEffectRequest* request) {
  if (!request) return nullptr;
  if (ZSmartPtr<ZGLEffect> kept = m_effects->objectForKeyAs<ZGLEffect>(request)) return kept;
  if (!request->defines()) return nullptr;
  ZSmartPtr<ZGLEffect> original = effectWithId(request->effectId());
  if (!original) return nullptr;
  ZSmartPtr<ZGLEffect> effect = original->copyWithDefines(request->defines());
  m_effects->setObjectForKey(effect.get(), request);
  return effect;
}
