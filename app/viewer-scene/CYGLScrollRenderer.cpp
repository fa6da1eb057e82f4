#include "app/viewer-scene/CYGLScrollRenderer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <mutex>

#include "app/viewer-scene/CYGLDock.h"
#include "foundation/ZArray.h"
#include "foundation/ZNumber.h"
#include "foundation/ZObjectExecutor.h"
#include "foundation/ZSelector.h"
#include "foundation/ZThread.h"
#include "graphics/ZGLEngineClock.h"
#include "graphics/ZGLEvent.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMatrix.h"
#include "graphics/ZGLMultiTouchEvent.h"
#include "graphics/ZGLNumberValue.h"
#include "graphics/ZGLRectValue.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLStateTransactionEntry.h"
#include "graphics/ZGLTouch.h"
#include "graphics/ZGLZPointValue.h"

namespace {

// Pan velocities below this are noise, those above it are capped.
constexpr double kMinimumVelocity = 50;
constexpr double kMaximumVelocity = 3000;
// A dock starts to move once the picture is pulled this far past an edge.
constexpr double kDockSlack = 20;
// Edge scrolling: the band along each edge of the view, in points, and the
// speed at the very edge, in points per frame.
constexpr double kEdgeZone = 60;
constexpr double kEdgeSpeed = 30;
// A zoom change smaller than this is no change.
constexpr float kZoomEpsilon = 1e-5f;
// A long press harder than this share of the greatest force is a force press.
constexpr float kForcePressShare = 0.8f;
// Engine times are seconds since 2001: a difference of them carries this
// much rounding.
constexpr double kClockTolerance = 1e-6;
// The wheel zooms by this share of the zoom per unit of delta.
constexpr float kWheelZoomStep = 0.05f;

int32_t intOf(const ZObject* value) {
  const auto* number = zCastBorrowed<ZNumber>(value);
  return number ? number->intValue() : 0;
}

ZPoint pointOf(const ZObject* value) {
  const auto* point = zCastBorrowed<ZGLZPointValue>(value);
  return point ? point->value() : ZPoint{};
}

// How much faster than the finger the touchpad pointer moves at that speed.
double acceleration(double speed) {
  if (speed < 100) return 1.0;
  if (speed < 300) return 1.5;
  if (speed < 600) return 2.0;
  if (speed < 1000) return 2.5;
  if (speed < 1500) return 3.0;
  if (speed < 2500) return 3.5;
  return 4.0;
}

double limitVelocity(double velocity) {
  if (std::fabs(velocity) < kMinimumVelocity) return 0;
  return std::clamp(velocity, -kMaximumVelocity, kMaximumVelocity);
}

void assertMainThread() { assert(ZThread::isMainThread() && "scroll renderer used off the main thread"); }

}  // namespace

ZSmartPtr<CYGLFocusSettings> CYGLFocusSettings::create(int32_t mode, float duration) {
  return ZSmartPtr<CYGLFocusSettings>(new CYGLFocusSettings(mode, duration));
}

CYGLScrollRenderer::CYGLScrollRenderer() = default;

CYGLScrollRenderer::~CYGLScrollRenderer() = default;

ZSmartPtr<CYGLScrollRenderer> CYGLScrollRenderer::create() {
  return ZSmartPtr<CYGLScrollRenderer>(new CYGLScrollRenderer());
}

bool CYGLScrollRenderer::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyEdgeScrollEnabled: m_edgeScrollEnabled = zglBoolOf(value); return true;
    case kKeyEdgeScrollAllowed: m_edgeScrollAllowed = zglBoolOf(value); return true;
    case kKeyMouseDragScrollsView: m_mouseDragScrollsView = zglBoolOf(value); return true;
    case kKeyViewDragActive: m_viewDragActive = zglBoolOf(value); return true;
    case kKeyInputBlock: m_inputBlock = zglBoolOf(value); return true;
    case kKeyHovering: m_hovering = zglBoolOf(value); return true;
    case kKeyHoverEntered: m_hoverEntered = zglBoolOf(value); return true;
    case kKeyViewDragStarted: m_viewDragStarted = zglBoolOf(value); return true;
    case kKeyHoverPoint: {
      const ZPoint point = pointOf(value);
      if (point.x != m_hoverPoint.x || point.y != m_hoverPoint.y) m_hoverPointChanged = true;
      m_hoverPoint = point;
      return true;
    }
    case kKeyNoZoomMaximum: m_noZoomMaximum = zglBoolOf(value); return true;
    case kKeyScaleChangedNotice: m_scaleChangedNotice = zglBoolOf(value); return true;
    case kKeyScreenMode: m_screenMode = intOf(value); return true;
    case kKeyFocusRequest: {
      const auto* focus = zCastBorrowed<CYGLFocusSettings>(value);
      m_focusDuration = focus ? focus->duration() : 0;
      m_focusReport = focus ? (focus->mode() & 0xFF) != 0 : false;
      m_redrawMask |= kMaskFollow;
      return true;
    }
    case kKeyTouchpadPointer: m_touchpadPointer = pointOf(value); return true;
    case kKeySavedOffset: m_savedOffset = pointOf(value); return true;
    case kKeyTouchpadMode: m_touchpadMode = zglBoolOf(value); return true;
    case kKeyKeepPosition: m_keepPosition = zglBoolOf(value); return true;
    case kKeyAddToRedrawMask:
      if (zCastBorrowed<ZNumber>(value)) m_redrawMask |= intOf(value);
      return true;
    case kKeyHandRedrawMask:
      if (m_delegate) m_delegate->layoutOverlays(currentFrame(), m_redrawMask);
      return true;
    case kKeyReportZoomChanges: m_reportZoomChanges = zglBoolOf(value); return true;
    case kKeyDockEdge: {
      const int32_t edge = intOf(value);
      if (edge == 0 || m_dockEdge == 0) m_dockEdge = edge;
      return true;
    }
    case kKeyFixedZoom:
      m_fixedZoom = zglBoolOf(value);
      m_redrawMask |= kMaskFit;
      return true;
    case kKeyMinimumOne: m_minimumOne = zglBoolOf(value); return true;
    case kKeyKeepFit: m_keepFit = zglBoolOf(value); return true;
    default: return ZGLScrollRenderTree::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> CYGLScrollRenderer::getPropertyValue(int32_t key) {
  switch (key) {
    case kKeyMouseDragScrollsView: return ZNumber::numberWithBool(m_mouseDragScrollsView);
    case kKeyViewDragActive: return ZNumber::numberWithBool(m_viewDragActive);
    case kKeyInputBlock: return ZNumber::numberWithBool(m_inputBlock);
    case kKeyHoverPoint: return ZGLZPointValue::create(m_hoverPoint);
    case kKeyNoZoomMaximum: return ZNumber::numberWithBool(m_noZoomMaximum);
    case kKeyScreenMode: return ZNumber::numberWithInt(m_screenMode);
    case kKeyTouchpadPointer: return ZGLZPointValue::create(m_touchpadPointer);
    case kKeyTouchpadMode: return ZNumber::numberWithBool(m_touchpadMode);
    case kKeyReportZoomChanges: return ZNumber::numberWithBool(m_reportZoomChanges);
    case kKeyDockEdge: return ZNumber::numberWithInt(m_dockEdge);
    default: return ZGLScrollRenderTree::getPropertyValue(key);
  }
}

void CYGLScrollRenderer::attach(ZGLRenderManager* manager) {
  ZGLScrollRenderTree::attach(manager);
  for (ZSmartPtr<CYGLDock>& dock : m_docks) {
    dock = CYGLDock::create();
    dock->attach(manager);
    addChild(dock.get());
  }
}

bool CYGLScrollRenderer::readFlag(int32_t key) {
  if (!renderManager()) return zglBoolOf(getPropertyValue(key).get());
  return zglBoolOf(renderManager()->getProperty<ZNumber>(this, key).get());
}

void CYGLScrollRenderer::writeProperty(ZObject* value, int32_t key) {
  if (ZGLRenderManager* manager = renderManager()) manager->setProperty(this, value, key);
}

bool CYGLScrollRenderer::isTouchpadMode() { return readFlag(kKeyTouchpadMode); }

void CYGLScrollRenderer::setTouchpadMode(bool on) {
  writeProperty(ZNumber::numberWithBool(on).get(), kKeyTouchpadMode);
  setBounceEnabled(!on);
}

ZPoint CYGLScrollRenderer::touchpadPointer() {
  if (!renderManager()) return m_touchpadPointer;
  return pointOf(renderManager()->getProperty<ZGLZPointValue>(this, kKeyTouchpadPointer).get());
}

void CYGLScrollRenderer::setTouchpadPointer(ZPoint& point) {
  const ZRect content = contentRect();
  auto clampAxis = [](double value, double length) {
    if (value < 0) return 0.0;
    if (value > length) return length;
    return std::trunc(value);
  };
  const ZPoint pointer = {clampAxis(point.x, content.width), clampAxis(point.y, content.height)};
  writeProperty(ZGLZPointValue::create(pointer).get(), kKeyTouchpadPointer);
  const ZRect view = frame();
  point = clampedOffset(pointer, {view.width, view.height}, zoomScale(), isBounceEnabled());
  if (isTouchpadMode()) {
    point.x = std::min(point.x, content.width);
    point.y = std::max(point.y, 0.0);
  }
}

ZPoint CYGLScrollRenderer::clampedOffset(const ZPoint& offset, const ZSize& view, double zoom, bool smooth) const {
  return {followRange(offset.x, smooth, m_contentRect.x, m_contentRect.width, view.width, zoom),
          followRange(offset.y, smooth, m_contentRect.y, m_contentRect.height, view.height, zoom)};
}

void CYGLScrollRenderer::setImmediateDrag(bool on) {
  m_immediateDrag = on;
  m_holdDelay = kHoldDelay;
}

void CYGLScrollRenderer::setObserveMode(bool observeOnly) {
  m_observeOnly = observeOnly;
  for (const ZSmartPtr<CYGLDock>& dock : m_docks) {
    if (dock) dock->setVisible(!observeOnly);
  }
}

void CYGLScrollRenderer::setDockImages(ZBitmap* left, ZBitmap* right, ZBitmap* bottom, ZBitmap* top) {
  ZBitmap* images[4] = {left, right, bottom, top};
  for (size_t i = 0; i < 4; ++i) {
    if (m_docks[i]) m_docks[i]->setBitmap(images[i]);
  }
}

int32_t CYGLScrollRenderer::screenMode() {
  if (!renderManager()) return m_screenMode;
  return intOf(renderManager()->getProperty<ZNumber>(this, kKeyScreenMode).get());
}

void CYGLScrollRenderer::setScreenMode(int32_t mode) {
  writeProperty(ZNumber::numberWithInt(mode).get(), kKeyScreenMode);
}

void CYGLScrollRenderer::addToRedrawMask(int32_t mask) {
  writeProperty(ZNumber::numberWithInt(mask).get(), kKeyAddToRedrawMask);
}

void CYGLScrollRenderer::setScaleChangedNotice(bool notice) {
  writeProperty(ZNumber::numberWithBool(notice).get(), kKeyScaleChangedNotice);
}

bool CYGLScrollRenderer::reportsZoomChanges() { return readFlag(kKeyReportZoomChanges); }

void CYGLScrollRenderer::resetDockEdge() { writeProperty(ZNumber::numberWithInt(0).get(), kKeyDockEdge); }

void CYGLScrollRenderer::setKeepPosition(bool keep) {
  writeProperty(ZNumber::numberWithBool(keep).get(), kKeyKeepPosition);
  writeProperty(ZGLZPointValue::create(contentOffset()).get(), kKeySavedOffset);
}

void CYGLScrollRenderer::requestFocus(int32_t mode, float duration) {
  writeProperty(CYGLFocusSettings::create(mode, duration).get(), kKeyFocusRequest);
}

ZPoint CYGLScrollRenderer::pointerOr(const ZPoint& point) { return m_touchpadMode ? m_touchpadPointer : point; }

// --- The frame.

ZGLMatrix CYGLScrollRenderer::updateTransform(ZGLPrepareInfo* info) {
  assertMainThread();
  ZGLRenderManager* manager = renderManager();
  if (m_redrawMask != 0 && m_delegate && manager && !info->secondPass()) {
    manager->setPropertyDirect(this, nullptr, kKeyHandRedrawMask);
    m_redrawMask = kMaskLayers;
  }

  if (!info->secondPass() && !m_zooming && m_zoomScale >= m_minZoomScale && m_edgeScrollEnabled &&
      m_edgeScrollAllowed) {
    edgeScroll();
  }
  const bool frameOrOffsetAnimates = hasAnimationForKey(kKeyFrame) || hasAnimationForKey(kKeyContentOffset);
  if (m_delegate) m_delegate->setSmoothScaling(m_zoomScale != 1.0f && m_zoomScale != 2.0f);

  ZGLMatrix result;
  if (m_screenMode == 0 || m_screenMode == 1) {
    result = ZGLScrollRenderTree::updateTransform(info);
  } else {
    const ZRect frame = currentFrame();
    ZGLMatrix scene = info->parentTransform();
    translateMatrix4(scene, float(frame.x), float(frame.y), 0);
    if (m_screenMode == 2 && m_contentRect.width > 0 && m_contentRect.height > 0) {
      const double ox = m_contentOffset.x;
      const double oy = m_contentOffset.y;
      translateMatrix4(scene, float(frame.width * 0.5 - ox), float(frame.height * 0.5 - oy), 0);
      translateMatrix4(scene, float(ox), float(oy), 0);
      scaleMatrix4(scene, float(frame.width / m_contentRect.width), float(frame.height / m_contentRect.height),
                   m_zoomScale);
      translateMatrix4(scene, float(-ox), float(-oy), 0);
    } else if (m_screenMode == 3) {
      // The picture's top left stays at the frame's top left at any zoom.
      translateMatrix4(scene, 0, float(frame.height), 0);
      scaleMatrix4(scene, m_zoomScale, m_zoomScale, m_zoomScale);
      translateMatrix4(scene, 0, float(-m_contentRect.height), 0);
    }
    const ZSmartPtr<ZGLPrepareInfo> childInfo = info->copyInfo();
    childInfo->setParentTransform(scene);
    m_worldTransform = info->parentTransform();
    m_viewMatrix = info->viewMatrix();
    m_originOffset = info->origin();
    m_viewOrigin = {info->viewport().x, info->viewport().y};
    publishPlacement();
    prepareTree(childInfo.get());
    if (childInfo->redrawRequested()) info->setRedrawRequested(true);
    result = info->parentTransform();
  }

  // The inertia state that the dock pull needs: a move after the pan has
  // ended, as the base's scrolling step left it.
  if (info->secondPass()) return result;
  if (frameOrOffsetAnimates) {
    m_inertiaMoving = false;
    m_panningMark = false;
  } else if (m_interacting) {
    m_panningMark = true;
    m_inertiaMoving = false;
  } else {
    m_inertiaMoving = !m_settled || m_scrollVelocity.x != 0 || m_scrollVelocity.y != 0;
    if (!m_inertiaMoving) m_panningMark = false;
  }
  pullDocks();
  return result;
}

void CYGLScrollRenderer::edgeScroll() {
  const ZRect f = currentFrame();
  const double zoom = m_zoomScale;
  const ZSize view = {f.width, f.height};
  if (m_hoverPointChanged) {
    m_hoverPointChanged = false;
    const double x = std::trunc(m_hoverPoint.x);
    const double y = std::trunc(m_hoverPoint.y);
    const double w = f.width;
    const double h = f.height;
    ZPoint speed;
    uint8_t zone = 0;
    if (x >= 0 && x <= w) {
      if (y <= kEdgeZone) {
        speed.y = (1 - y / kEdgeZone) * -kEdgeSpeed;
        zone |= 1;
      } else if (y >= h - kEdgeZone) {
        speed.y = (1 - (h - y) / kEdgeZone) * kEdgeSpeed;
        zone |= 2;
      }
    }
    // Towards the edge the pointer rests at, as on the vertical axis.
    if (y >= 0 && y <= h) {
      if (x <= kEdgeZone) {
        speed.x = (1 - x / kEdgeZone) * -kEdgeSpeed;
        zone |= 4;
      } else if (x >= w - kEdgeZone) {
        speed.x = (1 - (w - x) / kEdgeZone) * kEdgeSpeed;
        zone |= 8;
      }
    }
    if (zone != m_lastEdgeZone) m_hoverEntered = false;
    if (zone == 0) {
      m_hoverEntered = false;
      if (!m_viewDragActive) m_viewDragStarted = false;
    }
    m_lastEdgeZone = zone;
    const ZPoint moved = clampedOffset({m_contentOffset.x + speed.x / zoom, m_contentOffset.y + speed.y / zoom}, view,
                                       zoom, false);
    m_edgeScrollSpeed = {moved.x != m_contentOffset.x ? speed.x : 0, moved.y != m_contentOffset.y ? speed.y : 0};
  }
  if (m_inputBlock) return;
  const bool moves = m_edgeScrollSpeed.x != 0 || m_edgeScrollSpeed.y != 0;
  if (moves && !m_mouseDragScrollsView && !m_viewDragActive && !m_viewDragStarted && !m_hoverEntered &&
      !m_inertiaMoving && m_hovering) {
    m_interacting = true;
    const ZPoint before = m_contentOffset;
    m_contentOffset = clampedOffset({before.x + m_edgeScrollSpeed.x / zoom, before.y + m_edgeScrollSpeed.y / zoom},
                                    view, zoom, false);
    if ((m_contentOffset.x != before.x || m_contentOffset.y != before.y) && m_delegate) {
      // After this frame, with the pointer where it rests.
      ZSmartPtr<CYGLScrollRenderer> self(this);
      ZObjectExecutor::performOnMainThread(ZSelectorMethod<void()>::createPlatform(this, [self]() {
        if (self->m_delegate) self->m_delegate->pointerMoved(self->m_hoverPoint);
      }).get());
    }
  } else if (m_interacting) {
    m_interacting = false;
  }
}

void CYGLScrollRenderer::pullDocks() {
  if (!m_docks[0]) return;
  int32_t edge = 0;
  if (hasRunningAnimations() || (m_inertiaMoving && !m_panningMark)) {
    for (const ZSmartPtr<CYGLDock>& dock : m_docks) dock->setPull(nullptr);
  } else {
    const ZRect frame = currentFrame();
    const double zoom = m_zoomScale;
    const ZPoint clamped = clampedOffset(m_contentOffset, {frame.width, frame.height}, zoom, false);
    const double tx = (m_contentOffset.x - clamped.x) * zoom;
    const double ty = (m_contentOffset.y - clamped.y) * zoom;
    const double left = std::max(-kDockSlack - tx, 0.0);
    const double right = std::max(tx - kDockSlack, 0.0);
    const double bottom = std::max(-kDockSlack - ty, 0.0);
    const double top = std::max(ty - kDockSlack, 0.0);
    int32_t chosen = 0;
    if (top > left && top > right && top > bottom) {
      chosen = 3;
    } else if (bottom > left && bottom > right) {
      chosen = 2;
    } else if (left > right) {
      chosen = 0;
    } else {
      chosen = 1;
    }
    const ZPoint pulls[4] = {{left, 0}, {-right, 0}, {0, bottom}, {0, -top}};
    for (int32_t i = 0; i < 4; ++i) {
      const ZPoint none;
      const bool far = m_docks[size_t(i)]->setPull(i == chosen ? &pulls[i] : &none);
      if (i == chosen && far) edge = i + 1;
    }
  }
  if (ZGLRenderManager* manager = renderManager()) {
    manager->setPropertyDirect(this, ZNumber::numberWithInt(edge).get(), kKeyDockEdge);
  }
}

void CYGLScrollRenderer::applyFrame(const ZRect& frame) {
  ZGLScrollRenderTree::applyFrame(frame);
  m_frameAnimationStart = frame;
  m_frameAnimationEnd = frame;
  m_frameAnimationProgress = 1.0;
  // While the frame moves (an active-area change) the fit follows the
  // animation from its start to its end.
  if (ZGLRenderManager* manager = renderManager()) {
    const std::lock_guard lock(manager->mutex());
    if (const ZGLStateTransactionEntry* running = findAnimationForKey(kKeyFrame)) {
      const ZSmartPtr<ZObject> end = running->value();
      if (const auto* from = zCastBorrowed<ZGLRectValue>(running->fromValue())) m_frameAnimationStart = from->value();
      if (const auto* to = zCastBorrowed<ZGLRectValue>(end.get())) m_frameAnimationEnd = to->value();
      m_frameAnimationProgress = running->clampedProgress();
    }
  }
  layoutDocks(frame);
  m_redrawMask |= m_keepFit ? kMaskFrameChangedKeepFit : kMaskFrameChanged;
}

void CYGLScrollRenderer::layoutDocks(const ZRect& f) {
  if (!m_docks[0]) return;
  auto place = [](CYGLDock* dock, double x, double y, double w, double h) {
    dock->applyFrame({std::trunc(x), std::trunc(y), w, h});
  };
  for (size_t i = 0; i < 4; ++i) {
    CYGLDock* dock = m_docks[i].get();
    // In points: a picture made for the screen's scale keeps its size.
    const ZIntSize size = dock->currentScaledBitmapSize();
    const double w = double(size.width);
    const double h = double(size.height);
    switch (i) {
      case 0: place(dock, f.x - w, f.y + (f.height - h) * 0.5, w, h); break;
      case 1: place(dock, f.x + f.width, f.y + (f.height - h) * 0.5, w, h); break;
      case 2: place(dock, f.x + (f.width - w) * 0.5, f.y - h, w, h); break;
      default: place(dock, f.x + (f.width - w) * 0.5, f.y + f.height, w, h); break;
    }
  }
}

// --- Fit and follow, from the renderer's layout.

void CYGLScrollRenderer::setZoomNow(float scale) {
  if (std::fabs(scale - m_zoomScale) > kZoomEpsilon) m_scaleChangedNotice = true;
  m_zoomScale = scale;
  m_contentOffset = {m_contentRect.x + m_contentRect.width / 2, m_contentRect.y + m_contentRect.height / 2};
}

void CYGLScrollRenderer::applyFitScale(bool apply, float scale, float contentScale) {
  m_savedFitScale = scale;
  m_hasSavedFitScale = true;
  m_contentScaleForFit = contentScale;
  if (m_fixedZoom) {
    m_minZoomScale = scale;
    m_maxZoomScale = scale;
    setZoomNow(scale);
  } else {
    m_minZoomScale = (scale > 1 && m_minimumOne) ? 1.0f : scale;
    if (!m_noZoomMaximum) m_maxZoomScale = 2 * contentScale > scale ? 2 * contentScale : m_minZoomScale;
    if (apply || m_screenMode != 0) setZoomNow(scale);
  }
  reportScaleChange(contentScale);
}

void CYGLScrollRenderer::reportScaleChange(float) {
  if (hasAnimationForKey(kKeyFrame) || !m_scaleChangedNotice) return;
  if (m_reportZoomChanges && m_delegate) m_delegate->zoomChanged(m_zoomScale);
  m_scaleChangedNotice = false;
}

void CYGLScrollRenderer::offsetAfterFit(const ZRect& target, const ZPoint& cursor) {
  const ZPoint saved = m_savedOffset;
  if (saved.x < 0) return;
  const ZRect f = currentFrame();
  const ZRect& c = m_contentRect;
  const double z = m_zoomScale;
  ZPoint offset = m_contentOffset;
  const ZRect& a = m_frameAnimationStart;
  const ZRect& e = m_frameAnimationEnd;
  const double b = c.height - cursor.y;
  if (m_keepPosition && c.width * z >= f.width && c.height * z >= f.height) {
    offset = {offset.x - (f.x - target.x) / (2 * z), offset.y - (f.y - target.y) / (2 * z)};
  } else if (a.height > 0 && (c.height * z > target.height || a.height < e.height) &&
             std::trunc(std::fabs(b - saved.y)) <= std::trunc(a.height / (2 * z)) + 5) {
    ZPoint moved = {saved.x + (a.x - e.x) / (2 * z), saved.y + (a.y - e.y) / (2 * z)};
    if (std::fabs(b - moved.y) < std::fabs(a.height - e.height) / z) {
      moved.y = b;
    } else if (b > saved.y) {
      moved = {moved.x - (a.x - e.x) / z, moved.y - (a.y - e.y) / z};
    }
    const double p = m_frameAnimationProgress;
    offset = {saved.x + (moved.x - saved.x) * p, saved.y + (moved.y - saved.y) * p};
  }
  m_contentOffset = clampedOffset(offset, {target.width, target.height}, z, false);
}

void CYGLScrollRenderer::follow(const ZPoint& cursor) {
  const ZRect f = currentFrame();
  m_touchpadPointer = {cursor.x, m_contentRect.height - cursor.y};
  ZPoint target = clampedOffset(m_touchpadPointer, {f.width, f.height}, m_zoomScale, m_bounces);
  if (m_touchpadMode) {
    target.x = std::min(target.x, m_contentRect.width);
    target.y = std::max(target.y, 0.0);
  }
  ZGLRenderManager* manager = renderManager();
  if (m_focusDuration > 0 && manager) {
    manager->animateProperty(this, ZGLZPointValue::create(m_contentOffset).get(),
                             ZGLZPointValue::create(target).get(), kKeyContentOffset, false,
                             ZGLEasingCurve{ZGLEasingCurve::kPower}, m_focusDuration, 0);
    m_focusDuration = 0;
  } else {
    m_contentOffset = target;
  }
  if (m_focusReport) {
    m_focusReport = false;
    // After this frame, so the delegate sees the view where it ends up.
    ZSmartPtr<CYGLScrollRenderer> self(this);
    ZObjectExecutor::performOnMainThread(ZSelectorMethod<void()>::createPlatform(this, [self]() {
      if (self->m_delegate) self->m_delegate->pointerMoved(self->m_touchpadPointer);
    }).get());
  }
}

// --- Input.

void CYGLScrollRenderer::handleMultiTouchEvent(ZGLMultiTouchEvent* event) {
  assertMainThread();
  if (!m_immediateDrag || !m_delegate || m_inputBlock || m_observeOnly) return;
  ZArray* touches = event->touches();
  const uint64_t count = touches ? touches->count() : 0;
  if (count == 0) return;
  auto* touch = zCastBorrowed<ZGLTouch>(touches->objectAtIndexNoRetain(0));
  if (!touch) return;
  if (count == 1 && event->touchCount() <= 1) {
    switch (touch->phase()) {
      case ZGLTouch::kPhaseEnded:
        if (m_dragging) {
          m_delegate->mouseButton(pointerOr(touch->location()), 1, false, false);
          m_dragging = false;
        } else if (m_pendingPressTime > 0) {
          m_pendingPressTime = 0;
          const ZPoint point = pointerOr(m_pendingPressPoint);
          m_delegate->mouseButton(point, 1, true, false);
          m_delegate->mouseButton(point, 1, false, false);
        }
        return;
      case ZGLTouch::kPhaseMoved:
        if (!m_touchpadMode && m_dragging) m_delegate->pointerMoved(touch->location());
        break;
      case ZGLTouch::kPhaseBegan:
        if (!m_interacting && !m_dragging) {
          m_pendingPressPoint = pointerOr(touch->location());
          m_pendingPressTime = ZGLEngineClock::now();
        }
        break;
      default: break;
    }
    if (m_pendingPressTime > 0 && ZGLEngineClock::now() - m_pendingPressTime >= m_holdDelay - kClockTolerance) {
      m_pendingPressTime = 0;
      m_delegate->mouseButton(m_pendingPressPoint, 1, true, false);
      m_dragging = true;
    }
  } else if (m_dragging) {
    m_delegate->mouseButton(pointerOr(touch->location()), 1, false, false);
    m_dragging = false;
  }
}

void CYGLScrollRenderer::handleMouseEvent(ZGLMouseEvent* event) {
  assertMainThread();
  ZGLRenderManager* manager = renderManager();
  const bool touchpad = m_touchpadMode;
  m_touchpadMode = false;
  const bool forwarding = m_delegate && !m_viewDragActive && !m_inputBlock && !m_observeOnly;
  const ZPoint location = event->location();
  switch (event->type()) {
    case ZGLMouseEvent::kTypeMoved:
      setPropertyValue(ZGLZPointValue::create(location).get(), kKeyHoverPoint);
      if (m_viewDragActive) {
        ZGLScrollRenderTree::panBy({location.x - m_dragStartPoint.x, m_dragStartPoint.y - location.y}, {});
      } else if (forwarding) {
        m_delegate->pointerMoved(location);
      }
      break;
    case ZGLMouseEvent::kTypeButton:
      if (event->button() == 1 && event->isPressed()) {
        if (!m_mouseDragScrollsView) {
          if (forwarding) m_delegate->mouseButton(location, 1, true, true);
        } else {
          m_viewDragStarted = true;
          m_viewDragActive = true;
          m_dragStartPoint = location;
          ZGLScrollRenderTree::beginPan();
          if (m_delegate) m_delegate->viewDragChanged(1);
          if (manager) manager->setMouseCapture(this);
        }
      } else if (event->button() == 1) {
        if (m_viewDragActive) {
          m_viewDragActive = false;
          ZGLScrollRenderTree::endPan();
          if (m_delegate) m_delegate->viewDragChanged(0);
        } else if (forwarding) {
          m_delegate->mouseButton(location, 1, false, true);
        }
        if (m_delegate) m_delegate->showDock(m_dockEdge);
        if (manager) manager->setMouseCapture(nullptr);
      } else if (event->button() >= 2 && event->button() <= 5 && forwarding) {
        m_delegate->mouseButton(location, event->button(), event->isPressed(), true);
      }
      break;
    case ZGLMouseEvent::kTypeWheel:
    case ZGLMouseEvent::kTypeWheelOtherAxis:
      if (m_mouseDragScrollsView || m_inputBlock) {
        setZoomAnchor(location);
        zoomTo(m_zoomScale * (1 + kWheelZoomStep * event->delta()));
        if (m_delegate) m_delegate->zoomChanged(zoomScale());
      } else if (forwarding) {
        if (event->type() == ZGLMouseEvent::kTypeWheel) {
          m_delegate->mouseValueEvent2(location, event->delta());
        } else {
          m_delegate->mouseValueEvent3(location, event->delta());
        }
      }
      break;
    default: break;
  }
  m_touchpadMode = touchpad;
}

void CYGLScrollRenderer::handleTabletEvent(ZGLTabletEvent* event) {
  assertMainThread();
  setPropertyValue(ZGLZPointValue::create(event->location()).get(), kKeyHoverPoint);
  if (!m_delegate) return;
  if (zCastBorrowed<ZGLTabletPointEvent>(event)) {
    m_delegate->tabletPoint(event);
  } else if (zCastBorrowed<ZGLTabletProximityEvent>(event)) {
    m_delegate->tabletProximity(event);
  }
}

void CYGLScrollRenderer::handleHiLevelEvent(ZGLHiLevelEvent* event) {
  assertMainThread();
  const ZPoint location = event->location();
  const ZPoint p = pointerOr(location);
  if (auto* pan = zCastBorrowed<ZGLPanEvent>(event)) {
    if (!m_touchpadMode && m_dragging) return;
    if (pan->touchCount() == 1) {
      switch (pan->state()) {
        case ZGLHiLevelEvent::kStateBegan:
          setZoomAnchor(location);
          beginPan();
          break;
        case ZGLHiLevelEvent::kStateChanged:
          panBy(pan->translation(), pan->velocity());
          if (m_touchpadMode && m_delegate) m_delegate->pointerMoved(touchpadPointer());
          break;
        case ZGLHiLevelEvent::kStateEnded:
          endPan();
          if (m_delegate) m_delegate->showDock(m_dockEdge);
          break;
        default: break;
      }
    } else if (m_delegate) {
      m_delegate->scrollGesture(pan);
    }
  } else if (auto* zoom = zCastBorrowed<ZGLZoomEvent>(event)) {
    switch (zoom->state()) {
      case ZGLHiLevelEvent::kStateBegan:
        setZoomAnchor(location);
        beginZoom();
        break;
      case ZGLHiLevelEvent::kStateChanged: zoomBy(zoom->scale()); break;
      case ZGLHiLevelEvent::kStateEnded: endZoom(); break;
      default: break;
    }
  } else if (auto* hover = zCastBorrowed<ZGLHoverEvent>(event)) {
    if (hover->state() == ZGLHiLevelEvent::kStateBegan) {
      m_hovering = true;
      m_hoverEntered = true;
    } else if (hover->state() == ZGLHiLevelEvent::kStateEnded) {
      m_hovering = false;
    }
  } else if (auto* tap = zCastBorrowed<ZGLTapEvent>(event)) {
    if (!m_delegate || m_interacting) return;
    m_pendingPressTime = 0;
    if (tap->touchCount() == 1 && tap->tapCount() == 2) {
      m_delegate->doubleTap(location);
    } else if (tap->touchCount() == 1 && tap->tapCount() == 1) {
      m_delegate->leftClick(location);
    } else if (tap->touchCount() == 2 && tap->tapCount() == 1) {
      m_delegate->rightClick(location);
    }
  } else if (auto* press = zCastBorrowed<ZGLLongPressEvent>(event)) {
    if (!m_delegate) return;
    switch (press->state()) {
      case ZGLHiLevelEvent::kStateBegan:
        if (m_interacting || m_dragging) break;
        m_forcePress = press->maximumPressure() > 0 && press->pressure() > kForcePressShare * press->maximumPressure();
        if (m_forcePress) {
          m_delegate->mouseButton(p, 3, true, false);
          m_delegate->mouseButton(p, 3, false, false);
        } else {
          m_delegate->mouseButton(p, 1, true, false);
        }
        m_dragging = true;
        break;
      case ZGLHiLevelEvent::kStateChanged:
        if (!m_touchpadMode && m_dragging && !m_forcePress) m_delegate->pointerMoved(location);
        break;
      case ZGLHiLevelEvent::kStateEnded:
        if (m_dragging && !m_forcePress) m_delegate->mouseButton(p, 1, false, false);
        m_dragging = false;
        m_forcePress = false;
        break;
      default: break;
    }
  }
}

void CYGLScrollRenderer::beginPan() {
  if (isTouchpadMode()) {
    m_lastTouchpadTranslation = {};
    writeProperty(ZNumber::numberWithBool(true).get(), kKeyInteracting);
  } else {
    ZGLScrollRenderTree::beginPan();
    writeProperty(ZNumber::numberWithBool(false).get(), kKeyEdgeScrollAllowed);
  }
}

void CYGLScrollRenderer::panBy(const ZPoint& translation, const ZPoint& velocity) {
  const ZPoint limited = {limitVelocity(velocity.x), limitVelocity(velocity.y)};
  if (!isTouchpadMode()) {
    ZGLScrollRenderTree::panBy(translation, limited);
    return;
  }
  const double zoom = zoomScale();
  double dx = (translation.x - m_lastTouchpadTranslation.x) * acceleration(std::fabs(limited.x)) / zoom;
  double dy = (translation.y - m_lastTouchpadTranslation.y) * acceleration(std::fabs(limited.y)) / zoom;
  // Steps of a pixel or less wait until they add up.
  if (std::fabs(dx) <= 1) {
    dx = 0;
  } else {
    m_lastTouchpadTranslation.x = translation.x;
  }
  if (std::fabs(dy) <= 1) {
    dy = 0;
  } else {
    m_lastTouchpadTranslation.y = translation.y;
  }
  const ZPoint pointer = touchpadPointer();
  ZPoint moved = {pointer.x + dx, pointer.y - dy};
  setTouchpadPointer(moved);
  writeProperty(ZGLZPointValue::create(moved).get(), kKeyContentOffset);
  writeProperty(ZGLZPointValue::create({}).get(), kKeyScrollVelocity);
}

void CYGLScrollRenderer::endPan() {
  ZGLScrollRenderTree::endPan();
  writeProperty(ZNumber::numberWithBool(true).get(), kKeyEdgeScrollAllowed);
}

void CYGLScrollRenderer::endZoom() {
  ZGLScrollRenderTree::endZoom();
  if (m_delegate) m_delegate->zoomChanged(std::clamp(zoomScale(), minZoomScale(), maxZoomScale()));
}

void CYGLScrollRenderer::rescale(float scale) {
  if (!m_touchpadMode) {
    ZGLScrollRenderTree::rescale(scale);
    return;
  }
  ZGLScrollRenderTree::rescale(limitZoom(scale, m_minZoomScale, m_maxZoomScale));
  m_contentOffset = m_touchpadPointer;
  const ZRect f = currentFrame();
  m_touchpadPointer = {std::clamp(m_touchpadPointer.x, 0.0, m_contentRect.width),
                       std::clamp(m_touchpadPointer.y, 0.0, m_contentRect.height)};
  m_contentOffset = clampedOffset(m_contentOffset, {f.width, f.height}, m_zoomScale, m_bounces);
}
