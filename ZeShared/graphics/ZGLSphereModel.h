#pragma once
// A UV sphere of radius 1 around the origin: rings of slices + 1 vertices
// (the last repeats the first at u = 1, so the texture does not wrap back
// across the seam) between one vertex per slice at each pole. Every vertex is
// position, normal (the same as the position) and texture coordinates; the
// triangles turn counter-clockwise seen from outside.

#include <cstdint>

#include "graphics/ZGLModel.h"

class ZGLSphereModel final : public ZGLModel {
 public:
  static constexpr char kClassName[] = "ZGLSphereModel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLSphereModel, ZGLModel>(this, name); }

  // What the vertex repository's model 5 uses for both counts.
  static constexpr int32_t kDefaultDivisions = 32;

  // Null unless both counts are at least 3 and the vertices fit 16-bit
  // indices.
  static ZSmartPtr<ZGLSphereModel> create(int32_t slices, int32_t stacks);

  // A sphere whose slice and stack counts both equal a ZNumber argument, or
  // kDefaultDivisions for anything else; null when create refuses the count.
  ZSmartPtr<ZGLModel> makeVariant(ZObject* argument) const override;

 private:
  ZGLSphereModel() = default;
  ~ZGLSphereModel() override = default;
};
