#include "graphics/ZGLBarModel.h"

#include <algorithm>
#include <cstring>

#include "foundation/ZAllocation.h"
#include "graphics/ZGLVertexBuffer.h"

ZSmartPtr<ZGLBarModel> ZGLBarModel::create(const Indices& indices) {
  ZGLModelSettings settings;
  settings.floatsPerVertex = int32_t(kFloatsPerVertex);
  settings.attributeSizes[0] = 3;
  settings.attributeSizes[2] = 2;
  auto* vertices = static_cast<float*>(zMalloc(sizeof(float) * kFloatCount));
  std::fill_n(vertices, kFloatCount, 0.0f);
  auto* indexArray = static_cast<uint16_t*>(zMalloc(sizeof(uint16_t) * kIndexCount));
  std::memcpy(indexArray, indices.data(), sizeof(uint16_t) * kIndexCount);
  ZSmartPtr<ZGLBarModel> model(new ZGLBarModel());
  model->adopt(settings, vertices, kFloatCount, indexArray, kIndexCount, false);
  model->m_writableVertices = vertices;
  return model;
}

void ZGLBarModel::replaceVertices(const Vertices& vertices) {
  std::copy(vertices.begin(), vertices.end(), m_writableVertices);
  if (ZGLVertexBuffer* buffer = vertexBuffer()) {
    buffer->bind();
    buffer->updateVertices(m_writableVertices, 0, kFloatCount);
  }
}
