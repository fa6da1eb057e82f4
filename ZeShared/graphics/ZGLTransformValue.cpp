#include "graphics/ZGLTransformValue.h"

#include <cstring>

ZSmartPtr<ZGLTransformValue> ZGLTransformValue::create(const ZGLMatrix& value) {
  return ZSmartPtr<ZGLTransformValue>(new ZGLTransformValue(value));
}

std::array<float, 16> ZGLTransformValue::components(const ZGLMatrix& value) {
  std::array<float, 16> result;
  std::memcpy(result.data(), value.m, sizeof(value.m));
  return result;
}

ZGLMatrix ZGLTransformValue::fromComponents(const std::array<float, 16>& c) {
  ZGLMatrix result;
  std::memcpy(result.m, c.data(), sizeof(result.m));
  return result;
}
