#pragma once
// What the RFB engine needs of the renderer and of the frame-buffer layer it
// draws into: the remote desktop rectangle, the layer's frame buffer, its
// rectangles and its lock. The viewer scene's renderer and layer answer these
// through an adapter; tests give their own.

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"

class RFBFramebuffer;

class MRFBRenderer : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MRFBRenderer";
  using InterfaceParent = MObject;

  virtual ZIntRect desktopRect() = 0;
  virtual void setDesktopRect(const ZIntRect& rect) = 0;
};

class MRFBFrameBufferLayer : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MRFBFrameBufferLayer";
  using InterfaceParent = MObject;

  // Retained.
  virtual ZSmartPtr<RFBFramebuffer> frameBuffer() = 0;
  // The layer's recursive lock: held while the frame buffer is resized or
  // written row by row, so the renderer never uploads half a change. Taken
  // before the frame buffer's own lock.
  virtual void lock() = 0;
  virtual void unlock() = 0;
  virtual ZIntRect frameRect() = 0;
  virtual void setFrameRect(const ZIntRect& rect) = 0;
  virtual ZIntRect sourceRect() = 0;
  virtual void setSourceRect(const ZIntRect& rect) = 0;
};
