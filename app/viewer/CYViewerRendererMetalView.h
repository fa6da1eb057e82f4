#pragma once
// The view the remote desktop is drawn in. It hosts the viewer's renderer:
// it gives it a Metal graphics context on its own Metal view, draws a frame
// at every tick of that view's display link while rendering is enabled
// (holding the context's lock for the whole frame), lays the renderer out
// with its bounds, and turns every input that lands on it into an engine
// event for the renderer or a call on its delegate, the viewer screen:
//  - fingers: raw touches (one engine touch per finger, kept across events)
//    and the gestures of its recognizers (taps, a two-finger tap, a long
//    press, a pinch, a two-finger scroll);
//  - a pencil: pen events to the delegate, with forces normalised;
//  - an indirect pointer (trackpad, mouse): button changes and moves, from
//    its touches while a button is held and from hover otherwise.
// The renderer's clicks, scrolls, cursor moves and zoom changes come back
// through its listener lists and go on to the delegate. Points given to the
// delegate are desktop pixels.
//
// The toolkit's Metal view is not a view of its own, so this view owns one
// and is its delegate. Main thread only.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "foundation/ZGeometry.h"
#include "platform/MetalKit/MTKView.h"
#include "platform/UIKit/UIGestureRecognizers.h"
#include "platform/UIKit/UIPointerInteraction.h"
#include "platform/UIKit/UIPresentedPicture.h"
#include "platform/UIKit/UIView.h"

class CYGLRenderer;
class CYLongPressGestureRecognizer;
class CYScrollGestureRecognizer;
class CYTapGestureRecognizer;
class CYViewerRendererMetalView;
class MCYPRenderer;
class ZBitmap;
class ZColor;
class ZGLEvent;
class ZGLMetalContext;
class ZGLTouch;
class ZString;

// Delegate buttons.
inline constexpr int32_t kCYViewerButtonLeft = 0;
inline constexpr int32_t kCYViewerButtonRight = 1;
inline constexpr int32_t kCYViewerButtonMiddle = 2;

// What the view tells the viewer; all on the main thread.
class MCYViewerRendererViewDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYViewerRendererViewDelegate";
  using InterfaceParent = MObject;

  // After every layout while rendering is enabled, with the bounds.
  virtual void rendererViewLayoutChanged(CYViewerRendererMetalView*, const ZRect& bounds) {}
  virtual void rendererViewLeftClick(CYViewerRendererMetalView*, ZIntPoint point) {}
  // usingToolbar: a primary tap turned by the right-or-middle mode.
  virtual void rendererViewRightClick(CYViewerRendererMetalView*, ZIntPoint point, bool usingToolbar) {}
  virtual void rendererViewMiddleClick(CYViewerRendererMetalView*, ZIntPoint point, bool usingToolbar) {}
  virtual void rendererViewScrollUp(CYViewerRendererMetalView*, ZIntPoint point, int64_t times) {}
  virtual void rendererViewScrollDown(CYViewerRendererMetalView*, ZIntPoint point, int64_t times) {}
  virtual void rendererViewScrollLeft(CYViewerRendererMetalView*, ZIntPoint point, int64_t times) {}
  virtual void rendererViewScrollRight(CYViewerRendererMetalView*, ZIntPoint point, int64_t times) {}
  virtual void rendererViewDockBounce(CYViewerRendererMetalView*, int32_t edge) {}
  virtual void rendererViewScaleChange(CYViewerRendererMetalView*, double scale) {}
  virtual void rendererViewMoveCursor(CYViewerRendererMetalView*, ZIntPoint point) {}
  // Buttons kCYViewerButton...
  virtual void rendererViewMouseButton(CYViewerRendererMetalView*, int32_t button, ZIntPoint point, bool pressed,
                                       bool physicalMouse) {}
  // Phase 0 began, 1 moved, 2 ended; force 0 to 1; angles in radians.
  virtual void rendererViewPenEvent(CYViewerRendererMetalView*, int32_t phase, ZIntPoint point, double force,
                                    double altitude, double azimuth) {}
};

class CYViewerRendererMetalView final : public UIView,
                                        public MMTKViewDelegate,
                                        public MUIGestureRecognizerDelegate,
                                        public MUIPointerInteractionDelegate,
                                        public MUIPresentsPicture {
 public:
  static constexpr char kClassName[] = "CYViewerRendererMetalView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYViewerRendererMetalView, UIView, MMTKViewDelegate, MUIGestureRecognizerDelegate,
                      MUIPointerInteractionDelegate, MUIPresentsPicture>(this, name);
  }

  // How a primary click is sent.
  static constexpr int32_t kRightMiddleNormal = 0;
  static constexpr int32_t kRightMiddleRight = 1;
  static constexpr int32_t kRightMiddleMiddle = 2;
  // A second primary click this soon and this near the last one lands on it.
  static constexpr double kDoubleClickSeconds = 0.3;
  static constexpr double kDoubleClickPixels = 15;
  // A tap pressed harder than this share of the greatest force is secondary.
  static constexpr double kSecondaryTapForce = 0.4;
  static constexpr double kLongPressSeconds = 0.4;

  // The view over the renderer (the renderer interface of a CYGLRenderer;
  // anything else leaves the view without one), for an observe-only
  // session or not.
  static ZSmartPtr<CYViewerRendererMetalView> create(const ZRect& frame, MCYPRenderer* renderer, bool observe);

  // --- The viewer's side.
  ZSmartPtr<CYGLRenderer> renderer() const;
  void setRightMiddleMode(int32_t mode) { m_rightMiddleMode = mode; }
  int32_t rightMiddleMode() const { return m_rightMiddleMode; }
  // A view point to the desktop pixel under it; (0, 0) without a renderer.
  ZIntPoint convertPointToLogical(const ZPoint& point) const;
  // A view distance in desktop units.
  ZPoint convertDistanceToLogical(const ZPoint& distance) const;
  // A view point (y down) to a scene point (y up).
  ZPoint convertLocation(const ZPoint& point) const;
  // The desktop rectangle the view shows, in desktop pixels; empty without
  // a renderer.
  ZRect visibleRect() const;
  // The part of the view the panels leave free, in view points.
  void setActiveArea(const ZRect& rect, double duration, bool keepPosition);
  void showTooltip(ZBitmap* background, ZString* text, double fadeIn);
  void hideTooltip(double fadeOut);
  void showTooltipAutohide(ZBitmap* background, ZString* text, double fadeIn, double showTime, double fadeOut);
  void showPermanentNotifier(ZBitmap* background, ZString* text);
  void hidePermanentNotifier();
  void setRendererBackground(ZBitmap* image);
  void setRendererBackgroundColor(ZColor* color);
  void setZoom1to1();
  void setScreenMode(int32_t mode);
  bool touchpadMode() const;
  void setTouchpadMode(bool on);
  bool isScrollInverted() const { return m_isScrollInverted; }
  void setScrollInverted(bool inverted) { m_isScrollInverted = inverted; }
  // One finger held a moment presses the button and drags.
  void setImmediateDrag(bool on);
  bool sendsPencilEvents() const { return m_sendPencilEvents; }
  void setSendPencilEvents(bool send) { m_sendPencilEvents = send; }
  // Null without a renderer or when it cannot be made.
  ZSmartPtr<ZBitmap> captureScreenshot(ZIntSize pixels);
  void pauseRendering();
  void resumeRendering();
  bool isRenderingEnabled() const { return m_isRenderingEnabled; }
  // Ends the renderer's life and makes the view inert.
  void clean();
  ZSmartPtr<MCYViewerRendererViewDelegate> viewerDelegate() const { return m_delegate.lock(); }
  // Held weakly.
  void setViewerDelegate(MCYViewerRendererViewDelegate* delegate) { m_delegate = delegate; }

  // Sees every engine event the view hands the renderer, before the
  // renderer does (diagnosis, and the tests' event logs); empty: none.
  using EngineEventObserver = std::function<void(const ZGLEvent* event)>;
  void setEngineEventObserver(EngineEventObserver observer) { m_eventObserver = std::move(observer); }

  // Its Metal view (the display link, the layer and its drawables).
  MTKView* metalView() const { return m_metalView.get(); }
  // What its layer presented last, for the window host to show.
  int64_t presentedPictureCount() const override;
  UIPresentedPicture presentedPicture() const override;
  ZGLMetalContext* metalContext() const { return m_context.get(); }
  // The raw touches being followed; a test's way to see that none is left.
  size_t trackedTouchCount() const { return m_touches.size(); }
  bool isTrackingTouch(const UITouch* touch) const;
  std::vector<const UITouch*> trackedTouches() const;
  // A resource's path for this view's scale and idiom; null when none.
  ZSmartPtr<ZString> pathToResourceForName(const char* name) const;
  // The resource decoded; null when it is missing or no decoder takes it.
  ZSmartPtr<ZBitmap> loadImageWithName(const char* name) const;

  // --- UIView and the toolkit's delegates.
  void setFrame(const ZRect& frame) override;
  void layoutSubviews() override;
  void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
  void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
  void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
  void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
  void drawInMTKView(MTKView* view) override;
  bool gestureRecognizerShouldRecognizeSimultaneously(UIGestureRecognizer*, UIGestureRecognizer*) override {
    return true;
  }
  ZSmartPtr<UIPointerStyle> pointerInteractionStyleForRegion(UIPointerInteraction*, const ZRect&) override {
    return UIPointerStyle::hiddenPointerStyle();
  }

 private:
  CYViewerRendererMetalView(const ZRect& frame, bool observe);
  ~CYViewerRendererMetalView() override;

  void attachRenderer(MCYPRenderer* renderer);
  void bindRendererCallbacks();
  void addRecognizers();
  // The touch roads.
  void handleTouches(const UITouchSet& touches, UIEvent* event, UITouchPhase callPhase);
  void dispatchTouches(const UITouchSet& touches);
  void mouseEvent(const ZPoint& scenePoint, int64_t buttonMask);
  void sendEvent(CYGLRenderer* renderer, ZGLEvent* event);
  // Gesture actions.
  void leftClick(CYTapGestureRecognizer* recognizer);
  void rightClickTap(UITapGestureRecognizer* recognizer);
  void longPress(CYLongPressGestureRecognizer* recognizer);
  void pinch(UIPinchGestureRecognizer* recognizer);
  void scroll(CYScrollGestureRecognizer* recognizer);
  void hover(UIHoverGestureRecognizer* recognizer);
  // Renderer callbacks.
  void leftClickCB(ZIntPoint point);
  void mouseButton(ZIntPoint point, int32_t button, bool pressed, bool physical);
  void scrolled(ZIntPoint point, int64_t times, int32_t direction);
  void setGestureRecognizingEnabled(bool enabled);
  void scaleChanged(double scale);

  const bool m_isObserve;
  bool m_isRenderingEnabled = true;
  ZSmartPtr<CYGLRenderer> m_renderer;
  int32_t m_rightMiddleMode = kRightMiddleNormal;
  double m_lastLeftClick = 0;
  ZIntPoint m_lastLeftClickPoint{0, 0};
  ZIntPoint m_scrollBeginPoint{0, 0};
  ZPoint m_scrollLastDistance{0, 0};
  // The engine touch of each system touch down now, by the system touch's
  // address; a handful of fingers, so a list searched in place.
  std::vector<std::pair<const UITouch*, ZSmartPtr<ZGLTouch>>> m_touches;
  UIWeakPtr<MCYViewerRendererViewDelegate> m_delegate;
  bool m_isScrollInverted = false;
  ZPoint m_pinchFirstTranslation{0, 0};
  int64_t m_buttonMaskPrev = 0;
  ZPoint m_locationPrev{0, 0};
  bool m_sendPencilEvents = true;
  ZSmartPtr<MTKView> m_metalView;
  ZSmartPtr<ZGLMetalContext> m_context;
  EngineEventObserver m_eventObserver;
};
