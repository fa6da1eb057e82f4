#pragma once
// The one object through which a remote connection shows its picture and
// through which the viewer screen drives the scene. It owns the viewer's
// engine and builds the whole scene in it: a background tree, the zoom and
// scroll tree with the layer holder and the remote cursor, an overlay tree
// with the click animations, the blinking notifier, the reconnect screen and
// the connection-information panel, and three notifiers in the engine's main
// tree. It turns the scroll tree's reports into remote-desktop coordinates
// and fires its listener lists.
//
// The connection-facing operations (MCYPRenderer) may run on any thread:
// they are property transactions. Everything else runs on the main thread,
// which debug builds check.

#include <cstdint>

#include "app/screen/MCYPRenderer.h"
#include "app/viewer-scene/CYGLScrollRenderer.h"
#include "foundation/ZCallback.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"
#include "graphics/ZGLContext.h"

class CYGLConnectionInfoPanel;
class CYGLBlinkNotifier;
class CYGLCursor;
class CYGLLayerHolder;
class CYGLNotifier;
class CYGLReconnectScreen;
class ZArray;
class ZBitmap;
class ZColor;
class ZDictionary;
class ZGLAnimatedSprite;
class ZGLButton;
class ZGLContext;
class ZGLEvent;
class ZGLMosaicSprite;
class ZGLPanRecognizer;
class ZGLRenderManager;
class ZGLRenderTree;
class ZGLSceneObject;
class ZString;

class CYGLRenderer final : public ZObject, public CYGLScrollRendererDelegate, public MCYPRenderer {
 public:
  static constexpr char kClassName[] = "CYGLRenderer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYGLRenderer, ZObject, CYGLScrollRendererDelegate, MCYPRenderer>(this, name);
  }
  ZSmartPtr<ZObject> copy() const override { return nullptr; }
  ZSmartPtr<ZObject> mutableCopy() const override { return nullptr; }

  // Remote pixels per scroll tick.
  static constexpr float kScrollStep = 10.0f;
  // The redraw mask of a new desktop rectangle: a forced fit, every overlay
  // and the exit button.
  static constexpr int32_t kMaskDesktopChanged = 0x21FF;

  // Listener lists; points are remote-desktop coordinates.
  using EdgeListeners = ZCallback<CYGLRenderer*, int32_t>;
  using PointListeners = ZCallback<CYGLRenderer*, int64_t, int64_t>;
  using ButtonListeners = ZCallback<CYGLRenderer*, int64_t, int64_t, int32_t, bool, bool>;
  using ValueListeners = ZCallback<CYGLRenderer*, int64_t, int64_t, float>;
  using ScrollListeners = ZCallback<CYGLRenderer*, int64_t, int64_t, int64_t>;
  using FlagListeners = ZCallback<CYGLRenderer*, int32_t>;
  using ScaleListeners = ZCallback<CYGLRenderer*, float>;
  using TabletListeners = ZCallback<CYGLRenderer*, ZGLTabletEvent*>;
  using BoolListeners = ZCallback<CYGLRenderer*, bool>;
  using PlainListeners = ZCallback<CYGLRenderer*>;

  // The engine without a context, the layer holder, the subscriptions.
  static ZSmartPtr<CYGLRenderer> create();

  // --- MCYPRenderer, any thread.
  void setLayersAlphaEffect(bool enabled) override;
  void useDefaultScreenMode() override;
  bool layersReady() override;
  // CYGLFrameBufferLayer, CYGLSharedFrameBufferLayer (over the source cast
  // to a frame-buffer layer) and CYGLVideoAlphaLayer.
  ZSmartPtr<CYPLayer> createFrameBufferLayer(RFBFramebuffer* frameBuffer) override;
  ZSmartPtr<CYPLayer> createSharedLayer(CYPLayer* source) override;
  ZSmartPtr<CYPLayer> createVideoAlphaLayer(RFBFramebuffer* alphaSource) override;
  void addLayer(MObject* layer) override;
  void removeLayer(MObject* layer) override;
  ZIntRect desktopRect() override;
  void setDesktopRect(ZIntRect rect) override;

  // The graphics context the renderer draws into; null before it is
  // attached to one. Any thread.
  ZSmartPtr<ZGLContext> graphicsContext();

  // --- CYGLScrollRendererDelegate, main thread.
  void pointerMoved(const ZPoint& point) override;
  void mouseButton(const ZPoint& point, int32_t button, bool pressed, bool physical) override;
  void mouseValueEvent2(const ZPoint& point, float value) override;
  void mouseValueEvent3(const ZPoint& point, float value) override;
  void viewDragChanged(int32_t started) override;
  void leftClick(const ZPoint& point) override;
  void rightClick(const ZPoint& point) override;
  void doubleTap(const ZPoint& point) override;
  void showDock(int32_t edge) override;
  void zoomChanged(float scale) override;
  void scrollGesture(ZGLPanEvent* event) override;
  void tabletPoint(ZGLTabletEvent* event) override;
  void tabletProximity(ZGLTabletEvent* event) override;
  void setSmoothScaling(bool smooth) override;
  void layoutOverlays(const ZRect& viewRect, int32_t mask) override;

  // --- The viewer screen, main thread.
  // Builds the scene on the context.
  // The attributes of the Metal context a viewer draws this renderer
  // through.
  static ZGLContextAttributes viewerContextAttributes();
  void attach(ZGLContext* context);
  void setScrollBarImage(ZBitmap* image);
  void setInfoPanelImages(ZBitmap* background, ZBitmap* normal, ZBitmap* pressed, ZBitmap* alternate);
  void setSpinnerImage(ZBitmap* image);
  void setReconnectBackground(ZBitmap* image);
  void setBorderImage(ZBitmap* image);
  void setLeftClickFrames(ZArray* frames);
  void setRightClickFrames(ZArray* frames);
  void setObserveMode(bool observeOnly);
  // Made, hidden and put in the overlay tree on first call; retained.
  ZSmartPtr<ZGLButton> exitFullscreenButton();
  void setBackgroundImage(ZBitmap* image);
  void setBackgroundColor(ZColor* color);
  void updateDockImages(ZBitmap* left, ZBitmap* right, ZBitmap* bottom, ZBitmap* top);
  void setCursorImage(ZBitmap* image, int64_t hotSpotX, int64_t hotSpotY);
  void setCursorScale(float scale);
  // A remote point; forced or in touchpad mode the view follows it.
  void setCursorPosition(int64_t x, int64_t y, bool force);
  ZIntPoint cursorPosition();
  double zoomScale();
  double minZoomScale();
  double maxZoomScale();
  void setZoom1to1(bool animated);
  void setZoomScale(float scale, bool animated, bool followCursor);
  void setScreenMode(int32_t mode);
  bool isTouchpadMode();
  void setTouchpadMode(bool on, bool animated);
  // The view rectangle in points, the content scale and two further scales.
  void layout(const ZRect& rect, float contentScale, float imageScale, float textScale);
  // A rectangle in UI coordinates (y down).
  void setActiveArea(const ZRect& rect, double duration, bool keepPosition);
  void handleEvent(ZGLEvent* event);
  void pinchPanBegan(const ZPoint& location);
  void pinchPanChanged(const ZPoint& location, const ZPoint& translation, const ZPoint& velocity);
  void pinchPanEnded(const ZPoint& location);
  void pinchZoomBegan(const ZPoint& location);
  void pinchZoomChanged(const ZPoint& location, float scale, float velocity);
  void pinchZoomEnded(const ZPoint& location);
  // One frame; the view holds the context's lock around it.
  void drawFrame();
  // Releases the scene and stops the engine; the renderer draws nothing
  // afterwards and every connection call is harmless.
  void clean();
  // UI point (y down) to view point (y up), and to a remote point.
  ZPoint convertLocation(const ZPoint& uiPoint);
  ZIntPoint convertPointToLogical(const ZPoint& uiPoint);
  ZPoint convertDistanceToLogical(const ZPoint& distance);
  // View point (y up) to remote point and back.
  ZIntPoint viewToRemote(const ZPoint& viewPoint);
  ZPoint remoteToView(const ZIntPoint& remote);
  void showTooltip(ZString* text, ZDictionary* style, float fadeIn);
  void hideTooltip(float fadeOut);
  void showTooltipAutohide(ZString* text, ZDictionary* style, float fadeIn, float showTime, float fadeOut);
  void showPermanentNotifier(ZString* text, ZDictionary* style);
  void hidePermanentNotifier();
  void updateConnectionInfo(ZBitmap* icon, ZString* title, ZString* subtitle, ZString* detail);
  void toggleConnectionInfo();
  void animateLeftClick(const ZIntPoint& remote);
  void animateRightClick(const ZIntPoint& remote);
  // Null text hides the screen; reconnecting shows the spinner and swallows
  // gestures, otherwise the sleep picture shows and gestures pass.
  void showReconnectScreen(ZString* text, bool reconnecting);
  // The remote picture with the background, at the size asked for or, for
  // 0 × 0, at most at the on-screen resolution; null when it cannot be made.
  ZSmartPtr<ZBitmap> captureScreenshot(int64_t width, int64_t height);

  EdgeListeners& showDockListeners() { return m_showDock; }
  PointListeners& moveCursorListeners() { return m_moveCursor; }
  ButtonListeners& mouseButtonListeners() { return m_mouseButton; }
  ValueListeners& valueEvent2Listeners() { return m_valueEvent2; }
  ScrollListeners& scrolledLeftListeners() { return m_scrolledLeft; }
  ScrollListeners& scrolledRightListeners() { return m_scrolledRight; }
  ScrollListeners& scrolledUpListeners() { return m_scrolledUp; }
  ScrollListeners& scrolledDownListeners() { return m_scrolledDown; }
  ValueListeners& valueEvent3Listeners() { return m_valueEvent3; }
  PointListeners& leftClickListeners() { return m_leftClick; }
  PointListeners& rightClickListeners() { return m_rightClick; }
  PointListeners& doubleTapListeners() { return m_doubleTap; }
  FlagListeners& viewDragListeners() { return m_viewDrag; }
  ScaleListeners& scaleChangedListeners() { return m_scaleChanged; }
  TabletListeners& tabletPointListeners() { return m_tabletPoint; }
  TabletListeners& tabletProximityListeners() { return m_tabletProximity; }
  BoolListeners& gestureRecognizingListeners() { return m_gestureRecognizing; }
  PlainListeners& infoPanelButtonListeners() { return m_infoPanelButton; }
  BoolListeners& pointerOverControlsListeners() { return m_pointerOverControls; }

  // Borrowed, for the viewer and tests; null after clean.
  ZGLRenderManager* renderManager() const { return m_renderManager.get(); }
  CYGLScrollRenderer* scrollRenderer() const { return m_scrollRenderer.get(); }
  CYGLLayerHolder* layerHolder() const { return m_layerHolder.get(); }
  CYGLCursor* cursor() const { return m_cursor.get(); }
  ZGLMosaicSprite* background() const { return m_background.get(); }
  ZGLRenderTree* backgroundTree() const { return m_backgroundTree.get(); }
  ZGLRenderTree* overlayTree() const { return m_overlayTree.get(); }
  CYGLNotifier* notifier() const { return m_notifier.get(); }
  CYGLNotifier* tooltip() const { return m_tooltip.get(); }
  CYGLNotifier* permanentNotifier() const { return m_permanentNotifier.get(); }
  CYGLBlinkNotifier* blinkNotifier() const { return m_blinkNotifier.get(); }
  CYGLReconnectScreen* reconnectScreen() const { return m_reconnectScreen.get(); }
  CYGLConnectionInfoPanel* connectionInfoPanel() const { return m_connectionInfoPanel.get(); }
  ZGLPanRecognizer* panRecognizer() const { return m_panRecognizer.get(); }
  ZGLAnimatedSprite* leftClickAnimation() const { return m_leftClickAnimation.get(); }
  ZGLAnimatedSprite* rightClickAnimation() const { return m_rightClickAnimation.get(); }

 private:
  friend class ZClassRegistration<CYGLRenderer>;

  CYGLRenderer();
  ~CYGLRenderer() override;

  // What the conversions read of the scroll renderer and the layer holder,
  // committed: frame, content rect, offset, zoom, desktop and screen mode.
  struct ViewGeometry {
    ZRect f, c;
    ZPoint o;
    double z = 1;
    ZIntRect d;
    int32_t mode = 0;
  };
  bool viewGeometry(ViewGeometry& geometry);

  void rendererListChanged();
  void hoverChanged(ZGLSceneObject* oldNode, ZGLSceneObject* newNode);
  // A touchpad pointer (content coordinates, y up) in remote coordinates.
  ZIntPoint touchpadToRemote(const ZPoint& pointer);
  // Where a move or a button happens: in touchpad mode the point is the
  // touchpad pointer the scroll renderer passes, else a view point.
  ZIntPoint pointerPoint(const ZPoint& point);
  // Where a click or a pen event happens: the touchpad pointer in touchpad
  // mode, else the view point.
  ZIntPoint clickPointerPoint(const ZPoint& point);
  // Moves the cursor sprite to the remote point.
  void moveCursorTo(const ZIntPoint& remote);
  // The click's remote point, the cursor moved there unless observing only.
  ZIntPoint clickPoint(const ZPoint& point);
  void fit(const ZRect& viewRect, int32_t mask);
  void layoutExitButton(const ZRect& viewRect);
  void fireScaleChanged(float scale);
  void animateClick(ZGLAnimatedSprite* animation, const ZIntPoint& remote);
  // The notifier's text and style before it shows; false after clean.
  bool prepareNotifier(CYGLNotifier* notifier, ZString* text, ZDictionary* style);

  ZSmartPtr<ZGLRenderManager> m_renderManager;
  ZSmartPtr<CYGLScrollRenderer> m_scrollRenderer;
  ZSmartPtr<ZGLRenderTree> m_backgroundTree;
  ZSmartPtr<ZGLRenderTree> m_overlayTree;
  ZSmartPtr<ZGLMosaicSprite> m_background;
  ZSmartPtr<CYGLCursor> m_cursor;
  ZSmartPtr<ZGLAnimatedSprite> m_leftClickAnimation;
  ZSmartPtr<ZGLAnimatedSprite> m_rightClickAnimation;
  ZSmartPtr<ZGLPanRecognizer> m_panRecognizer;
  ZSmartPtr<CYGLNotifier> m_notifier;
  ZSmartPtr<CYGLNotifier> m_tooltip;
  ZSmartPtr<CYGLNotifier> m_permanentNotifier;
  ZSmartPtr<CYGLReconnectScreen> m_reconnectScreen;
  ZSmartPtr<CYGLConnectionInfoPanel> m_connectionInfoPanel;
  ZSmartPtr<CYGLBlinkNotifier> m_blinkNotifier;
  ZSmartPtr<CYGLLayerHolder> m_layerHolder;
  ZSmartPtr<ZGLButton> m_exitFullscreenButton;
  double m_scrollAccumulatorX = 0;
  double m_scrollAccumulatorY = 0;
  float m_scrollStep = kScrollStep;
  int64_t m_scrollAnchorX = 0;
  int64_t m_scrollAnchorY = 0;
  EdgeListeners m_showDock;
  PointListeners m_moveCursor;
  ButtonListeners m_mouseButton;
  ValueListeners m_valueEvent2;
  ScrollListeners m_scrolledLeft;
  ScrollListeners m_scrolledRight;
  ScrollListeners m_scrolledUp;
  ScrollListeners m_scrolledDown;
  ValueListeners m_valueEvent3;
  PointListeners m_leftClick;
  PointListeners m_rightClick;
  PointListeners m_doubleTap;
  FlagListeners m_viewDrag;
  ScaleListeners m_scaleChanged;
  TabletListeners m_tabletPoint;
  TabletListeners m_tabletProximity;
  BoolListeners m_gestureRecognizing;
  PlainListeners m_infoPanelButton;
  BoolListeners m_pointerOverControls;
};
