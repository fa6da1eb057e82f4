#include "graphics/ZGLContext.h"

ZSmartPtr<ZGLContext> ZGLContext::create() { return ZSmartPtr<ZGLContext>(new ZGLContext()); }

void ZGLContext::setAttributes(const ZGLContextAttributes& attributes) { m_attributes = attributes; }

void ZGLContext::lock() {}

void ZGLContext::unlock() {}
