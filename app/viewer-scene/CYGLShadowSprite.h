#pragma once
// The shadow around a connection layer: a nine-part image drawn as a frame
// around the layer's rectangle (model 6, effect 11). The image's corners
// keep their size, its middle row and column stretch along the edges, and
// its centre is not drawn: the layer covers it. The layer sets the frame, the
// layer holder the image.
//
// Model 6, which the renderer adds to its render manager's vertex repository:
// 16 vertices (x, y, ex, ey, u, v, du, dv), a corner (x, y) of the unit quad,
// the direction (ex, ey) in which the border pushes it out, the texture
// coordinate (u, v) and the direction (du, dv) of its half-texel step; 48
// indices, eight quads around the centre one.

#include "graphics/ZGLSprite.h"

class ZGLModel;

class CYGLShadowSprite final : public ZGLSprite {
 public:
  static constexpr char kClassName[] = "CYGLShadowSprite";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLShadowSprite, ZGLSprite>(this, name); }

  static constexpr int32_t kModelId = 6;

  static ZSmartPtr<CYGLShadowSprite> create();
  // A new model 6.
  static ZSmartPtr<ZGLModel> createModel();

  // Joins the manager with model 6 and the shadow effect (11).
  void attach(ZGLRenderManager* manager) override;
  // World and view matrices, origin offset and view origin from the info;
  // nothing is published for hit tests.
  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override;
  void render(ZGLRenderInfo* info) override;
  // The sprite's upload, then the border from the image's pixel size: the
  // image less one centre pixel, halved, in points.
  void applyBitmap(ZBitmap* bitmap) override;

  // Border width and height in points, then half a texel of the image in
  // texture units across and down; all 0 before the first image.
  const float* border() const { return m_border; }

 private:
  CYGLShadowSprite() = default;
  ~CYGLShadowSprite() override = default;

  float m_border[4] = {};
};
