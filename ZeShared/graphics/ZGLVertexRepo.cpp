#include "graphics/ZGLVertexRepo.h"

#include <mutex>

#include "foundation/ZNumber.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLSphereModel.h"

namespace {

using Lock = std::lock_guard<ZMutexInline>;

// The unit square at z = 0 in two counter-clockwise triangles; flipped, the
// texture rows run top down (v = 1 at y = 0).
ZSmartPtr<ZGLModel> makeQuad(int32_t modelId, bool flipped) {
  static constexpr float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  static constexpr uint16_t kIndices[6] = {0, 1, 2, 2, 3, 0};
  float vertices[20];
  float* vertex = vertices;
  for (const auto& corner : kCorners) {
    const float values[5] = {corner[0], corner[1], 0, corner[0], flipped ? 1 - corner[1] : corner[1]};
    for (float value : values) *vertex++ = value;
  }
  ZGLModelSettings settings;
  settings.modelId = modelId;
  settings.floatsPerVertex = 5;
  settings.attributeSizes[0] = 3;
  settings.attributeSizes[2] = 2;
  return ZGLModel::create(settings, vertices, 20, kIndices, 6);
}

ZSmartPtr<ZGLModel> makeCube() {
  struct Face {
    float corners[4][3];
    float normal[3];
  };
  // Each face's corners run counter-clockwise seen from outside, so that its
  // two triangles face the way its normal points.
  static constexpr Face kFaces[6] = {
      {{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {0, 0, 1}},
      {{{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, {1, 0, 0}},
      {{{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 0, -1}},
      {{{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}}, {-1, 0, 0}},
      {{{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}}, {0, -1, 0}},
      {{{0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 0}},
  };
  // Per face, from its first vertex: 0, 1, 3 and 3, 1, 2.
  static constexpr uint16_t kFaceIndices[6] = {0, 1, 3, 3, 1, 2};
  float vertices[24 * 6];
  uint16_t indices[36];
  float* vertex = vertices;
  for (int face = 0; face < 6; ++face) {
    for (const auto& corner : kFaces[face].corners) {
      for (float coordinate : corner) *vertex++ = coordinate;
      for (float component : kFaces[face].normal) *vertex++ = component;
    }
    for (int i = 0; i < 6; ++i) indices[6 * face + i] = static_cast<uint16_t>(4 * face + kFaceIndices[i]);
  }
  ZGLModelSettings settings;
  settings.modelId = ZGLVertexRepo::kCubeModelId;
  settings.floatsPerVertex = 6;
  settings.attributeSizes[0] = 3;
  settings.attributeSizes[1] = 3;
  return ZGLModel::create(settings, vertices, 24 * 6, indices, 36);
}

}  // namespace

ZGLVertexRepo::ZGLVertexRepo() : m_models(ZMutableDictionary::create()) {}

ZGLVertexRepo::~ZGLVertexRepo() = default;

ZSmartPtr<ZGLVertexRepo> ZGLVertexRepo::create() {
  ZSmartPtr<ZGLVertexRepo> repository(new ZGLVertexRepo());
  repository->addModel(makeQuad(kFlippedQuadModelId, true).get());
  repository->addModel(makeQuad(kQuadModelId, false).get());
  repository->addModel(makeCube().get());
  repository->addModel(
      ZGLSphereModel::create(ZGLSphereModel::kDefaultDivisions, ZGLSphereModel::kDefaultDivisions).get());
  return repository;
}

void ZGLVertexRepo::addModel(ZGLModel* model) {
  if (!model) return;
  const ZSmartPtr<ZNumber> key = ZNumber::numberWithInt(model->settings().modelId);
  const Lock lock(m_mutex);
  m_models->setObjectForKey(model, key.get());
}

ZSmartPtr<ZGLModel> ZGLVertexRepo::modelWithId(int32_t modelId) {
  const ZSmartPtr<ZNumber> key = ZNumber::numberWithInt(modelId);
  const Lock lock(m_mutex);
  return m_models->objectForKeyAs<ZGLModel>(key.get());
}
