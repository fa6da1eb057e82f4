#pragma once
// The remote cursor inside the zoom-and-scroll tree: the cursor image drawn
// with its hot spot at the anchor, scaled by the cursor scale. The renderer's
// layout writes the anchor (y-up content coordinates) from the remote
// pointer position. It never takes touches.

#include "foundation/ZGeometry.h"
#include "graphics/ZGLSprite.h"

class CYGLCursor final : public ZGLSprite {
 public:
  static constexpr char kClassName[] = "CYGLCursor";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLCursor, ZGLSprite>(this, name); }

  enum Key : int32_t {
    // A ZGLZIntPointValue: the image pixel that marks the pointer, from the
    // top-left corner, y down.
    kKeyHotSpot = 21,
    // A ZNumber float: image pixels to scene units; null gives 1.
    kKeyScale = 22,
    // A ZGLZPointValue: the remote pointer from the desktop origin, y down.
    kKeyPointerPosition = 23,
  };

  static ZSmartPtr<CYGLCursor> create();

  bool setPropertyValue(ZObject* value, int32_t key) override;
  // Keys 21 and 23; the others (key 22 among them) as the sprite answers.
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;
  // World and view matrices and the origin offset (the parent sprite's
  // frame origin); nothing is published for hit tests.
  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override;
  void render(ZGLRenderInfo* info) override;
  bool containsPoint(const ZPoint& point) override;

  // Through transactions, from any thread.
  void setHotSpot(const ZIntPoint& hotSpot);
  void setScale(float scale);
  void setPosition(const ZPoint& position);
  ZPoint position();

  // Main thread: where the hot spot is drawn.
  void setAnchor(const ZPoint& anchor) { m_anchor = anchor; }
  const ZPoint& anchor() const { return m_anchor; }
  // Committed.
  const ZIntPoint& hotSpot() const { return m_hotSpot; }
  float scale() const { return m_scale; }

 private:
  CYGLCursor() = default;
  ~CYGLCursor() override = default;

  ZIntPoint m_hotSpot;
  float m_scale = 1.0f;
  ZPoint m_anchor;
  ZPoint m_pointerPosition;
};
