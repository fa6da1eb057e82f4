#include "platform/UIKit/CALayer.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>

#include "foundation/ZClock.h"
#include "foundation/ZRunLoop.h"
#include "platform/UIKit/UIDrawContext.h"

namespace {

struct TransactionSettings {
  double duration = CATransaction::kDefaultDuration;
  bool disableActions = false;
};

// The transactions open now, innermost last; none: the defaults.
std::vector<TransactionSettings>& openTransactions() {
  static std::vector<TransactionSettings> transactions;
  return transactions;
}

TransactionSettings currentSettings() {
  const std::vector<TransactionSettings>& open = openTransactions();
  return open.empty() ? TransactionSettings{} : open.back();
}

double now() { return ZRunLoop::mainLoop()->clock()->now(); }

// The plane part of a transform as a move, a turn and a scale, which an
// animation interpolates one by one, as the toolkit does, so half a turn
// passes through a quarter turn rather than through a flattened picture.
struct PlaneParts {
  double tx, ty, angle, sx, sy;
};

PlaneParts decompose(const CATransform3D& t) {
  const double angle = std::atan2(t.m12, t.m11);
  return {t.m41, t.m42, angle, std::hypot(t.m11, t.m12), std::hypot(t.m21, t.m22)};
}

CATransform3D compose(const PlaneParts& p) {
  CATransform3D t;
  const double c = std::cos(p.angle);
  const double s = std::sin(p.angle);
  t.m11 = c * p.sx;
  t.m12 = s * p.sx;
  t.m21 = -s * p.sy;
  t.m22 = c * p.sy;
  t.m41 = p.tx;
  t.m42 = p.ty;
  return t;
}

}  // namespace

CATransform3D CATransform3DMakeRotation(double angle, double x, double y, double z) {
  const double length = std::sqrt(x * x + y * y + z * z);
  if (length == 0) return kCATransform3DIdentity;
  x /= length;
  y /= length;
  z /= length;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double k = 1 - c;
  CATransform3D t;
  t.m11 = x * x * k + c;
  t.m12 = x * y * k + z * s;
  t.m13 = x * z * k - y * s;
  t.m21 = y * x * k - z * s;
  t.m22 = y * y * k + c;
  t.m23 = y * z * k + x * s;
  t.m31 = z * x * k + y * s;
  t.m32 = z * y * k - x * s;
  t.m33 = z * z * k + c;
  return t;
}

void CATransaction::begin() { openTransactions().push_back(currentSettings()); }

void CATransaction::commit() {
  if (!openTransactions().empty()) openTransactions().pop_back();
}

double CATransaction::animationDuration() { return currentSettings().duration; }

void CATransaction::setAnimationDuration(double seconds) {
  if (!openTransactions().empty()) openTransactions().back().duration = std::max(0.0, seconds);
}

bool CATransaction::disableActions() { return currentSettings().disableActions; }

void CATransaction::setDisableActions(bool disable) {
  if (!openTransactions().empty()) openTransactions().back().disableActions = disable;
}

ZSmartPtr<CALayer> CALayer::create() { return ZSmartPtr<CALayer>(new CALayer()); }

bool CALayer::isAnimating() const { return m_animationDuration > 0 && now() < m_animationStart + m_animationDuration; }

void CALayer::setTransform(const CATransform3D& transform) {
  const TransactionSettings settings = currentSettings();
  if (!settings.disableActions && settings.duration > 0 && !(transform == m_transform)) {
    m_animationFrom = presentationTransform();
    m_animationStart = now();
    m_animationDuration = settings.duration;
  }
  m_transform = transform;
}

CATransform3D CALayer::presentationTransform() const {
  if (!isAnimating()) return m_transform;
  const double t = std::clamp((now() - m_animationStart) / m_animationDuration, 0.0, 1.0);
  const PlaneParts from = decompose(m_animationFrom);
  const PlaneParts to = decompose(m_transform);
  auto mix = [t](double a, double b) { return a + (b - a) * t; };
  return compose(
      {mix(from.tx, to.tx), mix(from.ty, to.ty), mix(from.angle, to.angle), mix(from.sx, to.sx), mix(from.sy, to.sy)});
}

ZRect CALayer::contentsRect() const {
  const ZRect box{0, 0, m_frame.width, m_frame.height};
  if (!m_contents) return box;
  const double width = static_cast<double>(cairo_image_surface_get_width(m_contents->surface())) / m_contentsScale;
  const double height = static_cast<double>(cairo_image_surface_get_height(m_contents->surface())) / m_contentsScale;
  switch (m_gravity) {
    case CALayerContentsGravity::kResize: return box;
    case CALayerContentsGravity::kCenter: return {(box.width - width) / 2, (box.height - height) / 2, width, height};
    case CALayerContentsGravity::kResizeAspect: {
      if (width <= 0 || height <= 0) return box;
      const double scale = std::min(box.width / width, box.height / height);
      return {(box.width - width * scale) / 2, (box.height - height * scale) / 2, width * scale, height * scale};
    }
  }
  return box;
}

void CALayer::draw(UIDrawContext& context) const {
  if (m_hidden || !m_contents) return;
  const CATransform3D t = presentationTransform();
  cairo_t* cairo = context.cairo();
  cairo_save(cairo);
  // About the layer's centre, as its anchor point is.
  cairo_translate(cairo, m_frame.x + m_frame.width / 2, m_frame.y + m_frame.height / 2);
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, t.m11, t.m12, t.m21, t.m22, t.m41, t.m42);
  cairo_transform(cairo, &matrix);
  cairo_translate(cairo, -m_frame.width / 2, -m_frame.height / 2);
  context.drawImage(m_contents.get(), contentsRect());
  cairo_restore(cairo);
}
