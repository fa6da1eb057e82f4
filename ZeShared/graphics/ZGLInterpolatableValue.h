#pragma once
// What the animatable geometry values share: an immutable record fixed at
// creation, and animation component by component. Each component goes to
// float, through the curve and back, so intermediate geometry has the
// precision of a float; a time offset is the largest over the components.
//
// Self names the class and turns its record into components and back:
//   static std::array<Component, N> components(const Record&);
//   static Record fromComponents(const std::array<Component, N>&);
//   static ZSmartPtr<Self> create(const Record&);

#include <array>
#include <cstddef>

#include "foundation/ZObject.h"
#include "graphics/MGLInterpolatable.h"
#include "graphics/ZGLEasingCurve.h"

template <class Self, class Record, class Component, size_t N>
class ZGLInterpolatableValue : public ZObject, public MGLInterpolatable {
 public:
  const Record& value() const { return m_value; }

  ZSmartPtr<ZObject> interpolate(ZObject* end, const ZGLEasingCurve& curve, float t) override {
    const Self* other = zCastBorrowed<Self>(end);
    if (!other) return ZSmartPtr<ZObject>(end);
    const std::array<Component, N> from = Self::components(m_value);
    const std::array<Component, N> to = Self::components(other->m_value);
    std::array<Component, N> result;
    for (size_t i = 0; i < N; ++i)
      result[i] = static_cast<Component>(curve.interpolate(static_cast<float>(from[i]), static_cast<float>(to[i]), t));
    return Self::create(Self::fromComponents(result));
  }

  float timeOffset(ZObject* start, ZObject* end, const ZGLEasingCurve& curve, float duration) override {
    const Self* from = zCastBorrowed<Self>(start);
    const Self* to = zCastBorrowed<Self>(end);
    if (!from || !to) return 0.0f;
    const std::array<Component, N> a = Self::components(from->m_value);
    const std::array<Component, N> v = Self::components(m_value);
    const std::array<Component, N> b = Self::components(to->m_value);
    float largest = 0.0f;
    for (size_t i = 0; i < N; ++i) {
      const float offset =
          curve.timeOffset(static_cast<float>(a[i]), static_cast<float>(v[i]), static_cast<float>(b[i]), duration);
      if (i == 0 || offset > largest) largest = offset;
    }
    return largest;
  }

 protected:
  explicit ZGLInterpolatableValue(const Record& value) : m_value(value) {}

 private:
  const Record m_value;
};
