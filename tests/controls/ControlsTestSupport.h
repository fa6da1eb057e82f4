#pragma once
// What the control tests share beside the scene fixture: the vertices a bar
// holds in its model and in its vertex buffer, and vertex tables written row
// by row.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/ZGLModel.h"
#include "metal/ZGLMetalVertexBuffer.h"

namespace controls_test {

// One vertex as the tables give it; z is 0 everywhere.
struct Vertex {
  float x, y, u, v;
};

inline std::vector<float> flatten(const std::vector<Vertex>& rows) {
  std::vector<float> values;
  for (const Vertex& row : rows) values.insert(values.end(), {row.x, row.y, 0.0f, row.u, row.v});
  return values;
}

inline std::vector<float> modelVertices(const ZGLModel* model) {
  return {model->vertices(), model->vertices() + model->floatCount()};
}

// What the vertex buffer holds, which is what the next draw reads.
inline std::vector<float> uploadedVertices(const ZGLModel* model) {
  const auto* buffer = zCastBorrowed<ZGLMetalVertexBuffer>(model->vertexBuffer());
  if (!buffer || !buffer->vertexBuffer()) return {};
  std::vector<float> values(size_t(buffer->vertexBuffer()->length()) / sizeof(float));
  std::memcpy(values.data(), buffer->vertexBuffer()->contents(), values.size() * sizeof(float));
  return values;
}

// The model's array and its vertex buffer both hold the table.
inline void expectVertices(const ZGLModel* model, const std::vector<Vertex>& rows) {
  ASSERT_TRUE(model);
  EXPECT_EQ(modelVertices(model), flatten(rows));
  EXPECT_EQ(uploadedVertices(model), flatten(rows));
}

}  // namespace controls_test
