#include "graphics/ZGLUniformLocation.h"

ZSmartPtr<ZGLUniformValue> ZGLUniformValue::create(const ZGLUniformLocation& location) {
  return ZSmartPtr<ZGLUniformValue>(new ZGLUniformValue(location));
}
