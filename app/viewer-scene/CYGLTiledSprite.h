#pragma once
// The node of a frame-buffer layer: a tiled sprite over the frame buffer's
// bitmap that, at each update of its layer, uploads again only the whole
// tiles under the part of the picture that changed.
//
// The frame buffer's pixels are written by a connection's worker thread under
// the frame buffer's mutex. The upload takes that mutex too, takes the dirty
// rectangle and clears it in the same step, and copies the tiles while still
// holding it: a rectangle marked during the upload stays for the next one,
// and no pixel is read while it is written.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "graphics/ZGLUpdatableTiledSprite2.h"

class RFBFramebuffer;

class CYGLTiledSprite final : public ZGLUpdatableTiledSprite2 {
 public:
  static constexpr char kClassName[] = "CYGLTiledSprite";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLTiledSprite, ZGLUpdatableTiledSprite2>(this, name); }

  enum Key : int32_t {
    // Accepted and ignored.
    kKeyIgnored = 22,
    // The frame buffer shown; a value of another class clears it.
    kKeyFrameBuffer = 27,
  };

  // Bits the upload ORs into the renderer's redraw mask.
  static constexpr int32_t kRedrawTilesRebuilt = 0x11FF;
  static constexpr int32_t kRedrawContentScale = 0x1FF;
  // Set by the renderer: upload the whole shown picture.
  static constexpr int32_t kRedrawUploadAll = 0x4000;

  static ZSmartPtr<CYGLTiledSprite> create();

  bool setPropertyValue(ZObject* value, int32_t key) override;
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;
  // The manager without the tiled sprite's own effect: the viewer's normal
  // effect (9) through a write, and no user interaction.
  void attach(ZGLRenderManager* manager) override;

  // Main thread, under the owning layer's mutex (which guards the fields
  // below). Uploads the changed part of the shown picture into the tiles:
  // everything after a change of content scale, visible rectangle or tile
  // size, or with bit 0x4000 in the mask; otherwise the union of the region
  // invalidated here and the frame buffer's dirty rectangle, cut to the
  // visible rectangle. `takesDirtyRect` clears the frame buffer's rectangle in
  // the same step (the layer that owns the frame buffer); a layer that only
  // shows another's picture reads it and leaves it. Answers whether tiles
  // were uploaded; nothing without a frame buffer, while disabled, or before
  // the frame buffer has its full frame.
  bool uploadFrameBuffer(int32_t* redrawMask, bool takesDirtyRect);
  // Unions the region into the one to upload next (an empty rectangle
  // changes nothing).
  void invalidateRect(const ZIntRect& rect);

  // Committed, main thread (the frame buffer is borrowed).
  RFBFramebuffer* frameBuffer() const { return m_frameBuffer.get(); }
  void setFrameBuffer(RFBFramebuffer* frameBuffer);
  const ZIntRect& invalidRect() const { return m_invalidRect; }
  float lastContentScale() const { return m_lastContentScale; }

 private:
  CYGLTiledSprite() = default;
  ~CYGLTiledSprite() override;

  // The rectangle the upload covers, content-relative, with the frame
  // buffer's mutex held.
  ZIntRect chooseUpdateRect(int32_t* redrawMask, bool takesDirtyRect);

  float m_lastContentScale = 0;
  ZSmartPtr<RFBFramebuffer> m_frameBuffer;
  ZIntRect m_invalidRect;
};

// The union of two rectangles where an empty one (no width or no height)
// counts as nothing.
ZIntRect cyUnionOfNonEmpty(const ZIntRect& a, const ZIntRect& b);
