#include "app/viewer-scene/CYGLDimmer.h"

#include "graphics/ZGLEffect.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLProgram.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLVertexRepo.h"
#include "graphics2d/ZColor.h"
#include "metal/ZGLMetalShaderCreator.h"

ZSmartPtr<CYGLDimmer> CYGLDimmer::create() { return ZSmartPtr<CYGLDimmer>(new CYGLDimmer()); }

bool CYGLDimmer::setPropertyValue(ZObject* value, int32_t key) {
  if (key != kKeyColor) return ZGLSprite::setPropertyValue(value, key);
  applyColor(zCastBorrowed<ZColor>(value));
  return true;
}

void CYGLDimmer::attach(ZGLRenderManager* manager) {
  setRenderManager(manager);
  setModelId(ZGLVertexRepo::kFlippedQuadModelId);
  setEffectId(ZGLMetalShaderCreator::kEffectFilling);
}

void CYGLDimmer::setColor(ZColor* color) {
  if (ZGLRenderManager* manager = renderManager()) manager->setProperty(this, color, kKeyColor);
}

void CYGLDimmer::applyColor(ZColor* color) {
  if (!color) {
    m_color = {};
    return;
  }
  color->premultipliedComponents(m_color.data());
}

void CYGLDimmer::render(ZGLRenderInfo* info) {
  ZGLModel* quad = model();
  ZGLEffect* filling = effect();
  if (!quad || !quad->vertexBuffer() || !filling || !filling->program()) return;
  ZGLProgram* program = filling->program();
  program->use();
  filling->setMvpMatrix(multiplyMatrix4(multiplyMatrix4(info->projection(), m_viewMatrix), frameMatrix()));
  const float strength = m_dimmed ? kDimmedStrength : 1.0f;
  filling->setColor(m_color[0] * m_alpha * strength, m_color[1] * m_alpha * strength,
                    m_color[2] * m_alpha * strength, m_color[3] * m_alpha * strength);
  drawVertexBuffer(program, filling, quad->vertexBuffer());
}

void CYGLDimmer::handleHiLevelEvent(ZGLHiLevelEvent* event) {
  if (m_blocksEvents) return;
  ZGLSprite::handleHiLevelEvent(event);
}
