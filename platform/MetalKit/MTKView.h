#pragma once
// The view that drives drawing: it owns a Metal layer, hands its delegate one
// drawable per draw through `currentDrawable`, and calls the delegate's draw
// 60 times a second from the main loop while it is not paused and has a
// delegate. Tests draw by hand with `drawNow`.

#include <cstdint>

#include "foundation/ZObject.h"
#include "platform/Metal/MTLTypes.h"

class CAMetalDrawable;
class CAMetalLayer;
class MTKView;
class MTLDevice;

// A link that does not keep the view alive: `view` answers null once the view
// is gone. Used on the main thread, where views live and die.
class MTKViewWeakReference : public ZObject {
 public:
  static constexpr char kClassName[] = "MTKViewWeakReference";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MTKViewWeakReference, ZObject>(this, name); }

  ZSmartPtr<MTKView> view() const { return ZSmartPtr<MTKView>(m_view); }

 private:
  friend class MTKView;
  MTKView* m_view = nullptr;
};

class MMTKViewDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MMTKViewDelegate";
  using InterfaceParent = MObject;

  virtual void drawInMTKView(MTKView* view) = 0;
  virtual void drawableSizeWillChange(MTKView* view, double width, double height) {}
};

inline constexpr double kMTKViewFramesPerSecond = 60;

class MTKView : public ZObject {
 public:
  static constexpr char kClassName[] = "MTKView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MTKView, ZObject>(this, name); }

  // A view on the device (may be null) with a layer of the given size in
  // points and content scale; the drawable size is size × scale.
  MTKView(MTLDevice* device, double width, double height, double contentScale);
  ~MTKView() override;

  MTLDevice* device() const;
  void setDevice(MTLDevice* device);
  MTLPixelFormat colorPixelFormat() const;
  void setColorPixelFormat(MTLPixelFormat format);
  CAMetalLayer* layer() const { return m_layer.get(); }

  // Changing the size or scale tells the delegate the new drawable size.
  void setFrameSize(double width, double height);
  void setContentScale(double scale);
  double drawableWidth() const;
  double drawableHeight() const;

  // The drawable of the draw in progress, taken from the layer on first use
  // and let go when the draw returns; null outside a draw or when the layer
  // has none to give.
  CAMetalDrawable* currentDrawable();

  // The delegate is not retained.
  MMTKViewDelegate* delegate() const { return m_delegate; }
  void setDelegate(MMTKViewDelegate* delegate);
  bool isPaused() const { return m_paused; }
  void setPaused(bool paused);

  // The view's weak link, the same object for the view's whole life.
  MTKViewWeakReference* weakReference() const { return m_weakReference.get(); }

  // One draw now, whatever the pause state: on the calling thread.
  void drawNow();

 private:
  // Starts the display link when the view has a delegate and is not paused,
  // stops it otherwise.
  void updateDisplayLink();
  void displayLinkFired();
  // Gives the layer the new drawable size and tells the delegate.
  void drawableSizeChanged();

  ZSmartPtr<CAMetalLayer> m_layer;
  ZSmartPtr<MTKViewWeakReference> m_weakReference;
  double m_width, m_height, m_contentScale;
  MMTKViewDelegate* m_delegate = nullptr;
  bool m_paused = false;
  bool m_drawing = false;
  ZSmartPtr<CAMetalDrawable> m_currentDrawable;
  // The display link's main-loop timer; -1 while there is none.
  int64_t m_timer = -1;
};
