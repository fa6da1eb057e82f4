#include "metal/ZGLMetalEffectLayout.h"

#include "foundation/ZDictionary.h"
#include "foundation/ZStringUTF8.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLEffectCode.h"
#include "graphics/ZGLShaderRepo.h"
#include "graphics/ZGLUniformLocation.h"

ZSmartPtr<ZDictionary> zglMetalUniformLayout(std::initializer_list<ZGLMetalUniformSlot> slots) {
  ZSmartPtr<ZMutableDictionary> layout = ZMutableDictionary::create();
  for (const ZGLMetalUniformSlot& entry : slots) {
    ZGLUniformLocation location;
    location.slot = entry.slot;
    location.stage = entry.stage;
    layout->setObjectForKey(ZGLUniformValue::create(location).get(), zString(entry.name).get());
  }
  return layout;
}

void zglMetalAddEffect(ZGLShaderRepo* repository, int32_t effectId, const char* vertexFunction,
                       const char* fragmentFunction, const ZDictionary* layout) {
  ZSmartPtr<ZGLEffectTypedNames> code =
      ZGLEffectTypedNames::create(zString(vertexFunction).get(), zString(fragmentFunction).get(), layout);
  repository->addEffect(ZGLEffect::create(effectId, code.get()).get());
}
