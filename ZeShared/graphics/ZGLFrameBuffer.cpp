#include "graphics/ZGLFrameBuffer.h"

#include "foundation/ZResultCodes.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLTexture.h"

ZGLFrameBuffer::ZGLFrameBuffer() = default;

ZGLFrameBuffer::~ZGLFrameBuffer() {
  if (m_stateManager) m_stateManager->unregisterFrameBuffer(this);
}

void ZGLFrameBuffer::setStateManager(ZGLStateManager* manager) {
  if (manager == m_stateManager.get()) return;
  if (m_stateManager) m_stateManager->unregisterFrameBuffer(this);
  ZGLPlatformObject::setStateManager(manager);
  if (manager) manager->registerFrameBuffer(this);
}

int32_t ZGLFrameBuffer::init(bool, bool) { return kZResultNotImplemented; }

int32_t ZGLFrameBuffer::attachTexture(ZGLTexture*) { return kZResultNotImplemented; }

int32_t ZGLFrameBuffer::detachTexture(ZGLTexture*) { return kZResultNotImplemented; }

int32_t ZGLFrameBuffer::setTexture(ZGLTexture* texture) {
  if (m_texture) {
    const int32_t detached = detachTexture(m_texture.get());
    if (detached < 0) return detached;
  }
  m_texture.reset(texture);
  return texture ? attachTexture(texture) : kZResultOK;
}
