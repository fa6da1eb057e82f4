#pragma once
// A frame-buffer layer and a renderer standing in for the viewer scene's: a
// real frame buffer, the rectangles and the lock, for the engine's tests and
// fuzz targets.

#include <mutex>

#include "app/viewer-scene/RFBFramebuffer.h"
#include "app/vnc/RFBSceneInterfaces.h"
#include "foundation/ZMutexInline.h"

namespace vnc_test {

class StandInRenderer : public ZObject, public MRFBRenderer {
 public:
  static constexpr char kClassName[] = "StandInRenderer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<StandInRenderer, ZObject, MRFBRenderer>(this, name); }
  ZIntRect desktopRect() override {
    std::lock_guard lock(m_mutex);
    return m_rect;
  }
  void setDesktopRect(const ZIntRect& rect) override {
    std::lock_guard lock(m_mutex);
    m_rect = rect;
  }

 private:
  ZMutexInline m_mutex;
  ZIntRect m_rect;
};

class StandInLayer : public ZObject, public MRFBFrameBufferLayer {
 public:
  static constexpr char kClassName[] = "StandInLayer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<StandInLayer, ZObject, MRFBFrameBufferLayer>(this, name); }
  StandInLayer() : m_framebuffer(new RFBFramebuffer(0)) { m_framebuffer->setPixelFormat(kZBitmapFormatBGRA32); }
  ZSmartPtr<RFBFramebuffer> frameBuffer() override { return m_framebuffer; }
  void lock() override { m_mutex.lock(); }
  void unlock() override { m_mutex.unlock(); }
  ZIntRect frameRect() override { return get(m_frame); }
  void setFrameRect(const ZIntRect& rect) override { set(m_frame, rect); }
  ZIntRect sourceRect() override { return get(m_source); }
  void setSourceRect(const ZIntRect& rect) override { set(m_source, rect); }

 private:
  ZIntRect get(const ZIntRect& field) {
    std::lock_guard lock(m_mutex);
    return field;
  }
  void set(ZIntRect& field, const ZIntRect& rect) {
    std::lock_guard lock(m_mutex);
    field = rect;
  }

  ZMutexInline m_mutex;
  ZSmartPtr<RFBFramebuffer> m_framebuffer;
  ZIntRect m_frame;
  ZIntRect m_source;
};

}  // namespace vnc_test
