#include "metal/ZGLMetalContext.h"

#include "platform/Metal/MTLDevice.h"
#include "platform/QuartzCore/CAMetalLayer.h"

ZGLMetalContext::ZGLMetalContext(MTKView* view)
    : m_view(view ? ZSmartPtr<MTKViewWeakReference>(view->weakReference()) : nullptr) {}

ZSmartPtr<ZGLMetalContext> ZGLMetalContext::create(MTKView* view) {
  return ZSmartPtr<ZGLMetalContext>(new ZGLMetalContext(view));
}

ZSmartPtr<MTKView> ZGLMetalContext::view() const { return m_view ? m_view->view() : nullptr; }

ZSmartPtr<MTLDevice> ZGLMetalContext::device() const {
  ZSmartPtr<MTKView> view = this->view();
  return view ? ZSmartPtr<MTLDevice>(view->device()) : nullptr;
}

MTLPixelFormat ZGLMetalContext::colorPixelFormat() const {
  ZSmartPtr<MTKView> view = this->view();
  return view ? view->colorPixelFormat() : MTLPixelFormat::Invalid;
}

ZSmartPtr<CAMetalDrawable> ZGLMetalContext::nextDrawable() const {
  ZSmartPtr<MTKView> view = this->view();
  CAMetalLayer* layer = view ? view->layer() : nullptr;
  if (!layer) return nullptr;
  if (layer->framebufferOnly()) layer->setFramebufferOnly(false);
  return layer->nextDrawable();
}
