#pragma once
// A sprite that fills its frame by repeating its texture as tiles from the
// bottom-left corner, cutting the last column and the bottom row. It builds
// its own model (key 12 is ignored); a zero-sized texture gives no tiles.

#include "graphics/ZGLSprite.h"

class ZGLMosaicSprite : public ZGLSprite {
 public:
  static constexpr char kClassName[] = "ZGLMosaicSprite";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMosaicSprite, ZGLSprite>(this, name); }

  static ZSmartPtr<ZGLMosaicSprite> create();

  bool setPropertyValue(ZObject* value, int32_t key) override;
  // Only the texturing effect: the model is built from the frame.
  void attach(ZGLRenderManager* manager) override;
  void applyFrame(const ZRect& frame) override;
  void applyBitmap(ZBitmap* bitmap) override;
  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override;
  void render(ZGLRenderInfo* info) override;

  bool mosaicDirty() const { return m_mosaicDirty; }

 protected:
  ZGLMosaicSprite() = default;
  ~ZGLMosaicSprite() override = default;

 private:
  void rebuildGeometry();

  bool m_mosaicDirty = false;
};
