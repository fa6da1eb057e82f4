#pragma once
// An animatable transform property value, fixed at creation; it animates
// element by element, so a rotation passes through matrices that are no
// rotations.

#include <array>

#include "graphics/ZGLInterpolatableValue.h"
#include "graphics/ZGLMatrix.h"

class ZGLTransformValue final : public ZGLInterpolatableValue<ZGLTransformValue, ZGLMatrix, float, 16> {
 public:
  static constexpr char kClassName[] = "ZGLTransformValue";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZGLTransformValue, ZObject, MGLInterpolatable>(this, name);
  }

  static ZSmartPtr<ZGLTransformValue> create(const ZGLMatrix& value);

  static std::array<float, 16> components(const ZGLMatrix& value);
  static ZGLMatrix fromComponents(const std::array<float, 16>& components);

 private:
  explicit ZGLTransformValue(const ZGLMatrix& value) : ZGLInterpolatableValue(value) {}
};
