#include "app/viewer-scene/CYGLFrameBufferLayer.h"

#include <mutex>

#include "app/screen/RFBFramebuffer.h"
#include "app/viewer-scene/CYGLMetalShaderCreator.h"
#include "app/viewer-scene/CYGLTiledSprite.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLShaderRepo.h"

namespace {

// An empty rectangle never overlaps, wherever its origin lies.
bool overlaps(const ZIntRect& a, const ZIntRect& b) {
  return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && ZIntRect::intersects(a, b);
}

}  // namespace

// --- The frame-buffer layer.

ZSmartPtr<CYGLFrameBufferLayer> CYGLFrameBufferLayer::create(RFBFramebuffer* frameBuffer) {
  return ZSmartPtr<CYGLFrameBufferLayer>(new CYGLFrameBufferLayer(frameBuffer));
}

CYGLFrameBufferLayer::CYGLFrameBufferLayer(RFBFramebuffer* frameBuffer)
    : CYGLLayer(frameBuffer), m_frameBuffer(frameBuffer) {}

CYGLFrameBufferLayer::~CYGLFrameBufferLayer() = default;

void CYGLFrameBufferLayer::invalidateRect(const ZIntRect& rect) {
  const CYPLayerLock lock(this);
  if (m_node) m_node->invalidateRect(rect);
}

ZSmartPtr<ZGLSceneObject> CYGLFrameBufferLayer::createNode(ZGLRenderManager* manager) {
  if (!manager) return node();
  const std::lock_guard<ZMutexInline> managerLock(manager->mutex());
  const CYPLayerLock lock(this);
  if (!m_node) {
    m_renderManager = manager;
    m_node = CYGLTiledSprite::create();
    m_node->attach(manager);
    m_node->setEffectId(CYGLMetalShaderCreator::kEffectNormal);
    m_node->setUserInteractionEnabled(false);
    m_node->setFrameBuffer(frameBuffer().get());
    // The first update places the node and gives it the content rectangle.
    m_contentRectChanged = true;
    m_frameRectChanged = true;
  }
  return m_node;
}

ZSmartPtr<ZGLSceneObject> CYGLFrameBufferLayer::node() {
  const CYPLayerLock lock(this);
  return m_node;
}

bool CYGLFrameBufferLayer::isReady() {
  const CYPLayerLock lock(this);
  return m_frameBuffer && m_frameBuffer->isFullFrameReceived();
}

bool CYGLFrameBufferLayer::changePending() {
  if (!m_updatePending && !m_contentRectChanged && !m_frameRectChanged) return false;
  m_updatePending = true;
  return true;
}

bool CYGLFrameBufferLayer::needsUpdate() {
  const CYPLayerLock lock(this);
  if (changePending()) return true;
  m_updatePending = m_frameBuffer && overlaps(m_frameBuffer->dirtyRect(), m_contentRect);
  return m_updatePending;
}

void CYGLFrameBufferLayer::update(int32_t* redrawMask) {
  const ZIntRect desktop = holderDesktopRect();
  const CYPLayerLock lock(this);
  if (!m_node || !m_frameBuffer || !m_frameBuffer->isFullFrameReceived()) return;
  updateNode(redrawMask, desktop, true);
}

void CYGLFrameBufferLayer::updateNode(int32_t* redrawMask, const ZIntRect& desktopRect, bool takesDirtyRect) {
  placeShadow(desktopRect);
  if (m_frameRectChanged) {
    applyFrameToNode(m_node.get(), desktopRect);
    m_frameRectChanged = false;
  }
  if (m_contentRectChanged) {
    m_node->setVisibleRect(m_contentRect);
    m_contentRectChanged = false;
    // A new visible rectangle needs its tiles, also when this layer's dirty
    // test was not asked this frame (the holder stops at the first layer
    // that needs drawing).
    m_updatePending = true;
  }
  if (m_updatePending) {
    // The frame buffer's dirty rectangle is taken inside, in one step with
    // the copy of its pixels.
    m_node->uploadFrameBuffer(redrawMask, takesDirtyRect);
    m_updatePending = false;
  }
}

void CYGLFrameBufferLayer::setTextureFilter(int32_t mode) {
  if (m_node && mode != m_node->textureFilter()) m_node->applyTextureFilter(mode);
}

void CYGLFrameBufferLayer::setAlphaEffect(bool enabled) {
  if (!m_node || !m_node->renderManager() || !m_node->renderManager()->shaderRepo()) return;
  const ZSmartPtr<ZGLEffect> effect = m_node->renderManager()->shaderRepo()->effectWithId(
      enabled ? CYGLMetalShaderCreator::kEffectAlpha : CYGLMetalShaderCreator::kEffectNormal);
  m_node->applyEffect(effect.get());
}

void CYGLFrameBufferLayer::invalidateAll() {
  const CYPLayerLock lock(this);
  const ZSmartPtr<RFBFramebuffer> shown = frameBuffer();
  if (!shown) return;
  const ZIntSize size = shown->bitmapSize();
  shown->addDirtyRect({0, 0, size.width, size.height});
}

ZSmartPtr<RFBFramebuffer> CYGLFrameBufferLayer::frameBuffer() {
  const CYPLayerLock lock(this);
  return m_frameBuffer;
}

// --- The shared layer.

ZSmartPtr<CYGLSharedFrameBufferLayer> CYGLSharedFrameBufferLayer::create(CYGLLayer* source) {
  return ZSmartPtr<CYGLSharedFrameBufferLayer>(
      new CYGLSharedFrameBufferLayer(zCastBorrowed<CYGLFrameBufferLayer>(source)));
}

CYGLSharedFrameBufferLayer::CYGLSharedFrameBufferLayer(CYGLFrameBufferLayer* source)
    : CYGLFrameBufferLayer(nullptr), m_source(source) {}

CYGLSharedFrameBufferLayer::~CYGLSharedFrameBufferLayer() = default;

bool CYGLSharedFrameBufferLayer::isReady() { return m_source && m_source->isReady(); }

bool CYGLSharedFrameBufferLayer::needsUpdate() {
  const CYPLayerLock lock(this);
  if (changePending()) return true;
  m_updatePending = m_node && overlaps(m_node->invalidRect(), m_contentRect);
  return m_updatePending;
}

void CYGLSharedFrameBufferLayer::update(int32_t* redrawMask) {
  if (!m_source) return;
  const ZIntRect desktop = holderDesktopRect();
  const CYPLayerLock lock(this);
  const ZSmartPtr<RFBFramebuffer> shown = m_source->frameBuffer();
  if (!m_node || !shown || !shown->isFullFrameReceived()) return;
  const CYPLayerLock sourceLock(m_source.get());
  updateNode(redrawMask, desktop, false);
}

ZSmartPtr<RFBFramebuffer> CYGLSharedFrameBufferLayer::frameBuffer() {
  return m_source ? m_source->frameBuffer() : nullptr;
}

void CYGLSharedFrameBufferLayer::lock() {
  if (m_source) m_source->mutex().lock();
}

void CYGLSharedFrameBufferLayer::unlock() {
  if (m_source) m_source->mutex().unlock();
}
