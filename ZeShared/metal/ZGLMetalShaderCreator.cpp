#include "metal/ZGLMetalShaderCreator.h"

#include <initializer_list>

#include "foundation/ZDictionary.h"
#include "foundation/ZStringUTF8.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLEffectCode.h"
#include "graphics/ZGLUniformLocation.h"

namespace {

// Every module with effects for the back end registers its creator here.
ZClassRegistration<ZGLMetalShaderCreator> s_registration(ZGLShaderCreator::kClassName, 1);

constexpr int32_t kVertex = kZGLUniformStageVertex;
constexpr int32_t kFragment = kZGLUniformStageFragment;

}  // namespace

ZSmartPtr<ZGLEffect> ZGLMetalShaderCreator::makeEffect(int32_t effectId, const char* vertexFunction,
                                                       const char* fragmentFunction,
                                                       std::initializer_list<ZGLMetalUniformSlot> layout) {
  ZSmartPtr<ZMutableDictionary> locations = ZMutableDictionary::create();
  for (const ZGLMetalUniformSlot& entry : layout) {
    ZGLUniformLocation location;
    location.slot = entry.slot;
    location.stage = entry.stage;
    locations->setObjectForKey(ZGLUniformValue::create(location).get(), zString(entry.name).get());
  }
  ZSmartPtr<ZGLEffectTypedNames> code =
      ZGLEffectTypedNames::create(zString(vertexFunction).get(), zString(fragmentFunction).get(), locations.get());
  return ZGLEffect::create(effectId, code.get());
}

ZSmartPtr<ZGLMetalShaderCreator> ZGLMetalShaderCreator::create() {
  return ZSmartPtr<ZGLMetalShaderCreator>(new ZGLMetalShaderCreator());
}

void ZGLMetalShaderCreator::createEffects(ZGLShaderRepo* repository) {
  if (!repository) return;
  // Behind the offsets: u_mvpMatrix 16 floats, u_pixelSize two floats,
  // u_polygonOffset a 16-byte slot, u_width and u_color four floats, u_alpha
  // one float.
  const std::initializer_list<ZGLMetalUniformSlot> filling = {{"u_mvpMatrix", kVertex, 0}, {"u_color", kFragment, 0}};
  const std::initializer_list<ZGLMetalUniformSlot> lines = {{"u_mvpMatrix", kVertex, 0},
                                                            {"u_pixelSize", kVertex, 64},
                                                            {"u_polygonOffset", kVertex, 80},
                                                            {"u_width", kVertex, 96}};
  // Each map's sampler travels with its texture, so nothing looks
  // SampleState0 up; it stays in the layout all the same.
  const std::initializer_list<ZGLMetalUniformSlot> texturing = {{"u_mvpMatrix", kVertex, 0},
                                                                {"u_alpha", kFragment, 0},
                                                                {"u_map_0", kFragment, 0},
                                                                {"SampleState0", kFragment, 0}};
  const std::initializer_list<ZGLMetalUniformSlot> vertexColor = {{"u_mvpMatrix", kVertex, 0}};

  repository->addEffect(makeEffect(kEffectFilling, "filling_vertex", "filling_pixel", filling).get());
  repository->addEffect(makeEffect(kEffectLineStrip, "base_lines_strip_vertex", "base_lines_pixel", lines).get());
  repository->addEffect(makeEffect(kEffectLines, "base_lines_vertex", "base_lines_pixel", lines).get());
  repository->addEffect(makeEffect(kEffectTexturing, "texturing_vertex", "texturing_pixel", texturing).get());
  repository->addEffect(makeEffect(kEffectTexturingPremultiplied, "texturing_alphaPremul_vertex",
                                   "texturing_alphaPremul_pixel", texturing)
                            .get());
  repository->addEffect(makeEffect(kEffectVertexColor, "vertex_color_vertex", "vertex_color_pixel", vertexColor).get());
}
