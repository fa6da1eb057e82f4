#pragma once
// The scene the engine's tests and fuzz targets draw into: a real
// frame-buffer layer over a 32-bit frame buffer, and a renderer standing in
// for the viewer's, which keeps only the remote desktop rectangle.

#include <mutex>

#include "app/viewer-scene/CYGLFrameBufferLayer.h"
#include "app/viewer-scene/MCYPRenderer.h"
#include "app/viewer-scene/RFBFramebuffer.h"
#include "foundation/ZMutexInline.h"

namespace vnc_test {

class StandInRenderer : public ZObject, public MCYPRenderer {
 public:
  static constexpr char kClassName[] = "StandInRenderer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<StandInRenderer, ZObject, MCYPRenderer>(this, name); }
  ZSmartPtr<ZGLContext> graphicsContext() override { return nullptr; }
  void setLayersAlphaEffect(bool) override {}
  void useDefaultScreenMode() override {}
  bool layersReady() override { return false; }
  void addLayer(MObject*) override {}
  void removeLayer(MObject*) override {}
  ZIntRect desktopRect() override {
    std::lock_guard lock(m_mutex);
    return m_rect;
  }
  void setDesktopRect(ZIntRect rect) override {
    std::lock_guard lock(m_mutex);
    m_rect = rect;
  }

 private:
  ZMutexInline m_mutex;
  ZIntRect m_rect;
};

inline ZSmartPtr<CYGLFrameBufferLayer> frameBufferLayer() {
  ZSmartPtr<RFBFramebuffer> frameBuffer(new RFBFramebuffer(0));
  frameBuffer->setPixelFormat(kZBitmapFormatBGRA32);
  return CYGLFrameBufferLayer::create(frameBuffer.get());
}

}  // namespace vnc_test
