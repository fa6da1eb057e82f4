#pragma once
// The scroll indicator of a scrolling render tree: a bar whose thumb the tree
// sizes and places every frame, drawn against the right edge of its frame
// when vertical and the bottom edge when horizontal. Its geometry is in the
// image's pixels, scaled down by the content scale when drawn: a start cap
// of half the image, a middle stretched up to half the image before the
// thumb's end, and an end cap; the image's v axis runs along the bar and its
// u axis across it. The vertices are rebuilt on every transform update, also
// while the bar is faded out.

#include <cstdint>

#include "graphics/ZGLBar.h"

class ZGLScrollBar final : public ZGLBar {
 public:
  static constexpr char kClassName[] = "ZGLScrollBar";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLScrollBar, ZGLBar>(this, name); }

  enum Key : int32_t {
    // ZNumber floats; null gives 0.
    kKeyThumbLength = 26,
    kKeyThumbPosition = 27,
  };

  // A new scroll bar attached to the manager.
  static ZSmartPtr<ZGLScrollBar> create(ZGLRenderManager* manager);

  bool setPropertyValue(ZObject* value, int32_t key) override;
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;
  void attach(ZGLRenderManager* manager) override;
  // The parent's transform as the world transform (the local transform is
  // the drawing's placement), new vertices when the bar can draw, then keys
  // 18 and 19 published.
  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override;
  // Nothing while the alpha is 0.
  void render(ZGLRenderInfo* info) override;
  // The sprite's frame only: the vertices follow the thumb, not the frame.
  void applyFrame(const ZRect& frame) override;

  // The committed thumb, written straight by the owning tree on the main
  // thread. A length or position that is not finite (a thumb computed for
  // content no larger than the view) is ignored: the bar keeps its last
  // thumb rather than drawing geometry of infinities.
  void applyThumbLength(float length);
  void applyThumbPosition(float position);

  // Device pixels (points × content scale).
  float thumbLength() const { return m_thumbLength; }
  // Points from the start of the frame.
  float thumbPosition() const { return m_thumbPosition; }

 private:
  ZGLScrollBar() = default;
  ~ZGLScrollBar() override = default;

  void rebuildVertices();

  float m_thumbLength = 0;
  float m_thumbPosition = 0;
};
