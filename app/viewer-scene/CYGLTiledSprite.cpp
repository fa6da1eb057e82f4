#include "app/viewer-scene/CYGLTiledSprite.h"

#include "app/screen/RFBFramebuffer.h"
#include "app/viewer-scene/CYGLMetalShaderCreator.h"

namespace {

bool hasArea(const ZIntRect& rect) { return rect.width >= 1 && rect.height >= 1; }

}  // namespace

ZIntRect cyUnionOfNonEmpty(const ZIntRect& a, const ZIntRect& b) {
  if (!hasArea(a)) return hasArea(b) ? b : ZIntRect{};
  if (!hasArea(b)) return a;
  return ZIntRect::unionRect(a, b);
}

ZSmartPtr<CYGLTiledSprite> CYGLTiledSprite::create() { return ZSmartPtr<CYGLTiledSprite>(new CYGLTiledSprite()); }

CYGLTiledSprite::~CYGLTiledSprite() = default;

bool CYGLTiledSprite::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyIgnored: return true;
    case kKeyFrameBuffer: setFrameBuffer(zCastBorrowed<RFBFramebuffer>(value)); return true;
    default: return ZGLUpdatableTiledSprite2::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> CYGLTiledSprite::getPropertyValue(int32_t key) {
  if (key == kKeyFrameBuffer) return m_frameBuffer;
  return ZGLUpdatableTiledSprite2::getPropertyValue(key);
}

void CYGLTiledSprite::attach(ZGLRenderManager* manager) {
  setRenderManager(manager);
  setEffectId(CYGLMetalShaderCreator::kEffectNormal);
  setUserInteractionEnabled(false);
}

void CYGLTiledSprite::setFrameBuffer(RFBFramebuffer* frameBuffer) { m_frameBuffer.reset(frameBuffer); }

void CYGLTiledSprite::invalidateRect(const ZIntRect& rect) { m_invalidRect = cyUnionOfNonEmpty(m_invalidRect, rect); }

bool CYGLTiledSprite::uploadFrameBuffer(int32_t* redrawMask, bool takesDirtyRect) {
  // Kept for the upload: the owner may replace the frame buffer meanwhile.
  const ZSmartPtr<RFBFramebuffer> frameBuffer = m_frameBuffer;
  if (!frameBuffer || !enabledCommitted() || !frameBuffer->isFullFrameReceived()) return false;
  // Held from taking the dirty rectangle until the tiles hold its pixels.
  const RFBFramebuffer::Lock lock(*frameBuffer);
  ZGLUpdatableTiledSprite2::applyBitmap(frameBuffer->bitmap());
  const ZIntRect updateRect = chooseUpdateRect(redrawMask, takesDirtyRect);
  if (!hasArea(updateRect)) return false;
  mergeDirtyRect(updateRect);
  applyUpdate();
  return true;
}

ZIntRect CYGLTiledSprite::chooseUpdateRect(int32_t* redrawMask, bool takesDirtyRect) {
  int32_t unusedMask = 0;
  int32_t& mask = redrawMask ? *redrawMask : unusedMask;
  // Whatever case uploads, the rectangle marked so far is in the pixels
  // copied now.
  const ZIntRect dirty = takesDirtyRect ? m_frameBuffer->takeDirtyRect() : m_frameBuffer->dirtyRect();
  // Both regions are uploaded: the invalidated one does not stand in for
  // the frame buffer's. Every case below covers it.
  const ZIntRect wanted = cyUnionOfNonEmpty(m_invalidRect, dirty);
  m_invalidRect = {};
  if (m_tilesDirty) mask |= kRedrawTilesRebuilt;
  const ZIntRect& visible = m_visibleRect;
  if (contentScale() != m_lastContentScale) {
    m_lastContentScale = contentScale();
    m_tilesDirty = true;
    mask |= kRedrawContentScale;
    return visible;
  }
  if (m_tilesDirty) return visible;
  // Content-relative, as the tiles' update takes it.
  if ((mask & kRedrawUploadAll) != 0) return {0, 0, visible.width, visible.height};
  ZIntRect cut = ZIntRect::intersection(wanted, visible);
  if (hasArea(cut)) {
    cut.x -= visible.x;
    cut.y -= visible.y;
  }
  return cut;
}
