#pragma once
// The layer that hands out drawables: three textures of the drawable size that
// rotate. `nextDrawable` gives the next one whose drawables are all gone (the
// same texture objects come round again, so per-drawable caches keep
// working, and such a cache may keep the textures themselves); null when all
// three are held, when the size has a side below 1 or above
// kMTLMaxTextureSide, or when the layer has no device. A change of drawable
// size or pixel format makes three new textures. Presenting a drawable passes
// its texture to the layer's sink.
//
// A layer and its drawables are used on one thread, the one that draws and
// commits (the main thread).

#include <cstdint>

#include "foundation/ZObject.h"
#include "platform/Metal/MTLDrawable.h"
#include "platform/Metal/MTLTypes.h"
#include "platform/QuartzCore/CAPresentationSink.h"

class CAMetalLayer;
class MTLDevice;
class MTLTexture;

class CAMetalDrawable : public ZObject, public MTLDrawable {
 public:
  static constexpr char kClassName[] = "CAMetalDrawable";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CAMetalDrawable, ZObject, MTLDrawable>(this, name); }

  CAMetalDrawable(CAMetalLayer* layer, MTLTexture* texture);
  // Gives the texture back to the layer.
  ~CAMetalDrawable() override;

  MTLTexture* texture() const { return m_texture.get(); }
  CAMetalLayer* layer() const { return m_layer.get(); }
  void present() override;

 private:
  ZSmartPtr<CAMetalLayer> m_layer;
  ZSmartPtr<MTLTexture> m_texture;
};

inline constexpr int kCAMetalLayerDrawableCount = 3;

class CAMetalLayer : public ZObject {
 public:
  static constexpr char kClassName[] = "CAMetalLayer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CAMetalLayer, ZObject>(this, name); }

  CAMetalLayer();

  MTLDevice* device() const { return m_device.get(); }
  void setDevice(MTLDevice* device);
  MTLPixelFormat pixelFormat() const { return m_pixelFormat; }
  // BGRA8Unorm or RGBA8Unorm, the formats a sink can show; another is refused
  // (logged) and the format stays.
  void setPixelFormat(MTLPixelFormat format);
  // Recorded only: drawable textures can always be read.
  bool framebufferOnly() const { return m_framebufferOnly; }
  void setFramebufferOnly(bool value) { m_framebufferOnly = value; }
  // In pixels.
  double drawableWidth() const { return m_drawableWidth; }
  double drawableHeight() const { return m_drawableHeight; }
  void setDrawableSize(double width, double height);
  double contentsScale() const { return m_contentsScale; }
  void setContentsScale(double scale) { m_contentsScale = scale; }

  ZSmartPtr<CAMetalDrawable> nextDrawable();

  // Headless by default.
  MCAPresentationSink* presentationSink() const { return m_sink.get(); }
  void setPresentationSink(MCAPresentationSink* sink);

 private:
  ZSmartPtr<MTLDevice> m_device;
  MTLPixelFormat m_pixelFormat = MTLPixelFormat::BGRA8Unorm;
  bool m_framebufferOnly = true;
  double m_drawableWidth = 0, m_drawableHeight = 0;
  double m_contentsScale = 1;
  ZSmartPtr<MTLTexture> m_textures[kCAMetalLayerDrawableCount];
  int m_next = 0;
  ZSmartPtr<MCAPresentationSink> m_sink;
  // The drawables alive for each texture.
  int m_drawableCounts[kCAMetalLayerDrawableCount] = {};

  friend class CAMetalDrawable;
  void countDrawable(const MTLTexture* texture, int change);
  void dropTextures();
};
