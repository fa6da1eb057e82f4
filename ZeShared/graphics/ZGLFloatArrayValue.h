#pragma once
// An immutable property value of six floats: the left, right, bottom, top,
// front and back of an orthographic projection.

#include <array>

#include "foundation/ZObject.h"

class ZGLFloatArrayValue final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLFloatArrayValue";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLFloatArrayValue, ZObject>(this, name); }

  static ZSmartPtr<ZGLFloatArrayValue> create(const std::array<float, 6>& values) {
    return ZSmartPtr<ZGLFloatArrayValue>(new ZGLFloatArrayValue(values));
  }

  const std::array<float, 6>& values() const { return m_values; }

 private:
  explicit ZGLFloatArrayValue(const std::array<float, 6>& values) : m_values(values) {}

  const std::array<float, 6> m_values;
};
