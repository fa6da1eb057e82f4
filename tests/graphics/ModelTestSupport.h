#pragma once
// Geometry checks for models: reading vertices by attribute and the facing of
// their triangles, worked out here from the arrays alone.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "graphics/ZGLModel.h"

namespace model_test {

using Vec3 = std::array<double, 3>;

inline Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline uint32_t vertexCount(const ZGLModel* model) {
  const int32_t stride = model->settings().floatsPerVertex;
  return stride > 0 ? model->floatCount() / static_cast<uint32_t>(stride) : 0;
}

// The floats of one vertex.
inline std::vector<float> vertexAt(const ZGLModel* model, uint32_t vertex) {
  const int32_t stride = model->settings().floatsPerVertex;
  const float* first = model->vertices() + static_cast<size_t>(vertex) * static_cast<size_t>(stride);
  return std::vector<float>(first, first + stride);
}

inline Vec3 positionAt(const ZGLModel* model, uint32_t vertex) {
  const std::vector<float> v = vertexAt(model, vertex);
  return {v[0], v[1], v[2]};
}

// The normal of a triangle (a, b, c) by the right-hand rule: it points
// towards the viewer who sees the corners counter-clockwise.
inline Vec3 faceNormal(const ZGLModel* model, uint32_t triangle) {
  const uint16_t* i = model->indices() + 3 * static_cast<size_t>(triangle);
  const Vec3 a = positionAt(model, i[0]);
  return cross(minus(positionAt(model, i[1]), a), minus(positionAt(model, i[2]), a));
}

// Every index names a vertex of the model.
inline void expectIndicesInRange(const ZGLModel* model) {
  const uint32_t vertices = vertexCount(model);
  uint32_t outside = 0;
  for (uint32_t i = 0; i < model->indexCount(); ++i) outside += model->indices()[i] >= vertices;
  EXPECT_EQ(outside, 0u);
}

}  // namespace model_test
