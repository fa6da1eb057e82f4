#include "graphics/ZGLEffectCode.h"

#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZString.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLStateManager.h"

namespace {

bool isBackendType(ZGLStateManager* manager, int32_t first, int32_t last) {
  if (!manager) return false;
  const int32_t type = manager->backendType();
  return type >= first && type <= last;
}

}  // namespace

bool ZGLEffectCode::isComplete() const { return false; }

bool ZGLEffectCode::supportsBackend(ZGLStateManager*) const { return false; }

void ZGLEffectStringBasedCode::setDefines(const ZDictionary* defines) { m_defines.reset(defines); }

ZSmartPtr<const ZString> ZGLEffectStringBasedCode::sourceWithDefines(const ZString* source) const {
  if (!m_defines) return ZSmartPtr<const ZString>(source);
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  m_defines->forEachKeyAndObject(
      [&text](ZObject* key, ZObject* value) { text->appendCFormat("#define %Z %Z\n", key, value); });
  text->appendString(source);
  return text;
}

ZSmartPtr<ZGLEffectSourceCode> ZGLEffectSourceCode::create(const ZString* source, const ZDictionary* defines) {
  ZSmartPtr<ZGLEffectSourceCode> code(new ZGLEffectSourceCode());
  code->m_source.reset(source);
  code->setDefines(defines);
  return code;
}

bool ZGLEffectSourceCode::isComplete() const { return m_source != nullptr; }

bool ZGLEffectSourceCode::supportsBackend(ZGLStateManager* manager) const {
  return isBackendType(manager, kZGLBackendDirectX9, kZGLBackendDirectX11);
}

ZSmartPtr<ZObject> ZGLEffectSourceCode::copy() const { return create(m_source.get(), defines()); }

ZSmartPtr<ZGLEffectTypedSourceCode> ZGLEffectTypedSourceCode::create(const ZString* vertexSource,
                                                                     const ZString* fragmentSource,
                                                                     const ZDictionary* defines) {
  ZSmartPtr<ZGLEffectTypedSourceCode> code(new ZGLEffectTypedSourceCode());
  code->m_vertexSource.reset(vertexSource);
  code->m_fragmentSource.reset(fragmentSource);
  code->setDefines(defines);
  return code;
}

bool ZGLEffectTypedSourceCode::isComplete() const { return m_vertexSource && m_fragmentSource; }

bool ZGLEffectTypedSourceCode::supportsBackend(ZGLStateManager* manager) const {
  return isBackendType(manager, kZGLBackendOpenGL, kZGLBackendOpenGL);
}

ZSmartPtr<ZObject> ZGLEffectTypedSourceCode::copy() const {
  return create(m_vertexSource.get(), m_fragmentSource.get(), defines());
}

ZSmartPtr<ZGLEffectTypedByteCode> ZGLEffectTypedByteCode::create(const ZData* vertexByteCode,
                                                                 const ZData* fragmentByteCode,
                                                                 ZObject* attributeDescription) {
  ZSmartPtr<ZGLEffectTypedByteCode> code(new ZGLEffectTypedByteCode());
  code->m_vertexByteCode.reset(vertexByteCode);
  code->m_fragmentByteCode.reset(fragmentByteCode);
  code->m_attributeDescription.reset(attributeDescription);
  return code;
}

bool ZGLEffectTypedByteCode::isComplete() const { return m_vertexByteCode && m_fragmentByteCode; }

bool ZGLEffectTypedByteCode::supportsBackend(ZGLStateManager* manager) const {
  return isBackendType(manager, kZGLBackendDirectX9, kZGLBackendDirectX11);
}

ZSmartPtr<ZObject> ZGLEffectTypedByteCode::copy() const {
  return create(m_vertexByteCode.get(), m_fragmentByteCode.get(), m_attributeDescription.get());
}

ZSmartPtr<ZGLEffectTypedLibraryNames> ZGLEffectTypedLibraryNames::create(const ZData* library,
                                                                         const ZString* vertexFunction,
                                                                         const ZString* fragmentFunction,
                                                                         const ZDictionary* uniformLayout) {
  ZSmartPtr<ZGLEffectTypedLibraryNames> code(new ZGLEffectTypedLibraryNames());
  code->m_library.reset(library);
  code->m_vertexFunction.reset(vertexFunction);
  code->m_fragmentFunction.reset(fragmentFunction);
  code->m_uniformLayout.reset(uniformLayout);
  return code;
}

bool ZGLEffectTypedLibraryNames::isComplete() const {
  return m_library && m_vertexFunction && m_fragmentFunction && m_uniformLayout;
}

bool ZGLEffectTypedLibraryNames::supportsBackend(ZGLStateManager* manager) const {
  return isBackendType(manager, kZGLBackendMetal, kZGLBackendMetal);
}

ZSmartPtr<ZObject> ZGLEffectTypedLibraryNames::copy() const {
  return create(m_library.get(), m_vertexFunction.get(), m_fragmentFunction.get(), m_uniformLayout.get());
}

ZSmartPtr<ZGLEffectTypedNames> ZGLEffectTypedNames::create(const ZString* vertexFunction,
                                                           const ZString* fragmentFunction,
                                                           const ZDictionary* uniformLayout) {
  ZSmartPtr<ZGLEffectTypedNames> code(new ZGLEffectTypedNames());
  code->m_vertexFunction.reset(vertexFunction);
  code->m_fragmentFunction.reset(fragmentFunction);
  code->m_uniformLayout.reset(uniformLayout);
  return code;
}

bool ZGLEffectTypedNames::isComplete() const { return m_vertexFunction && m_fragmentFunction && m_uniformLayout; }

bool ZGLEffectTypedNames::supportsBackend(ZGLStateManager*) const { return true; }

ZSmartPtr<ZObject> ZGLEffectTypedNames::copy() const {
  return create(m_vertexFunction.get(), m_fragmentFunction.get(), m_uniformLayout.get());
}
