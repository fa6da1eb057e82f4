#include "metal/ZGLMetalProgram.h"

#include "foundation/ZDictionary.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "metal/ZGLMetalStateManager.h"
#include "platform/Metal/MTLLibrary.h"

ZSmartPtr<ZGLMetalProgram> ZGLMetalProgram::create() { return ZSmartPtr<ZGLMetalProgram>(new ZGLMetalProgram()); }

ZGLMetalStateManager* ZGLMetalProgram::metalStateManager() const {
  return zCastBorrowed<ZGLMetalStateManager>(m_stateManager.get());
}

int32_t ZGLMetalProgram::releaseDeviceObjects() {
  m_vertexFunction = nullptr;
  m_fragmentFunction = nullptr;
  return kZResultOK;
}

int32_t ZGLMetalProgram::lookUpFunctions(MTLLibrary* library, const ZString* vertexFunction,
                                         const ZString* fragmentFunction, const ZDictionary* uniformLayout) {
  m_uniformLayout.reset(uniformLayout);
  m_vertexFunction = library ? library->newFunctionWithName(vertexFunction->utf8String()) : nullptr;
  m_fragmentFunction = library ? library->newFunctionWithName(fragmentFunction->utf8String()) : nullptr;
  return kZResultOK;
}

int32_t ZGLMetalProgram::initFromFunctionNames(const ZString* vertexFunction, const ZString* fragmentFunction,
                                               const ZDictionary* uniformLayout) {
  if (!vertexFunction || !fragmentFunction) return kZResultFail;
  ZGLMetalStateManager* manager = metalStateManager();
  return lookUpFunctions(manager ? manager->defaultLibrary() : nullptr, vertexFunction, fragmentFunction,
                         uniformLayout);
}

int32_t ZGLMetalProgram::initFromLibrary(const ZData* library, const ZString* vertexFunction,
                                         const ZString* fragmentFunction, const ZDictionary* uniformLayout) {
  if (!vertexFunction || !fragmentFunction) return kZResultFail;
  ZGLMetalStateManager* manager = metalStateManager();
  ZSmartPtr<MTLLibrary> loaded = manager ? manager->libraryWithData(library) : nullptr;
  return lookUpFunctions(loaded.get(), vertexFunction, fragmentFunction, uniformLayout);
}

int32_t ZGLMetalProgram::use() {
  if (ZGLMetalStateManager* manager = metalStateManager()) manager->setCurrentProgram(this);
  return kZResultOK;
}

int32_t ZGLMetalProgram::unuse() {
  if (ZGLMetalStateManager* manager = metalStateManager()) manager->setCurrentProgram(nullptr);
  return kZResultOK;
}

ZGLUniformLocation ZGLMetalProgram::uniformLocation(const char* name) {
  if (!m_uniformLayout || !name) return {};
  ZSmartPtr<ZGLUniformValue> value = m_uniformLayout->objectForKeyAs<ZGLUniformValue>(zString(name).get());
  return value ? value->location() : ZGLUniformLocation{};
}

int32_t ZGLMetalProgram::writeUniform(const ZGLUniformLocation& location, const void* bytes, int64_t elementBytes,
                                      int64_t count) {
  ZGLMetalStateManager* manager = metalStateManager();
  if (!manager || !location.isPresent() || !bytes || count <= 0) return kZResultOK;
  // The state manager leaves out whatever would land past the block's end,
  // so a long array never writes or reads beyond what fits.
  const int64_t length = elementBytes * count;
  if (location.stage == kZGLUniformStageVertex) {
    manager->writeVertexUniforms(bytes, length, location.slot);
  } else if (location.stage == kZGLUniformStageFragment) {
    manager->writeFragmentUniforms(bytes, length, location.slot);
  }
  return kZResultOK;
}

int32_t ZGLMetalProgram::setMatrix4Uniform(const ZGLUniformLocation& location, const float* values) {
  return writeUniform(location, values, 16 * sizeof(float));
}

int32_t ZGLMetalProgram::setMatrix3Uniform(const ZGLUniformLocation& location, const float* values) {
  if (!values) return kZResultOK;
  const float padded[11] = {values[0], values[1], values[2], 0,         values[3], values[4],
                            values[5], 0,         values[6], values[7], values[8]};
  return writeUniform(location, padded, sizeof padded);
}

int32_t ZGLMetalProgram::setVector4Uniform(const ZGLUniformLocation& location, float x, float y, float z, float w) {
  const float vector[4] = {x, y, z, w};
  return writeUniform(location, vector, sizeof vector);
}

int32_t ZGLMetalProgram::setVector4ArrayUniform(const ZGLUniformLocation& location, const float* values,
                                                int32_t count) {
  return writeUniform(location, values, 4 * sizeof(float), count);
}

int32_t ZGLMetalProgram::setVector2Uniform(const ZGLUniformLocation& location, float x, float y) {
  const float vector[2] = {x, y};
  return writeUniform(location, vector, sizeof vector);
}

int32_t ZGLMetalProgram::setVector2ArrayUniform(const ZGLUniformLocation& location, const float* values,
                                                int32_t count) {
  return writeUniform(location, values, 2 * sizeof(float), count);
}

int32_t ZGLMetalProgram::setIntUniform(const ZGLUniformLocation& location, int32_t value) {
  return writeUniform(location, &value, sizeof value);
}

int32_t ZGLMetalProgram::setFloatUniform(const ZGLUniformLocation& location, float value) {
  return writeUniform(location, &value, sizeof value);
}

int32_t ZGLMetalProgram::setFloatArrayUniform(const ZGLUniformLocation& location, const float* values, int32_t count) {
  return writeUniform(location, values, sizeof(float), count);
}

int32_t ZGLMetalProgram::bindTexture(const ZGLUniformLocation& location, ZGLTexture* texture, int32_t) {
  ZGLMetalStateManager* manager = metalStateManager();
  if (manager && location.isPresent()) manager->setTextureForUnit(texture, location.slot);
  return kZResultOK;
}
