#pragma once
// An animatable point property value (x, y), fixed at creation.

#include <array>

#include "foundation/ZGeometry.h"
#include "graphics/ZGLInterpolatableValue.h"

class ZGLZPointValue final : public ZGLInterpolatableValue<ZGLZPointValue, ZPoint, double, 2> {
 public:
  static constexpr char kClassName[] = "ZGLZPointValue";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLZPointValue, ZObject, MGLInterpolatable>(this, name); }

  static ZSmartPtr<ZGLZPointValue> create(const ZPoint& value);

  static std::array<double, 2> components(const ZPoint& value);
  static ZPoint fromComponents(const std::array<double, 2>& components);

 private:
  explicit ZGLZPointValue(const ZPoint& value) : ZGLInterpolatableValue(value) {}
};
