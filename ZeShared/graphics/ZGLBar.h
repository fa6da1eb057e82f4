#pragma once
// A control drawn as a stretchable bar: its image is cut along the bar into
// a start cap, a middle that stretches and an end cap, mapped onto a model of
// three quads that the bar rebuilds whenever its frame changes. The slices
// are given in texture coordinates (a, b, c, d): the start cap shows 0 … a,
// the middle b … c, the end cap d … 1; the caps' lengths are in points.
//
// Nothing clamps the caps: caps longer than the bar together draw
// overlapping slices.

#include <array>
#include <cstdint>

#include "graphics/ZGLBarModel.h"
#include "graphics/ZGLControl.h"

class ZGLBar : public ZGLControl {
 public:
  static constexpr char kClassName[] = "ZGLBar";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLBar, ZGLControl>(this, name); }

  enum Key : int32_t {
    // A ZGLVectorValue (a, b, c, d); anything else gives four zeros.
    kKeySliceCoordinates = 23,
    // ZNumber floats, points; null gives 0.
    kKeyStartCapLength = 24,
    kKeyEndCapLength = 25,
  };

  static constexpr std::array<float, 4> kDefaultSliceCoordinates = {0.5f, 0.44f, 0.56f, 0.5f};

  // Keys 23 to 25 have no getter: they read as null.
  bool setPropertyValue(ZObject* value, int32_t key) override;
  // Joins the manager with the premultiplied texturing effect (3) and a
  // model of its own, twelve zero vertices until the first rebuild.
  void attach(ZGLRenderManager* manager) override;
  // The sprite's placement, publishing the world transform (key 18) only.
  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override;
  // The model at the frame's origin; nothing unless visible with a texture,
  // a model and an effect.
  void render(ZGLRenderInfo* info) override;
  // The sprite's frame, then new vertices when the bar has a texture.
  void applyFrame(const ZRect& frame) override;

  // Set directly by the owner, main thread: the bar runs along y.
  bool vertical() const { return m_vertical; }
  void setVertical(bool vertical) { m_vertical = vertical; }

  // Committed, main thread.
  const std::array<float, 4>& sliceCoordinates() const { return m_sliceCoordinates; }
  float startCapLength() const { return m_startCapLength; }
  float endCapLength() const { return m_endCapLength; }

 protected:
  ZGLBar() = default;
  ~ZGLBar() override = default;

  // What attach does, with the model's index list.
  void attachWithIndices(ZGLRenderManager* manager, const ZGLBarModel::Indices& indices);
  // The committed model while it is one the bar made; null otherwise.
  ZGLBarModel* barModel() const;
  // Visible, with a texture, a model and an effect.
  bool canDraw() const;
  // The view matrix, origin offset and view origin of the info, as a
  // sprite's placement takes them.
  void takeViewFromInfo(ZGLPrepareInfo* info);

 private:
  void rebuildVertices();

  bool m_vertical = false;
  std::array<float, 4> m_sliceCoordinates = kDefaultSliceCoordinates;
  float m_startCapLength = 0;
  float m_endCapLength = 0;
};
