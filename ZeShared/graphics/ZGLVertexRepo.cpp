#include "graphics/ZGLVertexRepo.h"

#include <mutex>

#include "foundation/ZNumber.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLSphereModel.h"

namespace {

using Lock = std::lock_guard<ZMutexInline>;

ZGLModelSettings quadSettings(int32_t modelId) {
  ZGLModelSettings settings;
  settings.modelId = modelId;
  settings.floatsPerVertex = 5;
  settings.attributeSizes[0] = 3;
  settings.attributeSizes[2] = 2;
  return settings;
}

// Two counter-clockwise triangles over the four corners.
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 2, 3, 0};

ZSmartPtr<ZGLModel> makeFlippedQuad() {
  // Texture rows run top down, so v = 1 at y = 0.
  static constexpr float kVertices[20] = {
      0, 0, 0, 0, 1,  //
      1, 0, 0, 1, 1,  //
      1, 1, 0, 1, 0,  //
      0, 1, 0, 0, 0,
  };
  return ZGLModel::create(quadSettings(ZGLVertexRepo::kFlippedQuadModelId), kVertices, 20, kQuadIndices, 6);
}

ZSmartPtr<ZGLModel> makeQuad() {
  static constexpr float kVertices[20] = {
      0, 0, 0, 0, 0,  //
      1, 0, 0, 1, 0,  //
      1, 1, 0, 1, 1,  //
      0, 1, 0, 0, 1,
  };
  return ZGLModel::create(quadSettings(ZGLVertexRepo::kQuadModelId), kVertices, 20, kQuadIndices, 6);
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
  repository->addModel(makeFlippedQuad().get());
  repository->addModel(makeQuad().get());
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
