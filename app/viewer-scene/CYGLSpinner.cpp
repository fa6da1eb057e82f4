#include "app/viewer-scene/CYGLSpinner.h"

#include <numbers>

#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLTexture.h"

ZSmartPtr<CYGLSpinner> CYGLSpinner::create() { return ZSmartPtr<CYGLSpinner>(new CYGLSpinner()); }

ZGLMatrix CYGLSpinner::updateTransform(ZGLPrepareInfo* info) {
  // π radians per second of frame time: half a revolution.
  m_angle = float(double(m_angle) + double(info->elapsed()) * std::numbers::pi);
  info->setRedrawRequested(true);
  return ZGLSprite::updateTransform(info);
}

void CYGLSpinner::render(ZGLRenderInfo* info) {
  ZGLTexture* spriteTexture = texture();
  if (!spriteTexture || !spriteTexture->hasContent()) return;
  ZGLMatrix matrix = frameMatrix();
  // About the unit quad's centre.
  translateMatrix4(matrix, 0.5f, 0.5f, 0.0f);
  rotateZMatrix4(matrix, m_angle);
  translateMatrix4(matrix, -0.5f, -0.5f, 0.0f);
  drawQuad(info, matrix, spriteTexture);
}

void CYGLSpinner::applyVisible(bool visible) {
  ZGLSprite::applyVisible(visible);
  if (!visible) m_angle = 0;
}
