#pragma once
// A textured rectangle: a frame (kept in the bounding box), an opacity, the
// world transform and position of the last frame published for hit tests,
// and an optional hit mask. Frames and positions are in points; a child's
// frame is relative to its parent sprite's frame.

#include "foundation/ZGeometry.h"
#include "graphics/ZGLTexturedObject.h"

class ZGLProgram;
class ZGLVertexBuffer;

class ZGLSprite : public ZGLTexturedObject {
 public:
  static constexpr char kClassName[] = "ZGLSprite";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLSprite, ZGLTexturedObject>(this, name); }

  enum Key : int32_t {
    kKeyFrame = 16,
    kKeyAlpha = 17,
    kKeyPublishedTransform = 18,
    kKeyPosition = 19,
    // Kept only for 4-byte pixel formats (RGBA32, BGRA32).
    kKeyHitMask = 20,
  };

  static ZSmartPtr<ZGLSprite> create();

  bool setPropertyValue(ZObject* value, int32_t key) override;
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;
  // Joins the manager with the unit quad (model 2) and the premultiplied
  // texturing effect (3).
  void attach(ZGLRenderManager* manager) override;
  // The frame's size; a zero width or height falls back to the scaled
  // bitmap's.
  ZGLPreferredSize preferredSize() override;
  // The newest frame as a box.
  ZGLBBox boundingBox() override;
  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override;
  void render(ZGLRenderInfo* info) override;
  ZGLBBox worldBoundingBox() override;
  void applyBitmap(ZBitmap* bitmap) override;
  // containsPoint at the event's point; a high-level event that ignores its
  // location lands on every sprite.
  bool hitTestTouch(ZGLTouch* touch) override;
  bool hitTestMouseEvent(ZGLMouseEvent* event) override;
  bool hitTestTabletEvent(ZGLTabletEvent* event) override;
  bool hitTestHiLevelEvent(ZGLHiLevelEvent* event) override;

  // Hit test on the newest values (alpha, frame, published placement, mask).
  virtual bool containsPoint(const ZPoint& point);
  // The same on the committed values.
  virtual bool containsPointCommitted(const ZPoint& point);
  // Key 16 through a transaction; a size change also asks for layout.
  virtual void setFrame(const ZRect& frame);
  virtual void applyFrame(const ZRect& frame);
  virtual void applyAlpha(float alpha);
  // The pixel size of the newest bitmap; (0, 0) without one.
  virtual ZIntSize bitmapPixelSize();

  // Key 16 through the transaction reader.
  ZRect frame();
  // The committed frame.
  ZRect currentFrame() const;
  float currentAlpha();
  void setAlpha(float alpha);
  // Animates key 17 from the current alpha; seconds.
  void setAlphaAnimated(float target, float duration, float delay);
  void setAlphaRecursive(float alpha);
  // The committed frame, moved by the origin offset, through the published
  // transform.
  ZRect worldFrame() const;

  // Committed, main thread.
  float alpha() const { return m_alpha; }
  const ZGLMatrix& publishedTransform() const { return m_publishedTransform; }
  const ZPoint& originOffset() const { return m_originOffset; }
  const ZPoint& position() const { return m_position; }
  const ZPoint& viewOrigin() const { return m_viewOrigin; }

 protected:
  ZGLSprite();
  ~ZGLSprite() override;

  // Steps 1 to 3 of the transform update: world and view matrices, origin
  // offset and view origin from the info, key 18 and 19 published directly.
  void placeFromInfo(ZGLPrepareInfo* info);
  // Publishes key 18 (the world transform) with a direct write.
  void publishWorldTransform();
  // Keys 18 and 19 (world transform and origin offset) with direct writes.
  void publishPlacement();
  // The world transform times the unit quad scaled over the committed frame
  // and placed relative to the view: the sprite's matrix for drawQuad.
  ZGLMatrix frameMatrix() const;
  // The drawing steps every sprite kind shares: binds the effect with the
  // projection · view · M (M already holds the world transform) and the
  // texture, and draws the model's whole vertex buffer as triangles. Nothing
  // without a prepared model and effect.
  void drawQuad(ZGLRenderInfo* info, const ZGLMatrix& modelMatrix, ZGLTexture* texture);
  // The program is in use with the effect's uniforms and textures set: draws
  // the whole vertex buffer as triangles and stops using the program.
  static void drawVertexBuffer(ZGLProgram* program, ZGLEffect* effect, ZGLVertexBuffer* vertexBuffer);

  float m_alpha = 1.0f;
  ZGLMatrix m_publishedTransform;
  ZPoint m_originOffset;
  ZPoint m_position;
  ZPoint m_viewOrigin;

 private:
  bool hitTest(const ZPoint& point, float alpha, const ZRect& frame, bool hasChildren, const ZGLMatrix& published,
               const ZPoint& position, ZBitmap* hitMask, float contentScale, float imageScale);

  ZSmartPtr<ZBitmap> m_hitMask;
};
