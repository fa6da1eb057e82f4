#include "graphics/ZGLProgram.h"

#include "foundation/ZResultCodes.h"

ZGLProgram::ZGLProgram() = default;

ZGLProgram::~ZGLProgram() = default;

int32_t ZGLProgram::notImplementedUniform(const ZGLUniformLocation& location) {
  return location.isPresent() ? kZResultNotImplemented : kZResultOK;
}

int32_t ZGLProgram::initFromSources(const ZString*, const ZString*) { return kZResultNotImplemented; }

int32_t ZGLProgram::initFromByteCode(const ZData*, const ZData*, ZObject*) { return kZResultNotImplemented; }

int32_t ZGLProgram::initFromSource(const ZString*) { return kZResultNotImplemented; }

int32_t ZGLProgram::initFromFunctionNames(const ZString*, const ZString*, const ZDictionary*) {
  return kZResultNotImplemented;
}

int32_t ZGLProgram::initFromLibrary(const ZData*, const ZString*, const ZString*, const ZDictionary*) {
  return kZResultNotImplemented;
}

int32_t ZGLProgram::reloadFromSources(const ZString*, const ZString*) { return kZResultNotImplemented; }

int32_t ZGLProgram::reloadFromByteCode(const ZData*, const ZData*, ZObject*) { return kZResultNotImplemented; }

int32_t ZGLProgram::reloadFromSource(const ZString*) { return kZResultNotImplemented; }

int32_t ZGLProgram::reloadFromFunctionNames(const ZString*, const ZString*, const ZDictionary*) {
  return kZResultNotImplemented;
}

int32_t ZGLProgram::use() { return kZResultNotImplemented; }

int32_t ZGLProgram::unuse() { return kZResultNotImplemented; }

int32_t ZGLProgram::beforeDraw() { return kZResultNotImplemented; }

int32_t ZGLProgram::afterDraw() { return kZResultNotImplemented; }

ZGLUniformLocation ZGLProgram::uniformLocation(const char*) { return {}; }

int32_t ZGLProgram::setMatrix4Uniform(const ZGLUniformLocation& location, const float*) {
  return notImplementedUniform(location);
}

int32_t ZGLProgram::setMatrix3Uniform(const ZGLUniformLocation& location, const float*) {
  return notImplementedUniform(location);
}

int32_t ZGLProgram::setVector4Uniform(const ZGLUniformLocation& location, float, float, float, float) {
  return notImplementedUniform(location);
}

int32_t ZGLProgram::setVector4ArrayUniform(const ZGLUniformLocation& location, const float*, int32_t) {
  return notImplementedUniform(location);
}

int32_t ZGLProgram::setVector2Uniform(const ZGLUniformLocation& location, float, float) {
  return notImplementedUniform(location);
}

int32_t ZGLProgram::setVector2ArrayUniform(const ZGLUniformLocation& location, const float*, int32_t) {
  return notImplementedUniform(location);
}

int32_t ZGLProgram::setIntUniform(const ZGLUniformLocation& location, int32_t) {
  return notImplementedUniform(location);
}

int32_t ZGLProgram::setFloatUniform(const ZGLUniformLocation& location, float) {
  return notImplementedUniform(location);
}

int32_t ZGLProgram::setFloatArrayUniform(const ZGLUniformLocation& location, const float*, int32_t) {
  return notImplementedUniform(location);
}

int32_t ZGLProgram::bindTexture(const ZGLUniformLocation& location, ZGLTexture*, int32_t) {
  return notImplementedUniform(location);
}
