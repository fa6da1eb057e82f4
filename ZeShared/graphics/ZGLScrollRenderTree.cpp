#include "graphics/ZGLScrollRenderTree.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/ZNumber.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMarginValue.h"
#include "graphics/ZGLNumberValue.h"
#include "graphics/ZGLRectValue.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLScrollBar.h"
#include "graphics/ZGLZPointValue.h"
#include "graphics2d/ZBitmap.h"

namespace {

// The bounce speed: this many times the distance per second, and at least
// this fraction of the content's larger side per second. The first is the
// single-precision value the speed has always been computed with.
constexpr double kBounceRate = double(6.666f);
constexpr double kMinimumBounceRate = 0.0130208;
// Inertia keeps this much of the velocity per step.
constexpr float kInertiaDecay = 0.9f;
// A zoom beyond a limit returns at this many times the zoom per second.
constexpr double kZoomBounceRate = 10.0;
// A pan may take the offset at most this many content lengths from the
// content's centre.
constexpr double kFollowBound = 0.9;
// The fades of the scroll bars, in seconds.
constexpr float kBarFadeIn = 0.1f;
constexpr float kBarFadeOut = 0.5f;

ZPoint pointOf(const ZObject* value, const ZPoint& fallback) {
  const auto* point = zCastBorrowed<ZGLZPointValue>(value);
  return point ? point->value() : fallback;
}

double roundedIf(bool round, double value) { return round ? std::round(value) : value; }

}  // namespace

ZGLScrollRenderTree::ZGLScrollRenderTree() = default;

ZGLScrollRenderTree::~ZGLScrollRenderTree() = default;

bool ZGLScrollRenderTree::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyInteracting: {
      const bool interacting = zglBoolOf(value);
      if (interacting && !m_interacting) m_anchoredRescale = false;
      m_interacting = interacting;
      return true;
    }
    case kKeyZooming: m_zooming = zglBoolOf(value); return true;
    case kKeyContentRect: {
      const auto* rect = zCastBorrowed<ZGLRectValue>(value);
      applyContentRect(rect ? rect->value() : ZRect{});
      return true;
    }
    case kKeyZoomAnchor:
      if (const auto* point = zCastBorrowed<ZGLZPointValue>(value)) {
        m_zoomAnchor = point->value();
      } else {
        m_zoomAnchor.x = -1.0;
      }
      return true;
    case kKeyContentOffset: applyContentOffset(pointOf(value, {})); return true;
    case kKeyScrollVelocity: m_scrollVelocity = pointOf(value, {}); return true;
    case kKeyZoomScale: rescale(zglFloatOf(value)); return true;
    case kKeyMinZoomScale: m_minZoomScale = zglFloatOf(value); return true;
    case kKeyMaxZoomScale: m_maxZoomScale = zglFloatOf(value); return true;
    case kKeyScrollBarInsets:
      if (const auto* margins = zCastBorrowed<ZGLMarginValue>(value)) {
        m_scrollBarInsets = margins->values();
      } else {
        m_scrollBarInsets = {0, 0, 0, 0};
      }
      return true;
    case kKeyBounces: m_bounces = zglBoolOf(value); return true;
    case kKeyBouncesZoom: m_bouncesZoom = zglBoolOf(value); return true;
    default: return ZGLRenderTree::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> ZGLScrollRenderTree::getPropertyValue(int32_t key) {
  switch (key) {
    case kKeyInteracting: return ZNumber::numberWithBool(m_interacting);
    case kKeyZooming: return ZNumber::numberWithBool(m_zooming);
    case kKeyContentRect: return ZGLRectValue::create(m_contentRect);
    case kKeyZoomAnchor: return ZGLZPointValue::create(m_zoomAnchor);
    case kKeyContentOffset: return ZGLZPointValue::create(m_contentOffset);
    case kKeyScrollVelocity: return ZGLZPointValue::create(m_scrollVelocity);
    case kKeyZoomScale: return ZNumber::numberWithFloat(m_zoomScale);
    case kKeyMinZoomScale: return ZNumber::numberWithFloat(m_minZoomScale);
    case kKeyMaxZoomScale: return ZNumber::numberWithFloat(m_maxZoomScale);
    case kKeyScrollBarInsets:
      return ZGLMarginValue::create(m_scrollBarInsets);
    case kKeyBounces: return ZNumber::numberWithBool(m_bounces);
    case kKeyBouncesZoom: return ZNumber::numberWithBool(m_bouncesZoom);
    default: return ZGLRenderTree::getPropertyValue(key);
  }
}

ZGLMatrix ZGLScrollRenderTree::updateTransform(ZGLPrepareInfo* info) {
  const ZRect frame = currentFrame();
  const ZRect view = parent() ? ZRect{0, 0, frame.width, frame.height} : info->treeRect();
  const bool pickPass = info->secondPass();
  bool moved = false;
  // A programmatic move of the frame or the offset owns the offset while it
  // runs.
  if (!pickPass && !hasAnimationForKey(kKeyFrame) && !hasAnimationForKey(kKeyContentOffset)) {
    moved = stepScrolling({view.width, view.height}, double(info->elapsed()));
    if (moved) info->setRedrawRequested(true);
  }

  const bool round = m_settled || m_alwaysRound;
  const double ox = m_contentOffset.x;
  const double oy = m_contentOffset.y;
  ZGLMatrix scene = info->parentTransform();
  translateMatrix4(scene, float(frame.x), float(frame.y), 0);
  translateMatrix4(scene, float(roundedIf(round, view.width / 2 - ox - view.x)),
                   float(roundedIf(round, view.height / 2 - oy - view.y)), 0);
  translateMatrix4(scene, float(roundedIf(round, ox)), float(roundedIf(round, oy)), 0);
  scaleMatrix4(scene, m_zoomScale, m_zoomScale, m_zoomScale);
  translateMatrix4(scene, float(roundedIf(round, -ox)), float(roundedIf(round, -oy)), 0);

  const ZSmartPtr<ZGLPrepareInfo> childInfo = info->copyInfo();
  childInfo->setParentTransform(scene);
  if (parent()) {
    placeFromInfo(info);
    // The scene draws into the tree's own image, placed from the frame's
    // origin.
    childInfo->setViewMatrix(m_projection);
    ZRect visible = childInfo->viewport();
    visible.x = frame.x + m_originOffset.x;
    visible.y = frame.y + m_originOffset.y;
    childInfo->setViewport(visible);
    childInfo->setOrigin({childInfo->origin().x + frame.x, childInfo->origin().y + frame.y});
  } else {
    m_worldTransform = info->parentTransform();
    m_viewMatrix = info->viewMatrix();
    m_originOffset = info->origin();
    m_viewOrigin = {info->viewport().x, info->viewport().y};
    publishPlacement();
  }
  prepareTree(childInfo.get());

  bool barsAnimate = false;
  if (!pickPass) {
    for (const bool vertical : {false, true}) {
      ZGLScrollBar* bar = vertical ? m_verticalScrollBar.get() : m_horizontalScrollBar.get();
      if (!bar) continue;
      updateScrollBar(bar, vertical, moved);
      bar->updateTransform(info);
      barsAnimate = barsAnimate || bar->hasRunningAnimations();
    }
  }
  if (childInfo->redrawRequested() || barsAnimate) info->setRedrawRequested(true);
  return parent() ? m_worldTransform : info->parentTransform();
}

void ZGLScrollRenderTree::render(ZGLRenderInfo* info) {
  ZGLRenderTree::render(info);
  if (info->secondPass()) return;
  for (ZGLScrollBar* bar : {m_verticalScrollBar.get(), m_horizontalScrollBar.get()}) {
    if (bar && bar->committedBitmap()) bar->render(info);
  }
}

void ZGLScrollRenderTree::applyContentScale(float scale) {
  ZGLRenderTree::applyContentScale(scale);
  for (ZGLScrollBar* bar : {m_horizontalScrollBar.get(), m_verticalScrollBar.get()}) {
    if (bar) bar->applyContentScale(scale);
  }
}

void ZGLScrollRenderTree::applyImageScale(float scale) {
  ZGLRenderTree::applyImageScale(scale);
  for (ZGLScrollBar* bar : {m_horizontalScrollBar.get(), m_verticalScrollBar.get()}) {
    if (bar) bar->applyImageScale(scale);
  }
}

void ZGLScrollRenderTree::handleHiLevelEvent(ZGLHiLevelEvent* event) {
  if (const auto* pan = zCastBorrowed<ZGLPanEvent>(event)) {
    switch (pan->state()) {
      case 0: beginPan(); break;
      case 1: panBy(pan->translation(), pan->velocity()); break;
      case 2: endPan(); break;
      default: break;
    }
  } else if (const auto* zoom = zCastBorrowed<ZGLZoomEvent>(event)) {
    switch (zoom->state()) {
      case 0: beginZoom(); break;
      case 1: zoomBy(zoom->scale()); break;
      case 2: endZoom(); break;
      default: break;
    }
  }
}

void ZGLScrollRenderTree::applyFrame(const ZRect& frame) {
  ZGLRenderTree::applyFrame(frame);
  const ZRect barFrame = {m_scrollBarInsets[0], m_scrollBarInsets[2],
                          frame.width - m_scrollBarInsets[0] - m_scrollBarInsets[1],
                          frame.height - m_scrollBarInsets[2] - m_scrollBarInsets[3]};
  for (ZGLScrollBar* bar : {m_horizontalScrollBar.get(), m_verticalScrollBar.get()}) {
    if (bar) bar->applyFrame(barFrame);
  }
  if (m_contentRect.width == 0 && m_contentRect.height == 0) {
    applyContentRect(frame);
    m_contentOffset = {frame.x + frame.width / 2, frame.y + frame.height / 2};
  }
}

bool ZGLScrollRenderTree::stepScrolling(const ZSize& view, double dt) {
  if (m_interacting) return true;
  bool inertia[2] = {false, false};
  bool bounced = false;
  double position[2] = {m_contentOffset.x, m_contentOffset.y};
  double velocity[2] = {m_scrollVelocity.x, m_scrollVelocity.y};
  const double zoom = m_zoomScale;
  const double start[2] = {m_contentRect.x, m_contentRect.y};
  const double length[2] = {m_contentRect.width, m_contentRect.height};
  const double viewLength[2] = {view.width, view.height};
  // While an anchored zoom returns from below the minimum, the anchor owns
  // the offset.
  if (!(m_zoomAnchor.x >= 0 && m_zoomScale < m_minZoomScale)) {
    for (int axis = 0; axis < 2; ++axis) {
      double& v = velocity[axis];
      if (v == 0) continue;
      v *= double(kInertiaDecay);
      const double change = v * dt / zoom;
      position[axis] += change;
      inertia[axis] = !(std::fabs(m_alwaysRound ? change : v) <= 1);
      if (!inertia[axis]) v = 0;
    }
    for (int axis = 0; axis < 2; ++axis) {
      if (bounceBack(position[axis], velocity[axis], m_bounces, start[axis], length[axis], viewLength[axis], zoom,
                     dt)) {
        bounced = true;
      }
    }
  }

  float newZoom = m_zoomScale;
  bool zoomBounced = false;
  if (!m_bouncesZoom) {
    newZoom = std::clamp(newZoom, m_minZoomScale, m_maxZoomScale);
  } else if (newZoom < m_minZoomScale) {
    newZoom = float(std::min(double(m_minZoomScale), newZoom + dt * kZoomBounceRate * newZoom));
    zoomBounced = true;
  } else if (newZoom > m_maxZoomScale) {
    newZoom = float(std::max(double(m_maxZoomScale), newZoom - dt * kZoomBounceRate * newZoom));
    zoomBounced = true;
    if (m_zoomAnchor.x < 0) {
      for (int axis = 0; axis < 2; ++axis) {
        position[axis] = followRange(position[axis], false, start[axis], length[axis], viewLength[axis], newZoom);
      }
    }
  }

  m_anchoredRescale = true;
  m_scrollVelocity = {velocity[0], velocity[1]};
  const ZSmartPtr<ZGLZPointValue> offset = ZGLZPointValue::create({position[0], position[1]});
  const ZSmartPtr<ZNumber> scale = ZNumber::numberWithFloat(newZoom);
  if (ZGLRenderManager* manager = renderManager()) {
    manager->setPropertyDirect(this, offset.get(), kKeyContentOffset);
    manager->setPropertyDirect(this, scale.get(), kKeyZoomScale);
  } else {
    setPropertyValue(offset.get(), kKeyContentOffset);
    setPropertyValue(scale.get(), kKeyZoomScale);
  }
  m_settled = !inertia[0] && !inertia[1];
  return inertia[0] || inertia[1] || bounced || zoomBounced;
}

void ZGLScrollRenderTree::beginPan() {
  if (!renderManager()) return;
  m_panStartOffset = contentOffset();
  const ZRect content = contentRect();
  m_panReferenceOrigin = {content.x, content.y};
  write(ZNumber::numberWithBool(true).get(), kKeyInteracting);
}

void ZGLScrollRenderTree::panBy(const ZPoint& translation, const ZPoint& velocity) {
  if (!renderManager() || !isInteracting()) return;
  const ZRect view = frame();
  const ZRect content = contentRect();
  const double zoom = zoomScale();
  const bool moveX = m_alwaysMoveX || content.width > view.width;
  const bool moveY = m_alwaysMoveY || content.height > view.height;
  ZPoint target = m_panStartOffset;
  ZPoint newVelocity;
  if (moveX) {
    target.x = m_panStartOffset.x - translation.x / zoom;
    newVelocity.x = -velocity.x * zoom;
  }
  if (moveY) {
    target.y = m_panStartOffset.y + translation.y / zoom;
    newVelocity.y = velocity.y * zoom;
  }
  const bool smooth = isBounceEnabled();
  target.x = followRange(target.x, smooth, m_panReferenceOrigin.x, content.width, view.width, zoom);
  target.y = followRange(target.y, smooth, m_panReferenceOrigin.y, content.height, view.height, zoom);
  write(ZGLZPointValue::create(target).get(), kKeyContentOffset);
  write(ZGLZPointValue::create(newVelocity).get(), kKeyScrollVelocity);
}

void ZGLScrollRenderTree::endPan() { write(ZNumber::numberWithBool(false).get(), kKeyInteracting); }

void ZGLScrollRenderTree::beginZoom() {
  if (!renderManager()) return;
  m_zoomAtGestureStart = zoomScale();
  write(ZNumber::numberWithBool(true).get(), kKeyInteracting);
  write(ZNumber::numberWithBool(true).get(), kKeyZooming);
}

void ZGLScrollRenderTree::zoomBy(float factor) {
  if (!renderManager() || !isInteracting()) return;
  const float current = zoomScale();
  const float newZoom = limitZoom(m_zoomAtGestureStart * factor, minZoomScale(), maxZoomScale());
  const ZPoint anchor = zoomAnchor();
  const ZPoint offset = contentOffset();
  if (anchor.x >= 0) {
    const double f = double(current) / double(newZoom);
    const ZPoint moved = {anchor.x + (offset.x - anchor.x) * f, anchor.y + (offset.y - anchor.y) * f};
    m_panStartOffset = {anchor.x + (m_panStartOffset.x - anchor.x) * f, anchor.y + (m_panStartOffset.y - anchor.y) * f};
    m_panReferenceOrigin.x += moved.x - offset.x;
    m_panReferenceOrigin.y += moved.y - offset.y;
    write(ZGLZPointValue::create(moved).get(), kKeyContentOffset);
  } else if (!isZoomBounceEnabled()) {
    const ZRect view = frame();
    const ZRect content = contentRect();
    const bool bounces = isBounceEnabled();
    double position[2] = {offset.x, offset.y};
    double velocity[2] = {0, 0};
    bounceBack(position[0], velocity[0], bounces, content.x, content.width, view.width, newZoom, 0);
    bounceBack(position[1], velocity[1], bounces, content.y, content.height, view.height, newZoom, 0);
    write(ZGLZPointValue::create({position[0], position[1]}).get(), kKeyContentOffset);
  }
  write(ZNumber::numberWithFloat(newZoom).get(), kKeyZoomScale);
}

void ZGLScrollRenderTree::endZoom() {
  if (!renderManager()) return;
  write(ZNumber::numberWithBool(false).get(), kKeyInteracting);
  write(ZNumber::numberWithBool(false).get(), kKeyZooming);
}

void ZGLScrollRenderTree::applyContentRect(const ZRect& rect) { m_contentRect = rect; }

void ZGLScrollRenderTree::setContentRect(const ZRect& rect) {
  write(ZGLRectValue::create(rect).get(), kKeyContentRect);
}

void ZGLScrollRenderTree::applyContentOffset(const ZPoint& offset) { m_contentOffset = offset; }

void ZGLScrollRenderTree::zoomTo(float scale) {
  if (!renderManager()) return;
  const ZRect view = frame();
  const ZRect content = contentRect();
  ZPoint offset = contentOffset();
  // The range of followRange, without its bound around the centre.
  auto inRange = [scale](double position, double start, double length, double viewLength) {
    if (viewLength < scale * length) {
      const double half = viewLength / (2 * scale);
      return std::clamp(position, start + half, start + length - half);
    }
    return start + length / 2;
  };
  offset.x = inRange(offset.x, content.x, content.width, view.width);
  offset.y = inRange(offset.y, content.y, content.height, view.height);
  write(ZGLZPointValue::create(offset).get(), kKeyContentOffset);
  const float limited = std::clamp(scale, minZoomScale(), maxZoomScale());
  write(ZNumber::numberWithFloat(limited).get(), kKeyZoomScale);
}

void ZGLScrollRenderTree::rescale(float scale) {
  // A zero scale (a null write) has no anchored position: dividing by it
  // would put the offset at infinity.
  if (m_zoomAnchor.x >= 0 && m_anchoredRescale && scale > 0) {
    const double f = double(m_zoomScale) / double(scale);
    m_contentOffset = {m_zoomAnchor.x + (m_contentOffset.x - m_zoomAnchor.x) * f,
                       m_zoomAnchor.y + (m_contentOffset.y - m_zoomAnchor.y) * f};
  }
  m_zoomScale = scale;
}

ZSmartPtr<ZObject> ZGLScrollRenderTree::newest(int32_t key) {
  ZGLRenderManager* manager = renderManager();
  return manager ? manager->getPropertyObject(this, key) : getPropertyValue(key);
}

void ZGLScrollRenderTree::write(ZObject* value, int32_t key) {
  if (ZGLRenderManager* manager = renderManager()) manager->setProperty(this, value, key);
}

ZRect ZGLScrollRenderTree::contentRect() {
  const ZSmartPtr<ZObject> value = newest(kKeyContentRect);
  const auto* rect = zCastBorrowed<ZGLRectValue>(value.get());
  return rect ? rect->value() : ZRect{};
}

ZPoint ZGLScrollRenderTree::zoomAnchor() { return pointOf(newest(kKeyZoomAnchor).get(), {-1.0, -1.0}); }

ZPoint ZGLScrollRenderTree::contentOffset() { return pointOf(newest(kKeyContentOffset).get(), {}); }

void ZGLScrollRenderTree::setContentOffset(const ZPoint& offset) {
  write(ZGLZPointValue::create(offset).get(), kKeyContentOffset);
}

float ZGLScrollRenderTree::zoomScale() { return zglFloatOf(newest(kKeyZoomScale).get()); }

float ZGLScrollRenderTree::minZoomScale() { return zglFloatOf(newest(kKeyMinZoomScale).get()); }

float ZGLScrollRenderTree::maxZoomScale() { return zglFloatOf(newest(kKeyMaxZoomScale).get()); }

bool ZGLScrollRenderTree::isBounceEnabled() { return zglBoolOf(newest(kKeyBounces).get()); }

void ZGLScrollRenderTree::setBounceEnabled(bool bounces) { write(ZNumber::numberWithBool(bounces).get(), kKeyBounces); }

bool ZGLScrollRenderTree::isZoomBounceEnabled() { return zglBoolOf(newest(kKeyBouncesZoom).get()); }

bool ZGLScrollRenderTree::isInteracting() { return zglBoolOf(newest(kKeyInteracting).get()); }

void ZGLScrollRenderTree::setZoomScale(float scale, float duration, float delay) {
  ZGLRenderManager* manager = renderManager();
  if (!manager) return;
  const float limited = std::clamp(scale, minZoomScale(), maxZoomScale());
  manager->setPropertyAnimated(this, ZNumber::numberWithFloat(zoomScale()).get(),
                               ZNumber::numberWithFloat(limited).get(), kKeyZoomScale, false, true, duration, delay);
}

void ZGLScrollRenderTree::setZoomAnchor(const ZPoint& viewPoint) {
  if (!renderManager()) return;
  const ZRect view = frame();
  const ZPoint offset = contentOffset();
  const double zoom = zoomScale();
  const ZPoint anchor = {offset.x + (viewPoint.x - view.x - view.width / 2) / zoom,
                         offset.y + (viewPoint.y - view.y - view.height / 2) / zoom};
  const ZRect content = contentRect();
  if (content.x <= anchor.x && anchor.x < content.x + content.width && content.y <= anchor.y &&
      anchor.y < content.y + content.height) {
    write(ZGLZPointValue::create(anchor).get(), kKeyZoomAnchor);
  } else {
    clearZoomAnchor();
  }
}

void ZGLScrollRenderTree::clearZoomAnchor() { write(ZGLZPointValue::create({-1.0, -1.0}).get(), kKeyZoomAnchor); }

ZGLScrollBar* ZGLScrollRenderTree::makeScrollBar(ZSmartPtr<ZGLScrollBar>& bar, bool vertical) {
  if (!bar) {
    ZGLRenderManager* manager = renderManager();
    if (!manager) return nullptr;
    bar = ZGLScrollBar::create(manager);
  }
  bar->setVertical(vertical);
  bar->applyAlpha(0);
  return bar.get();
}

void ZGLScrollRenderTree::setHorizontalScrollBar(ZBitmap* bitmap) {
  if (ZGLScrollBar* bar = makeScrollBar(m_horizontalScrollBar, false)) bar->setBitmap(bitmap);
}

void ZGLScrollRenderTree::setVerticalScrollBar(ZBitmap* bitmap) {
  if (ZGLScrollBar* bar = makeScrollBar(m_verticalScrollBar, true)) bar->setBitmap(bitmap);
}

double ZGLScrollRenderTree::followRange(double position, bool smooth, double start, double length, double view,
                                        double zoom) {
  const double centre = start + length / 2;
  if (view < zoom * length) {
    const double half = view / (2 * zoom);
    double limit = position;
    if (position < start + half) {
      limit = start + half;
    } else if (position > start + length - half) {
      limit = start + length - half;
    }
    position = smooth ? (position + limit) / 2 : limit;
  } else {
    position = smooth ? (position + centre) / 2 : centre;
  }
  const double bound = kFollowBound * length;
  return std::clamp(position, centre - bound, centre + bound);
}

float ZGLScrollRenderTree::limitZoom(float scale, float minimum, float maximum) const {
  if (!m_bouncesZoom) return std::clamp(scale, minimum, maximum);
  if (scale < minimum) {
    scale = (scale + minimum) / 2;
  } else if (scale > maximum) {
    scale = (scale + maximum) / 2;
  }
  return std::clamp(scale, minimum / 3, maximum * 3);
}

bool ZGLScrollRenderTree::bounceBack(double& position, double& velocity, bool bounce, double start, double length,
                                     double view, double zoom, double dt) const {
  // Moves towards the target by the bounce speed, stopping on it.
  auto approach = [&](double target) {
    const double distance = target - position;
    const double speed = std::max(std::fabs(distance) * kBounceRate,
                                  std::max(m_contentRect.width, m_contentRect.height) * kMinimumBounceRate);
    const double step = dt * speed;
    position = std::fabs(distance) <= step ? target : position + std::copysign(step, distance);
    velocity = 0;
  };
  if (view < zoom * length) {
    const double half = view / (2 * zoom);
    const double low = start + half;
    const double high = start + length - half;
    if (position >= low && position <= high) return false;
    const double end = position < low ? low : high;
    if (!bounce) {
      position = end;
      return false;
    }
    approach(end);
    return true;
  }
  const double centre = start + length / 2;
  if (!bounce) {
    position = centre;
    return false;
  }
  if (position == centre) return false;
  approach(centre);
  return true;
}

void ZGLScrollRenderTree::updateScrollBar(ZGLScrollBar* bar, bool vertical, bool moved) {
  const ZRect frame = currentFrame();
  const ZGLScrollBar* other = vertical ? m_horizontalScrollBar.get() : m_verticalScrollBar.get();
  const float scale = contentScale();
  auto thicknessOf = [scale](const ZGLScrollBar* of) {
    const ZBitmap* image = of ? of->committedBitmap() : nullptr;
    return image && scale > 0 ? double(image->size().height) / scale : 0.0;
  };
  const double zoom = m_zoomScale;
  const double content = (vertical ? m_contentRect.height : m_contentRect.width) * zoom;
  const double viewLength = vertical ? frame.height : frame.width;
  const ZRect barFrame = bar->currentFrame();
  const double barLength = vertical ? barFrame.height : barFrame.width;

  // Content no larger than the view has no thumb to compute (the division
  // would give infinities): the bar keeps its last thumb while it fades.
  if (content > viewLength && content != 0) {
    const double otherThickness = thicknessOf(other);
    const double track = barLength - otherThickness;
    const double trackStart = vertical ? otherThickness : 0.0;
    const double trackEnd = trackStart + track;
    const double offset = vertical ? m_contentOffset.y : m_contentOffset.x;
    double thumb = viewLength * track / content;
    double position = trackStart + (track - thumb) * (offset * zoom - viewLength / 2) / (content - viewLength);
    if (position < trackStart) {
      thumb -= 2 * (trackStart - position);
      position = trackStart;
    }
    if (position + thumb > trackEnd) {
      thumb -= 2 * (position + thumb - trackEnd);
      position = trackEnd - thumb;
    }
    const double ownThickness = thicknessOf(bar);
    if (thumb < ownThickness) {
      thumb = ownThickness;
      position = std::min(position, barLength - ownThickness);
    }
    bar->applyThumbPosition(float(position));
    bar->applyThumbLength(float(thumb * scale));
  }

  bool& shown = vertical ? m_verticalBarShown : m_horizontalBarShown;
  if (m_zoomScale > m_minZoomScale && int64_t(content) > int64_t(viewLength) && m_interacting && !m_zooming && !shown) {
    bar->stopAnimation(kKeyAlpha);
    bar->setAlphaAnimated(1.0f, kBarFadeIn, 0);
    shown = true;
  } else if (!moved && (!m_interacting || m_zooming) && shown) {
    bar->stopAnimation(kKeyAlpha);
    bar->setAlphaAnimated(0.0f, kBarFadeOut, 0);
    shown = false;
  }
}
