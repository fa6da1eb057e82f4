#pragma once
// A render tree whose scene is a zoomable, scrollable content area: a
// content rectangle in content units, the content point shown at the view's
// centre (the offset), a zoom scale with limits and an optional anchor that
// stays put while the scale changes, inertial scrolling after a pan,
// rubber-band bouncing at the edges and at the zoom limits, and two optional
// scroll bars that fade in while the user drags. It takes pan and zoom
// events itself and swallows every other high-level event. Everything runs
// on the main thread inside the frame; state changes arrive as property
// keys. A subclass creates and drives it.

#include <array>

#include "graphics/ZGLRenderTree.h"

class ZBitmap;
class ZGLScrollBar;

class ZGLScrollRenderTree : public ZGLRenderTree {
 public:
  static constexpr char kClassName[] = "ZGLScrollRenderTree";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLScrollRenderTree, ZGLRenderTree>(this, name); }

  enum Key : int32_t {
    // ZNumber bools; a change to true also stops the anchored rescale until
    // the next scrolling step.
    kKeyInteracting = 28,
    kKeyZooming = 29,
    // A ZGLRectValue in content units.
    kKeyContentRect = 30,
    // A ZGLZPointValue in content units; null (or x < 0) means none.
    kKeyZoomAnchor = 31,
    // ZGLZPointValues: the content point at the view's centre, the velocity
    // of inertial scrolling.
    kKeyContentOffset = 32,
    kKeyScrollVelocity = 33,
    // ZNumber floats.
    kKeyZoomScale = 34,
    kKeyMinZoomScale = 35,
    kKeyMaxZoomScale = 36,
    // A ZGLMarginValue: the bars' distance from the frame's four edges.
    kKeyScrollBarInsets = 37,
    // ZNumber bools: rubber-banding at the edges and at the zoom limits.
    kKeyBounces = 38,
    kKeyBouncesZoom = 39,
  };

  bool setPropertyValue(ZObject* value, int32_t key) override;
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;
  // Moves the scene by the offset and the zoom, runs the scrolling step and
  // updates the bars.
  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override;
  // The tree's drawing, then the vertical and the horizontal bar on top.
  void render(ZGLRenderInfo* info) override;
  void applyContentScale(float scale) override;
  void applyImageScale(float scale) override;
  // Pans and zooms drive the tree; any other event ends here.
  void handleHiLevelEvent(ZGLHiLevelEvent* event) override;
  // The bars follow the frame inside the insets; the first frame also
  // becomes the content rectangle while none is set.
  void applyFrame(const ZRect& frame) override;

  // One step of inertia and bouncing over dt seconds, once per prepared
  // frame; answers whether another frame is needed.
  virtual bool stepScrolling(const ZSize& view, double dt);
  virtual void beginPan();
  // Translation since the pan began and velocity, on the screen's axes
  // (y down).
  virtual void panBy(const ZPoint& translation, const ZPoint& velocity);
  virtual void endPan();
  virtual void beginZoom();
  // The factor against the zoom at the gesture's start.
  virtual void zoomBy(float factor);
  virtual void endZoom();
  virtual void applyContentRect(const ZRect& rect);
  // Key 30 through a transaction.
  virtual void setContentRect(const ZRect& rect);
  virtual void applyContentOffset(const ZPoint& offset);
  // The offset brought into range for the scale, then the scale limited.
  virtual void zoomTo(float scale);
  // The committed zoom; with an anchor (outside a pinch) the offset moves so
  // that the anchor keeps its place on the screen.
  virtual void rescale(float scale);

  // Transactional accessors (newest written value).
  ZRect contentRect();
  ZPoint zoomAnchor();
  ZPoint contentOffset();
  void setContentOffset(const ZPoint& offset);
  float zoomScale();
  float minZoomScale();
  float maxZoomScale();
  bool isBounceEnabled();
  void setBounceEnabled(bool bounces);
  bool isZoomBounceEnabled();
  bool isInteracting();
  // Animates key 34 to the scale limited to the zoom limits.
  void setZoomScale(float scale, float duration, float delay);
  // The anchor under a view point; cleared when it lies outside the content.
  void setZoomAnchor(const ZPoint& viewPoint);
  void clearZoomAnchor();
  // The bars are made on first use, hidden (alpha 0).
  void setHorizontalScrollBar(ZBitmap* bitmap);
  void setVerticalScrollBar(ZBitmap* bitmap);

  // Committed, main thread.
  const ZRect& committedContentRect() const { return m_contentRect; }
  const ZPoint& committedContentOffset() const { return m_contentOffset; }
  const ZPoint& committedScrollVelocity() const { return m_scrollVelocity; }
  float committedZoomScale() const { return m_zoomScale; }
  const ZPoint& committedZoomAnchor() const { return m_zoomAnchor; }
  bool settled() const { return m_settled; }
  ZGLScrollBar* horizontalScrollBar() const { return m_horizontalScrollBar.get(); }
  ZGLScrollBar* verticalScrollBar() const { return m_verticalScrollBar.get(); }

 protected:
  ZGLScrollRenderTree();
  ~ZGLScrollRenderTree() override;

  // The offset on one axis kept within the content for the view and zoom
  // (the centre when the content fits); with smooth, halfway there.
  static double followRange(double position, bool smooth, double start, double length, double view, double zoom);
  // The zoom limited to [min, max]; with zoom bouncing, halfway past a limit
  // and at most a factor 3 beyond it.
  float limitZoom(float scale, float minimum, float maximum) const;
  // Moves a position outside its valid range back (at once without bounce,
  // by the bounce speed with it); answers whether it is still moving.
  bool bounceBack(double& position, double& velocity, bool bounce, double start, double length, double view,
                  double zoom, double dt) const;

  ZRect m_contentRect;
  ZPoint m_contentOffset;
  ZPoint m_panStartOffset;
  ZPoint m_scrollVelocity;
  float m_zoomScale = 1.0f;
  float m_minZoomScale = 0.1f;
  float m_maxZoomScale = 10.0f;
  float m_zoomAtGestureStart = 1.0f;
  bool m_bounces = true;
  bool m_bouncesZoom = true;
  bool m_settled = true;
  ZSmartPtr<ZGLScrollBar> m_horizontalScrollBar;
  ZSmartPtr<ZGLScrollBar> m_verticalScrollBar;
  // x-origin side, far x side, y-origin side, far y side.
  std::array<double, 4> m_scrollBarInsets = {5.0, 5.0, 5.0, 5.0};
  bool m_interacting = false;
  bool m_zooming = false;
  bool m_anchoredRescale = true;
  bool m_verticalBarShown = false;
  bool m_horizontalBarShown = false;
  ZPoint m_zoomAnchor = {-1.0, 0.0};
  ZPoint m_panReferenceOrigin;
  // Set directly by a subclass: round the scene's translation to whole
  // units, and let a pan move an axis whose content fits the view.
  bool m_alwaysRound = true;
  bool m_alwaysMoveX = true;
  bool m_alwaysMoveY = true;

 private:
  // The key's newest written value (the committed one without a manager).
  ZSmartPtr<ZObject> newest(int32_t key);
  // A write through a transaction; nothing without a manager.
  void write(ZObject* value, int32_t key);
  ZGLScrollBar* makeScrollBar(ZSmartPtr<ZGLScrollBar>& bar, bool vertical);
  // Sizes and places one bar's thumb and fades it in or out; moved is what
  // this frame's scrolling step answered.
  void updateScrollBar(ZGLScrollBar* bar, bool vertical, bool moved);
};
