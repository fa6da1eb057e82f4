#pragma once
// The scene node that holds the layers of one remote connection: it keeps
// the list of layers and the remote desktop rectangle that places them,
// turns each layer into a child node with a shadow beneath it, and gives the
// renderer its per-frame services (whether a layer needs drawing, the
// layers' update with the redraw mask, whether every layer has its first
// picture).
//
// Connections change it from their worker threads through property writes
// (keys 10 to 14), so the scene itself changes only on the main thread. The
// shadows are children of one container, the holder's first child, so they
// are all drawn below every layer; the layers' nodes follow in list order.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "graphics/ZGLSceneObject.h"

class CYGLLayer;
class CYGLShadowSprite;
class ZBitmap;
class ZMutableArray;

class CYGLLayerHolder final : public ZGLSceneObject {
 public:
  static constexpr char kClassName[] = "CYGLLayerHolder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLLayerHolder, ZGLSceneObject>(this, name); }

  enum Key : int32_t {
    kKeyDesktopRect = 10,
    kKeyLayers = 11,
    kKeyLayersAlphaEffect = 12,
    kKeyShadowImage = 13,
    kKeyShadowsVisible = 14,
  };

  static ZSmartPtr<CYGLLayerHolder> create();

  bool setPropertyValue(ZObject* value, int32_t key) override;
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;
  // Keeps the manager only: the holder takes no scales from it.
  void setRenderManager(ZGLRenderManager* manager) override;

  // --- Any thread, through the render manager; nothing before attach.
  // The list with the layer appended (the same layer may appear twice); the
  // list is read and written under one hold of the manager's mutex, so
  // concurrent changes are never lost. Null is ignored.
  void addLayer(CYGLLayer* layer);
  // The list without every element equal to the layer.
  void removeLayer(CYGLLayer* layer);
  // The newest written rectangle, committed or not.
  ZIntRect desktopRect();
  void setDesktopRect(const ZIntRect& rect);
  void setLayersAlphaEffect(bool enabled);
  void setShadowImage(ZBitmap* image);
  void setShadowsVisible(bool visible);
  // False for no layers; true when every layer of the newest list is ready.
  bool layersReady();

  // --- Main thread, in the frame.
  // True at the first layer of the newest list that needs an update.
  bool needsUpdate();
  // Every committed layer's update, in order; they OR bits into the mask.
  void updateLayers(int32_t* redrawMask);
  // 1 smooth, 0 pixelated, to every committed layer.
  void setTextureFilter(int32_t mode);

  // Committed, main thread; borrowed.
  ZMutableArray* layers() const { return m_layers.get(); }
  ZGLSceneObject* shadowContainer() const { return m_shadowContainer.get(); }
  const ZIntRect& committedDesktopRect() const { return m_desktopRect; }
  bool shadowsVisible() const { return m_shadowsVisible; }

 private:
  CYGLLayerHolder();
  // The layers outlive the holder: none keeps pointing at it.
  ~CYGLLayerHolder() override;

  // Key 11: every old layer is taken out of the scene and every new one put
  // back, so the children follow the list.
  void applyLayers(ZMutableArray* layers);
  // The layer's shadow, made and attached on first use.
  CYGLShadowSprite* shadowOf(CYGLLayer* layer);
  // The newest list, read under the manager's mutex; null without manager.
  ZSmartPtr<ZArray> currentLayers();

  ZSmartPtr<ZGLSceneObject> m_shadowContainer;
  ZSmartPtr<ZMutableArray> m_layers;
  ZIntRect m_desktopRect;
  ZSmartPtr<ZBitmap> m_shadowImage;
  bool m_shadowsVisible = true;
};
