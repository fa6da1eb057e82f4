#pragma once
// A renderer without a view, for tests of connections and their engines: it
// keeps the remote desktop rectangle (set from a session thread, read by the
// test) and the layers added to it, and draws nothing.

#include <algorithm>
#include <mutex>
#include <vector>

#include "app/viewer-scene/MCYPRenderer.h"
#include "foundation/ZMutexInline.h"

class HeadlessRenderer final : public ZObject, public MCYPRenderer {
 public:
  static constexpr char kClassName[] = "HeadlessRenderer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<HeadlessRenderer, ZObject, MCYPRenderer>(this, name); }

  ZSmartPtr<ZGLContext> graphicsContext() override { return nullptr; }
  void setLayersAlphaEffect(bool) override {}
  void useDefaultScreenMode() override {}
  bool layersReady() override { return false; }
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
