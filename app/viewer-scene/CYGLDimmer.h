#pragma once
// A flat, translucent colour over the sprite's frame, drawn with the
// engine's filling effect. It needs no texture. When it blocks events, the
// high-level events that reach it (taps, pans, hovers) end here instead of
// reaching what lies behind it; when it is dimmed, its colour is drawn at
// 0.7 of its strength.

#include <array>

#include "graphics/ZGLSprite.h"

class ZColor;

class CYGLDimmer : public ZGLSprite {
 public:
  static constexpr char kClassName[] = "CYGLDimmer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLDimmer, ZGLSprite>(this, name); }

  // A ZColor, stored premultiplied; null is transparent.
  enum Key : int32_t { kKeyColor = 21 };

  static constexpr float kDimmedStrength = 0.7f;

  static ZSmartPtr<CYGLDimmer> create();

  bool setPropertyValue(ZObject* value, int32_t key) override;
  // The sprite's part with the unit quad and the filling effect.
  void attach(ZGLRenderManager* manager) override;
  void render(ZGLRenderInfo* info) override;
  void handleHiLevelEvent(ZGLHiLevelEvent* event) override;

  // Key 21 through a transaction, from any thread.
  void setColor(ZColor* color);
  // The committed colour at once; main thread.
  void applyColor(ZColor* color);
  // Premultiplied r, g, b, a; committed.
  const std::array<float, 4>& color() const { return m_color; }

  // Main thread.
  void setBlocksEvents(bool blocks) { m_blocksEvents = blocks; }
  bool blocksEvents() const { return m_blocksEvents; }
  void setDimmed(bool dimmed) { m_dimmed = dimmed; }
  bool dimmed() const { return m_dimmed; }

 protected:
  CYGLDimmer() = default;
  ~CYGLDimmer() override = default;

 private:
  std::array<float, 4> m_color{};
  bool m_blocksEvents = false;
  bool m_dimmed = false;
};
