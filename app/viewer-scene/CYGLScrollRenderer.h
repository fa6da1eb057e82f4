#pragma once
// The render tree that shows the remote picture: it zooms and pans the layer
// holder and the remote cursor, turns touches, mouse, pen and gesture events
// into pointer moves, clicks and scroll gestures for the remote side, runs
// touchpad mode (a pointer the finger drags with acceleration while the view
// follows it), pulls four edge docks out when the picture is dragged past
// its edges, and gathers layout requests into a redraw mask that it hands to
// its delegate once per frame.
//
// Main thread only: the event handlers, the frame's prepare pass and the
// overrides run inside the render manager's frame and dispatch. Other
// threads change it only through property writes.

#include <array>
#include <cstdint>

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"
#include "graphics/ZGLScrollRenderTree.h"

class CYGLDock;
class ZBitmap;
class ZGLPanEvent;
class ZGLTabletEvent;

// How the scroll renderer reports to the remote side. Points are view points
// (y up), except in touchpad mode, where they are the touchpad pointer in
// content coordinates.
class CYGLScrollRendererDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "CYGLScrollRendererDelegate";
  using InterfaceParent = MObject;

  virtual void pointerMoved(const ZPoint& point) = 0;
  virtual void mouseButton(const ZPoint& point, int32_t button, bool pressed, bool physical) = 0;
  virtual void mouseValueEvent2(const ZPoint& point, float value) = 0;
  virtual void mouseValueEvent3(const ZPoint& point, float value) = 0;
  virtual void viewDragChanged(int32_t started) = 0;
  virtual void leftClick(const ZPoint& point) = 0;
  virtual void rightClick(const ZPoint& point) = 0;
  virtual void doubleTap(const ZPoint& point) = 0;
  virtual void showDock(int32_t edge) = 0;
  virtual void zoomChanged(float scale) = 0;
  virtual void scrollGesture(ZGLPanEvent* event) = 0;
  virtual void tabletPoint(ZGLTabletEvent* event) = 0;
  virtual void tabletProximity(ZGLTabletEvent* event) = 0;
  virtual void setSmoothScaling(bool smooth) = 0;
  virtual void layoutOverlays(const ZRect& viewRect, int32_t mask) = 0;
};

// A request to centre on the cursor: the seconds of the move and whether the
// pointer is reported once it ends.
class CYGLFocusSettings final : public ZObject {
 public:
  static constexpr char kClassName[] = "CYGLFocusSettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLFocusSettings, ZObject>(this, name); }

  static ZSmartPtr<CYGLFocusSettings> create(int32_t mode, float duration);

  float duration() const { return m_duration; }
  int32_t mode() const { return m_mode; }

 private:
  CYGLFocusSettings(int32_t mode, float duration) : m_duration(duration), m_mode(mode) {}

  float m_duration;
  int32_t m_mode;
};

class CYGLScrollRenderer final : public ZGLScrollRenderTree {
 public:
  static constexpr char kClassName[] = "CYGLScrollRenderer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLScrollRenderer, ZGLScrollRenderTree>(this, name); }

  enum Key : int32_t {
    kKeyEdgeScrollEnabled = 40,
    kKeyEdgeScrollAllowed = 41,
    kKeyMouseDragScrollsView = 42,
    kKeyViewDragActive = 43,
    kKeyInputBlock = 44,
    kKeyHovering = 45,
    kKeyHoverEntered = 46,
    kKeyViewDragStarted = 47,
    kKeyHoverPoint = 48,
    kKeyNoZoomMaximum = 49,
    kKeyScaleChangedNotice = 50,
    kKeyScreenMode = 51,
    kKeyFocusRequest = 52,
    kKeyTouchpadPointer = 53,
    kKeySavedOffset = 54,
    kKeyTouchpadMode = 55,
    kKeyKeepPosition = 56,
    kKeyAddToRedrawMask = 57,
    kKeyHandRedrawMask = 58,
    kKeyReportZoomChanges = 59,
    kKeyDockEdge = 60,
    kKeyFixedZoom = 61,
    kKeyMinimumOne = 62,
    kKeyKeepFit = 63,
  };

  // Redraw-mask bits the scroll renderer itself adds.
  static constexpr int32_t kMaskLayers = 0x800;
  static constexpr int32_t kMaskFollow = 0x400;
  static constexpr int32_t kMaskFit = 0x1;
  static constexpr int32_t kMaskFrameChanged = 0x9FF;
  static constexpr int32_t kMaskFrameChangedKeepFit = 0x19FF;

  // Seconds a touch rests before immediate drag presses the button.
  static constexpr double kHoldDelay = 0.05;

  // The base's clear mask and projection set as the renderer asks for them
  // happen in the renderer; this only makes the tree.
  static ZSmartPtr<CYGLScrollRenderer> create();

  bool setPropertyValue(ZObject* value, int32_t key) override;
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;
  // The base's attach, then the four docks (left, right, bottom, top).
  void attach(ZGLRenderManager* manager) override;
  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override;
  void handleMultiTouchEvent(ZGLMultiTouchEvent* event) override;
  void handleMouseEvent(ZGLMouseEvent* event) override;
  void handleTabletEvent(ZGLTabletEvent* event) override;
  void handleHiLevelEvent(ZGLHiLevelEvent* event) override;
  void applyFrame(const ZRect& frame) override;
  void beginPan() override;
  void panBy(const ZPoint& translation, const ZPoint& velocity) override;
  void endPan() override;
  void endZoom() override;
  void rescale(float scale) override;

  // Not retained: the renderer owns this tree.
  void setDelegate(CYGLScrollRendererDelegate* delegate) { m_delegate = delegate; }

  bool isTouchpadMode();
  void setTouchpadMode(bool on);
  ZPoint touchpadPointer();
  // Clamps and stores the pointer; the point moves so the view holds it.
  void setTouchpadPointer(ZPoint& point);
  void setImmediateDrag(bool on);
  bool immediateDrag() const { return m_immediateDrag; }
  void setObserveMode(bool observeOnly);
  bool observeOnly() const { return m_observeOnly; }
  void setDockImages(ZBitmap* left, ZBitmap* right, ZBitmap* bottom, ZBitmap* top);
  int32_t screenMode();
  void setScreenMode(int32_t mode);
  void addToRedrawMask(int32_t mask);
  void setScaleChangedNotice(bool notice);
  bool reportsZoomChanges();
  void resetDockEdge();
  void setKeepPosition(bool keep);
  void requestFocus(int32_t mode, float duration);
  // Centres on the cursor point (content coordinates, y down).
  void follow(const ZPoint& cursor);
  // The zoom limits after a fit at scale s on a screen of content scale k.
  void applyFitScale(bool apply, float scale, float contentScale);
  // The offset after a fit for the target frame and the cursor's row.
  void offsetAfterFit(const ZRect& target, const ZPoint& cursor);

  // Committed, main thread.
  int32_t redrawMask() const { return m_redrawMask; }
  int32_t dockEdge() const { return m_dockEdge; }
  float savedFitScale() const { return m_savedFitScale; }
  bool hasSavedFitScale() const { return m_hasSavedFitScale; }
  int32_t committedScreenMode() const { return m_screenMode; }
  bool committedTouchpadMode() const { return m_touchpadMode; }
  const ZPoint& committedTouchpadPointer() const { return m_touchpadPointer; }
  CYGLDock* dock(int32_t index) const { return m_docks[size_t(index)].get(); }
  CYGLScrollRendererDelegate* delegate() const { return m_delegate; }

 private:
  CYGLScrollRenderer();
  ~CYGLScrollRenderer() override;

  bool readFlag(int32_t key);
  void writeProperty(ZObject* value, int32_t key);
  // The touchpad pointer in touchpad mode, else the given point.
  ZPoint pointerOr(const ZPoint& point);
  // Moves the view while the pointer rests near an edge.
  void edgeScroll();
  void pullDocks();
  void layoutDocks(const ZRect& frame);
  ZGLMatrix viewTransform(const ZRect& frame);
  // The offset on both axes within the content for the view and zoom.
  ZPoint clampedOffset(const ZPoint& offset, const ZSize& view, double zoom, bool smooth) const;
  void setZoomNow(float scale);
  void reportScaleChange(float contentScale);

  int32_t m_redrawMask = 0;
  std::array<ZSmartPtr<CYGLDock>, 4> m_docks;
  int32_t m_dockEdge = 0;
  ZPoint m_touchpadPointer;
  float m_focusDuration = 0;
  bool m_focusReport = false;
  bool m_touchpadMode = false;
  bool m_immediateDrag = false;
  double m_holdDelay = 0;
  double m_pendingPressTime = 0;
  ZPoint m_pendingPressPoint;
  ZPoint m_lastTouchpadTranslation;
  CYGLScrollRendererDelegate* m_delegate = nullptr;
  bool m_mouseDragScrollsView = false;
  bool m_viewDragActive = false;
  ZPoint m_dragStartPoint;
  ZPoint m_hoverPoint;
  ZPoint m_edgeScrollSpeed;
  uint8_t m_lastEdgeZone = 0;
  bool m_hovering = false;
  bool m_hoverEntered = false;
  bool m_dragging = false;
  bool m_inputBlock = false;
  bool m_observeOnly = true;
  bool m_inertiaMoving = false;
  bool m_viewDragStarted = false;
  bool m_hoverPointChanged = false;
  bool m_noZoomMaximum = false;
  bool m_scaleChangedNotice = false;
  int32_t m_screenMode = 0;
  bool m_keepPosition = false;
  bool m_edgeScrollEnabled = false;
  bool m_edgeScrollAllowed = true;
  bool m_forcePress = false;
  bool m_reportZoomChanges = true;
  float m_savedFitScale = 0;
  bool m_hasSavedFitScale = false;
  bool m_fixedZoom = false;
  bool m_minimumOne = false;
  bool m_panningMark = false;
  bool m_keepFit = false;
  ZPoint m_savedOffset = {-1.0, 0.0};
  ZRect m_frameAnimationStart;
  ZRect m_frameAnimationEnd;
  double m_frameAnimationProgress = 1.0;
  float m_contentScaleForFit = 1.0f;
};
