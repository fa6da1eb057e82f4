#include "graphics/ZGLPlatformObject.h"

#include "foundation/ZResultCodes.h"
#include "graphics/ZGLStateManager.h"

ZGLPlatformObject::ZGLPlatformObject() = default;

ZGLPlatformObject::~ZGLPlatformObject() = default;

void ZGLPlatformObject::setStateManager(ZGLStateManager* manager) { m_stateManager.reset(manager); }

int32_t ZGLPlatformObject::releaseDeviceResources() { return kZResultNotImplemented; }

int32_t ZGLPlatformObject::restoreDeviceResources() { return kZResultNotImplemented; }

int32_t ZGLPlatformObject::releaseDeviceObjects() { return kZResultNotImplemented; }
