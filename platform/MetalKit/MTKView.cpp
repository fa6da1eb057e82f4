#include "platform/MetalKit/MTKView.h"

#include "foundation/ZRunLoop.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/QuartzCore/CAMetalLayer.h"

MTKView::MTKView(MTLDevice* device, double width, double height, double contentScale)
    : m_layer(zNew<CAMetalLayer>()),
      m_weakReference(zNew<MTKViewWeakReference>()),
      m_width(width),
      m_height(height),
      m_contentScale(contentScale) {
  m_weakReference->m_view = this;
  m_layer->setDevice(device);
  m_layer->setContentsScale(contentScale);
  m_layer->setDrawableSize(width * contentScale, height * contentScale);
}

MTKView::~MTKView() {
  // First, so that nothing reaches the view through its link from here on.
  m_weakReference->m_view = nullptr;
  if (m_timer >= 0) ZRunLoop::mainLoop()->removeTimer(m_timer);
}

MTLDevice* MTKView::device() const { return m_layer->device(); }

void MTKView::setDevice(MTLDevice* device) { m_layer->setDevice(device); }

MTLPixelFormat MTKView::colorPixelFormat() const { return m_layer->pixelFormat(); }

void MTKView::setColorPixelFormat(MTLPixelFormat format) { m_layer->setPixelFormat(format); }

void MTKView::setFrameSize(double width, double height) {
  if (width == m_width && height == m_height) return;
  m_width = width;
  m_height = height;
  drawableSizeChanged();
}

void MTKView::setContentScale(double scale) {
  if (scale == m_contentScale) return;
  m_contentScale = scale;
  m_layer->setContentsScale(scale);
  drawableSizeChanged();
}

double MTKView::drawableWidth() const { return m_layer->drawableWidth(); }

double MTKView::drawableHeight() const { return m_layer->drawableHeight(); }

CAMetalDrawable* MTKView::currentDrawable() {
  if (!m_drawing) return nullptr;
  if (!m_currentDrawable) m_currentDrawable = m_layer->nextDrawable();
  return m_currentDrawable.get();
}

void MTKView::setDelegate(MMTKViewDelegate* delegate) {
  m_delegate = delegate;
  updateDisplayLink();
}

void MTKView::setPaused(bool paused) {
  m_paused = paused;
  updateDisplayLink();
}

void MTKView::drawNow() {
  // A draw does not start another inside itself.
  if (m_drawing || !m_delegate) return;
  // The delegate may let go of the view while it draws.
  ZSmartPtr<MTKView> self(this);
  m_drawing = true;
  m_delegate->drawInMTKView(this);
  m_drawing = false;
  m_currentDrawable = nullptr;
}

void MTKView::updateDisplayLink() {
  const bool wanted = m_delegate && !m_paused;
  if (wanted == (m_timer >= 0)) return;
  ZRunLoop* loop = ZRunLoop::mainLoop();
  if (!wanted) {
    loop->removeTimer(m_timer);
    m_timer = -1;
    return;
  }
  // The timer reaches the view through its weak link, so a pending tick
  // never keeps the view alive.
  ZSmartPtr<MTKViewWeakReference> link = m_weakReference;
  ZSmartPtr<ZRunLoopTimerListener> listener =
      ZRunLoopTimerListener::createPlatform(link.get(), [link](ZRunLoop*, int32_t) {
        if (ZSmartPtr<MTKView> view = link->view()) view->displayLinkFired();
      });
  m_timer = loop->addTimer(listener.get(), true, "MTKView display link", 1.0 / kMTKViewFramesPerSecond);
}

void MTKView::displayLinkFired() { drawNow(); }

void MTKView::drawableSizeChanged() {
  const double width = m_width * m_contentScale;
  const double height = m_height * m_contentScale;
  m_layer->setDrawableSize(width, height);
  if (m_delegate) m_delegate->drawableSizeWillChange(this, width, height);
}
