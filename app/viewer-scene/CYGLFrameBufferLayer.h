#pragma once
// The layers that show a remote frame buffer. A frame-buffer layer shows its
// own frame buffer through a tiled sprite that uploads only the tiles under
// the frame buffer's dirty rectangle; a shared layer shows another
// frame-buffer layer's picture through a second node, so one picture can
// appear in two places. The shared layer's lock is its source's, and it
// never clears the frame buffer's dirty rectangle: the source does.
//
// Lock order: the render manager's mutex, the layer's (a shared layer's own,
// then its source's), then the frame buffer's.

#include <cstdint>

#include "app/viewer-scene/CYGLLayer.h"

class CYGLTiledSprite;

class CYGLFrameBufferLayer : public CYGLLayer, public MCYPFrameBufferLayer {
 public:
  static constexpr char kClassName[] = "CYGLFrameBufferLayer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYGLFrameBufferLayer, CYGLLayer, MCYPFrameBufferLayer>(this, name);
  }

  // A layer without node; a null frame buffer never becomes ready.
  static ZSmartPtr<CYGLFrameBufferLayer> create(RFBFramebuffer* frameBuffer);

  // Unions the region into the node's next upload; nothing before the node
  // exists.
  void invalidateRect(const ZIntRect& rect) override;
  // A CYGLTiledSprite on the frame buffer, drawn with effect 9; the first
  // update places it and gives it the content rectangle.
  ZSmartPtr<ZGLSceneObject> createNode(ZGLRenderManager* manager) override;
  ZSmartPtr<ZGLSceneObject> node() override;
  // The frame buffer has its full frame.
  bool isReady() override;
  // A change flag is up, or the dirty rectangle overlaps the content
  // rectangle (touching edges do not count); the answer is kept for update.
  bool needsUpdate() override;
  // Nothing before the full frame; then the shadow, the node's frame, its
  // visible rectangle and, when needsUpdate said so, the upload.
  void update(int32_t* redrawMask) override;
  // Only when the mode differs from the node's.
  void setTextureFilter(int32_t mode) override;
  void setAlphaEffect(bool enabled) override;
  // The whole bitmap becomes dirty.
  void invalidateAll() override;
  ZSmartPtr<RFBFramebuffer> frameBuffer() override;

  // Borrowed; null before createNode. Main thread.
  CYGLTiledSprite* tiledNode() const { return m_node.get(); }

 protected:
  explicit CYGLFrameBufferLayer(RFBFramebuffer* frameBuffer);
  ~CYGLFrameBufferLayer() override;

  // Steps 1 to 4 of update with a full frame, under the layer mutex:
  // `takesDirtyRect` as in CYGLTiledSprite::uploadFrameBuffer.
  void updateNode(int32_t* redrawMask, const ZIntRect& desktopRect, bool takesDirtyRect);
  // The first test of needsUpdate: a change flag is up (the answer is then
  // kept as a pending update). Under the layer mutex.
  bool changePending();

  ZSmartPtr<CYGLTiledSprite> m_node;
  bool m_updatePending = false;

 private:
  ZSmartPtr<RFBFramebuffer> m_frameBuffer;
};

class CYGLSharedFrameBufferLayer final : public CYGLFrameBufferLayer, public MCYPSharedLayer {
 public:
  static constexpr char kClassName[] = "CYGLSharedFrameBufferLayer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYGLSharedFrameBufferLayer, CYGLFrameBufferLayer, MCYPSharedLayer>(this, name);
  }

  // The source is the layer cast to a frame-buffer layer; none when the cast
  // fails, and the shared layer then shows nothing.
  static ZSmartPtr<CYGLSharedFrameBufferLayer> create(CYGLLayer* source);

  // The source's.
  bool isReady() override;
  // A change flag, or the node's invalidated region overlapping the content
  // rectangle; false without node.
  bool needsUpdate() override;
  // As the frame-buffer layer's, holding the source's mutex as well, and
  // leaving the frame buffer's dirty rectangle to the source.
  void update(int32_t* redrawMask) override;
  // The source's frame buffer.
  ZSmartPtr<RFBFramebuffer> frameBuffer() override;
  void lock() override;
  void unlock() override;

  CYGLFrameBufferLayer* source() const { return m_source.get(); }

 private:
  explicit CYGLSharedFrameBufferLayer(CYGLFrameBufferLayer* source);
  ~CYGLSharedFrameBufferLayer() override;

  const ZSmartPtr<CYGLFrameBufferLayer> m_source;
};
