#include "graphics/ZGLTexture.h"

#include "foundation/ZResultCodes.h"
#include "graphics/ZGLStateManager.h"

ZGLTexture::ZGLTexture() = default;

ZGLTexture::~ZGLTexture() {
  if (m_stateManager) m_stateManager->unregisterTexture(this);
}

void ZGLTexture::setStateManager(ZGLStateManager* manager) {
  if (manager == m_stateManager.get()) return;
  if (m_stateManager) m_stateManager->unregisterTexture(this);
  ZGLPlatformObject::setStateManager(manager);
  if (manager) manager->registerTexture(this);
}

int32_t ZGLTexture::initRenderTarget(const ZIntSize&) { return kZResultNotImplemented; }

int32_t ZGLTexture::setBitmap(ZBitmap*) { return kZResultNotImplemented; }

int32_t ZGLTexture::createWithPixels(const void*, const ZIntSize&, int32_t, int64_t, bool) {
  return kZResultNotImplemented;
}

int32_t ZGLTexture::updatePixels(const void*, const ZIntSize&, int32_t, int64_t, bool) {
  return kZResultNotImplemented;
}

int32_t ZGLTexture::updateRegion(const void*, const ZIntRect&, int32_t, int64_t, bool) {
  return kZResultNotImplemented;
}

void ZGLTexture::setPixelFormat(int32_t formatCode) { m_pixelFormat = formatCode; }

int32_t ZGLTexture::isFlipped() const { return 0; }

void ZGLTexture::setFilter(int32_t mode) { m_filter = mode; }

int32_t ZGLTexture::reloadDeviceResources() { return kZResultNotImplemented; }
