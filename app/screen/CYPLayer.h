#pragma once
// What a session sees of the layers that show its picture: the layer mutex,
// the geometry it gives a layer, and the four small interfaces of the layer
// kinds. Whatever draws the layers implements them; a session has its
// renderer make them (MCYPRenderer).
//
// A session locks the layer mutex around a group of changes that must reach
// the screen together (a resize of the frame buffer with its new content
// rectangle and cleared picture); the layer's own operations may be called
// while it is held. A layer made over a frame buffer takes that frame
// buffer's layer mutex as its own, so a decoder that holds only the frame
// buffer takes the very lock the layer's drawing takes.

#include <cstdint>

#include "app/screen/RFBFramebuffer.h"
#include "foundation/ZGeometry.h"
#include "foundation/ZMutex.h"
#include "foundation/ZObject.h"

class ZMediaSample;

class CYPLayer : public ZObject {
 public:
  static constexpr char kClassName[] = "CYPLayer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYPLayer, ZObject>(this, name); }

  // Guards every field of the layer. Lock order everywhere: the render
  // manager's mutex, then a layer's, then a frame buffer's.
  ZMutexInline& mutex() { return m_mutex->inlineMutex(); }

  // Each under the layer mutex: the part of the picture the layer shows, and
  // where it lies on the remote desktop (desktop pixels, y downwards).
  virtual ZIntRect contentRect() = 0;
  virtual void setContentRect(const ZIntRect& rect) = 0;
  virtual ZIntRect frameRect() = 0;
  virtual void setFrameRect(const ZIntRect& rect) = 0;

 protected:
  // The layer mutex is the frame buffer's layer mutex, or the layer's own
  // when it shows none.
  explicit CYPLayer(RFBFramebuffer* shown)
      : m_mutex(shown ? ZSmartPtr<ZMutex>(shown->layerMutex()) : ZMutex::create()) {}
  ~CYPLayer() override = default;

 private:
  const ZSmartPtr<ZMutex> m_mutex;
};

// Holds a layer mutex for its scope: a layer's, or the one the layers over a
// frame buffer share.
class CYPLayerLock {
 public:
  explicit CYPLayerLock(CYPLayer* layer) : m_mutex(layer->mutex()) { m_mutex.lock(); }
  explicit CYPLayerLock(RFBFramebuffer& frameBuffer) : m_mutex(frameBuffer.layerMutex()->inlineMutex()) {
    m_mutex.lock();
  }
  ~CYPLayerLock() { m_mutex.unlock(); }
  CYPLayerLock(const CYPLayerLock&) = delete;
  CYPLayerLock& operator=(const CYPLayerLock&) = delete;

 private:
  ZMutexInline& m_mutex;
};

class MCYPFrameBufferLayer : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYPFrameBufferLayer";
  using InterfaceParent = MObject;

  // The picture the connection decodes into; null for a layer made without
  // one.
  virtual ZSmartPtr<RFBFramebuffer> frameBuffer() = 0;
};

class MCYPSharedLayer : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYPSharedLayer";
  using InterfaceParent = MObject;

  // The source layer's mutex; nothing without a source.
  virtual void lock() = 0;
  virtual void unlock() = 0;
};

class MCYPVideoLayer : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYPVideoLayer";
  using InterfaceParent = MObject;

  // 0 when the picture was taken, −1 when it was dropped.
  virtual int32_t pushFrame(ZMediaSample* sample, const ZIntRect& contentRect) = 0;
};

class MCYPVideoAlphaLayer : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYPVideoAlphaLayer";
  using InterfaceParent = MObject;

  // The frame buffer whose pixels give the video its transparency.
  virtual ZSmartPtr<RFBFramebuffer> alphaSource() = 0;
};
