#pragma once
// What a connection sees of the layer it draws into: the layer's recursive
// mutex, and the four small interfaces of the layer kinds. A connection locks
// the mutex around a group of changes that must reach the screen together
// (a resize of the frame buffer with its new content rectangle and cleared
// picture); the layer's own operations may be called while it is held.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"

class RFBFramebuffer;
class ZMediaSample;

class CYPLayer : public ZObject {
 public:
  static constexpr char kClassName[] = "CYPLayer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYPLayer, ZObject>(this, name); }

  // Guards every field of the layer. Lock order everywhere: the render
  // manager's mutex, then a layer's, then a frame buffer's.
  ZMutexInline& mutex() { return m_mutex; }

 protected:
  CYPLayer() = default;
  ~CYPLayer() override = default;

 private:
  ZMutexInline m_mutex;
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
