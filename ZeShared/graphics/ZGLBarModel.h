#pragma once
// The model a bar draws with: twelve vertices of position and texture
// coordinates (five floats each) and eighteen indices, three quads. Unlike
// the shared models its vertices change: the bar that made it rewrites them
// whenever its geometry changes, on the main thread, keeping the array and
// the vertex buffer alike so that device loss rebuilds the last geometry.

#include <array>
#include <cstdint>

#include "graphics/ZGLModel.h"

class ZGLBarModel final : public ZGLModel {
 public:
  static constexpr char kClassName[] = "ZGLBarModel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLBarModel, ZGLModel>(this, name); }

  static constexpr uint32_t kVertexCount = 12;
  static constexpr uint32_t kFloatsPerVertex = 5;
  static constexpr uint32_t kFloatCount = kVertexCount * kFloatsPerVertex;
  static constexpr uint32_t kIndexCount = 18;

  // x, y, z, u, v of each vertex in order.
  using Vertices = std::array<float, kFloatCount>;
  using Indices = std::array<uint16_t, kIndexCount>;

  // Twelve zero vertices and the indices.
  static ZSmartPtr<ZGLBarModel> create(const Indices& indices);

  // Writes the vertices into the model's array and, once the model has its
  // vertex buffer, uploads all of them. Main thread.
  void replaceVertices(const Vertices& vertices);

 private:
  ZGLBarModel() = default;
  ~ZGLBarModel() override = default;

  // The array the model owns, kept writable.
  float* m_writableVertices = nullptr;
};
