#pragma once
// An animatable rectangle property value (x, y, width, height), fixed at creation.

#include <array>

#include "foundation/ZGeometry.h"
#include "graphics/ZGLInterpolatableValue.h"

class ZGLRectValue final : public ZGLInterpolatableValue<ZGLRectValue, ZRect, double, 4> {
 public:
  static constexpr char kClassName[] = "ZGLRectValue";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLRectValue, ZObject, MGLInterpolatable>(this, name); }

  static ZSmartPtr<ZGLRectValue> create(const ZRect& value);

  static std::array<double, 4> components(const ZRect& value);
  static ZRect fromComponents(const std::array<double, 4>& components);

 private:
  explicit ZGLRectValue(const ZRect& value) : ZGLInterpolatableValue(value) {}
};
