#pragma once
// A sprite whose texture is drawn by code into a canvas bitmap at screen
// resolution, and redrawn only when marked dirty (a resize, a scale change or
// a key-21 write).

#include "graphics/ZGLSprite.h"

class ZBitmapCanvas;

class ZGLLayer : public ZGLSprite {
 public:
  static constexpr char kClassName[] = "ZGLLayer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLLayer, ZGLSprite>(this, name); }

  // Any value marks the content dirty.
  enum Key : int32_t { kKeyContentDirty = 21 };

  static ZSmartPtr<ZGLLayer> create();

  bool setPropertyValue(ZObject* value, int32_t key) override;
  void applyContentScale(float scale) override;
  void applyImageScale(float scale) override;
  void applyTextScale(float scale) override;
  // Sizes the canvas bitmap to the frame in pixels; a zero-sized frame drops
  // the bitmap.
  void applyFrame(const ZRect& frame) override;
  // Redraws a dirty canvas outside a second pass; a layer without a canvas
  // passes its parent's transform on unchanged.
  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override;

  // Draws the content into the canvas within rect (pixels, origin (0, 0)).
  // The base draws nothing.
  virtual void drawContent(const ZRect& rect, ZBitmapCanvas* canvas);

  bool contentDirty() const { return m_contentDirty; }

 protected:
  ZGLLayer() = default;
  ~ZGLLayer() override = default;

  // The content is redrawn at the next prepare pass.
  void setContentDirty() { m_contentDirty = true; }

 private:
  // Brings the canvas bitmap (and the texture) to the committed frame in
  // pixels; a frame without area drops both.
  void sizeCanvas();

  bool m_contentDirty = false;
};
