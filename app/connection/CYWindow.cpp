#include "app/connection/CYWindow.h"

#include <mutex>

#include "foundation/ZStringUTF8.h"
#include "media/ZMediaSample.h"

namespace {

bool hasArea(const ZIntRect& rect) { return rect.width >= 1 && rect.height >= 1; }

ZSmartPtr<CYPLayer> makeLayer(MCYPRenderer* maker, RFBFramebuffer* frameBuffer, CYPLayer* sharedSource,
                              bool frameBufferLayer, bool withAlpha) {
  if (!maker) return nullptr;
  if (withAlpha) return maker->createVideoAlphaLayer(frameBuffer);
  if (frameBufferLayer) return maker->createFrameBufferLayer(frameBuffer);
  return maker->createSharedLayer(sharedSource);
}

}  // namespace

ZSmartPtr<CYWindow> CYWindow::create(uint32_t identifier, MCYPRenderer* layerMaker, RFBFramebuffer* frameBuffer,
                                     CYPLayer* sharedSource, bool frameBufferLayer, bool withAlpha, float scale) {
  ZSmartPtr<CYWindow> window(new CYWindow());
  window->m_identifier = identifier;
  window->m_frameBufferLayer = frameBufferLayer;
  window->m_scale = scale;
  window->m_title = zString("");
  window->m_layer =
      ZSmartPtr<ZObject>(makeLayer(layerMaker, frameBuffer, sharedSource, frameBufferLayer, withAlpha).get());
  if (frameBuffer) window->m_contentSize = frameBuffer->bitmapSize();
  return window;
}

CYWindow::~CYWindow() {
  m_pendingSamples = nullptr;
  m_icon = nullptr;
  m_title = nullptr;
  m_layer = nullptr;
  m_renderer = nullptr;
}

void CYWindow::setTitle(ZString* title) {
  std::lock_guard lock(m_mutex);
  m_title = title ? ZSmartPtr<ZString>(title) : zString("");
}

void CYWindow::setRect(const ZIntRect& rect) {
  std::lock_guard lock(m_mutex);
  m_rect = rect;
  if (m_showState == kNormal && m_restorePending) {
    m_savedRect.x = rect.x;
    m_savedRect.y = rect.y;
  }
}

bool CYWindow::setShowState(int32_t state) {
  std::lock_guard lock(m_mutex);
  bool restored = false;
  if (state == kHidden) m_wasHidden = true;
  if (state == kNormal && m_showState == kMaximised) {
    if (m_moving) {
      m_restorePending = true;
    } else if (hasArea(m_savedRect)) {
      m_rect = m_savedRect;
      restored = true;
    }
  }
  m_showState = state;
  return restored;
}

bool CYWindow::setMoving(bool moving) {
  std::lock_guard lock(m_mutex);
  m_moving = moving;
  if (moving || !m_restorePending) {
    if (m_showState == kNormal) m_savedRect = m_rect;
    return false;
  }
  // The move ended with a restore waiting. A saved position above the
  // screen's top is not final yet: the restore keeps waiting.
  if (m_savedRect.y < 0) return false;
  const bool restored = hasArea(m_savedRect);
  if (restored) m_rect = m_savedRect;
  m_restorePending = false;
  return restored;
}

void CYWindow::clientArea(int32_t area[4]) {
  std::lock_guard lock(m_mutex);
  for (int i = 0; i < 4; ++i) area[i] = m_clientArea[i];
}

void CYWindow::setClientArea(int32_t a, int32_t b, int32_t c, int32_t d) {
  std::lock_guard lock(m_mutex);
  m_clientArea[0] = a;
  m_clientArea[1] = b;
  m_clientArea[2] = c;
  m_clientArea[3] = d;
}

void CYWindow::setContentFlag(bool flag) {
  std::lock_guard lock(m_mutex);
  if (flag == m_contentFlag) return;
  m_contentFlag = flag;
  if (m_renderer) m_renderer->setLayersAlphaEffect(flag);
}

ZSmartPtr<RFBFramebuffer> CYWindow::alphaSource() {
  std::lock_guard lock(m_mutex);
  if (MCYPFrameBufferLayer* frameBufferLayer = zCastBorrowed<MCYPFrameBufferLayer>(m_layer.get()))
    return frameBufferLayer->frameBuffer();
  if (MCYPVideoAlphaLayer* videoLayer = zCastBorrowed<MCYPVideoAlphaLayer>(m_layer.get()))
    return videoLayer->alphaSource();
  return nullptr;
}

void CYWindow::pushVideoFrames(ZArray* samples) {
  std::lock_guard lock(m_mutex);
  if (!m_renderer) {
    m_pendingSamples = ZSmartPtr<ZArray>(samples);
    return;
  }
  MCYPVideoLayer* video = zCastBorrowed<MCYPVideoLayer>(m_layer.get());
  if (!video) {
    ZSmartPtr<CYPLayer> replacement = m_renderer->createVideoAlphaLayer(alphaSource().get());
    video = zCastBorrowed<MCYPVideoLayer>(replacement.get());
    if (!video) return;
    // The new layer shows the same part of the picture at the same place.
    if (CYPLayer* old = zCastBorrowed<CYPLayer>(m_layer.get())) {
      ZIntRect frame, content;
      {
        CYPLayerLock oldLock(old);
        frame = old->frameRect();
        content = old->contentRect();
      }
      CYPLayerLock newLock(replacement.get());
      replacement->setFrameRect(frame);
      replacement->setContentRect(content);
    }
    if (m_layer) m_renderer->removeLayer(m_layer.get());
    m_renderer->addLayer(replacement.get());
    m_layer = ZSmartPtr<ZObject>(replacement.get());
  }
  CYPLayer* layer = zCastBorrowed<CYPLayer>(m_layer.get());
  for (uint64_t i = 0; samples && i < samples->count(); ++i) {
    ZMediaSample* sample = zCastBorrowed<ZMediaSample>(samples->objectAtIndexNoRetain(i));
    if (!sample) continue;
    const ZIntRect content = layer ? layer->contentRect() : ZIntRect{};
    if (video->pushFrame(sample, content) != 0) break;
  }
}
