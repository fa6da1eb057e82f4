#include "graphics/ZGLZPointValue.h"

ZSmartPtr<ZGLZPointValue> ZGLZPointValue::create(const ZPoint& value) {
  return ZSmartPtr<ZGLZPointValue>(new ZGLZPointValue(value));
}

std::array<double, 2> ZGLZPointValue::components(const ZPoint& value) { return {value.x, value.y}; }

ZPoint ZGLZPointValue::fromComponents(const std::array<double, 2>& c) { return {c[0], c[1]}; }
