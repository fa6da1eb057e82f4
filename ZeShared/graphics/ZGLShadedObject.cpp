#include "graphics/ZGLShadedObject.h"

#include <utility>

#include "graphics/ZGLEffect.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLShaderRepo.h"

ZGLShadedObject::~ZGLShadedObject() {
  releaseDeviceObject(std::move(m_effect));
  releaseDeviceObject(std::move(m_secondEffect));
}

void ZGLShadedObject::releaseDeviceObject(ZSmartPtr<ZObject> object) {
  if (!object) return;
  // The queue keeps the object until the frame step has passed every write
  // made before; this node's reference goes either way.
  if (ZGLRenderManager* manager = renderManager()) manager->releaseObjectResource(object.get());
}

bool ZGLShadedObject::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyEffect: applyEffect(zCastBorrowed<ZGLEffect>(value)); return true;
    case kKeySecondEffect: applySecondEffect(zCastBorrowed<ZGLEffect>(value)); return true;
    default: return ZGLSceneObject::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> ZGLShadedObject::getPropertyValue(int32_t key) {
  switch (key) {
    case kKeyEffect: return m_effect;
    case kKeySecondEffect: return m_secondEffect;
    default: return ZGLSceneObject::getPropertyValue(key);
  }
}

namespace {

// Builds the effect's program for the manager's back end; without a state
// manager the effect stays unprepared until it is drawn with one.
void prepareEffect(ZGLEffect* effect, ZGLRenderManager* manager) {
  if (!effect || !manager) return;
  if (ZGLStateManager* stateManager = manager->stateManager()) effect->prepare(stateManager);
}

}  // namespace

void ZGLShadedObject::applyEffect(ZGLEffect* effect) {
  m_effect.reset(effect);
  prepareEffect(effect, renderManager());
}

void ZGLShadedObject::applySecondEffect(ZGLEffect* effect) {
  m_secondEffect.reset(effect);
  prepareEffect(effect, renderManager());
}

void ZGLShadedObject::setEffectId(int32_t effectId) {
  ZGLRenderManager* manager = renderManager();
  if (!manager) return;
  ZGLShaderRepo* repository = manager->shaderRepo();
  const ZSmartPtr<ZGLEffect> effect = repository ? repository->effectWithId(effectId) : nullptr;
  manager->setProperty(this, effect.get(), kKeyEffect);
}
