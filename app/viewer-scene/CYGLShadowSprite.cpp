#include "app/viewer-scene/CYGLShadowSprite.h"

#include <cmath>

#include "app/viewer-scene/CYGLMetalShaderCreator.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLProgram.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLTexture.h"
#include "graphics2d/ZBitmap.h"

namespace {

constexpr int32_t kFloatsPerVertex = 8;
constexpr int32_t kVertexCount = 16;
constexpr int32_t kIndexCount = 48;

// (x, y, ex, ey, u, v, du, dv). Vertices 0 to 3 are the outer corners,
// 4 to 11 the outer ends of the edges, 12 to 15 the corners of the frame
// itself; the texture's v runs down (v = 0 at y = 1).
constexpr float kVertices[kVertexCount * kFloatsPerVertex] = {
    1, 1, 1,  1,  1,   0,   0,  0,   //
    1, 0, 1,  -1, 1,   1,   0,  0,   //
    0, 0, -1, -1, 0,   1,   0,  0,   //
    0, 1, -1, 1,  0,   0,   0,  0,   //
    1, 0, 0,  -1, 0.5, 1,   1,  0,   //
    0, 0, 0,  -1, 0.5, 1,   -1, 0,   //
    1, 1, 1,  0,  1,   0.5, 0,  -1,  //
    1, 0, 1,  0,  1,   0.5, 0,  1,   //
    1, 1, 0,  1,  0.5, 0,   1,  0,   //
    0, 1, 0,  1,  0.5, 0,   -1, 0,   //
    0, 0, -1, 0,  0,   0.5, 0,  1,   //
    0, 1, -1, 0,  0,   0.5, 0,  -1,  //
    1, 1, 0,  0,  0.5, 0.5, 1,  -1,  //
    0, 1, 0,  0,  0.5, 0.5, -1, -1,  //
    1, 0, 0,  0,  0.5, 0.5, 1,  1,   //
    0, 0, 0,  0,  0.5, 0.5, -1, 1,   //
};

// Two triangles per quad: the bottom-right corner, the bottom edge, the
// bottom-left corner, the right edge, the left edge, the top-right corner,
// the top edge and the top-left corner. The centre quad (12 to 15) is left
// out.
constexpr uint16_t kIndices[kIndexCount] = {
    7,  14, 4,  7,  4,  1,   //
    14, 15, 5,  14, 5,  4,   //
    15, 10, 2,  15, 2,  5,   //
    6,  12, 14, 6,  14, 7,   //
    13, 11, 10, 13, 10, 15,  //
    0,  8,  12, 0,  12, 6,   //
    8,  9,  13, 8,  13, 12,  //
    9,  3,  11, 9,  11, 13,  //
};

}  // namespace

ZSmartPtr<CYGLShadowSprite> CYGLShadowSprite::create() { return ZSmartPtr<CYGLShadowSprite>(new CYGLShadowSprite()); }

ZSmartPtr<ZGLModel> CYGLShadowSprite::createModel() {
  ZGLModelSettings settings;
  settings.modelId = kModelId;
  settings.floatsPerVertex = kFloatsPerVertex;
  settings.attributeSizes[0] = 4;
  settings.attributeSizes[2] = 4;
  return ZGLModel::create(settings, kVertices, kVertexCount * kFloatsPerVertex, kIndices, kIndexCount);
}

void CYGLShadowSprite::attach(ZGLRenderManager* manager) {
  setRenderManager(manager);
  setModelId(kModelId);
  setEffectId(CYGLMetalShaderCreator::kEffectShadow);
}

ZGLMatrix CYGLShadowSprite::updateTransform(ZGLPrepareInfo* info) {
  m_worldTransform = multiplyMatrix4(info->parentTransform(), m_localTransform);
  m_viewMatrix = info->viewMatrix();
  m_originOffset = info->origin();
  m_viewOrigin = {info->viewport().x, info->viewport().y};
  return m_worldTransform;
}

void CYGLShadowSprite::render(ZGLRenderInfo* info) {
  ZGLTexture* image = texture();
  ZGLEffect* shadowEffect = effect();
  if (!image || !image->hasContent() || !model() || !shadowEffect || !shadowEffect->program()) return;
  const ZRect rect = currentFrame();
  const ZGLMatrix modelMatrix = makeScaleTranslateMatrix4(float(rect.width), float(rect.height), 1.0f,
                                                          float(rect.x + m_originOffset.x - m_viewOrigin.x),
                                                          float(rect.y + m_originOffset.y - m_viewOrigin.y), 0.0f);
  // The border is pushed out after the world transform, so the shader also
  // needs the projection alone; u_color carries the border.
  shadowEffect->program()->use();
  shadowEffect->setProjectionMatrix(multiplyMatrix4(info->projection(), m_viewMatrix));
  shadowEffect->setColor(m_border[0], m_border[1], m_border[2], m_border[3]);
  drawQuad(info, multiplyMatrix4(m_worldTransform, modelMatrix), image);
}

void CYGLShadowSprite::applyBitmap(ZBitmap* bitmap) {
  ZGLSprite::applyBitmap(bitmap);
  const ZBitmap* image = committedBitmap();
  if (!image) return;
  const ZIntSize size = image->size();
  // An empty image has no texel to step half of.
  if (size.width <= 0 || size.height <= 0) return;
  const float width = float(size.width);
  const float height = float(size.height);
  const float pixelsPerPoint = contentScale() / imageScale();
  m_border[0] = std::round((width - pixelsPerPoint) / (2 * pixelsPerPoint));
  m_border[1] = std::round((height - pixelsPerPoint) / (2 * pixelsPerPoint));
  m_border[2] = contentScale() / (2 * width);
  m_border[3] = contentScale() / (2 * height);
}
