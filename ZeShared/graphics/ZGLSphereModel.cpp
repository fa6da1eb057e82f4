#include "graphics/ZGLSphereModel.h"

#include <cmath>
#include <numbers>

#include "foundation/ZAllocation.h"
#include "foundation/ZNumber.h"

namespace {

constexpr int64_t kFloatsPerVertex = 8;
// 16-bit indices reach vertices 0 to 65,535.
constexpr int64_t kMaxVertexCount = 65536;

void putVertex(float* vertex, double x, double y, double z, double u, double v) {
  const float values[kFloatsPerVertex] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                                          static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                                          static_cast<float>(u), static_cast<float>(v)};
  for (int64_t i = 0; i < kFloatsPerVertex; ++i) vertex[i] = values[i];
}

}  // namespace

ZSmartPtr<ZGLSphereModel> ZGLSphereModel::create(int32_t slices, int32_t stacks) {
  if (slices < 3 || stacks < 3) return nullptr;
  const int64_t S = slices;
  const int64_t T = stacks;
  const int64_t R = S + 1;
  const int64_t ringCount = T - 2;
  const int64_t vertexCount = R * ringCount + 2 * S;
  if (vertexCount >= kMaxVertexCount) return nullptr;
  const int64_t indexCount = 6 * S * ringCount;

  auto* vertices = static_cast<float*>(zMalloc(sizeof(float) * kFloatsPerVertex * vertexCount));
  auto* indices = static_cast<uint16_t*>(zMalloc(sizeof(uint16_t) * indexCount));
  // 0 at the seam's start (atan2 of +0 and a negative x is +π), rising to
  // just below 1 before the seam vertex, which is given 1 exactly.
  auto ringU = [](double x, double z) { return std::atan2(-z, -x) / (-2 * std::numbers::pi) + 0.5; };

  float* out = vertices;
  for (int64_t j = 1; j <= T - 2; ++j) {
    const double theta = static_cast<double>(j) / static_cast<double>(T - 1) * std::numbers::pi;
    const double v = 0.5 - std::asin(-std::cos(theta)) / std::numbers::pi;
    for (int64_t k = 0; k <= S; ++k) {
      const double phi = static_cast<double>(k) / static_cast<double>(S) * 2 * std::numbers::pi;
      const double x = std::sin(theta) * std::cos(phi);
      const double y = std::cos(theta);
      const double z = -std::sin(theta) * std::sin(phi);
      putVertex(out, x, y, z, k < S ? ringU(x, z) : 1.0, v);
      out += kFloatsPerVertex;
    }
  }
  // Each pole vertex sits between two ring vertices in u, so the triangles of
  // a cap do not stretch the texture across a whole ring.
  auto putPole = [&](int64_t ring, double y, double v) {
    const float* ringVertices = vertices + ring * R * kFloatsPerVertex;
    for (int64_t k = 0; k < S; ++k) {
      const double u = (static_cast<double>(ringVertices[k * kFloatsPerVertex + 6]) +
                        static_cast<double>(ringVertices[(k + 1) * kFloatsPerVertex + 6])) /
                       2;
      putVertex(out, 0, y, 0, u, v);
      out += kFloatsPerVertex;
    }
  };
  putPole(0, 1, 1);
  putPole(ringCount - 1, -1, 0);

  uint16_t* index = indices;
  auto triangle = [&index](int64_t a, int64_t b, int64_t c) {
    *index++ = static_cast<uint16_t>(a);
    *index++ = static_cast<uint16_t>(b);
    *index++ = static_cast<uint16_t>(c);
  };
  for (int64_t r = 0; r + 1 < ringCount; ++r) {
    for (int64_t k = 0; k < S; ++k) {
      const int64_t d = R * r + k;
      const int64_t e = R * (r + 1) + k;
      triangle(d, e + 1, d + 1);
      triangle(d, e, e + 1);
    }
  }
  const int64_t B = R * ringCount;
  const int64_t L = R * (ringCount - 1);
  for (int64_t k = 1; k <= S; ++k) {
    triangle(B + k - 1, k - 1, k);
    triangle(B + S + k - 1, L + k, L + k - 1);
  }

  ZGLModelSettings settings;
  settings.modelId = 5;
  settings.floatsPerVertex = kFloatsPerVertex;
  settings.attributeSizes[0] = 3;
  settings.attributeSizes[1] = 3;
  settings.attributeSizes[2] = 2;
  ZSmartPtr<ZGLSphereModel> sphere(new ZGLSphereModel());
  sphere->adopt(settings, vertices, static_cast<uint32_t>(kFloatsPerVertex * vertexCount), indices,
                static_cast<uint32_t>(indexCount), false);
  return sphere;
}

ZSmartPtr<ZGLModel> ZGLSphereModel::makeVariant(ZObject* argument) const {
  const ZNumber* number = zCastBorrowed<ZNumber>(argument);
  const int32_t divisions = number ? number->intValue() : kDefaultDivisions;
  return create(divisions, divisions);
}
