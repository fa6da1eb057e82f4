#pragma once
// The graphics context of the Metal back end: the context's attribute record,
// a recursive lock that the view's draw callback holds for a whole frame, and
// a weak link to the Metal view the frames are drawn into. The view is owned
// by the viewer; once it is gone the context has no device and no drawable,
// and frames fail cleanly instead of drawing into a view nobody shows.
//
// The device, the layer and the drawables are read on the main thread, where
// the view lives and dies; the lock may be taken from any thread, and waits
// while a frame is in progress.

#include "foundation/ZMutexInline.h"
#include "graphics/ZGLContext.h"
#include "platform/MetalKit/MTKView.h"

class CAMetalDrawable;
class MTLDevice;

class ZGLMetalContext : public ZGLContext {
 public:
  static constexpr char kClassName[] = "ZGLMetalContext";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMetalContext, ZGLContext>(this, name); }

  // A context with the fresh attribute record, linked to the view without
  // keeping it alive; a null view gives a context that never has a device.
  static ZSmartPtr<ZGLMetalContext> create(MTKView* view);

  void lock() override { m_mutex.lock(); }
  void unlock() override { m_mutex.unlock(); }

  // The view, while it exists.
  ZSmartPtr<MTKView> view() const;
  // The view's device; null when the view is gone or has none.
  ZSmartPtr<MTLDevice> device() const;
  // The view's colour pixel format; Invalid when the view is gone.
  MTLPixelFormat colorPixelFormat() const;
  // The next drawable of the view's layer, with the layer's framebufferOnly
  // switched off so that drawables can be read back; null when the view is
  // gone or the layer has none to give.
  ZSmartPtr<CAMetalDrawable> nextDrawable() const;

 private:
  explicit ZGLMetalContext(MTKView* view);

  ZMutexInline m_mutex;
  const ZSmartPtr<MTKViewWeakReference> m_view;
};
