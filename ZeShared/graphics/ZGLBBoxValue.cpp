#include "graphics/ZGLBBoxValue.h"

ZSmartPtr<ZGLBBoxValue> ZGLBBoxValue::create(const ZGLBBox& value) {
  return ZSmartPtr<ZGLBBoxValue>(new ZGLBBoxValue(value));
}

std::array<double, 6> ZGLBBoxValue::components(const ZGLBBox& value) {
  return {value.x, value.y, value.z, value.width, value.height, value.depth};
}

ZGLBBox ZGLBBoxValue::fromComponents(const std::array<double, 6>& c) { return {c[0], c[1], c[2], c[3], c[4], c[5]}; }
