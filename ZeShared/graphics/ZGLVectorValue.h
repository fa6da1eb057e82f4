#pragma once
// An immutable property value of four floats (x, y, z, w), fixed at
// creation. It does not animate: an animation holds the start value until it
// sets the end value.

#include <array>

#include "foundation/ZObject.h"

class ZGLVectorValue final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLVectorValue";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLVectorValue, ZObject>(this, name); }

  static ZSmartPtr<ZGLVectorValue> create(const std::array<float, 4>& values) {
    return ZSmartPtr<ZGLVectorValue>(new ZGLVectorValue(values));
  }

  const std::array<float, 4>& values() const { return m_values; }

 private:
  explicit ZGLVectorValue(const std::array<float, 4>& values) : m_values(values) {}

  const std::array<float, 4> m_values;
};
