#pragma once
// The base of the viewer's connection layers: the geometry a connection gives
// its layer (the shown part of its picture, where it lies on the remote
// desktop, a rotation), the holder that shows it and the shadow beneath it.
// The layer holder turns each layer into a scene node with createNode and,
// once per frame on the main thread, asks needsUpdate and runs update.
//
// Geometry is written by the connection's worker thread under the layer
// mutex; a change flag carries each rectangle to the node at the next update.

#include <cstdint>

#include "app/screen/CYPLayer.h"
#include "foundation/ZGeometry.h"

class CYGLLayerHolder;
class CYGLShadowSprite;
class ZGLRenderManager;
class ZGLSceneObject;
class ZGLSprite;

class CYGLLayer : public CYPLayer {
 public:
  static constexpr char kClassName[] = "CYGLLayer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLLayer, CYPLayer>(this, name); }

  // Quarter turns of setRotation.
  enum Rotation : int32_t {
    kRotationNone = 0,
    kRotationQuarterPlus = 1,
    kRotationQuarterMinus = 2,
    kRotationHalf = 3,
  };

  // Each under the layer mutex. The setters of the rectangles raise their
  // change flag; a rotation takes effect with the next frame change.
  ZIntRect contentRect() override;
  void setContentRect(const ZIntRect& rect) override;
  ZIntRect frameRect() override;
  void setFrameRect(const ZIntRect& rect) override;
  virtual int32_t rotation();
  virtual void setRotation(int32_t rotation);
  // A region of the picture to upload again; the base ignores it.
  virtual void invalidateRect(const ZIntRect& rect);
  // The layer's node, made and attached to the manager on the first call;
  // the render manager's mutex is taken before the layer's.
  virtual ZSmartPtr<ZGLSceneObject> createNode(ZGLRenderManager* manager) = 0;
  virtual ZSmartPtr<ZGLSceneObject> node() = 0;
  // Whether the layer has its first picture.
  virtual bool isReady() = 0;
  // Whether the next update has something to draw; asked before the frame.
  virtual bool needsUpdate() = 0;
  // Main thread, inside the frame: the shadow follows a changed frame
  // rectangle. Kinds OR bits into the renderer's redraw mask.
  virtual void update(int32_t* redrawMask);
  // 0 pixelated, 1 smooth.
  virtual void setTextureFilter(int32_t mode) = 0;
  virtual void setAlphaEffect(bool enabled) = 0;
  // The whole picture is to be uploaded again; the base ignores it.
  virtual void invalidateAll();

  // --- Kept for the layer holder, under the layer mutex. The holder is not
  // retained: it clears itself when it lets the layer go.
  CYGLLayerHolder* holder();
  void setHolder(CYGLLayerHolder* holder);
  // Borrowed; null until the holder made it.
  CYGLShadowSprite* shadow();
  void setShadow(CYGLShadowSprite* shadow);

  // The frame rectangle (desktop pixels, y downwards) in the scene (y
  // upwards) under the desktop rectangle.
  static ZRect sceneRect(const ZIntRect& desktopRect, const ZIntRect& frameRect);

 protected:
  // `shown` as for CYPLayer.
  explicit CYGLLayer(RFBFramebuffer* shown = nullptr);
  ~CYGLLayer() override;

  // The holder's desktop rectangle, all 0 without a holder. Reads a property
  // of the holder, so it takes the render manager's mutex: called before the
  // layer mutex is taken, to keep the lock order.
  ZIntRect holderDesktopRect();
  // The node's committed frame and local transform for the frame rectangle
  // and rotation; main thread, under the layer mutex.
  void applyFrameToNode(ZGLSprite* node, const ZIntRect& desktopRect);
  // update with the desktop rectangle read beforehand; under the layer mutex.
  void placeShadow(const ZIntRect& desktopRect);

  ZGLRenderManager* m_renderManager = nullptr;
  ZIntRect m_contentRect;
  ZIntRect m_frameRect;
  int32_t m_rotation = kRotationNone;
  bool m_contentRectChanged = false;
  bool m_frameRectChanged = false;

 private:
  CYGLLayerHolder* m_holder = nullptr;
  ZSmartPtr<CYGLShadowSprite> m_shadow;
};
