#include "graphics/ZGLEffect.h"

#include "foundation/ZDictionary.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLEffectCode.h"
#include "graphics/ZGLMatrix.h"
#include "graphics/ZGLProgram.h"
#include "graphics/ZGLStateManager.h"

const char* const ZGLEffect::kUniformNames[kUniformCount] = {
    "u_mvpMatrix",      "u_mvMatrix",        "u_mMatrix",     "u_pMatrix",         "u_nMatrix",
    "u_mnMatrix",       "u_color",           "u_borderColor", "u_borderThickness", "u_colorTransition",
    "u_highlightColor", "u_shiftTransition", "u_shift",       "u_alpha",           "u_pixelSize",
    "u_time",           "u_index",           "u_width",       "u_polygonOffset"};

ZSmartPtr<ZGLEffect> ZGLEffect::create(int32_t effectId, ZGLEffectCode* code) {
  ZSmartPtr<ZGLEffect> effect(new ZGLEffect());
  effect->setEffectId(effectId);
  effect->m_code.reset(code);
  return effect;
}

ZGLEffect::~ZGLEffect() {
  if (m_program && m_program->stateManager()) m_program->stateManager()->unregisterEffect(this);
}

void ZGLEffect::setEffectId(int32_t effectId) { m_effectId = effectId; }

void ZGLEffect::resolveUniforms() {
  if (!m_program) return;
  for (int32_t index = 0; index < kUniformCount; ++index)
    m_uniforms[index] = m_program->uniformLocation(kUniformNames[index]);
  for (int32_t index = 0; index < kMapCount; ++index) {
    ZSmartPtr<ZString> name = ZString::createWithCFormat(kMapNameFormat, index);
    m_maps[index] = m_program->uniformLocation(name->utf8String());
  }
}

ZSmartPtr<ZGLEffect> ZGLEffect::copyWithDefines(const ZDictionary* defines) {
  ZSmartPtr<ZGLEffectCode> code = m_code ? zCast<ZGLEffectCode>(m_code->copy()) : nullptr;
  if (ZGLEffectStringBasedCode* sourceCode = zCastBorrowed<ZGLEffectStringBasedCode>(code.get())) {
    if (const ZDictionary* existing = sourceCode->defines()) {
      ZSmartPtr<ZMutableDictionary> merged = ZMutableDictionary::create();
      merged->addEntriesFromDictionary(existing);
      merged->addEntriesFromDictionary(defines);
      sourceCode->setDefines(merged.get());
    } else {
      sourceCode->setDefines(defines);
    }
  }
  return create(m_effectId, code.get());
}

bool ZGLEffect::prepare(ZGLStateManager* manager) {
  if (m_program) return true;
  build(manager);
  if (!m_program) return false;
  manager->registerEffect(this);
  resolveUniforms();
  return true;
}

bool ZGLEffect::build(ZGLStateManager* manager) {
  if (!manager || !m_code || !m_code->supportsBackend(manager)) return false;
  ZSmartPtr<ZGLProgram> program;
  switch (manager->backendType()) {
    case kZGLBackendOpenGL:
      if (auto* code = zCastBorrowed<ZGLEffectTypedSourceCode>(m_code.get())) {
        ZSmartPtr<const ZString> vertex = code->sourceWithDefines(code->vertexSource());
        ZSmartPtr<const ZString> fragment = code->sourceWithDefines(code->fragmentSource());
        program = manager->newProgramFromSources(vertex.get(), fragment.get());
      }
      break;
    case kZGLBackendDirectX9:
    case kZGLBackendDirectX11:
      if (auto* code = zCastBorrowed<ZGLEffectSourceCode>(m_code.get())) {
        ZSmartPtr<const ZString> source = code->sourceWithDefines(code->source());
        program = manager->newProgramFromSource(source.get());
      } else if (auto* byteCode = zCastBorrowed<ZGLEffectTypedByteCode>(m_code.get())) {
        program = manager->newProgramFromByteCode(byteCode->vertexByteCode(), byteCode->fragmentByteCode(),
                                                  byteCode->attributeDescription());
      }
      break;
    case kZGLBackendMetal:
      if (auto* names = zCastBorrowed<ZGLEffectTypedNames>(m_code.get())) {
        program = manager->newProgramFromFunctionNames(names->vertexFunction(), names->fragmentFunction(),
                                                       names->uniformLayout());
      } else if (auto* library = zCastBorrowed<ZGLEffectTypedLibraryNames>(m_code.get())) {
        program = manager->newProgramFromLibrary(library->library(), library->vertexFunction(),
                                                 library->fragmentFunction(), library->uniformLayout());
      }
      break;
    default: break;
  }
  if (!program) return false;
  m_program = program;
  return true;
}

bool ZGLEffect::setMvpMatrix(const ZGLMatrix& matrix) {
  const ZGLUniformLocation& location = m_uniforms[kUniformMvpMatrix];
  if (!location.isPresent()) return false;
  m_program->setMatrix4Uniform(location, matrix.m);
  return true;
}

bool ZGLEffect::setProjectionMatrix(const ZGLMatrix& matrix) {
  const ZGLUniformLocation& location = m_uniforms[kUniformPMatrix];
  if (!location.isPresent()) return false;
  m_program->setMatrix4Uniform(location, matrix.m);
  return true;
}

bool ZGLEffect::setColor(float red, float green, float blue, float alpha) {
  const ZGLUniformLocation& location = m_uniforms[kUniformColor];
  if (!location.isPresent()) return false;
  m_program->setVector4Uniform(location, red, green, blue, alpha);
  return true;
}

bool ZGLEffect::setAlpha(float alpha) {
  const ZGLUniformLocation& location = m_uniforms[kUniformAlpha];
  if (!location.isPresent()) return false;
  m_program->setFloatUniform(location, alpha);
  return true;
}

bool ZGLEffect::setPixelSize(float width, float height) {
  const ZGLUniformLocation& location = m_uniforms[kUniformPixelSize];
  if (!location.isPresent()) return false;
  m_program->setVector2Uniform(location, width, height);
  return true;
}

bool ZGLEffect::setWidth(float x, float y, float z, float w) {
  const ZGLUniformLocation& location = m_uniforms[kUniformWidth];
  if (!location.isPresent()) return false;
  m_program->setVector4Uniform(location, x, y, z, w);
  return true;
}

bool ZGLEffect::bindTexture(ZGLTexture* texture, int32_t mapIndex) {
  if (mapIndex < 0 || mapIndex >= kMapCount || !m_program) return false;
  return m_program->bindTexture(m_maps[mapIndex], texture, mapIndex) == kZResultOK;
}

int32_t ZGLEffect::reload() {
  if (!m_code || !m_code->isComplete() || !m_program) return kZResultFail;
  ZGLStateManager* manager = m_program->stateManager();
  if (!manager) return kZResultFail;
  int32_t result = kZResultFail;
  switch (manager->backendType()) {
    case kZGLBackendOpenGL:
      if (auto* code = zCastBorrowed<ZGLEffectTypedSourceCode>(m_code.get())) {
        ZSmartPtr<const ZString> vertex = code->sourceWithDefines(code->vertexSource());
        ZSmartPtr<const ZString> fragment = code->sourceWithDefines(code->fragmentSource());
        result = m_program->reloadFromSources(vertex.get(), fragment.get());
      }
      break;
    case kZGLBackendDirectX9:
    case kZGLBackendDirectX11:
      if (auto* code = zCastBorrowed<ZGLEffectSourceCode>(m_code.get())) {
        ZSmartPtr<const ZString> source = code->sourceWithDefines(code->source());
        result = m_program->reloadFromSource(source.get());
      } else if (auto* byteCode = zCastBorrowed<ZGLEffectTypedByteCode>(m_code.get())) {
        result = m_program->reloadFromByteCode(byteCode->vertexByteCode(), byteCode->fragmentByteCode(),
                                               byteCode->attributeDescription());
      }
      break;
    case kZGLBackendMetal:
      if (auto* names = zCastBorrowed<ZGLEffectTypedNames>(m_code.get())) {
        result = m_program->reloadFromFunctionNames(names->vertexFunction(), names->fragmentFunction(),
                                                    names->uniformLayout());
      }
      break;
    default: break;
  }
  if (result == kZResultOK) resolveUniforms();
  return result;
}

int32_t ZGLEffect::releaseDeviceResources() {
  ZGLStateManager* manager = m_program ? m_program->stateManager() : nullptr;
  if (!manager) return kZResultFail;
  switch (manager->backendType()) {
    case kZGLBackendDirectX9:
    case kZGLBackendDirectX11: return m_program->releaseDeviceResources();
    case kZGLBackendOpenGL:
    case kZGLBackendMetal: m_program->releaseDeviceObjects(); return kZResultOK;
    default: return kZResultFail;
  }
}

int32_t ZGLEffect::restoreDeviceResources() {
  ZGLStateManager* manager = m_program ? m_program->stateManager() : nullptr;
  if (!manager) return kZResultFail;
  switch (manager->backendType()) {
    case kZGLBackendDirectX9:
    case kZGLBackendDirectX11: return m_program->restoreDeviceResources();
    case kZGLBackendOpenGL:
    case kZGLBackendMetal:
      if (!build(manager)) return kZResultFail;
      resolveUniforms();
      return kZResultOK;
    default: return kZResultFail;
  }
}
