#include "metal/ZGLMetalProgram.h"

#include "foundation/ZDictionary.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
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
