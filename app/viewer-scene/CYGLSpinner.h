#pragma once
// The busy indicator: an image that turns about its centre at half a
// revolution per second while it is visible, and asks for the next frame as
// long as it turns. Hiding it brings it back to its starting angle.

#include "graphics/ZGLSprite.h"

class CYGLSpinner final : public ZGLSprite {
 public:
  static constexpr char kClassName[] = "CYGLSpinner";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLSpinner, ZGLSprite>(this, name); }

  static ZSmartPtr<CYGLSpinner> create();

  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override;
  void render(ZGLRenderInfo* info) override;
  void applyVisible(bool visible) override;

  // Radians; render thread.
  float angle() const { return m_angle; }

 private:
  CYGLSpinner() = default;
  ~CYGLSpinner() override = default;

  float m_angle = 0;
};
