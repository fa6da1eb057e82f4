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

// One entry of a uniform layout: a value's byte offset in its stage's
// uniform block, or a map's texture unit.
struct UniformSlot {
  const char* name;
  int32_t stage;
  int32_t slot;
};

constexpr int32_t kVertex = kZGLUniformStageVertex;
constexpr int32_t kFragment = kZGLUniformStageFragment;

ZSmartPtr<ZDictionary> layoutOf(std::initializer_list<UniformSlot> slots) {
  ZSmartPtr<ZMutableDictionary> layout = ZMutableDictionary::create();
  for (const UniformSlot& entry : slots) {
    ZGLUniformLocation location;
    location.slot = entry.slot;
    location.stage = entry.stage;
    layout->setObjectForKey(ZGLUniformValue::create(location).get(), zString(entry.name).get());
  }
  return layout;
}

void addEffect(ZGLShaderRepo* repository, int32_t effectId, const char* vertexFunction, const char* fragmentFunction,
               const ZDictionary* layout) {
  ZSmartPtr<ZGLEffectTypedNames> code =
      ZGLEffectTypedNames::create(zString(vertexFunction).get(), zString(fragmentFunction).get(), layout);
  repository->addEffect(ZGLEffect::create(effectId, code.get()).get());
}

}  // namespace

ZSmartPtr<ZGLMetalShaderCreator> ZGLMetalShaderCreator::create() {
  return ZSmartPtr<ZGLMetalShaderCreator>(new ZGLMetalShaderCreator());
}

void ZGLMetalShaderCreator::createEffects(ZGLShaderRepo* repository) {
  if (!repository) return;
  // Behind the offsets: u_mvpMatrix 16 floats, u_pixelSize two floats,
  // u_polygonOffset a 16-byte slot, u_width and u_color four floats, u_alpha
  // one float.
  const ZSmartPtr<ZDictionary> filling = layoutOf({{"u_mvpMatrix", kVertex, 0}, {"u_color", kFragment, 0}});
  const ZSmartPtr<ZDictionary> lines = layoutOf({{"u_mvpMatrix", kVertex, 0},
                                                 {"u_pixelSize", kVertex, 64},
                                                 {"u_polygonOffset", kVertex, 80},
                                                 {"u_width", kVertex, 96}});
  // Each map's sampler travels with its texture, so nothing looks
  // SampleState0 up; it stays in the layout all the same.
  const ZSmartPtr<ZDictionary> texturing = layoutOf({{"u_mvpMatrix", kVertex, 0},
                                                     {"u_alpha", kFragment, 0},
                                                     {"u_map_0", kFragment, 0},
                                                     {"SampleState0", kFragment, 0}});
  const ZSmartPtr<ZDictionary> vertexColor = layoutOf({{"u_mvpMatrix", kVertex, 0}});

  addEffect(repository, kEffectFilling, "filling_vertex", "filling_pixel", filling.get());
  addEffect(repository, kEffectLineStrip, "base_lines_strip_vertex", "base_lines_pixel", lines.get());
  addEffect(repository, kEffectLines, "base_lines_vertex", "base_lines_pixel", lines.get());
  addEffect(repository, kEffectTexturing, "texturing_vertex", "texturing_pixel", texturing.get());
  addEffect(repository, kEffectTexturingPremultiplied, "texturing_alphaPremul_vertex", "texturing_alphaPremul_pixel",
            texturing.get());
  addEffect(repository, kEffectVertexColor, "vertex_color_vertex", "vertex_color_pixel", vertexColor.get());
}
