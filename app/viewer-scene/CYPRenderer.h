#pragma once
// What a remote connection sees of the renderer that shows its picture: it
// hands over its layers, reads and sets the remote desktop rectangle and asks
// whether the first picture has arrived. Connections call it from their
// worker threads as well as from the main thread; every operation is a
// property transaction of the renderer's engine, and harmless once the
// viewer has cleaned the renderer up.

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"

class ZGLContext;

class MCYPRenderer : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYPRenderer";
  using InterfaceParent = MObject;

  // The context the engine draws through, retained; null before the viewer
  // attached the renderer and after it was cleaned up.
  virtual ZSmartPtr<ZGLContext> graphicsContext() = 0;
  // Layers drawn with their own transparency over a transparent background.
  virtual void setLayersAlphaEffect(bool enabled) = 0;
  // The picture at its own size, pinned at the top left.
  virtual void useDefaultScreenMode() = 0;
  // True once there is a layer and every layer has its first picture.
  virtual bool layersReady() = 0;
  // Any object of a layer class; others are ignored.
  virtual void addLayer(MObject* layer) = 0;
  virtual void removeLayer(MObject* layer) = 0;
  virtual ZIntRect desktopRect() = 0;
  // Places the layers; the view fits the new desktop.
  virtual void setDesktopRect(const ZIntRect& rect) = 0;
};
