#include "app/viewer-scene/CYGLVideoLayer.h"

#include <algorithm>
#include <mutex>

#include "app/screen/RFBFramebuffer.h"
#include "foundation/ZArray.h"
#include "foundation/ZNumber.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLVideoSprite.h"
#include "graphics/ZGLZIntRectValue.h"
#include "graphics2d/ZBitmap.h"
#include "media/ZMediaSample.h"

// --- The video layer.

ZSmartPtr<CYGLVideoLayer> CYGLVideoLayer::create() { return ZSmartPtr<CYGLVideoLayer>(new CYGLVideoLayer()); }

CYGLVideoLayer::CYGLVideoLayer() = default;
CYGLVideoLayer::~CYGLVideoLayer() = default;

ZSmartPtr<ZGLSceneObject> CYGLVideoLayer::createNode(ZGLRenderManager* manager) {
  if (!manager) return node();
  const std::lock_guard<ZMutexInline> managerLock(manager->mutex());
  const CYPLayerLock lock(this);
  if (m_node) return m_node;
  ZGLStateManager* stateManager = manager->stateManager();
  m_node = ZGLVideoSprite::create(manager, stateManager ? stateManager->context() : nullptr);
  if (!m_node) return nullptr;
  m_renderManager = manager;
  m_node->setUserInteractionEnabled(false);
  m_node->setPropertyValue(ZNumber::numberWithBool(false).get(), ZGLVideoSprite::kKeyAlphaEnabled);
  if (m_sampleQueue) {
    // Written in push order: the newest stays on screen.
    for (uint64_t i = 0; i < m_sampleQueue->count(); ++i)
      m_node->setSample(zCastBorrowed<ZMediaSample>(m_sampleQueue->objectAtIndexNoRetain(i)));
    m_sampleQueue = nullptr;
  }
  return m_node;
}

ZSmartPtr<ZGLSceneObject> CYGLVideoLayer::node() {
  const CYPLayerLock lock(this);
  return m_node;
}

bool CYGLVideoLayer::isReady() {
  const CYPLayerLock lock(this);
  return m_hasFrame;
}

bool CYGLVideoLayer::needsUpdate() {
  const CYPLayerLock lock(this);
  return m_contentRectChanged || m_frameRectChanged;
}

void CYGLVideoLayer::update(int32_t*) {
  const ZIntRect desktop = holderDesktopRect();
  const CYPLayerLock lock(this);
  updateVideoNode(desktop);
}

void CYGLVideoLayer::updateVideoNode(const ZIntRect& desktopRect) {
  if (!m_node) return;
  placeShadow(desktopRect);
  if (m_frameRectChanged) {
    applyFrameToNode(m_node.get(), desktopRect);
    m_frameRectChanged = false;
  }
  if (m_contentRectChanged) {
    m_node->setPropertyValue(ZGLZIntRectValue::create(m_contentRect).get(), ZGLVideoSprite::kKeyCropRect);
    m_contentRectChanged = false;
  }
}

void CYGLVideoLayer::setAlphaEffect(bool enabled) {
  if (m_node) m_node->setPropertyValue(ZNumber::numberWithBool(enabled).get(), ZGLVideoSprite::kKeyAlphaEnabled);
}

int32_t CYGLVideoLayer::pushFrame(ZMediaSample* sample, const ZIntRect& contentRect) {
  // Nothing to show: the picture on screen and the queue stay as they are.
  if (!sample) return -1;
  std::unique_lock<ZMutexInline> lock(mutex());
  if (m_renderManager) {
    // The manager's mutex comes first: the layer's is let go and both are
    // taken again in order. The node keeps the manager alive.
    const ZSmartPtr<ZGLVideoSprite> sprite = m_node;
    const ZSmartPtr<ZGLRenderManager> manager(m_renderManager);
    lock.unlock();
    const std::lock_guard<ZMutexInline> managerLock(manager->mutex());
    lock.lock();
    setContentRect(contentRect);
    sprite->setSample(sample);
    m_hasFrame = true;
    return 0;
  }
  if (!m_sampleQueue) m_sampleQueue = ZMutableArray::create();
  if (m_sampleQueue->count() >= kMaxQueuedSamples) return -1;
  m_sampleQueue->addObject(sample);
  setContentRect(contentRect);
  m_hasFrame = true;
  return 0;
}

// --- The alpha video layer.

ZSmartPtr<CYGLVideoAlphaLayer> CYGLVideoAlphaLayer::create(RFBFramebuffer* alphaSource) {
  return ZSmartPtr<CYGLVideoAlphaLayer>(new CYGLVideoAlphaLayer(alphaSource));
}

CYGLVideoAlphaLayer::CYGLVideoAlphaLayer(RFBFramebuffer* alphaSource) : m_alphaSource(alphaSource) {}

CYGLVideoAlphaLayer::~CYGLVideoAlphaLayer() = default;

bool CYGLVideoAlphaLayer::needsUpdate() {
  const CYPLayerLock lock(this);
  if (m_alphaPending || m_contentRectChanged || m_frameRectChanged) {
    m_alphaPending = true;
    return true;
  }
  const ZIntRect dirty = m_alphaSource ? m_alphaSource->dirtyRect() : ZIntRect{};
  m_alphaPending = dirty.width > 0 && dirty.height > 0 && m_contentRect.width > 0 && m_contentRect.height > 0 &&
                   ZIntRect::intersects(dirty, m_contentRect);
  return m_alphaPending;
}

void CYGLVideoAlphaLayer::update(int32_t*) {
  const ZIntRect desktop = holderDesktopRect();
  const CYPLayerLock lock(this);
  if (!m_node) return;
  updateVideoNode(desktop);
  if (m_node->alphaEnabled() && m_alphaSource && m_alphaSource->isFullFrameReceived()) {
    const RFBFramebuffer::Lock sourceLock(*m_alphaSource);
    uploadAlpha();
  }
  // The source's change is in the texture now: without this the layer would
  // ask for an update at every frame.
  m_alphaPending = false;
}

void CYGLVideoAlphaLayer::uploadAlpha() {
  ZBitmap* bitmap = m_alphaSource->bitmap();
  if (!bitmap) return;
  bitmap->lockPixels();
  const ZIntSize textureSize = m_node->alphaTextureSize();
  // Never more than the bitmap holds: the content rectangle is the video
  // picture's, and the alpha source may be smaller.
  const ZIntSize bitmapSize = bitmap->size();
  const ZIntSize size{std::min(m_contentRect.width, bitmapSize.width),
                      std::min(m_contentRect.height, bitmapSize.height)};
  // Taken and cleared in one step with the copy of its pixels.
  const ZIntRect dirty = m_alphaSource->takeDirtyRect();
  if (size == textureSize) {
    const ZIntRect region = ZIntRect::intersection(dirty, {0, 0, textureSize.width, textureSize.height});
    if (region.width > 0 && region.height > 0) {
      // The region update reads from the region's top-left pixel.
      const uint8_t* pixels = bitmap->data() + region.y * bitmap->bytesPerRow() + region.x * bitmap->bytesPerPixel();
      m_node->updateAlphaTexture(pixels, &region, bitmap->pixelFormat(), bitmap->bytesPerRow(), bitmap->isFlipped());
    }
  } else if (size.width > 0 && size.height > 0) {
    m_node->createAlphaTexture(bitmap->data(), &size, bitmap->pixelFormat(), bitmap->bytesPerRow(),
                               bitmap->isFlipped());
  }
  bitmap->unlockPixels();
}

ZSmartPtr<RFBFramebuffer> CYGLVideoAlphaLayer::alphaSource() {
  const CYPLayerLock lock(this);
  return m_alphaSource;
}
