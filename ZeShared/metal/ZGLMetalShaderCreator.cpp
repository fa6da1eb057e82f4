#include "metal/ZGLMetalShaderCreator.h"

#include "foundation/ZDictionary.h"
#include "graphics/ZGLUniformLocation.h"
#include "metal/ZGLMetalEffectLayout.h"

namespace {

// Every module with effects for the back end registers its creator here.
ZClassRegistration<ZGLMetalShaderCreator> s_registration(ZGLShaderCreator::kClassName, 1);

constexpr int32_t kVertex = kZGLUniformStageVertex;
constexpr int32_t kFragment = kZGLUniformStageFragment;

}  // namespace

ZSmartPtr<ZGLMetalShaderCreator> ZGLMetalShaderCreator::create() {
  return ZSmartPtr<ZGLMetalShaderCreator>(new ZGLMetalShaderCreator());
}

void ZGLMetalShaderCreator::createEffects(ZGLShaderRepo* repository) {
  if (!repository) return;
  // Behind the offsets: u_mvpMatrix 16 floats, u_pixelSize two floats,
  // u_polygonOffset a 16-byte slot, u_width and u_color four floats, u_alpha
  // one float.
  const ZSmartPtr<ZDictionary> filling =
      zglMetalUniformLayout({{"u_mvpMatrix", kVertex, 0}, {"u_color", kFragment, 0}});
  const ZSmartPtr<ZDictionary> lines = zglMetalUniformLayout({{"u_mvpMatrix", kVertex, 0},
                                                              {"u_pixelSize", kVertex, 64},
                                                              {"u_polygonOffset", kVertex, 80},
                                                              {"u_width", kVertex, 96}});
  // Each map's sampler travels with its texture, so nothing looks
  // SampleState0 up; it stays in the layout all the same.
  const ZSmartPtr<ZDictionary> texturing = zglMetalUniformLayout({{"u_mvpMatrix", kVertex, 0},
                                                                  {"u_alpha", kFragment, 0},
                                                                  {"u_map_0", kFragment, 0},
                                                                  {"SampleState0", kFragment, 0}});
  const ZSmartPtr<ZDictionary> vertexColor = zglMetalUniformLayout({{"u_mvpMatrix", kVertex, 0}});

  zglMetalAddEffect(repository, kEffectFilling, "filling_vertex", "filling_pixel", filling.get());
  zglMetalAddEffect(repository, kEffectLineStrip, "base_lines_strip_vertex", "base_lines_pixel", lines.get());
  zglMetalAddEffect(repository, kEffectLines, "base_lines_vertex", "base_lines_pixel", lines.get());
  zglMetalAddEffect(repository, kEffectTexturing, "texturing_vertex", "texturing_pixel", texturing.get());
  zglMetalAddEffect(repository, kEffectTexturingPremultiplied, "texturing_alphaPremul_vertex",
                    "texturing_alphaPremul_pixel", texturing.get());
  zglMetalAddEffect(repository, kEffectVertexColor, "vertex_color_vertex", "vertex_color_pixel", vertexColor.get());
}
