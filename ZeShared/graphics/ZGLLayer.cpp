#include "graphics/ZGLLayer.h"

#include "graphics/ZGLContext.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLTexture.h"
#include "graphics2d/ZBitmap.h"
#include "graphics2d/ZBitmapCanvas.h"

ZSmartPtr<ZGLLayer> ZGLLayer::create() { return ZSmartPtr<ZGLLayer>(new ZGLLayer()); }

bool ZGLLayer::setPropertyValue(ZObject* value, int32_t key) {
  if (key == kKeyContentDirty) {
    m_contentDirty = true;
    return true;
  }
  return ZGLSprite::setPropertyValue(value, key);
}

void ZGLLayer::applyContentScale(float scale) {
  ZGLSprite::applyContentScale(scale);
  // The canvas holds screen pixels: a new scale needs a canvas of the new
  // pixel size, or the content would be drawn for one size into another.
  if (committedBitmap()) sizeCanvas();
  m_contentDirty = true;
}

void ZGLLayer::applyImageScale(float scale) {
  ZGLSprite::applyImageScale(scale);
  m_contentDirty = true;
}

void ZGLLayer::applyTextScale(float scale) {
  ZGLSprite::applyTextScale(scale);
  m_contentDirty = true;
}

void ZGLLayer::applyFrame(const ZRect& frame) {
  ZGLSprite::applyFrame(frame);
  sizeCanvas();
}

void ZGLLayer::sizeCanvas() {
  const ZRect rect = currentFrame();
  const double pixelWidth = rect.width * double(contentScale());
  const double pixelHeight = rect.height * double(contentScale());
  if (!(rect.width > 0 && rect.height > 0)) {
    // A layer without area has no canvas; it then places its children as
    // if it had no transform of its own.
    if (committedBitmap()) applyBitmap(nullptr);
    m_contentDirty = true;
    return;
  }
  ZGLRenderManager* manager = renderManager();
  ZGLStateManager* stateManager = manager ? manager->stateManager() : nullptr;
  if (!texture() && stateManager) replaceTexture(stateManager->newTextureWithFilter(textureFilter()));
  ZSmartPtr<ZBitmap> canvasBitmap(committedBitmap());
  const bool created = !canvasBitmap;
  if (created) {
    canvasBitmap = ZBitmap::createPlatform(kZBitmapFormatBGRA32, stateManager ? stateManager->context() : nullptr);
  }
  const ZIntSize size = canvasBitmap->size();
  if (!created && double(size.width) == pixelWidth && double(size.height) == pixelHeight) return;
  canvasBitmap->lockPixels();
  // A refused size leaves the bitmap without pixels; the redraw then skips
  // it rather than draw into nothing.
  canvasBitmap->resize(int64_t(pixelWidth), int64_t(pixelHeight));
  canvasBitmap->unlockPixels();
  // The sprite's bitmap is the canvas: a new one becomes the texture's
  // source, and its size the sprite's preferred size.
  if (created) applyBitmap(canvasBitmap.get());
  clearPreferredSizeCache();
  m_contentDirty = true;
}

ZGLMatrix ZGLLayer::updateTransform(ZGLPrepareInfo* info) {
  ZBitmap* canvasBitmap = committedBitmap();
  if (!canvasBitmap) {
    m_worldTransform = info->parentTransform();
    m_viewMatrix = info->viewMatrix();
    publishWorldTransform();
    return info->parentTransform();
  }
  const ZRect rect = currentFrame();
  // The second pass draws with the same content: redrawing there would only
  // repeat the first pass's work.
  if (!info->secondPass() && m_contentDirty && rect.width > 0 && rect.height > 0 && canvasBitmap->data()) {
    canvasBitmap->lockPixels();
    ZSmartPtr<ZBitmapCanvas> canvas = ZBitmapCanvas::create(canvasBitmap);
    drawContent({0, 0, rect.width * double(contentScale()), rect.height * double(contentScale())}, canvas.get());
    if (ZGLTexture* canvasTexture = texture()) canvasTexture->setBitmap(canvasBitmap);
    m_contentDirty = false;
    canvas.reset();
    canvasBitmap->unlockPixels();
  }
  return ZGLSprite::updateTransform(info);
}

void ZGLLayer::drawContent(const ZRect& rect, ZBitmapCanvas* canvas) {
  (void)rect;
  (void)canvas;
}
