#pragma once
// An immutable property value of four margins (doubles), fixed at creation.
// It does not animate: an animation holds the start value until it sets the
// end value.

#include <array>

#include "foundation/ZObject.h"

class ZGLMarginValue final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLMarginValue";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMarginValue, ZObject>(this, name); }

  static ZSmartPtr<ZGLMarginValue> create(const std::array<double, 4>& values) {
    return ZSmartPtr<ZGLMarginValue>(new ZGLMarginValue(values));
  }

  const std::array<double, 4>& values() const { return m_values; }

 private:
  explicit ZGLMarginValue(const std::array<double, 4>& values) : m_values(values) {}

  const std::array<double, 4> m_values;
};
