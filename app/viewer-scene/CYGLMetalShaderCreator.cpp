#include "app/viewer-scene/CYGLMetalShaderCreator.h"

#include "foundation/ZDictionary.h"
#include "graphics/ZGLUniformLocation.h"
#include "metal/ZGLMetalEffectLayout.h"

namespace {

ZClassRegistration<CYGLMetalShaderCreator> s_registration(ZGLShaderCreator::kClassName, 1);

constexpr int32_t kVertex = kZGLUniformStageVertex;
constexpr int32_t kFragment = kZGLUniformStageFragment;

}  // namespace

ZSmartPtr<CYGLMetalShaderCreator> CYGLMetalShaderCreator::create() {
  return ZSmartPtr<CYGLMetalShaderCreator>(new CYGLMetalShaderCreator());
}

void CYGLMetalShaderCreator::createEffects(ZGLShaderRepo* repository) {
  if (!repository) return;
  // u_map_0's slot is its texture and sampler index.
  const ZSmartPtr<ZDictionary> normal = zglMetalUniformLayout(
      {{"u_mvpMatrix", kVertex, kSlotMvpMatrix}, {"u_map_0", kFragment, 0}, {"u_alpha", kFragment, kSlotAlpha}});
  // The frame buffer's own alpha decides: there is no fade.
  const ZSmartPtr<ZDictionary> alpha =
      zglMetalUniformLayout({{"u_mvpMatrix", kVertex, kSlotMvpMatrix}, {"u_map_0", kFragment, 0}});
  const ZSmartPtr<ZDictionary> shadow = zglMetalUniformLayout({{"u_mvpMatrix", kVertex, kSlotMvpMatrix},
                                                               {"u_pMatrix", kVertex, kSlotProjectionMatrix},
                                                               {"u_color", kVertex, kSlotBorder},
                                                               {"u_map_0", kFragment, 0},
                                                               {"u_alpha", kFragment, kSlotAlpha}});

  zglMetalAddEffect(repository, kEffectNormal, "cyNormalVCode", "cyNormalFCode", normal.get());
  zglMetalAddEffect(repository, kEffectAlpha, "cyAlphaVCode", "cyAlphaFCode", alpha.get());
  zglMetalAddEffect(repository, kEffectShadow, "cyShadowVCode", "cyShadowFCode", shadow.get());
  // The face has the normal effect's layout.
  zglMetalAddEffect(repository, kEffectFace, "cyFaceVCode", "cyFaceFCode", normal.get());
}
