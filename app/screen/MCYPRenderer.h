#pragma once
// What a remote connection draws through: it has the renderer make the
// layers that show its picture, hands them to it, reads and sets the remote
// desktop rectangle and asks whether the first picture has arrived. Each
// connection gets its own renderer, created through the class registry by
// this interface's name by whoever shows it; connections call it from their
// worker threads as well as from the main thread.

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"

class CYPLayer;
class RFBFramebuffer;

class MCYPRenderer : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYPRenderer";
  using InterfaceParent = MObject;

  virtual void setLayersAlphaEffect(bool enabled) = 0;
  virtual void useDefaultScreenMode() = 0;
  // Whether it has layers and each has its first picture.
  virtual bool layersReady() = 0;
  // The layers the renderer draws, made on any thread and shown once added.
  // A frame-buffer layer (MCYPFrameBufferLayer) shows the frame buffer and
  // shares its layer mutex; over a null frame buffer it never becomes ready.
  virtual ZSmartPtr<CYPLayer> createFrameBufferLayer(RFBFramebuffer* frameBuffer) = 0;
  // A shared layer (MCYPSharedLayer) shows the source frame-buffer layer's
  // picture a second time; nothing when the source is none.
  virtual ZSmartPtr<CYPLayer> createSharedLayer(CYPLayer* source) = 0;
  // A video layer (MCYPVideoLayer, MCYPVideoAlphaLayer) that takes its
  // transparency from the alpha source's pixels.
  virtual ZSmartPtr<CYPLayer> createVideoAlphaLayer(RFBFramebuffer* alphaSource) = 0;
  // A layer of any layer interface; one the renderer cannot draw is ignored.
  virtual void addLayer(MObject* layer) = 0;
  virtual void removeLayer(MObject* layer) = 0;
  virtual ZIntRect desktopRect() = 0;
  virtual void setDesktopRect(ZIntRect rect) = 0;
};
