#pragma once
// A renderer without a view, for tests of connections and their engines: it
// keeps the remote desktop rectangle (set from a session thread, read by the
// test) and the layers added to it, and draws nothing. The frame-buffer
// layers it makes keep their rectangles and share their frame buffer's layer
// mutex, as drawn ones do; it makes no shared or video layers.

#include <algorithm>
#include <mutex>
#include <vector>

#include "app/screen/CYPLayer.h"
#include "app/screen/MCYPRenderer.h"
#include "app/screen/RFBFramebuffer.h"
#include "foundation/ZMutexInline.h"

class HeadlessLayer final : public CYPLayer, public MCYPFrameBufferLayer {
 public:
  static constexpr char kClassName[] = "HeadlessLayer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<HeadlessLayer, CYPLayer, MCYPFrameBufferLayer>(this, name);
  }

  explicit HeadlessLayer(RFBFramebuffer* frameBuffer) : CYPLayer(frameBuffer), m_frameBuffer(frameBuffer) {}

  ZIntRect contentRect() override {
    const CYPLayerLock lock(this);
    return m_contentRect;
  }
  void setContentRect(const ZIntRect& rect) override {
    const CYPLayerLock lock(this);
    m_contentRect = rect;
  }
  ZIntRect frameRect() override {
    const CYPLayerLock lock(this);
    return m_frameRect;
  }
  void setFrameRect(const ZIntRect& rect) override {
    const CYPLayerLock lock(this);
    m_frameRect = rect;
  }
  ZSmartPtr<RFBFramebuffer> frameBuffer() override { return m_frameBuffer; }

 private:
  const ZSmartPtr<RFBFramebuffer> m_frameBuffer;
  ZIntRect m_contentRect{};
  ZIntRect m_frameRect{};
};

class HeadlessRenderer final : public ZObject, public MCYPRenderer {
 public:
  static constexpr char kClassName[] = "HeadlessRenderer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<HeadlessRenderer, ZObject, MCYPRenderer>(this, name); }

  void setLayersAlphaEffect(bool) override {}
  void useDefaultScreenMode() override {}
  bool layersReady() override { return false; }
  ZSmartPtr<CYPLayer> createFrameBufferLayer(RFBFramebuffer* frameBuffer) override {
    return ZSmartPtr<CYPLayer>(new HeadlessLayer(frameBuffer));
  }
  ZSmartPtr<CYPLayer> createSharedLayer(CYPLayer*) override { return nullptr; }
  ZSmartPtr<CYPLayer> createVideoAlphaLayer(RFBFramebuffer*) override { return nullptr; }
  void addLayer(MObject* layer) override {
    std::lock_guard lock(m_mutex);
    m_layers.push_back(layer);
  }
  void removeLayer(MObject* layer) override {
    std::lock_guard lock(m_mutex);
    std::erase(m_layers, layer);
  }
  std::vector<MObject*> layers() {
    std::lock_guard lock(m_mutex);
    return m_layers;
  }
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
  ZIntRect m_rect{};
  std::vector<MObject*> m_layers;
};
