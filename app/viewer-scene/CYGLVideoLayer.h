#pragma once
// The layers that show decoded video. Pictures pushed before the layer has
// its node are queued, at most 20, and handed to the video sprite in push
// order when the node is made; afterwards each goes straight to the sprite
// as a property write, so it reaches the texture at the next commit on the
// main thread. The alpha layer takes the video's transparency from a second
// frame buffer, whose changed part is uploaded into the sprite's alpha
// texture at each update.

#include <cstdint>

#include "app/viewer-scene/CYGLLayer.h"

class ZGLVideoSprite;
class ZMutableArray;

class CYGLVideoLayer : public CYGLLayer, public MCYPVideoLayer {
 public:
  static constexpr char kClassName[] = "CYGLVideoLayer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLVideoLayer, CYGLLayer, MCYPVideoLayer>(this, name); }

  // Pictures kept before the node exists; a further one is dropped.
  static constexpr uint64_t kMaxQueuedSamples = 20;

  static ZSmartPtr<CYGLVideoLayer> create();

  // The video sprite that suits the manager's graphics context, with the
  // queued pictures written to it in push order; null when no video sprite
  // suits the context (the pictures then stay queued).
  ZSmartPtr<ZGLSceneObject> createNode(ZGLRenderManager* manager) override;
  ZSmartPtr<ZGLSceneObject> node() override;
  // A picture was pushed.
  bool isReady() override;
  // A change flag is up: pictures need no update.
  bool needsUpdate() override;
  // The shadow, the node's frame, and the content rectangle as the sprite's
  // crop rectangle.
  void update(int32_t* redrawMask) override;
  void setTextureFilter(int32_t mode) override {}
  // The sprite's alpha switch, which selects the alpha video effects.
  void setAlphaEffect(bool enabled) override;
  // 0, or −1 when the queue is full before the node exists (or for no
  // picture at all).
  int32_t pushFrame(ZMediaSample* sample, const ZIntRect& contentRect) override;

  // Borrowed; null before createNode. Main thread.
  ZGLVideoSprite* videoNode() const { return m_node.get(); }

 protected:
  CYGLVideoLayer();
  ~CYGLVideoLayer() override;

  // update's steps with the node, under the layer mutex.
  void updateVideoNode(const ZIntRect& desktopRect);

  ZSmartPtr<ZGLVideoSprite> m_node;

 private:
  ZSmartPtr<ZMutableArray> m_sampleQueue;
  bool m_hasFrame = false;
};

class CYGLVideoAlphaLayer final : public CYGLVideoLayer, public MCYPVideoAlphaLayer {
 public:
  static constexpr char kClassName[] = "CYGLVideoAlphaLayer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYGLVideoAlphaLayer, CYGLVideoLayer, MCYPVideoAlphaLayer>(this, name);
  }

  static ZSmartPtr<CYGLVideoAlphaLayer> create(RFBFramebuffer* alphaSource);

  // A change flag, or the alpha source's dirty rectangle overlapping the
  // content rectangle; kept until the next update.
  bool needsUpdate() override;
  // The video layer's update, then, with the alpha switch on and the alpha
  // source's full frame, its changed part into the alpha texture (a new
  // texture when the size differs).
  void update(int32_t* redrawMask) override;
  ZSmartPtr<RFBFramebuffer> alphaSource() override;

  bool alphaPending() {
    const CYPLayerLock lock(this);
    return m_alphaPending;
  }

 private:
  explicit CYGLVideoAlphaLayer(RFBFramebuffer* alphaSource);
  ~CYGLVideoAlphaLayer() override;

  // Under the layer mutex and the alpha source's.
  void uploadAlpha();

  bool m_alphaPending = false;
  const ZSmartPtr<RFBFramebuffer> m_alphaSource;
};
