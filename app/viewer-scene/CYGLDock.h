#pragma once
// One of the scroll renderer's four edge docks: an image that slides in
// from an edge as far as the user pulls the picture past that edge, and
// slides back when the pull is released. It is placed in the tree's view
// coordinates (its parents' transforms do not move it) and never takes
// touches.

#include "foundation/ZGeometry.h"
#include "graphics/ZGLSprite.h"

class CYGLDock final : public ZGLSprite {
 public:
  static constexpr char kClassName[] = "CYGLDock";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLDock, ZGLSprite>(this, name); }

  static ZSmartPtr<CYGLDock> create();

  // Slides the shown offset towards the target, at four image lengths per
  // second, asking for frames until it gets there.
  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override;
  // Nothing while the shown offset is below one point on both axes.
  void render(ZGLRenderInfo* info) override;
  bool containsPoint(const ZPoint& point) override;

  // Main thread. The target becomes the pull, each axis at most the image's
  // size; answers whether the pull is more than half the image on an axis.
  // A null pull is no pull.
  bool setPull(const ZPoint* pull);

  const ZPoint& shownOffset() const { return m_shownOffset; }
  const ZPoint& targetOffset() const { return m_targetOffset; }

 private:
  CYGLDock() = default;
  ~CYGLDock() override = default;

  ZPoint m_shownOffset;
  ZPoint m_targetOffset;
};
