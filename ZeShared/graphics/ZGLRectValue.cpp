#include "graphics/ZGLRectValue.h"

ZSmartPtr<ZGLRectValue> ZGLRectValue::create(const ZRect& value) {
  return ZSmartPtr<ZGLRectValue>(new ZGLRectValue(value));
}

std::array<double, 4> ZGLRectValue::components(const ZRect& value) {
  return {value.x, value.y, value.width, value.height};
}

ZRect ZGLRectValue::fromComponents(const std::array<double, 4>& c) { return {c[0], c[1], c[2], c[3]}; }
