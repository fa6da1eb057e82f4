#include "graphics/ZGLBar.h"

#include "foundation/ZNumber.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLVectorValue.h"

namespace {

constexpr int32_t kPremultipliedTexturingEffectId = 3;

// Three quads: the start cap, the middle and the end cap.
constexpr ZGLBarModel::Indices kBarIndices = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 8, 9, 10, 10, 11, 8};

float floatOf(ZObject* value) {
  const auto* number = zCastBorrowed<ZNumber>(value);
  return number ? number->floatValue() : 0.0f;
}

}  // namespace

bool ZGLBar::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeySliceCoordinates: {
      const auto* vector = zCastBorrowed<ZGLVectorValue>(value);
      m_sliceCoordinates = vector ? vector->values() : std::array<float, 4>{};
      return true;
    }
    case kKeyStartCapLength: m_startCapLength = floatOf(value); return true;
    case kKeyEndCapLength: m_endCapLength = floatOf(value); return true;
    default: return ZGLControl::setPropertyValue(value, key);
  }
}

void ZGLBar::attach(ZGLRenderManager* manager) { attachWithIndices(manager, kBarIndices); }

void ZGLBar::attachWithIndices(ZGLRenderManager* manager, const ZGLBarModel::Indices& indices) {
  setRenderManager(manager);
  setEffectId(kPremultipliedTexturingEffectId);
  setModel(ZGLBarModel::create(indices).get());
}

ZGLBarModel* ZGLBar::barModel() const { return zCastBorrowed<ZGLBarModel>(model()); }

bool ZGLBar::canDraw() const { return visibleCommitted() && texture() && model() && effect(); }

ZGLMatrix ZGLBar::updateTransform(ZGLPrepareInfo* info) {
  m_worldTransform = multiplyMatrix4(info->parentTransform(), m_localTransform);
  takeViewFromInfo(info);
  publishWorldTransform();
  return m_worldTransform;
}

void ZGLBar::takeViewFromInfo(ZGLPrepareInfo* info) {
  m_viewMatrix = info->viewMatrix();
  m_originOffset = info->origin();
  m_viewOrigin = {info->viewport().x, info->viewport().y};
}

void ZGLBar::render(ZGLRenderInfo* info) {
  if (!canDraw()) return;
  const ZRect rect = currentFrame();
  const ZGLMatrix modelMatrix = makeTranslationMatrix4(float(rect.x), float(rect.y), 0.0f);
  drawQuad(info, multiplyMatrix4(m_worldTransform, modelMatrix), texture());
}

void ZGLBar::applyFrame(const ZRect& newFrame) {
  ZGLControl::applyFrame(newFrame);
  if (texture()) rebuildVertices();
}

void ZGLBar::rebuildVertices() {
  ZGLBarModel* target = barModel();
  if (!target) return;
  const ZRect rect = currentFrame();
  // Along and across the bar: a vertical bar is the horizontal one with x
  // and y exchanged, its caps at the bottom and the top.
  const float length = float(m_vertical ? rect.height : rect.width);
  const float thickness = float(m_vertical ? rect.width : rect.height);
  const float s = m_startCapLength;
  const float middleEnd = length - m_endCapLength;
  const auto [a, b, c, d] = m_sliceCoordinates;
  const float along[ZGLBarModel::kVertexCount] = {0,         s, s,         0,      s,      middleEnd,
                                                  middleEnd, s, middleEnd, length, length, middleEnd};
  const bool far[ZGLBarModel::kVertexCount] = {false, false, true,  true,  false, false,
                                               true,  true,  false, false, true,  true};
  const float u[ZGLBarModel::kVertexCount] = {0, a, a, 0, b, c, c, b, d, 1, 1, d};
  ZGLBarModel::Vertices vertices{};
  for (uint32_t i = 0; i < ZGLBarModel::kVertexCount; ++i) {
    float* vertex = &vertices[i * ZGLBarModel::kFloatsPerVertex];
    const float across = far[i] ? thickness : 0.0f;
    vertex[0] = m_vertical ? across : along[i];
    vertex[1] = m_vertical ? along[i] : across;
    vertex[3] = u[i];
    // v is 1 on the near edge across the bar, 0 on the far one.
    vertex[4] = far[i] ? 0.0f : 1.0f;
  }
  target->replaceVertices(vertices);
}
