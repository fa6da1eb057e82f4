#pragma once
// An animatable bounding-box property value, fixed at creation.

#include <array>

#include "graphics/ZGLBBox.h"
#include "graphics/ZGLInterpolatableValue.h"

class ZGLBBoxValue final : public ZGLInterpolatableValue<ZGLBBoxValue, ZGLBBox, double, 6> {
 public:
  static constexpr char kClassName[] = "ZGLBBoxValue";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLBBoxValue, ZObject, MGLInterpolatable>(this, name); }

  static ZSmartPtr<ZGLBBoxValue> create(const ZGLBBox& value);

  static std::array<double, 6> components(const ZGLBBox& value);
  static ZGLBBox fromComponents(const std::array<double, 6>& components);

 private:
  explicit ZGLBBoxValue(const ZGLBBox& value) : ZGLInterpolatableValue(value) {}
};
