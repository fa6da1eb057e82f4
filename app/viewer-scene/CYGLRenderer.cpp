#include "app/viewer-scene/CYGLRenderer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "app/viewer-scene/CYGLConnectionInfoPanel.h"
#include "app/viewer-scene/CYGLCursor.h"
#include "app/viewer-scene/CYGLFrameBufferLayer.h"
#include "app/viewer-scene/CYGLLayer.h"
#include "app/viewer-scene/CYGLLayerHolder.h"
#include "app/viewer-scene/CYGLNotifier.h"
#include "app/viewer-scene/CYGLReconnectScreen.h"
#include "app/viewer-scene/CYGLShadowSprite.h"
#include "app/viewer-scene/CYGLSpinner.h"
#include "app/viewer-scene/CYGLVideoLayer.h"
#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZNumber.h"
#include "foundation/ZObjectExecutor.h"
#include "foundation/ZSelector.h"
#include "foundation/ZThread.h"
#include "graphics/ZGLAnimatedSprite.h"
#include "graphics/ZGLButton.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLControl.h"
#include "graphics/ZGLEasingCurve.h"
#include "graphics/ZGLEvent.h"
#include "graphics/ZGLFrameBuffer.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLLayer.h"
#include "graphics/ZGLMatrix.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLMosaicSprite.h"
#include "graphics/ZGLMultiTouchEvent.h"
#include "graphics/ZGLNotifierRenderer.h"
#include "graphics/ZGLPanRecognizer.h"
#include "graphics/ZGLRectValue.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLRenderTree.h"
#include "graphics/ZGLRenderersHolder.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLTextLabel.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLVertexRepo.h"
#include "graphics/ZGLZPointValue.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZColor.h"

namespace {

ZClassRegistration<CYGLRenderer> s_registration(MCYPRenderer::kClassName, 1);

// The scene's placement constants.
constexpr ZRect kLeftClickFrame = {0, 0, 150, 150};
constexpr ZRect kRightClickFrame = {0, 0, 100, 100};
constexpr double kExitButtonMargin = 10;
constexpr float kConnectionInfoFade = 0.25f;
constexpr float kZoomAnimation = 0.25f;
constexpr float kTouchpadFocusDuration = 0.25f;
// The saved fit scale still counts as the zoom within this.
constexpr float kFitEpsilon = 1e-5f;
// Blending mode 2: one, one minus source alpha.
constexpr int32_t kBlendPremultiplied = 2;
constexpr int32_t kBackgroundEffect = 3;
// Notifier positions.
constexpr int32_t kPositionCentre = 0;
constexpr int32_t kPositionTopRight = 2;
constexpr int32_t kPositionTopLeft = 4;
constexpr int32_t kPositionTopCentre = 6;

// Redraw-mask bits.
constexpr int32_t kMaskFit = 0x1;
constexpr int32_t kMaskReconnect = 0x2;
constexpr int32_t kMaskNotifier = 0x4;
constexpr int32_t kMaskInfoPanel = 0x8;
constexpr int32_t kMaskTooltip = 0x10;
constexpr int32_t kMaskPermanent = 0x20;
constexpr int32_t kMaskCursor = 0x40;
constexpr int32_t kMaskBlink = 0x80;
constexpr int32_t kMaskExitButton = 0x100;
constexpr int32_t kMaskFollow = 0x400;
constexpr int32_t kMaskLayers = 0x800;
constexpr int32_t kMaskKeepFit = 0x1000;
constexpr int32_t kMaskForceFit = 0x2000;

void assertMainThread() { assert(ZThread::isMainThread() && "renderer used off the main thread"); }

// A node that is, or lies inside, a control or a drawn layer.
bool isControl(ZGLSceneObject* node) {
  for (ZGLSceneObject* current = node; current; current = current->parent()) {
    if (zCastBorrowed<ZGLControl>(current) || zCastBorrowed<ZGLLayer>(current)) return true;
  }
  return false;
}

// The prepare pass and the drawing of a screenshot's nodes: every drawable
// node with its subtree, in order, without culling.
void prepareSubtree(ZGLSceneObject* node, ZGLPrepareInfo* info) {
  if (!node->isDrawable()) {
    node->setDrawnThisFrame(false);
    return;
  }
  const ZGLMatrix world = node->updateTransform(info);
  node->setDrawnThisFrame(true);
  const ZSmartPtr<ZGLPrepareInfo> childInfo = info->copyInfo();
  childInfo->setParentTransform(world);
  ZMutableArray* children = node->children();
  for (uint64_t i = 0; i < children->count(); ++i) {
    if (auto* child = zCastBorrowed<ZGLSceneObject>(children->objectAtIndexNoRetain(i))) {
      prepareSubtree(child, childInfo.get());
    }
  }
}

void renderSubtree(ZGLSceneObject* node, ZGLRenderInfo* info) {
  if (!node->drawnThisFrame()) return;
  node->render(info);
  ZMutableArray* children = node->children();
  for (uint64_t i = 0; i < children->count(); ++i) {
    if (auto* child = zCastBorrowed<ZGLSceneObject>(children->objectAtIndexNoRetain(i))) renderSubtree(child, info);
  }
}

}  // namespace

CYGLRenderer::CYGLRenderer() {
  m_renderManager = ZGLRenderManager::create();
  if (ZSmartPtr<ZGLVertexRepo> models = m_renderManager->vertexRepo()) {
    models->addModel(CYGLShadowSprite::createModel().get());
  }
  // The manager's lists hold the renderer only through a weak call: the
  // manager lives inside the renderer.
  m_renderManager->rendererListChangedListeners().addSelector(this, [this]() { rendererListChanged(); });
  m_renderManager->hoverChangedListeners().addSelector(
      this, [this](ZGLSceneObject* oldNode, ZGLSceneObject* newNode) { hoverChanged(oldNode, newNode); });
  m_layerHolder = CYGLLayerHolder::create();
  m_layerHolder->attach(m_renderManager.get());
}

CYGLRenderer::~CYGLRenderer() {
  if (!m_renderManager) return;
  m_renderManager->rendererListChangedListeners().removeTarget(this);
  m_renderManager->hoverChangedListeners().removeTarget(this);
  // The engine and its objects hold each other until it shuts down: a
  // renderer let go without `clean` (a connection that failed before its
  // viewer showed) still frees it, on the main thread where the engine
  // lives.
  if (ZThread::isMainThread()) {
    m_renderManager->shutdown();
  } else {
    ZObjectExecutor::performOnMainThread(
        ZSelectorMethod<void()>::createPlatform(m_renderManager.get(), [manager = m_renderManager]() {
          manager->shutdown();
        }).get());
  }
}

ZSmartPtr<CYGLRenderer> CYGLRenderer::create() { return ZSmartPtr<CYGLRenderer>(new CYGLRenderer()); }

// --- Notifications of the engine.

void CYGLRenderer::rendererListChanged() {
  ZGLStateManager* state = m_renderManager ? m_renderManager->stateManager() : nullptr;
  if (!state) return;
  state->resetState();
  state->setDepthTestEnabled(false);
  state->setBlendingEnabled(kBlendPremultiplied);
}

void CYGLRenderer::hoverChanged(ZGLSceneObject* oldNode, ZGLSceneObject* newNode) {
  const bool wasControl = isControl(oldNode);
  const bool isNowControl = isControl(newNode);
  if (isNowControl && !wasControl) m_pointerOverControls.fire(this, true);
  if (wasControl && !isNowControl) m_pointerOverControls.fire(this, false);
}

ZSmartPtr<ZGLContext> CYGLRenderer::graphicsContext() {
  ZGLStateManager* state = m_renderManager ? m_renderManager->stateManager() : nullptr;
  return ZSmartPtr<ZGLContext>(state ? state->context() : nullptr);
}

// --- MCYPRenderer.

ZSmartPtr<CYPLayer> CYGLRenderer::createFrameBufferLayer(RFBFramebuffer* frameBuffer) {
  return CYGLFrameBufferLayer::create(frameBuffer);
}

ZSmartPtr<CYPLayer> CYGLRenderer::createSharedLayer(CYPLayer* source) {
  return CYGLSharedFrameBufferLayer::create(zCastBorrowed<CYGLLayer>(source));
}

ZSmartPtr<CYPLayer> CYGLRenderer::createVideoAlphaLayer(RFBFramebuffer* alphaSource) {
  return CYGLVideoAlphaLayer::create(alphaSource);
}

void CYGLRenderer::setLayersAlphaEffect(bool enabled) {
  if (!m_layerHolder) return;
  if (m_background) m_background->setVisible(false);
  if (m_scrollRenderer) {
    m_scrollRenderer->setClearMask(kZGLClearColor);
    m_scrollRenderer->setClearColor(ZColor::create(0, 0, 0, 0).get());
  }
  m_layerHolder->setLayersAlphaEffect(enabled);
}

void CYGLRenderer::useDefaultScreenMode() {
  if (m_scrollRenderer) setScreenMode(3);
}

bool CYGLRenderer::layersReady() { return m_layerHolder && m_layerHolder->layersReady(); }

void CYGLRenderer::addLayer(MObject* layer) {
  if (!m_layerHolder) return;
  if (auto* cast = zCastBorrowed<CYGLLayer>(layer)) m_layerHolder->addLayer(cast);
}

void CYGLRenderer::removeLayer(MObject* layer) {
  if (!m_layerHolder) return;
  if (auto* cast = zCastBorrowed<CYGLLayer>(layer)) m_layerHolder->removeLayer(cast);
}

ZIntRect CYGLRenderer::desktopRect() { return m_layerHolder ? m_layerHolder->desktopRect() : ZIntRect{}; }

void CYGLRenderer::setDesktopRect(ZIntRect rect) {
  if (!m_layerHolder) return;
  m_layerHolder->setDesktopRect(rect);
  if (m_scrollRenderer) m_scrollRenderer->addToRedrawMask(kMaskDesktopChanged);
}

// --- Conversions.

bool CYGLRenderer::viewGeometry(ViewGeometry& g) {
  if (!m_scrollRenderer || !m_layerHolder) return false;
  CYGLScrollRenderer* tree = m_scrollRenderer.get();
  g.f = tree->currentFrame();
  g.c = tree->committedContentRect();
  g.o = tree->committedContentOffset();
  g.z = tree->committedZoomScale();
  g.d = m_layerHolder->committedDesktopRect();
  g.mode = tree->committedScreenMode();
  return true;
}

ZIntPoint CYGLRenderer::viewToRemote(const ZPoint& p) {
  ViewGeometry g;
  if (!viewGeometry(g)) return {};
  const ZRect& f = g.f;
  double cx = 0;
  double cy = 0;
  switch (g.mode) {
    case 2:
      if (f.width > 0 && f.height > 0) {
        cx = g.c.width * (p.x - f.x) / f.width;
        cy = g.c.height * (f.y + f.height - p.y) / f.height;
      }
      break;
    case 3:
      // The picture is drawn from the frame's top left (see the scroll
      // renderer's view transform), whatever the offset says.
      cx = (p.x - f.x) / g.z;
      cy = (f.y + f.height - p.y) / g.z;
      break;
    default:
      cx = g.o.x + (p.x - f.x - f.width * 0.5) / g.z;
      cy = (f.y + f.height - p.y - f.height * 0.5) / g.z + g.c.height - g.o.y;
      break;
  }
  return {int64_t(std::trunc(cx + double(g.d.x))), int64_t(std::trunc(cy + double(g.d.y)))};
}

ZPoint CYGLRenderer::remoteToView(const ZIntPoint& remote) {
  ViewGeometry g;
  if (!viewGeometry(g)) return {};
  const ZRect& f = g.f;
  const double cx = double(remote.x - g.d.x);
  const double cy = double(remote.y - g.d.y);
  switch (g.mode) {
    case 2:
      if (g.c.width <= 0 || g.c.height <= 0) return {};
      return {f.x + cx * f.width / g.c.width, f.y + f.height - cy * f.height / g.c.height};
    case 3: return {f.x + cx * g.z, f.y + f.height - cy * g.z};
    default: return {f.x + f.width * 0.5 + (cx - g.o.x) * g.z, f.y + f.height * 0.5 - (cy - g.c.height + g.o.y) * g.z};
  }
}

ZIntPoint CYGLRenderer::touchpadToRemote(const ZPoint& p) {
  if (!m_scrollRenderer || !m_layerHolder) return {};
  const ZRect& c = m_scrollRenderer->committedContentRect();
  const ZIntRect& d = m_layerHolder->committedDesktopRect();
  return {int64_t(std::trunc(p.x + double(d.x))), int64_t(std::trunc(c.height - p.y + double(d.y)))};
}

ZIntPoint CYGLRenderer::pointerPoint(const ZPoint& point) {
  if (m_scrollRenderer && m_scrollRenderer->committedTouchpadMode()) return touchpadToRemote(point);
  return viewToRemote(point);
}

ZIntPoint CYGLRenderer::clickPointerPoint(const ZPoint& point) {
  if (m_scrollRenderer && m_scrollRenderer->committedTouchpadMode()) {
    return touchpadToRemote(m_scrollRenderer->touchpadPointer());
  }
  return viewToRemote(point);
}

ZPoint CYGLRenderer::convertLocation(const ZPoint& uiPoint) {
  const double height = m_renderManager && m_renderManager->mainTree()
                            ? m_renderManager->mainTree()->drawableViewport().height /
                                  std::max(1.0, double(m_renderManager->contentScale()))
                            : 0;
  return {uiPoint.x, height - uiPoint.y};
}

ZIntPoint CYGLRenderer::convertPointToLogical(const ZPoint& uiPoint) { return viewToRemote(convertLocation(uiPoint)); }

ZPoint CYGLRenderer::convertDistanceToLogical(const ZPoint& distance) {
  const double z = m_scrollRenderer ? m_scrollRenderer->committedZoomScale() : 1.0;
  return {distance.x / z, distance.y / z};
}

// --- The scroll renderer's reports.

void CYGLRenderer::moveCursorTo(const ZIntPoint& remote) {
  if (!m_cursor || !m_layerHolder) return;
  const ZIntRect& d = m_layerHolder->committedDesktopRect();
  m_cursor->setPosition({double(remote.x - d.x), double(remote.y - d.y)});
  if (m_scrollRenderer) m_scrollRenderer->addToRedrawMask(kMaskCursor);
}

void CYGLRenderer::pointerMoved(const ZPoint& point) {
  assertMainThread();
  const ZIntPoint remote = pointerPoint(point);
  moveCursorTo(remote);
  m_moveCursor.fire(this, remote.x, remote.y);
}

void CYGLRenderer::mouseButton(const ZPoint& point, int32_t button, bool pressed, bool physical) {
  assertMainThread();
  const ZIntPoint remote = pointerPoint(point);
  moveCursorTo(remote);
  m_mouseButton.fire(this, remote.x, remote.y, button, pressed, physical);
}

void CYGLRenderer::mouseValueEvent2(const ZPoint& point, float value) {
  assertMainThread();
  const ZIntPoint remote = viewToRemote(point);
  m_valueEvent2.fire(this, remote.x, remote.y, value);
}

void CYGLRenderer::mouseValueEvent3(const ZPoint& point, float value) {
  assertMainThread();
  const ZIntPoint remote = viewToRemote(point);
  m_valueEvent3.fire(this, remote.x, remote.y, value);
}

void CYGLRenderer::viewDragChanged(int32_t started) { m_viewDrag.fire(this, started); }

ZIntPoint CYGLRenderer::clickPoint(const ZPoint& point) {
  const ZIntPoint remote = clickPointerPoint(point);
  if (m_scrollRenderer && !m_scrollRenderer->observeOnly()) moveCursorTo(remote);
  return remote;
}

void CYGLRenderer::leftClick(const ZPoint& point) {
  assertMainThread();
  const ZIntPoint remote = clickPoint(point);
  m_leftClick.fire(this, remote.x, remote.y);
}

void CYGLRenderer::rightClick(const ZPoint& point) {
  assertMainThread();
  const ZIntPoint remote = clickPoint(point);
  m_rightClick.fire(this, remote.x, remote.y);
}

void CYGLRenderer::doubleTap(const ZPoint& point) {
  assertMainThread();
  const ZIntPoint remote = clickPoint(point);
  m_doubleTap.fire(this, remote.x, remote.y);
}

void CYGLRenderer::showDock(int32_t edge) {
  assertMainThread();
  if (!m_scrollRenderer || m_scrollRenderer->observeOnly()) return;
  if (edge < 1 || edge > 4) return;
  m_showDock.fire(this, edge == 4 ? 0 : edge);
  m_scrollRenderer->resetDockEdge();
}

void CYGLRenderer::zoomChanged(float scale) {
  if (!m_scrollRenderer || !m_scrollRenderer->reportsZoomChanges()) return;
  fireScaleChanged(scale * m_scrollRenderer->contentScale());
}

void CYGLRenderer::fireScaleChanged(float scale) { m_scaleChanged.fire(this, scale); }

void CYGLRenderer::scrollGesture(ZGLPanEvent* event) {
  assertMainThread();
  if (!event || !m_scrollRenderer) return;
  if (event->state() == ZGLHiLevelEvent::kStateBegan) {
    m_scrollAccumulatorX = 0;
    m_scrollAccumulatorY = 0;
    const ZIntPoint anchor = clickPointerPoint(event->location());
    m_scrollAnchorX = anchor.x;
    m_scrollAnchorY = anchor.y;
    return;
  }
  if (event->state() != ZGLHiLevelEvent::kStateChanged) return;
  const double z = m_scrollRenderer->committedZoomScale();
  const ZPoint& t = event->translation();
  const double step = m_scrollStep;
  const int64_t ticksX = int64_t(std::trunc((t.x / z - m_scrollAccumulatorX) / step));
  if (ticksX > 0) m_scrolledLeft.fire(this, m_scrollAnchorX, m_scrollAnchorY, ticksX);
  if (ticksX < 0) m_scrolledRight.fire(this, m_scrollAnchorX, m_scrollAnchorY, -ticksX);
  m_scrollAccumulatorX += step * double(ticksX);
  const int64_t ticksY = int64_t(std::trunc((t.y / z - m_scrollAccumulatorY) / step));
  if (ticksY > 0) m_scrolledUp.fire(this, m_scrollAnchorX, m_scrollAnchorY, ticksY);
  if (ticksY < 0) m_scrolledDown.fire(this, m_scrollAnchorX, m_scrollAnchorY, -ticksY);
  m_scrollAccumulatorY += step * double(ticksY);
}

void CYGLRenderer::tabletPoint(ZGLTabletEvent* event) {
  assertMainThread();
  // The listeners get the pen at its remote point.
  const ZIntPoint remote = clickPoint(event->location());
  const ZSmartPtr<ZGLTabletPointEvent> moved =
      ZGLTabletPointEvent::create(double(remote.x), double(remote.y), event->isPressed());
  m_tabletPoint.fire(this, moved.get());
}

void CYGLRenderer::tabletProximity(ZGLTabletEvent* event) {
  assertMainThread();
  const ZIntPoint remote = clickPoint(event->location());
  const ZSmartPtr<ZGLTabletProximityEvent> moved =
      ZGLTabletProximityEvent::create(double(remote.x), double(remote.y), event->isPressed());
  m_tabletProximity.fire(this, moved.get());
}

void CYGLRenderer::setSmoothScaling(bool smooth) {
  if (m_layerHolder) m_layerHolder->setTextureFilter(smooth ? 1 : 0);
}

void CYGLRenderer::layoutOverlays(const ZRect& viewRect, int32_t mask) {
  assertMainThread();
  if (!m_scrollRenderer || !m_layerHolder) return;
  if (mask & kMaskLayers) m_layerHolder->updateLayers(&mask);
  if (mask & kMaskFit) fit(viewRect, mask);
  if ((mask & kMaskReconnect) && m_reconnectScreen) m_reconnectScreen->layout(viewRect);
  if ((mask & kMaskNotifier) && m_notifier) m_notifier->layout(viewRect);
  if ((mask & kMaskInfoPanel) && m_connectionInfoPanel) m_connectionInfoPanel->layout(viewRect);
  if ((mask & kMaskTooltip) && m_tooltip) m_tooltip->layout(viewRect);
  if ((mask & kMaskPermanent) && m_permanentNotifier) m_permanentNotifier->layout(viewRect);
  if ((mask & kMaskCursor) && m_cursor && m_cursor->committedBitmap()) {
    const ZPoint position = m_cursor->position();
    const ZRect frame = m_scrollRenderer->currentFrame();
    const double contentHeight = m_scrollRenderer->committedContentRect().height;
    m_cursor->setAnchor({position.x - frame.x, contentHeight - position.y - frame.y});
  }
  if ((mask & kMaskBlink) && m_blinkNotifier) m_blinkNotifier->layout(viewRect);
  if (mask & kMaskExitButton) layoutExitButton(viewRect);
  if ((mask & kMaskFollow) && m_cursor) m_scrollRenderer->follow(m_cursor->position());
}

void CYGLRenderer::fit(const ZRect& viewRect, int32_t mask) {
  const ZIntRect& desktop = m_layerHolder->committedDesktopRect();
  if (int64_t(viewRect.width) == 0 || int64_t(viewRect.height) == 0) return;
  if (desktop.width == 0 || desktop.height == 0) return;
  CYGLScrollRenderer* tree = m_scrollRenderer.get();
  const float scale = tree->committedScreenMode() == 3 ? 1.0f
                                                       : std::min(float(viewRect.width) / float(desktop.width),
                                                                  float(viewRect.height) / float(desktop.height));
  bool apply = false;
  if (mask & kMaskForceFit) {
    apply = true;
  } else if (mask & kMaskKeepFit) {
    apply = !tree->hasSavedFitScale() || std::fabs(tree->committedZoomScale() - tree->savedFitScale()) <= kFitEpsilon;
  }
  tree->applyContentRect({0, 0, double(desktop.width), double(desktop.height)});
  tree->applyFitScale(apply, scale, tree->contentScale());
  if (m_cursor) tree->offsetAfterFit(viewRect, m_cursor->position());
  if (m_renderManager->mainTree()) m_renderManager->mainTree()->applyFrame(viewRect);
}

void CYGLRenderer::layoutExitButton(const ZRect& r) {
  if (!m_exitFullscreenButton) return;
  ZBitmap* bitmap = m_exitFullscreenButton->committedBitmap();
  if (!bitmap) return;
  const double s = std::max(1e-6, double(m_renderManager->contentScale()));
  const double w = std::trunc(double(bitmap->size().width) / s);
  const double h = std::trunc(double(bitmap->size().height) / s);
  m_exitFullscreenButton->applyFrame({r.x + r.width - w - kExitButtonMargin, r.y + kExitButtonMargin, w, h});
}

// --- The viewer screen.

ZGLContextAttributes CYGLRenderer::viewerContextAttributes() {
  ZGLContextAttributes attributes;
  attributes.backendType = kZGLBackendMetal;
  attributes.integer2 = 2;
  attributes.integer3 = 0;
  attributes.integer4 = 0;
  attributes.integer5 = 1;
  attributes.flag1 = 0;
  attributes.flag2 = 0;
  attributes.flag3 = 0;
  attributes.flag4 = 1;
  attributes.contentScale = 1.0f;
  attributes.imageScale = 1.0f;
  attributes.textScale = 1.0f;
  return attributes;
}

void CYGLRenderer::attach(ZGLContext* context) {
  assertMainThread();
  ZGLRenderManager* manager = m_renderManager.get();
  if (!manager || m_scrollRenderer) return;
  manager->attachContext(context);

  m_backgroundTree = ZGLRenderTree::create();
  m_backgroundTree->attach(manager);
  manager->addRenderTree(m_backgroundTree.get());

  m_scrollRenderer = CYGLScrollRenderer::create();
  m_scrollRenderer->attach(manager);
  m_scrollRenderer->setClearMask(0);
  m_scrollRenderer->setDelegate(this);
  manager->addRenderTree(m_scrollRenderer.get());

  m_panRecognizer = ZGLPanRecognizer::create();
  m_panRecognizer->setMinimumTouches(1);
  m_panRecognizer->setMaximumTouches(1);
  m_scrollRenderer->addGestureRecognizer(m_panRecognizer.get());

  m_overlayTree = ZGLRenderTree::create();
  m_overlayTree->attach(manager);
  m_overlayTree->setClearMask(0);
  manager->addRenderTree(m_overlayTree.get());

  m_scrollRenderer->addChild(m_layerHolder.get());

  m_background = ZGLMosaicSprite::create();
  m_background->attach(manager);
  m_background->setEffectId(kBackgroundEffect);
  m_backgroundTree->addChild(m_background.get());

  m_cursor = CYGLCursor::create();
  m_cursor->attach(manager);
  m_cursor->setVisible(false);
  m_scrollRenderer->addChild(m_cursor.get());

  m_leftClickAnimation = ZGLAnimatedSprite::create();
  m_leftClickAnimation->attach(manager);
  m_rightClickAnimation = ZGLAnimatedSprite::create();
  m_rightClickAnimation->attach(manager);
  m_overlayTree->addChild(m_leftClickAnimation.get());
  m_overlayTree->addChild(m_rightClickAnimation.get());

  m_notifier = CYGLNotifier::create(manager);
  m_notifier->setPosition(kPositionCentre);
  m_tooltip = CYGLNotifier::create(manager);
  m_tooltip->setPosition(kPositionTopLeft);
  m_permanentNotifier = CYGLNotifier::create(manager);
  m_permanentNotifier->setPosition(kPositionTopCentre);
  if (ZGLNotifierRenderer* mainTree = manager->mainTree()) {
    mainTree->addChild(m_notifier.get());
    mainTree->addChild(m_tooltip.get());
    mainTree->addChild(m_permanentNotifier.get());
  }

  m_blinkNotifier = CYGLBlinkNotifier::create(manager);
  m_blinkNotifier->setPosition(kPositionTopRight);
  m_overlayTree->addChild(m_blinkNotifier.get());

  m_reconnectScreen = CYGLReconnectScreen::create(manager);
  m_overlayTree->addChild(m_reconnectScreen.get());

  m_connectionInfoPanel = CYGLConnectionInfoPanel::create(manager);
  m_connectionInfoPanel->button()->actionListeners().addSelector(this,
                                                                 [this](ZGLControl*) { m_infoPanelButton.fire(this); });
  m_overlayTree->addChild(m_connectionInfoPanel.get());
}

void CYGLRenderer::setScrollBarImage(ZBitmap* image) {
  if (!m_scrollRenderer) return;
  m_scrollRenderer->setHorizontalScrollBar(image);
  m_scrollRenderer->setVerticalScrollBar(image);
}

void CYGLRenderer::setInfoPanelImages(ZBitmap* background, ZBitmap* normal, ZBitmap* pressed, ZBitmap* alternate) {
  if (!m_connectionInfoPanel) return;
  m_connectionInfoPanel->setBackgroundImage(background);
  ZGLButton* button = m_connectionInfoPanel->button();
  ZGLButton::setNormalImage(button, normal, false);
  ZGLButton::setPressedImage(button, pressed, false);
  // The alternate look is the button's selected state.
  ZGLButton::setNormalImage(button, alternate, true);
}

void CYGLRenderer::setSpinnerImage(ZBitmap* image) {
  if (m_reconnectScreen) m_reconnectScreen->spinner()->setBitmap(image);
}

void CYGLRenderer::setReconnectBackground(ZBitmap* image) {
  if (m_reconnectScreen) m_reconnectScreen->background()->setBitmap(image);
}

void CYGLRenderer::setBorderImage(ZBitmap* image) {
  if (m_layerHolder) m_layerHolder->setShadowImage(image);
}

void CYGLRenderer::setLeftClickFrames(ZArray* frames) {
  if (!m_leftClickAnimation) return;
  m_leftClickAnimation->setFrames(frames);
  m_leftClickAnimation->setFrame(kLeftClickFrame);
}

void CYGLRenderer::setRightClickFrames(ZArray* frames) {
  if (!m_rightClickAnimation) return;
  m_rightClickAnimation->setFrames(frames);
  m_rightClickAnimation->setFrame(kRightClickFrame);
}

void CYGLRenderer::setObserveMode(bool observeOnly) {
  if (m_scrollRenderer) m_scrollRenderer->setObserveMode(observeOnly);
}

ZSmartPtr<ZGLButton> CYGLRenderer::exitFullscreenButton() {
  assertMainThread();
  if (!m_exitFullscreenButton && m_overlayTree) {
    m_exitFullscreenButton = ZGLButton::create(m_renderManager.get());
    m_exitFullscreenButton->setVisible(false);
    m_overlayTree->addChild(m_exitFullscreenButton.get());
  }
  return m_exitFullscreenButton;
}

void CYGLRenderer::setBackgroundImage(ZBitmap* image) {
  if (!m_background || !m_scrollRenderer) return;
  m_background->setBitmap(image);
  m_background->setVisible(true);
  m_scrollRenderer->setClearMask(0);
}

void CYGLRenderer::setBackgroundColor(ZColor* color) {
  if (!m_background || !m_scrollRenderer) return;
  m_background->setVisible(false);
  m_scrollRenderer->setClearMask(kZGLClearColor);
  m_scrollRenderer->setClearColor(color);
}

void CYGLRenderer::updateDockImages(ZBitmap* left, ZBitmap* right, ZBitmap* bottom, ZBitmap* top) {
  if (m_scrollRenderer) m_scrollRenderer->setDockImages(left, right, bottom, top);
}

void CYGLRenderer::setCursorImage(ZBitmap* image, int64_t hotSpotX, int64_t hotSpotY) {
  if (!m_cursor) return;
  m_cursor->setBitmap(image);
  m_cursor->setHotSpot({hotSpotX, hotSpotY});
}

void CYGLRenderer::setCursorScale(float scale) {
  if (!m_cursor) return;
  m_cursor->setScale(scale);
  m_cursor->setVisible(true);
  m_scrollRenderer->addToRedrawMask(kMaskCursor);
}

void CYGLRenderer::setCursorPosition(int64_t x, int64_t y, bool force) {
  if (!m_cursor || !m_layerHolder) return;
  const ZIntRect d = m_layerHolder->desktopRect();
  m_cursor->setPosition({double(x - d.x), double(y - d.y)});
  m_cursor->setVisible(true);
  int32_t mask = kMaskCursor;
  if (force || m_scrollRenderer->isTouchpadMode()) mask |= kMaskFollow;
  m_scrollRenderer->addToRedrawMask(mask);
}

ZIntPoint CYGLRenderer::cursorPosition() {
  if (!m_cursor) return {};
  if (m_scrollRenderer->isTouchpadMode()) return touchpadToRemote(m_scrollRenderer->touchpadPointer());
  const ZPoint position = m_cursor->position();
  return {int64_t(position.x), int64_t(position.y)};
}

double CYGLRenderer::zoomScale() { return m_scrollRenderer ? m_scrollRenderer->zoomScale() : 0; }

double CYGLRenderer::minZoomScale() { return m_scrollRenderer ? m_scrollRenderer->minZoomScale() : 0; }

double CYGLRenderer::maxZoomScale() { return m_scrollRenderer ? m_scrollRenderer->maxZoomScale() : 0; }

void CYGLRenderer::setZoom1to1(bool animated) { setZoomScale(1.0f, animated, false); }

void CYGLRenderer::setZoomScale(float scale, bool animated, bool followCursor) {
  if (!m_scrollRenderer) return;
  m_scrollRenderer->clearZoomAnchor();
  if (animated) {
    m_scrollRenderer->setZoomScale(scale, kZoomAnimation, 0);
  } else {
    m_renderManager->setProperty(m_scrollRenderer.get(), ZNumber::numberWithFloat(scale).get(),
                                 ZGLScrollRenderTree::kKeyZoomScale);
  }
  if (followCursor) m_scrollRenderer->addToRedrawMask(kMaskFollow);
  if (m_scrollRenderer->reportsZoomChanges()) fireScaleChanged(m_scrollRenderer->contentScale() * scale);
}

void CYGLRenderer::setScreenMode(int32_t mode) {
  if (!m_scrollRenderer || m_scrollRenderer->screenMode() == mode) return;
  m_scrollRenderer->setScreenMode(mode);
  m_layerHolder->setShadowsVisible(mode != 2 && mode != 3);
  if (mode == 0) {
    m_scrollRenderer->addGestureRecognizer(m_panRecognizer.get());
  } else {
    m_scrollRenderer->removeGestureRecognizer(m_panRecognizer.get());
  }
  m_scrollRenderer->addToRedrawMask(kMaskFit);
}

bool CYGLRenderer::isTouchpadMode() { return m_scrollRenderer && m_scrollRenderer->isTouchpadMode(); }

void CYGLRenderer::setTouchpadMode(bool on, bool animated) {
  if (!m_scrollRenderer) return;
  m_scrollRenderer->setTouchpadMode(on);
  if (on && animated) m_scrollRenderer->requestFocus(1, kTouchpadFocusDuration);
}

void CYGLRenderer::layout(const ZRect& rect, float contentScale, float imageScale, float textScale) {
  assertMainThread();
  ZGLRenderManager* manager = m_renderManager.get();
  if (!manager || !m_scrollRenderer) return;
  manager->setProperty(manager->renderersHolder(), nullptr, ZGLRenderersHolder::kKeyRendererListChanged);
  if (m_scrollRenderer->contentScale() != contentScale) m_scrollRenderer->setScaleChangedNotice(true);
  manager->setContentScale(contentScale);
  manager->setImageScale(imageScale);
  manager->setTextScale(textScale);
  if (ZGLNotifierRenderer* mainTree = manager->mainTree()) {
    const ZRect pixels = {rect.x * contentScale, rect.y * contentScale, rect.width * contentScale,
                          rect.height * contentScale};
    ZGLNotifierRenderer::setDrawableViewport(mainTree, pixels);
    ZGLNotifierRenderer::setScreenRect(mainTree, rect);
    mainTree->setFrame(rect);
  }
  m_overlayTree->setFrame(rect);
  m_background->setFrame(rect);
  m_backgroundTree->setFrame(rect);
  m_scrollRenderer->addToRedrawMask(kMaskKeepFit);
  manager->setPropertyAnimatedWithCurve(m_scrollRenderer.get(), nullptr, ZGLRectValue::create(rect).get(),
                                        ZGLSprite::kKeyFrame, true, true, ZGLEasingCurve{}, 0, 0);
}

void CYGLRenderer::setActiveArea(const ZRect& rect, double duration, bool keepPosition) {
  assertMainThread();
  if (!m_scrollRenderer || !m_renderManager->mainTree()) return;
  const double h = m_renderManager->mainTree()->currentFrame().height;
  if (h <= 0) return;
  const ZRect target = {rect.x, h - rect.y - rect.height, rect.width, rect.height};
  m_scrollRenderer->setKeepPosition(keepPosition);
  m_renderManager->setPropertyAnimatedWithCurve(
      m_scrollRenderer.get(), ZGLRectValue::create(m_scrollRenderer->frame()).get(), ZGLRectValue::create(target).get(),
      ZGLSprite::kKeyFrame, false, true, ZGLEasingCurve{ZGLEasingCurve::kPower}, float(duration), 0);
  if (m_scrollRenderer->isTouchpadMode()) m_scrollRenderer->requestFocus(0, 0);
}

void CYGLRenderer::handleEvent(ZGLEvent* event) {
  assertMainThread();
  if (!event || !m_scrollRenderer) return;
  if (m_scrollRenderer->screenMode() != 0) {
    if (m_scrollRenderer->immediateDrag()) {
      const auto* tap = zCastBorrowed<ZGLTapEvent>(event);
      if (!zCastBorrowed<ZGLMultiTouchEvent>(event) && !(tap && tap->touchCount() == 2)) return;
    } else {
      const auto* pan = zCastBorrowed<ZGLPanEvent>(event);
      if ((pan && pan->touchCount() == 1) || zCastBorrowed<ZGLZoomEvent>(event)) return;
    }
  }
  m_renderManager->dispatchEvent(event);
}

void CYGLRenderer::pinchPanBegan(const ZPoint& location) {
  if (!m_scrollRenderer || m_scrollRenderer->screenMode() != 0) return;
  m_renderManager->dispatchEvent(ZGLPanEvent::create(0, 1, location.x, location.y, 0, 0, 0, 0).get());
}

void CYGLRenderer::pinchPanChanged(const ZPoint& location, const ZPoint& translation, const ZPoint& velocity) {
  if (!m_scrollRenderer || m_scrollRenderer->screenMode() != 0) return;
  m_renderManager->dispatchEvent(
      ZGLPanEvent::create(1, 1, location.x, location.y, translation.x, translation.y, velocity.x, velocity.y).get());
}

void CYGLRenderer::pinchPanEnded(const ZPoint& location) {
  if (!m_scrollRenderer || m_scrollRenderer->screenMode() != 0) return;
  m_renderManager->dispatchEvent(ZGLPanEvent::create(2, 1, location.x, location.y, 0, 0, 0, 0).get());
}

void CYGLRenderer::pinchZoomBegan(const ZPoint& location) {
  if (!m_scrollRenderer || m_scrollRenderer->screenMode() != 0) return;
  m_renderManager->dispatchEvent(ZGLZoomEvent::create(0, 2, location.x, location.y, 1, 0).get());
}

void CYGLRenderer::pinchZoomChanged(const ZPoint& location, float scale, float velocity) {
  if (!m_scrollRenderer || m_scrollRenderer->screenMode() != 0) return;
  m_renderManager->dispatchEvent(ZGLZoomEvent::create(1, 2, location.x, location.y, scale, velocity).get());
}

void CYGLRenderer::pinchZoomEnded(const ZPoint& location) {
  if (!m_scrollRenderer || m_scrollRenderer->screenMode() != 0) return;
  m_renderManager->dispatchEvent(ZGLZoomEvent::create(2, 2, location.x, location.y, 1, 0).get());
}

void CYGLRenderer::drawFrame() {
  assertMainThread();
  if (!m_renderManager || !m_layerHolder) return;
  if (m_layerHolder->needsUpdate()) m_renderManager->setNeedsRedraw();
  m_renderManager->renderFrame();
}

void CYGLRenderer::clean() {
  assertMainThread();
  m_scrollRenderer.reset();
  m_backgroundTree.reset();
  m_overlayTree.reset();
  m_background.reset();
  m_cursor.reset();
  m_leftClickAnimation.reset();
  m_rightClickAnimation.reset();
  m_panRecognizer.reset();
  m_notifier.reset();
  m_tooltip.reset();
  m_permanentNotifier.reset();
  m_reconnectScreen.reset();
  m_connectionInfoPanel.reset();
  m_blinkNotifier.reset();
  m_layerHolder.reset();
  m_exitFullscreenButton.reset();
  if (m_renderManager) {
    m_renderManager->rendererListChangedListeners().removeTarget(this);
    m_renderManager->hoverChangedListeners().removeTarget(this);
    m_renderManager->shutdown();
    m_renderManager.reset();
  }
}

// --- Overlays.

void CYGLRenderer::showTooltip(ZString* text, ZDictionary* style, float fadeIn) {
  if (!prepareNotifier(m_tooltip.get(), text, style)) return;
  m_tooltip->show(fadeIn);
  m_scrollRenderer->addToRedrawMask(kMaskTooltip);
}

void CYGLRenderer::hideTooltip(float fadeOut) {
  if (m_tooltip) m_tooltip->hide(fadeOut);
}

void CYGLRenderer::showTooltipAutohide(ZString* text, ZDictionary* style, float fadeIn, float showTime, float fadeOut) {
  if (!prepareNotifier(m_tooltip.get(), text, style)) return;
  m_tooltip->flash(fadeIn, showTime, fadeOut);
  m_scrollRenderer->addToRedrawMask(kMaskTooltip);
}

void CYGLRenderer::showPermanentNotifier(ZString* text, ZDictionary* style) {
  if (!prepareNotifier(m_permanentNotifier.get(), text, style)) return;
  m_permanentNotifier->show(0);
  m_scrollRenderer->addToRedrawMask(kMaskPermanent);
}

void CYGLRenderer::hidePermanentNotifier() {
  if (m_permanentNotifier) m_permanentNotifier->hide(0);
}

bool CYGLRenderer::prepareNotifier(CYGLNotifier* notifier, ZString* text, ZDictionary* style) {
  if (!notifier || !m_scrollRenderer) return false;
  ZGLTextLabel::setText(notifier->textLabel(), text);
  CYGLNotifier::setStyle(notifier, style);
  return true;
}

void CYGLRenderer::updateConnectionInfo(ZBitmap* icon, ZString* title, ZString* subtitle, ZString* detail) {
  if (!m_connectionInfoPanel) return;
  m_connectionInfoPanel->setIcon(icon);
  m_connectionInfoPanel->setTitle(title);
  m_connectionInfoPanel->setSubtitle(subtitle);
  m_connectionInfoPanel->setDetail(detail);
  m_connectionInfoPanel->show(kConnectionInfoFade);
  m_scrollRenderer->addToRedrawMask(kMaskInfoPanel);
}

void CYGLRenderer::toggleConnectionInfo() {
  if (m_connectionInfoPanel) m_connectionInfoPanel->hide(kConnectionInfoFade);
}

void CYGLRenderer::animateClick(ZGLAnimatedSprite* animation, const ZIntPoint& remote) {
  if (!animation || m_scrollRenderer->observeOnly()) return;
  animation->setVisible(true);
  animation->setAnchor(remoteToView(remote));
  animation->setPlaying(true);
}

void CYGLRenderer::animateLeftClick(const ZIntPoint& remote) { animateClick(m_leftClickAnimation.get(), remote); }

void CYGLRenderer::animateRightClick(const ZIntPoint& remote) { animateClick(m_rightClickAnimation.get(), remote); }

void CYGLRenderer::showReconnectScreen(ZString* text, bool reconnecting) {
  if (!m_reconnectScreen) return;
  ZGLTextLabel::setText(m_reconnectScreen->label(), text);
  if (!text) {
    m_reconnectScreen->setVisible(false);
    return;
  }
  m_reconnectScreen->setVisible(true);
  m_reconnectScreen->spinner()->setVisible(reconnecting);
  m_reconnectScreen->background()->setVisible(!reconnecting);
  m_reconnectScreen->setBlocksEvents(reconnecting);
  m_scrollRenderer->addToRedrawMask(kMaskReconnect);
}

// --- Screenshots.

ZSmartPtr<ZBitmap> CYGLRenderer::captureScreenshot(int64_t requestedWidth, int64_t requestedHeight) {
  assertMainThread();
  if (!m_layerHolder || !m_renderManager || !m_scrollRenderer) return nullptr;
  ZGLStateManager* state = m_renderManager->stateManager();
  if (!state) return nullptr;
  const ZIntRect d = m_layerHolder->committedDesktopRect();
  if (d.width <= 0 || d.height <= 0) return nullptr;
  const double dw = double(d.width);
  const double dh = double(d.height);
  int64_t width = 0;
  int64_t height = 0;
  const ZIntSize maxTexture = state->maxTextureSize();
  if (requestedWidth != 0 || requestedHeight != 0) {
    const double k = std::min(double(requestedWidth) / dw, double(requestedHeight) / dh);
    width = int64_t(std::trunc(k * dw));
    height = int64_t(std::trunc(k * dh));
  } else {
    const double k = std::min(double(m_scrollRenderer->committedZoomScale()) * m_scrollRenderer->contentScale(), 1.0);
    width = int64_t(std::trunc(k * dw));
    height = int64_t(std::trunc(k * dh));
    if (width > 0 && height > 0) {
      const double j = std::min(double(maxTexture.width) / double(width), double(maxTexture.height) / double(height));
      if (j < 1) {
        width = int64_t(std::trunc(j * double(width)));
        height = int64_t(std::trunc(j * double(height)));
      }
    }
  }
  const ZIntSize maxTarget = state->maxRenderTargetSize();
  width = std::min({width, maxTexture.width, maxTarget.width});
  height = std::min({height, maxTexture.height, maxTarget.height});
  if (width < 1 || height < 1) return nullptr;

  const ZSmartPtr<ZGLTexture> texture = state->newRenderTargetTexture({width, height});
  const ZSmartPtr<ZGLFrameBuffer> frameBuffer = state->newFrameBuffer(false, false);
  if (!texture || !frameBuffer || frameBuffer->attachTexture(texture.get()) != 0) return nullptr;
  int32_t savedX = 0;
  int32_t savedY = 0;
  int32_t savedWidth = 0;
  int32_t savedHeight = 0;
  state->getViewport(savedX, savedY, savedWidth, savedHeight);
  if (savedWidth <= 0 || savedHeight <= 0) return nullptr;

  const ZGLMatrix projection = state->makeOrthoProjection(0, float(dw), 0, float(dh), -1, 1);
  const ZGLMatrix view = state->makeViewMatrix();
  const ZRect viewport = {0, 0, double(width), double(height)};
  const ZRect desktopRect = {0, 0, dw, dh};
  const ZSmartPtr<ZGLPrepareInfo> layersInfo =
      ZGLPrepareInfo::create(makeIdentityMatrix4(), projection, view, viewport, desktopRect, false, false, {}, 0, 1.0f);
  const ZRect b = m_background->currentFrame();
  const float backgroundScale = (b.width > 0 && b.height > 0) ? float(std::max(dw / b.width, dh / b.height)) : 1.0f;
  const ZSmartPtr<ZGLPrepareInfo> backgroundInfo =
      ZGLPrepareInfo::create(makeScaleMatrix4(backgroundScale, backgroundScale, backgroundScale), projection, view,
                             viewport, desktopRect, false, false, {}, 0, 1.0f);

  prepareSubtree(m_background.get(), backgroundInfo.get());
  ZMutableArray* children = m_layerHolder->children();
  for (uint64_t i = 0; i < children->count(); ++i) {
    if (auto* child = zCastBorrowed<ZGLSceneObject>(children->objectAtIndexNoRetain(i))) {
      prepareSubtree(child, layersInfo.get());
    }
  }

  std::vector<uint8_t> pixels(size_t(width * height * 4));
  state->beginFrame(0);
  state->setFrameBuffer(frameBuffer.get());
  state->setViewport(0, 0, int32_t(width), int32_t(height));
  const std::array<float, 4>& clear = m_backgroundTree->clearColor();
  state->setClearColor(clear[0], clear[1], clear[2], clear[3]);
  state->clear(kZGLClearColor);
  const ZSmartPtr<ZGLRenderInfo> backgroundRender = ZGLRenderInfo::create(false, viewport, desktopRect, view, 1);
  const ZSmartPtr<ZGLRenderInfo> layersRender = ZGLRenderInfo::create(false, viewport, desktopRect, view, 1);
  renderSubtree(m_background.get(), backgroundRender.get());
  for (uint64_t i = 0; i < children->count(); ++i) {
    if (auto* child = zCastBorrowed<ZGLSceneObject>(children->objectAtIndexNoRetain(i))) {
      renderSubtree(child, layersRender.get());
    }
  }
  state->endFrame(0);
  state->readPixels(0, 0, int32_t(width), int32_t(height), pixels.data(), 0);
  state->setViewport(savedX, savedY, savedWidth, savedHeight);
  state->unbindFrameBuffer();
  return ZBitmapGeneric::createWithData(kZBitmapFormatRGBA32, width, height, width * 4, texture->isFlipped() != 0,
                                        pixels.data(), true);
}
