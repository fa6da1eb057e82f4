#pragma once
// What a remote connection draws through: it hands its layers to the
// renderer, reads and sets the remote desktop rectangle and asks whether the
// first picture has arrived. Each connection gets its own renderer, created
// through the class registry by this interface's name; connections call it
// from their worker threads as well as from the main thread.

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"
#include "graphics/ZGLContext.h"

class MCYPRenderer : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYPRenderer";
  using InterfaceParent = MObject;

  // The graphics context the renderer draws into; null before it is
  // attached to one.
  virtual ZSmartPtr<ZGLContext> graphicsContext() = 0;
  virtual void setLayersAlphaEffect(bool enabled) = 0;
  virtual void useDefaultScreenMode() = 0;
  // Whether it has layers and each has its first picture.
  virtual bool layersReady() = 0;
  // A layer of any layer interface; one the renderer cannot draw is ignored.
  virtual void addLayer(MObject* layer) = 0;
  virtual void removeLayer(MObject* layer) = 0;
  virtual ZIntRect desktopRect() = 0;
  virtual void setDesktopRect(ZIntRect rect) = 0;
};
